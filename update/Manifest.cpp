#include "update/Manifest.h"

#include "platform/sys/IntConv.h"
#include "platform/xml/XmlParser.h"

namespace update {

std::u16string LowerAsciiLetters(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return text;
}

bool IsManifest(std::string_view text) {
  return !text.empty() && text.find("vlmain") != std::string_view::npos;
}

TManifestValues ScanManifest(const std::string& text) {
  TManifestValues values;
  xml::TXmlParser parser;
  parser.LoadFromBuffer(text.c_str());
  parser.StartScan();
  // The kind of part is not looked at: only tags carry these names, and an end tag has no value.
  while (parser.Scan()) {
    const std::string& name = parser.CurName();
    if (name == "ver") {
      values.ver = parser.CurAttr().Value("value");
    } else if (name == "newfile") {
      values.newfile = parser.CurAttr().Value("value");
    } else if (name == "host") {
      values.host = parser.CurAttr().Value("value");
    } else if (name == "murl") {
      values.murl = parser.CurAttr().Value("value");
    }
  }
  return values;
}

std::u16string VersionText(uint16_t major, uint16_t minor, uint16_t release, uint16_t build) {
  std::u16string text;
  for (uint16_t n : {major, minor, release, build}) {
    for (char c : std::to_string(n)) text += static_cast<char16_t>(c);
  }
  return text;
}

bool IsNewerVersion(std::u16string_view localText, std::u16string_view remoteText) {
  const int32_t local = sys::StrToInt(localText);
  const int32_t remote = sys::StrToInt(remoteText);
  // Unsigned, as the numbers have always been compared: a remote -1 is newer than anything.
  return static_cast<uint32_t>(local) < static_cast<uint32_t>(remote);
}

}  // namespace update
