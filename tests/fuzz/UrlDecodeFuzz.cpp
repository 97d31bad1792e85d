// The pieces of a song-list entry by themselves: splitting, URL decoding and the id conversion.
// The input's bytes are read as UTF-16 units, two to a unit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sys/IntConv.h"
#include "platform/sys/UrlDecode.h"
#include "player/StrFun.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));

  // Joined again, the pieces give the text back, less one closing delimiter.
  const std::vector<std::u16string> pieces = SplitString(text, u',');
  std::u16string joined;
  for (size_t i = 0; i < pieces.size(); ++i) joined += (i ? u"," : u"") + pieces[i];
  const bool closing = !text.empty() && text.back() == u',';
  Check(joined + (closing ? u"," : u"") == text);

  for (bool detect : {true, false}) {
    const std::u16string decoded = sys::UrlDecode(text, sys::kCodePageAnsi, detect);
    Check(decoded.size() <= text.size());
    const std::vector<std::u16string> fields = SplitString(decoded, u'|');
    for (const std::u16string& f : fields) {
      const auto v = sys::TryStrToInt(f);
      bool threw = false;
      int32_t got = 0;
      try {
        got = sys::StrToInt(f);
      } catch (const sys::EConvertError&) {
        threw = true;
      }
      Check(v ? !threw && got == *v : threw);
    }
  }
  return 0;
}
