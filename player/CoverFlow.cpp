// The cover flow, the album page and the flips between them, and the cover-picture downloads.
#include "player/untMain.h"

using scene::TvxObject;

void TVlMain::AddAlbumPic(int32_t, const std::u16string&, const std::u16string&,
                          const std::u16string&) {}
void TVlMain::DownloadAlbumPic(scene::TvxBitmap&, const std::u16string&) {}
void TVlMain::AlbumPicClick(TvxObject*) {}
void TVlMain::btn1Click(TvxObject*) {}
void TVlMain::btn2Click(TvxObject*) {}
