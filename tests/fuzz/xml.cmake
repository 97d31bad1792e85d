# The XML scanner that reads the update manifest.
vl_add_fuzzer(fuzz_xml SOURCES XmlFuzz.cpp ${CMAKE_SOURCE_DIR}/platform/xml/XmlParser.cpp
              CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/xml)
