#include <objbase.h>

#include "platform/net/UrlDownload.h"

namespace net {

HRESULT SystemUrlDownload(IUnknown* caller, const std::u16string& url, const std::u16string& file,
                          DWORD reserved, IBindStatusCallback* callback) {
  // The URL moniker needs COM on the calling thread; a download thread has not set it up.
  const HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const HRESULT hr = URLDownloadToFileW(
      reinterpret_cast<LPUNKNOWN>(caller), reinterpret_cast<const wchar_t*>(url.c_str()),
      reinterpret_cast<const wchar_t*>(file.c_str()), reserved, callback);
  if (SUCCEEDED(co)) CoUninitialize();
  return hr;
}

}  // namespace net
