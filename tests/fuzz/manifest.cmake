# The update manifest: marker test, scan of its values, conversion of the remote version.
vl_add_fuzzer(fuzz_manifest SOURCES ManifestFuzz.cpp ${CMAKE_SOURCE_DIR}/update/Manifest.cpp
              ${CMAKE_SOURCE_DIR}/platform/xml/XmlParser.cpp ${CMAKE_SOURCE_DIR}/platform/sys/IntConv.cpp
              CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/manifest)
