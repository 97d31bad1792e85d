// The song-list text as the album writer hands it over: decoded by itself, and parsed into the
// album page's rows. The input's bytes are read as UTF-16 units, two to a unit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/scene/model/Scene.h"
#include "platform/sys/UrlDecode.h"
#include "player/StrFun.h"
#include "player/untMain.h"

namespace {

class Host : public TVlMainHost {
 public:
  uintptr_t Handle() override { return 1; }
  std::u16string ExeName() override { return u"C:\\vl\\vlapp.exe"; }
  std::vector<uint8_t> ReadResource(const std::u16string&) override { return {1}; }
  void ControlsChanged() override {}
};

bool Decode(const uint8_t*, size_t, scene::DecodedImage* out) {
  out->Width = out->Height = 1;
  out->Pixels.assign(1, 0xFF000000);
  return true;
}

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));

  // Decoding never grows the text beyond one unit per unit read, two for a four-byte sequence.
  const std::u16string decoded = sys::UrlDecode(text, sys::kCodePageAnsi, true);
  Check(decoded.size() <= text.size());

  static Host host;
  static TVlMain* form = [] {
    scene::SetImageDecoder(&Decode);
    auto* f = new TVlMain(&host, nullptr);
    f->SongUrl = u"http://m/";
    return f;
  }();
  const size_t entries = SplitString(text, u',').size();
  bool failed = false;
  try {
    form->ParseSongList(text);
  } catch (const std::exception&) {
    failed = true;
  }
  scene::TvxListBox* list = form->ListBoxAlbum;
  Check(!list->Updating());
  Check(static_cast<size_t>(list->Count()) <= entries);
  Check(failed || static_cast<size_t>(list->Count()) == entries);
  for (int i = 0; i < list->Count(); ++i) {
    const std::string n = std::to_string(i + 1);
    Check(list->ItemByIndex(i)->Binding(u"lno") == std::u16string(n.begin(), n.end()));
  }
  return 0;
}
