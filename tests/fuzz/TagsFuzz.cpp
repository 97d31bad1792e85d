// Tag readers: ID3v2 (all versions, unsynchronisation, extended headers), ID3v1, RIFF INFO and
// the whole-file reader. Texts may only come out as valid UTF-16.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/bass/dsp/Tags.h"

using namespace bassdsp;

namespace {

void CheckUtf16(const std::u16string& s, size_t inputSize) {
  if (s.size() > inputSize) abort();
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) abort();
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      abort();
    }
  }
}

void Check(const TagSet& t, size_t size) {
  CheckUtf16(t.title, size);
  CheckUtf16(t.artist, size);
  CheckUtf16(t.album, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes in(data, size);
  TagSet a, b, c;
  (void)Id3v2TagSize(in);
  ReadId3v2(in, a);
  Check(a, size);
  ReadId3v1(in, b);
  Check(b, size);
  ReadRiffInfo(in, c);
  Check(c, size);
  Check(ReadFileTags(in, size), size);
  Check(ReadFileTags(in.first(size / 2), size), size);
  return 0;
}
