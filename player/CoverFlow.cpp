// The cover flow, the album page and the flips between them, and the cover-picture downloads.
#include <memory>

#include "platform/vcl/Vcl.h"
#include "player/CoverPictures.h"
#include "player/FileDownLoadThread.h"
#include "player/untMain.h"

using scene::TvxImage;
using scene::TvxListBoxItem;
using scene::TvxObject;
using scene::TvxText;

void TVlMain::AddAlbumPic(int32_t AlbumId, const std::u16string& Title,
                          const std::u16string& PicPath, const std::u16string& SongList) {
  // An album whose id is already the tag of a cover is not added again.
  for (int i = 0; i < ListAlbumPic->Count(); ++i)
    if (ListAlbumPic->ItemByIndex(i)->Tag() == AlbumId) return;

  // The cover flow is laid out once for the new cover, not after each of its settings.
  ListAlbumPic->BeginUpdate();
  // The guard calls EndUpdate on every way out, including an exception from DownloadAlbumPic, so
  // the list never stays in an update.
  struct EndUpdate {
    scene::TvxListBox* list;
    ~EndUpdate() { list->EndUpdate(); }
  } endUpdate{ListAlbumPic};

  auto* item = new TvxListBoxItem();
  item->SetParent(ListAlbumPic);
  item->SetWidth(256);
  // The song list travels in the item's tag string, and AlbumPicClick parses it from there.
  item->SetTagString(SongList);
  item->SetTag(AlbumId);
  item->SetPadding({2, 0, 2, 0});
  item->OnClick = [this](TvxObject* sender) { AlbumPicClick(sender); };

  auto* picture = new TvxImage();
  picture->SetParent(item);
  picture->SetHitTest(false);
  picture->SetBindingName(u"AlbumPic");
  picture->SetWrapMode(scene::vgImageStretch);
  // The keeper is made with the first cover and bound to the cover flow. The picture is registered
  // before its download starts, so when the download ends the keeper finds the bitmap and can
  // defer decoding far covers.
  if (!FCoverPictures) FCoverPictures = std::make_shared<TCoverPictures>(ListAlbumPic);
  FCoverPictures->Register(picture);
  DownloadAlbumPic(picture->Bitmap(), PicPath);
  picture->SetAlign(scene::vaClient);

  auto* title = new TvxText();
  title->SetParent(item);
  title->SetHitTest(false);
  title->SetBindingName(u"AlbumTitle");
  title->SetAlign(scene::vaBottom);
  title->SetHeight(20);
  title->SetText(Title);
}

void TVlMain::DownloadAlbumPic(scene::TvxBitmap& Bitmap, const std::u16string& PicPath) {
  if (!FPicNames) FPicNames = std::make_shared<TPicNames>();
  // Draw reserves a temp name that no running download uses. It is released when the thread ends
  // or when Start fails below.
  const std::u16string fileName = FPicNames->Draw(GetTempFolder());
  const std::u16string url = HostUrl + PicPath;

  // No events: the thread is created suspended and started here.
  auto* thread = new TFileDownLoadThread(url, fileName, &Bitmap, nullptr, nullptr, nullptr, false);
  // The thread object deletes itself after it ends, so this function deletes it only when it never
  // started.
  thread->FreeOnTerminate = true;
  // The window may be gone when a download ends: the handlers hold weak references only.
  std::weak_ptr<TCoverPictures> pictures = FCoverPictures;
  // Once the keeper is gone, the downloaded file is loaded straight into the bitmap.
  thread->LoadPicture = [pictures](scene::TvxBitmap* bitmap, const std::u16string& file) {
    if (auto p = pictures.lock()) {
      p->Downloaded(bitmap, file);
    } else {
      bitmap->LoadFromFile(file, 0);
    }
  };
  std::weak_ptr<TPicNames> names = FPicNames;
  // The temp name becomes free for a later download when the thread ends, if the name set still
  // exists.
  thread->OnTerminate = [names, fileName](vcl::TThread*) {
    if (auto n = names.lock()) n->Release(fileName);
  };
  // When Start throws, the name is released and the unstarted thread deleted before the exception
  // goes on.
  try {
    thread->Start();
  } catch (...) {
    FPicNames->Release(fileName);
    delete thread;
    throw;
  }
}

void TVlMain::UpdateCoverPictures() {
  if (FCoverPictures) FCoverPictures->Update();
}

int TVlMain::CoverPicturesLoaded() const {
  return FCoverPictures ? FCoverPictures->Loaded() : 0;
}

void TVlMain::AlbumPicClick(TvxObject* Sender) {
  // The cast relies on this handler being set only as the OnClick of list items made in
  // AddAlbumPic.
  auto* item = static_cast<TvxListBoxItem*>(Sender);
  ParseSongList(item->TagString());
  // The title comes from the item's child text that carries the "AlbumTitle" binding name.
  TxtAlbumTitle->SetText(item->Binding(u"AlbumTitle"));
  // After the song list and title are set, the view flips to the album page.
  btn2Click(nullptr);
}

// Album page to cover flow: the page turns away about the Y axis and the cover flow turns in.
void TVlMain::btn1Click(TvxObject*) {
  medialist->SetVisible(false);
  objLayerMiddle->AnimateFloat("Opacity", 0.5f, 0.5f, scene::vgAnimationIn,
                               scene::vgInterpolationLinear);
  objLayerMiddle->AnimateFloat("RotateAngle.Y", -90, 0.5f, scene::vgAnimationIn,
                               scene::vgInterpolationLinear);
  objLayerMiddle->AnimateFloatWait("Position.Z", 300, 0.5f, scene::vgAnimationIn,
                                   scene::vgInterpolationLinear);
  // The layers swap between the two halves of the flip, while the middle layer is turned edge-on
  // at -90 degrees.
  albumlist->SetVisible(false);
  medialist->SetVisible(true);
  medialist->SetOpacity(1.0f);
  medialist->BringToFront();
  objLayerMiddle->AnimateFloat("Opacity", 1.0f, 0.5f, scene::vgAnimationIn,
                               scene::vgInterpolationLinear);
  // Jumping to 90 degrees makes the second half turn in from the opposite side rather than turning
  // back.
  objLayerMiddle->SetFloatProperty("RotateAngle.Y", 90);
  objLayerMiddle->AnimateFloat("RotateAngle.Y", 0, 0.5f, scene::vgAnimationIn,
                               scene::vgInterpolationLinear);
  objLayerMiddle->AnimateFloatWait("Position.Z", 0, 0.5f, scene::vgAnimationIn,
                                   scene::vgInterpolationLinear);
  // btn2Click disables the cover flow while the album page is shown, and it is enabled again only
  // here.
  ListAlbumPic->SetEnabled(true);
}

// Cover flow to album page: the cover flow turns away about the X axis and the page turns in.
void TVlMain::btn2Click(TvxObject*) {
  objLayerMiddle->AnimateFloat("RotateAngle.X", 90, 0.5f, scene::vgAnimationIn,
                               scene::vgInterpolationLinear);
  objLayerMiddle->AnimateFloat("Opacity", 0.5f, 0.5f, scene::vgAnimationIn,
                               scene::vgInterpolationLinear);
  objLayerMiddle->AnimateFloatWait("Position.Z", 300, 0.5f, scene::vgAnimationIn,
                                   scene::vgInterpolationLinear);
  medialist->SetOpacity(0.2f);
  medialist->SetVisible(false);
  albumlist->SetVisible(true);
  // Clicks on covers are blocked while the album page is in front.
  ListAlbumPic->SetEnabled(false);
  albumlist->BringToFront();
  // Starting at -90 degrees, the page turns in from the side opposite to where the cover flow
  // left.
  objLayerMiddle->SetFloatProperty("RotateAngle.X", -90);
  objLayerMiddle->AnimateFloat("RotateAngle.X", 0, 0.5f, scene::vgAnimationIn,
                               scene::vgInterpolationLinear);
  objLayerMiddle->AnimateFloat("Opacity", 1.0f, 0.5f, scene::vgAnimationIn,
                               scene::vgInterpolationLinear);
  objLayerMiddle->AnimateFloatWait("Position.Z", 0, 0.5f, scene::vgAnimationIn,
                                   scene::vgInterpolationLinear);
  medialist->SetVisible(true);
}
