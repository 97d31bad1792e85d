# The URL download with its status callback: the system's URLDownloadToFileW on Windows, the
# test-driven fake elsewhere (and for tests that install it on Windows).
add_library(vl_net_download STATIC UrlDownload.cpp FakeDownloader.cpp)
if(WIN32)
  target_sources(vl_net_download PRIVATE UrlDownload_win32.cpp)
  target_link_libraries(vl_net_download PUBLIC urlmon ole32 uuid)
endif()
target_link_libraries(vl_net_download PUBLIC vl_vcl)
target_include_directories(vl_net_download PUBLIC ${CMAKE_SOURCE_DIR})
vl_target_options(vl_net_download)
