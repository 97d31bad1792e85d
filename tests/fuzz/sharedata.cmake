# The album block as the outside writer may leave it, through the window's command handling.
vl_add_fuzzer(fuzz_sharedata SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ShareDataFuzz.cpp
              ${CMAKE_SOURCE_DIR}/player/mapshare.cpp
              CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/sharedata)
target_compile_definitions(fuzz_sharedata PRIVATE VL_SHARE_PREFIX="Fuzz")
