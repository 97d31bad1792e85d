// Helpers of the update window's Windows tests: build-time fixture paths, files, and the test
// root that the test's own wine prefix trusts.
#pragma once

#include <windows.h>
// after windows.h
#include <wincrypt.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace updatetest {

// A build-tree path (a Linux path under wine) as a Windows path on the drive wine maps to /.
inline std::u16string WinPath(const std::string& unixPath) {
  std::u16string p = u"Z:";
  for (char c : unixPath) p += c == '/' ? u'\\' : static_cast<char16_t>(c);
  return p;
}

inline std::u16string Fixture(const char* name) {
  return WinPath(std::string(VL_SIGNED_DIR) + "/" + name);
}

inline const wchar_t* W(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}

inline std::vector<uint8_t> ReadAll(const std::u16string& path) {
  std::vector<uint8_t> out;
  HANDLE f =
      CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return out;
  LARGE_INTEGER size{};
  GetFileSizeEx(f, &size);
  out.resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  if (!out.empty()) ReadFile(f, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
  out.resize(got);
  CloseHandle(f);
  return out;
}

inline bool Exists(const std::u16string& path) {
  return GetFileAttributesW(W(path)) != INVALID_FILE_ATTRIBUTES;
}

// Waits up to timeoutMs for the file to appear.
inline bool WaitForFile(const std::u16string& path, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    if (Exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return Exists(path);
}

// Puts the test root into the current user's "Root" store of this wine prefix, so the chain of
// the signed fixtures ends in a trusted root.
inline bool TrustTestRoot() {
  std::vector<uint8_t> der = ReadAll(Fixture("test-root.der"));
  if (der.empty()) return false;
  HCERTSTORE store =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  if (!store) return false;
  BOOL ok = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                             static_cast<DWORD>(der.size()),
                                             CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(store, 0);
  return ok != FALSE;
}

// A fresh folder under the temp folder, its name holding spaces; ends in a backslash.
inline std::u16string SpacedFolder(const wchar_t* name) {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  std::wstring dir = std::wstring(tmp) + name + L" " + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(dir.c_str(), nullptr);
  dir += L"\\";
  return std::u16string(dir.begin(), dir.end());
}

}  // namespace updatetest
