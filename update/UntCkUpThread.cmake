# The update check (UntCkUpThread) with its pure pieces: the manifest scan and the version
# comparison (Manifest).
add_library(vl_update_check STATIC Manifest.cpp)
target_link_libraries(vl_update_check PUBLIC vl_xml vl_sys)
target_include_directories(vl_update_check PUBLIC ${CMAKE_SOURCE_DIR})
vl_target_options(vl_update_check)
