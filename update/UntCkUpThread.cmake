# The update check (UntCkUpThread) with its pure pieces: the manifest scan and the version
# comparison (Manifest). The manifest is http://<VL_UPDATE_HOST>/vlup/update.xml.
set(VL_UPDATE_HOST "update.veloro.example" CACHE STRING
    "Host (and :port) of the update server that serves /vlup/update.xml")
add_library(vl_update_check STATIC Manifest.cpp UntCkUpThread.cpp)
target_link_libraries(vl_update_check PUBLIC vl_xml vl_sys vl_net_http vl_vcl)
target_include_directories(vl_update_check PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(vl_update_check PRIVATE VL_UPDATE_HOST="${VL_UPDATE_HOST}")
vl_target_options(vl_update_check)
