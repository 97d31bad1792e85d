// The XML scanner over any text: it must end, never read past its copy, and every part must come
// out no longer than the text it was cut from.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/xml/XmlParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size heap copy, terminated, so a read past it is caught.
  const std::string text(reinterpret_cast<const char*>(data), size);
  xml::TXmlParser p;
  p.LoadFromBuffer(text.c_str());
  p.StartScan();
  size_t parts = 0;
  while (p.Scan()) {
    if (++parts > size) abort();  // each part takes at least one character
    if (p.CurName().size() > size || p.CurContent().size() > size) abort();
    for (size_t i = 0; i < p.CurAttr().Count(); ++i) {
      if (p.CurAttr().Item(i).second.size() > size) abort();
    }
    (void)p.CurAttr().Value("value");
  }
  return 0;
}
