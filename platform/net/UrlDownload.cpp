/*
 * Sends UrlDownloadToFile to an installable Downloader, kept behind one mutex. With none installed
 * it falls back to the system download on Windows and to the fake elsewhere.
 */
#include "platform/net/UrlDownload.h"

#include <mutex>

#ifndef _WIN32
#include "platform/net/FakeDownloader.h"
#endif

namespace net {

namespace {
std::mutex g_mu;
Downloader& Installed() {
  static Downloader d;
  return d;
}
}  // namespace

void SetDownloader(Downloader d) {
  std::lock_guard<std::mutex> lock(g_mu);
  Installed() = std::move(d);
}

HRESULT UrlDownloadToFile(IUnknown* caller, const std::u16string& url, const std::u16string& file,
                          DWORD reserved, IBindStatusCallback* callback) {
  Downloader d;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    // The function is copied under the lock and called outside it, so a download that blocks for
    // long does not hold g_mu.
    d = Installed();
  }
  if (d) return d(caller, url, file, reserved, callback);
#ifdef _WIN32
  return SystemUrlDownload(caller, url, file, reserved, callback);
#else
  return fake::FakeUrlDownload(caller, url, file, reserved, callback);
#endif
}

#ifndef _WIN32
HRESULT SystemUrlDownload(IUnknown*, const std::u16string&, const std::u16string&, DWORD,
                          IBindStatusCallback*) {
  // Outside Windows there is no system download, so this always fails.
  return E_FAIL;
}
#endif

}  // namespace net
