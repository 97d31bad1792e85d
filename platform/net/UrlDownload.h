// The operating system's URL download: one URL into one local file, on the calling thread, with
// a status-callback object (IBindStatusCallback) that receives the progress reports on that same
// thread and may answer any of them with E_ABORT.
//
// On Windows the COM types are the system's own and UrlDownloadToFile is URLDownloadToFileW.
// Elsewhere this header declares stand-ins of the same shape (so the same callback class builds
// natively) and the download is the fake of FakeDownloader.h, which a test drives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <urlmon.h>
#else
#define STDMETHODCALLTYPE

using HRESULT = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using LONG = int32_t;
using LPCWSTR = const char16_t*;

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const IID&;
inline bool IsEqualGUID(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = static_cast<HRESULT>(0x800C0005u);
constexpr HRESULT INET_E_DOWNLOAD_FAILURE = static_cast<HRESULT>(0x800C0008u);

constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IBindStatusCallback = {
    0x79eac9c1, 0xbaf9, 0x11ce, {0x8c, 0x82, 0x00, 0xaa, 0x00, 0x4b, 0xa9, 0x0b}};

// Opaque here: the callback passes them through untouched.
struct IBinding;
struct BINDINFO;
struct FORMATETC;
struct STGMEDIUM;

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

// The eight operations in the system's slot order.
struct IBindStatusCallback : IUnknown {
  virtual HRESULT OnStartBinding(DWORD dwReserved, IBinding* pib) = 0;
  virtual HRESULT GetPriority(LONG* pnPriority) = 0;
  virtual HRESULT OnLowResource(DWORD reserved) = 0;
  virtual HRESULT OnProgress(ULONG ulProgress, ULONG ulProgressMax, ULONG ulStatusCode,
                             LPCWSTR szStatusText) = 0;
  virtual HRESULT OnStopBinding(HRESULT hresult, LPCWSTR szError) = 0;
  virtual HRESULT GetBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo) = 0;
  virtual HRESULT OnDataAvailable(DWORD grfBSCF, DWORD dwSize, FORMATETC* pformatetc,
                                  STGMEDIUM* pstgmed) = 0;
  virtual HRESULT OnObjectAvailable(REFIID riid, IUnknown* punk) = 0;

 protected:
  ~IBindStatusCallback() = default;
};
#endif

namespace net {

// Downloads url into file on the calling thread; blocks until the download has ended. The
// callback (may be null) gets its reports on this thread. Returns S_OK, or the system's code for
// the failure (E_ABORT after the callback aborted). Any thread.
HRESULT UrlDownloadToFile(IUnknown* caller, const std::u16string& url, const std::u16string& file,
                          DWORD reserved, IBindStatusCallback* callback);

// Who does the download. The default is the system's URL download on Windows and the fake of
// FakeDownloader.h elsewhere; a test may install another (FakeDownloader's Install does).
using Downloader =
    std::function<HRESULT(IUnknown* caller, const std::u16string& url, const std::u16string& file,
                          DWORD reserved, IBindStatusCallback* callback)>;
// Installs d (null: the default). Not while a download runs.
void SetDownloader(Downloader d);

// The system's URL download (Windows only; elsewhere it fails with E_FAIL).
HRESULT SystemUrlDownload(IUnknown* caller, const std::u16string& url, const std::u16string& file,
                          DWORD reserved, IBindStatusCallback* callback);

}  // namespace net
