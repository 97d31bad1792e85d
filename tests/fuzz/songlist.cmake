# The song-list text of an album: URL decoding alone, and the main window's parse into the album
# page's rows on the scene model. The window needs the program's portable libraries, which this
# preset does not build otherwise; they are added here once (another part that needs them checks
# the global property vl_fuzz_deps_<dir> first) and instrumented for the fuzzer.
foreach(dir platform/sys platform/vcl platform/net platform/xml platform/bass platform/scene
            platform/browser audio update player)
  string(REPLACE "/" "_" bin ${dir})
  get_property(added GLOBAL PROPERTY vl_fuzz_deps_${bin})
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt AND NOT added)
    set_property(GLOBAL PROPERTY vl_fuzz_deps_${bin} TRUE)
    add_subdirectory(${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_BINARY_DIR}/fuzz-deps/${bin})
  endif()
endforeach()
foreach(lib vl_sys vl_scene vl_player)
  target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                                        -fno-sanitize-recover=all)
endforeach()

vl_add_fuzzer(fuzz_songlist SOURCES SongListFuzz.cpp CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/songlist)
target_link_libraries(fuzz_songlist PRIVATE vl_player vl_audio vl_bass_fake)

# The entry's pieces alone: fast enough for long runs.
vl_add_fuzzer(fuzz_urldecode
              SOURCES UrlDecodeFuzz.cpp ${CMAKE_SOURCE_DIR}/player/StrFun.cpp
                      ${CMAKE_SOURCE_DIR}/platform/sys/IntConv.cpp
                      ${CMAKE_SOURCE_DIR}/platform/sys/UrlDecode.cpp
                      ${CMAKE_SOURCE_DIR}/platform/sys/CodePage.cpp
              CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/songlist)
