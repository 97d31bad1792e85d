// The album page's song list: rows made from an album's song-list text.
//
// The text is a list of entries separated by ","; each entry is URL-encoded and decodes to
// "path|title|id" (more fields are ignored). The path's first character is dropped and the rest
// appended to SongUrl; the id is a 32-bit integer as the platform's StrToInt reads it. Reading
// stops with an error at the first entry that lacks a field or whose id does not convert.
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sys/IntConv.h"
#include "platform/sys/UrlDecode.h"
#include "player/StrFun.h"
#include "player/untMain.h"

using namespace scene;

namespace {

// Closes the list box's update bracket on every way out, so a failed fill is still laid out.
class UpdateBracket {
 public:
  explicit UpdateBracket(TvxListBox* list) : list_(list) { list_->BeginUpdate(); }
  ~UpdateBracket() { list_->EndUpdate(); }
  UpdateBracket(const UpdateBracket&) = delete;
  UpdateBracket& operator=(const UpdateBracket&) = delete;

 private:
  TvxListBox* list_;
};

}  // namespace

void TVlMain::ParseSongList(const std::u16string& text) {
  // The entries and fields are views into the text and into one decoded entry at a time, so
  // the fill copies only what the rows keep.
  std::vector<std::u16string_view> entries, fields;
  SplitString(text, u',', entries);
  std::u16string decoded;
  UpdateBracket bracket(ListBoxAlbum);
  ListBoxAlbum->Clear();
  // Every row's button shows the same picture: it is read once and the rows share it.
  for (size_t i = 0; i < entries.size(); ++i) {
    sys::UrlDecode(entries[i], sys::kCodePageAnsi, true, decoded);
    SplitString(decoded, u'|', fields);
    if (fields.size() < 3) throw std::out_of_range("song list entry without an id");
    const int32_t id = sys::StrToInt(fields[2]);
    const std::u16string_view title = fields[1];
    const std::u16string_view path = fields[0];
    if (songPlayPicture_.IsEmpty()) LoadResImage(songPlayPicture_, u"play");
    std::u16string fullAddress;
    fullAddress.reserve(SongUrl.size() + path.size());
    fullAddress.append(SongUrl).append(path.empty() ? path : path.substr(1));
    AddSongItem(static_cast<int32_t>(i + 1), id, std::u16string(title), std::move(fullAddress),
                songPlayPicture_);
  }
}

void TVlMain::AddSongItem(int32_t number, int32_t id, std::u16string title,
                          std::u16string fullAddress, const TvxBitmap& playPicture) {
  auto enter = [this](TvxObject* o) { ListPlayEnter(o); };
  auto leave = [this](TvxObject* o) { ListPlayLeave(o); };

  // The row is put together before it joins the list, so its parts are laid out and styled
  // once, when it does, rather than on every step.
  auto* row = new TvxListBoxItem();
  row->SetHeight(35);
  row->SetTagString(std::move(fullAddress));
  row->SetTag(id);
  row->SetPadding({0, 5, 0, 0});
  row->SetHitTest(false);
  row->OnMouseEnter = enter;
  row->OnMouseLeave = leave;

  auto* no = new TvxLabel();
  no->SetParent(row);
  no->SetBindingName(u"lno");
  no->SetHitTest(false);
  no->SetAlign(vaLeft);
  no->SetWidth(23);
  const std::string digits = std::to_string(number);
  no->SetText(std::u16string(digits.begin(), digits.end()));
  no->OnMouseEnter = enter;
  no->OnMouseLeave = leave;

  auto* caption = new TvxLabel();
  caption->SetParent(row);
  caption->SetBindingName(u"ltitle");
  caption->SetHitTest(false);
  caption->SetAlign(vaClient);
  caption->SetTextAlign(vgTextAlignNear);
  caption->SetText(std::move(title));
  caption->SetWordWrap(false);
  caption->OnMouseEnter = enter;
  caption->OnMouseLeave = leave;

  auto* play = new TvxBitmapButton();
  play->SetParent(row);
  play->SetBindingName(u"lPlay");
  play->SetHitTest(true);
  play->SetAlign(vaRight);
  play->OnClick = [this](TvxObject* o) { ListBoxAlbumDblClick(o); };
  play->SetResource(u"playaction");
  play->Bitmap() = playPicture;
  play->SetBitmapSize(20);
  row->SetParent(ListBoxAlbum);
}
