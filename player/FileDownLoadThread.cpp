/*
 * Gives the cover download its thread stack and its load into the bitmap, and keeps one
 * process-wide count that lets at most kConcurrentDownloads threads download at once.
 * EnterDownload blocks until the count is below the limit and then takes a slot. LeaveDownload
 * gives the slot back, so every Enter needs one matching Leave or that slot stays taken.
 */
#include "player/FileDownLoadThread.h"

#include <condition_variable>
#include <mutex>

namespace {
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  int running = 0;
};
Gate& DownloadGate() {
  static Gate* g = new Gate;  // never destroyed: threads may still wait at exit
  return *g;
}
}  // namespace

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
  // The file reaches the bitmap only while the life token still names this very bitmap.
  if (!FXBmp || !bmpAlive_ || bmpAlive_->bitmap != FXBmp) return;
  if (LoadPicture) {
    LoadPicture(FXBmp, SaveFileName());
  } else {
    FXBmp->LoadFromFile(SaveFileName(), 0);
  }
}

void TFileDownLoadThread::EnterDownload() {
  Gate& g = DownloadGate();
  std::unique_lock<std::mutex> lock(g.mu);
  g.cv.wait(lock, [&] { return g.running < kConcurrentDownloads; });
  ++g.running;
}

void TFileDownLoadThread::LeaveDownload() {
  Gate& g = DownloadGate();
  std::lock_guard<std::mutex> lock(g.mu);
  --g.running;
  // One freed slot wakes one waiter, whose predicate then sees the lower count.
  g.cv.notify_one();
}
