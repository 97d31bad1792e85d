// The setup download: the newest setup program into a local file on a thread of its own, with
// progress, completion and failure reported on the UI thread. The twin of the cover-picture
// download (player/FileDownLoadThread.h) without the bitmap; both are the shared download thread
// of platform/net/DownloadThread.h.
//
// Native tests drive the download through the fake of platform/net/FakeDownloader.h (the
// native build's downloader): net::fake::Next() hands over the call the thread made, and its
// Report and Finish decide the progress reports and the result. Under Windows the download is
// the system's URLDownloadToFileW.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/net/DownloadThread.h"

class TFileUpdateThread;
using TFileUpdateMonitor = net::TBindMonitor<TFileUpdateThread>;
using TFileUpdateProcessEvent =
    std::function<void(TFileUpdateThread* Sender, uint32_t Progress, uint32_t ProgressMax)>;
using TFileUpdateCompleteEvent = std::function<void(TFileUpdateThread* Sender)>;
using TFileUpdateFailEvent = std::function<void(TFileUpdateThread* Sender, int32_t Reason)>;

// Public interface (from vcl::TThread and the shared base): SourceURL(), SaveFileName(),
// OnProcess()/SetOnProcess, OnComplete()/SetOnComplete, OnFail()/SetOnFail, Suspended(),
// Start(), Terminate(), Terminated(), WaitFor(), FreeOnTerminate, OnTerminate.
class TFileUpdateThread final : public net::TDownloadThread<TFileUpdateThread> {
 public:
  // Starts at once only with all three events set and CreateSuspended false; otherwise the
  // creator starts it (Start()).
  TFileUpdateThread(const std::u16string& ASrcURL, const std::u16string& ASaveFileName,
                    TFileUpdateProcessEvent AProgressEvent, TFileUpdateCompleteEvent ACompleteEvent,
                    TFileUpdateFailEvent AFailEvent, bool CreateSuspended);
};
