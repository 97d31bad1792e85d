# The update window (untUpdate): downloads the setup program under a progress window, checks its
# signature and starts it.

# The publisher whose Authenticode signature the setup program must carry (the certificate's
# simple display name, compared exactly).
set(VL_SETUP_SIGNER "Veloro Software" CACHE STRING
    "Publisher whose signature the downloaded setup program must carry")

add_library(vl_update_window STATIC untUpdate.cpp)
target_link_libraries(vl_update_window PUBLIC vl_update_download vl_scene vl_vcl vl_sys)
target_include_directories(vl_update_window PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(vl_update_window PRIVATE VL_SETUP_SIGNER="${VL_SETUP_SIGNER}")
vl_target_options(vl_update_window)
if(WIN32)
  target_sources(vl_update_window PRIVATE untUpdate_win32.cpp)
  target_link_libraries(vl_update_window PUBLIC vl_scene_win32 user32)
endif()
