/*
 * Answers ReadFileVersion from a path-keyed table that tests fill and clear, guarded by one mutex
 * so any thread may call.
 */
#include <map>
#include <mutex>
#include <string>

#include "platform/sys/FileVersion.h"
#include "platform/sys/FileVersionStandIn.h"

namespace sys {

namespace {

std::mutex gMutex;
// std::less<> lets find take the u16string_view without building a string; paths match only
// exactly, letter case included.
std::map<std::u16string, std::optional<TFileVersion>, std::less<>> gVersions;

}  // namespace

void standin::SetFileVersion(std::u16string_view path, std::optional<TFileVersion> version) {
  std::lock_guard lock(gMutex);
  gVersions.insert_or_assign(std::u16string(path), version);
}

void standin::ClearFileVersions() {
  std::lock_guard lock(gMutex);
  gVersions.clear();
}

TFileVersion ReadFileVersion(std::u16string_view path) {
  std::lock_guard lock(gMutex);
  const auto it = gVersions.find(path);
  if (it == gVersions.end()) return {};
  // Throws instead of returning zeros, so callers can tell an unreadable resource from a missing
  // one.
  if (!it->second) throw EFileVersionError("version resource cannot be read");
  return *it->second;
}

}  // namespace sys
