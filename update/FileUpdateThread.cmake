#The setup download thread, on the shared download thread of platform / net.
add_library(vl_update_download STATIC FileUpdateThread.cpp)
    target_link_libraries(vl_update_download PUBLIC vl_net_download vl_vcl)
        target_include_directories(vl_update_download PUBLIC ${CMAKE_SOURCE_DIR})
            vl_target_options(vl_update_download)
