// The album command channel: the shared block the outside writer fills, and its window message.
#include <cstring>

#include "player/mapshare.h"
#include "player/untMain.h"

namespace {

// A command's steps are the window's own handlers.
class WindowTarget : public TShareCommandTarget {
 public:
  explicit WindowTarget(TVlMain& form) : form_(form) {}
  void AddAlbumPic(int32_t AlbumId, const std::u16string& Title, const std::u16string& PicPath,
                   const std::u16string& SongList) override {
    form_.AddAlbumPic(AlbumId, Title, PicPath, SongList);
  }
  void btnListClick() override { form_.btnListClick(&form_); }
  void ParseSongList(const std::u16string& text) override { form_.ParseSongList(text); }
  // The window itself is the sender, and it is no scene object: none is passed.
  void btnPlayAlbmuClick() override { form_.btnPlayAlbmuClick(nullptr); }

 private:
  TVlMain& form_;
};

}  // namespace

void TVlMain::OpenShareMem() {
  sys::MappingHandle handle = sys::OpenMapping(kShareDataName);
  if (!handle) handle = sys::CreateMapping(kShareDataName, sizeof(TShareData));
  ShareMapHandle = handle;
  sys::MappedView view = handle ? sys::MapView(handle) : sys::MappedView{};
  // A block that some other program made smaller than ours cannot be used either: clearing it
  // would write past its end.
  if (view.Address && view.Size < sizeof(TShareData)) {
    sys::UnmapView(view.Address);
    view = {};
  }
  if (!view.Address) {
    if (ShareMapHandle) sys::CloseMapping(ShareMapHandle);
    ShareMapHandle = 0;
    host_->Close();
    return;
  }
  ShareData = static_cast<TShareData*>(view.Address);
  // A command left from before this start must not run.
  memset(ShareData, 0, sizeof(TShareData));
}

void TVlMain::CloseShareMem() {
  if (ShareData) {
    sys::UnmapView(ShareData);
    ShareData = nullptr;
  }
  if (ShareMapHandle) {
    sys::CloseMapping(ShareMapHandle);
    ShareMapHandle = 0;
  }
}

void TVlMain::WMShareData(TMessage& Message) {
  // Outside OpenShareMem..CloseShareMem there is no block to read.
  if (!ShareData) return;
  WindowTarget target(*this);
  HandleShareCommand(*ShareData, Message.LParam, target);
}
