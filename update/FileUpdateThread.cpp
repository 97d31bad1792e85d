/*
 * Hands the setup address, target file and three events to the shared download base.
 * StartUnlessSuspended then decides whether the thread begins at once.
 */
#include "update/FileUpdateThread.h"

TFileUpdateThread::TFileUpdateThread(const std::u16string& ASrcURL,
                                     const std::u16string& ASaveFileName,
                                     TFileUpdateProcessEvent AProgressEvent,
                                     TFileUpdateCompleteEvent ACompleteEvent,
                                     TFileUpdateFailEvent AFailEvent, bool CreateSuspended)
    : TDownloadThread(ASrcURL, ASaveFileName, std::move(AProgressEvent), std::move(ACompleteEvent),
                      std::move(AFailEvent), CreateSuspended) {
  StartUnlessSuspended();
}
