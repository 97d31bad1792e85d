# The internet path's texts and the MPEG pieces that the other targets do not reach: the frame
# splitter with a known format (as an internet stream uses it), the local file frame index, and
# the resampler fed at any sample rate.
set(vl_fuzz_net_sources ${vl_fuzz_dsp_sources} ${vl_fuzz_dsp_dir}/NetText.cpp
                        ${vl_fuzz_dsp_dir}/FrameIndex.cpp ${vl_fuzz_dsp_dir}/Resampler.cpp)
vl_add_fuzzer(fuzz_playlist SOURCES PlaylistFuzz.cpp ${vl_fuzz_net_sources}
              CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/playlist)
vl_add_fuzzer(fuzz_splitter SOURCES SplitterFuzz.cpp ${vl_fuzz_net_sources}
              CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/splitter)
vl_add_fuzzer(fuzz_frame_index SOURCES FrameIndexFuzz.cpp ${vl_fuzz_net_sources}
              CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/frame_index)
vl_add_fuzzer(fuzz_resampler SOURCES ResamplerFuzz.cpp ${vl_fuzz_net_sources}
              CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/resampler)
