// The cover-picture download: one URL into one local file on a thread of its own, then the
// file loaded into the cover's bitmap on the UI thread. The pattern is the shared download
// thread of platform/net (the updater's setup download is its twin without the bitmap).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/DownloadThread.h"
#include "platform/scene/model/Scene.h"

class TFileDownLoadThread;
using TDownLoadMonitor = net::TBindMonitor<TFileDownLoadThread>;
using TDownLoadProcessEvent =
    std::function<void(TFileDownLoadThread* Sender, uint32_t Progress, uint32_t ProgressMax)>;
using TDownLoadCompleteEvent = std::function<void(TFileDownLoadThread* Sender)>;
using TDownLoadFailEvent = std::function<void(TFileDownLoadThread* Sender, int32_t Reason)>;

class TFileDownLoadThread final : public net::TDownloadThread<TFileDownLoadThread> {
 public:
  // Stack reserved for each download thread: the URL download needs far less than the
  // system's default, and a thousand covers start a thousand threads at once.
  static constexpr size_t kStackSize = 256 * 1024;

  // Starts at once only with all three events set and CreateSuspended false; otherwise the
  // creator starts it. xbmp is not owned: the picture goes to it only while it still exists.
  TFileDownLoadThread(std::u16string ASrcURL, std::u16string ASaveFileName, scene::TvxBitmap* xbmp,
                      TDownLoadProcessEvent AProgressEvent, TDownLoadCompleteEvent ACompleteEvent,
                      TDownLoadFailEvent AFailEvent, bool CreateSuspended);

  // UI thread, after a successful download: loads the file into the bitmap when it still
  // exists. A file that holds no picture throws, and OnComplete does not follow.
  void Downloaded();

  // At most this many picture downloads run their download call at once; the other threads
  // wait for their turn. The system's download costs much memory while it runs, and a thousand
  // covers start a thousand threads; the site's server takes only a few connections at a time
  // anyway.
  static constexpr int kConcurrentDownloads = 6;
  void EnterDownload();
  void LeaveDownload();

  // When set, takes the place of the load (UI thread, only while the bitmap exists): the cover
  // flow decodes the pictures of covers far off screen only when they come near.
  std::function<void(scene::TvxBitmap* bitmap, const std::u16string& file)> LoadPicture;

 private:
  scene::TvxBitmap* FXBmp;
  // Whether FXBmp still exists; read on the UI thread, where bitmaps are destroyed.
  std::shared_ptr<scene::TvxBitmap::Token> bmpAlive_;
};
