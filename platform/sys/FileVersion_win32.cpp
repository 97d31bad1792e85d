/*
 * Reads a file's fixed version through the system's version API: size the resource, load it, take
 * its root block and split two 32-bit words into four fields.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "platform/sys/FileVersion.h"

namespace sys {

TFileVersion ReadFileVersion(std::u16string_view path) {
  const std::wstring file(path.begin(), path.end());
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return {};  // no such file, or no version resource in it
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) {
    throw EFileVersionError("version resource cannot be loaded");
  }
  void* block = nullptr;
  UINT length = 0;
  // The root path names the fixed-information block; a block shorter than VS_FIXEDFILEINFO is
  // refused before it is read.
  if (!VerQueryValueW(data.data(), L"\\", &block, &length) || !block ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    throw EFileVersionError("version resource holds no fixed version");
  }
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(block);
  if (info->dwSignature != 0xFEEF04BD) throw EFileVersionError("version resource is damaged");
  // Each word holds two fields, high half first: a dwFileVersionMS of 0x00020005 gives Major 2 and
  // Minor 5.
  return {HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
          HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS)};
}

}  // namespace sys
