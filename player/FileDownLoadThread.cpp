#include "player/FileDownLoadThread.h"

TFileDownLoadThread::TFileDownLoadThread(std::u16string ASrcURL, std::u16string ASaveFileName,
                                         scene::TvxBitmap* xbmp,
                                         TDownLoadProcessEvent AProgressEvent,
                                         TDownLoadCompleteEvent ACompleteEvent,
                                         TDownLoadFailEvent AFailEvent, bool CreateSuspended)
    : TDownloadThread(std::move(ASrcURL), std::move(ASaveFileName), std::move(AProgressEvent),
                      std::move(ACompleteEvent), std::move(AFailEvent), CreateSuspended),
      FXBmp(xbmp),
      bmpAlive_(xbmp ? xbmp->LifeToken() : nullptr) {
  StackSize = kStackSize;
  StartUnlessSuspended();
}

void TFileDownLoadThread::Downloaded() {
  if (FXBmp && bmpAlive_ && bmpAlive_->bitmap == FXBmp) FXBmp->LoadFromFile(SaveFileName(), 0);
}
