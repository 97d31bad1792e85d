/*
 * Wraps the system's named file-mapping calls and passes HANDLE values as integers, so a null
 * handle reads as 0 and a view's size is what the system reports for its pages.
 */
#include <windows.h>

#include "platform/sys/FileMapping.h"

namespace sys {

namespace {
const wchar_t* W(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}
}  // namespace

MappingHandle OpenMapping(const std::u16string& name) {
  return reinterpret_cast<MappingHandle>(OpenFileMappingW(FILE_MAP_WRITE, FALSE, W(name)));
}

MappingHandle CreateMapping(const std::u16string& name, uint32_t size) {
  return reinterpret_cast<MappingHandle>(
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, W(name)));
}

MappedView MapView(MappingHandle mapping) {
  MappedView view;
  // A zero offset and a zero length map the whole object from its start.
  view.Address = MapViewOfFile(reinterpret_cast<HANDLE>(mapping), FILE_MAP_ALL_ACCESS, 0, 0, 0);
  // The view reaches as far as the object's pages: the region that starts at the view.
  MEMORY_BASIC_INFORMATION info{};
  // RegionSize counts whole pages, so it can be larger than the size the mapping was created with;
  // it stays 0 when nothing was mapped.
  if (view.Address && VirtualQuery(view.Address, &info, sizeof info) == sizeof info)
    view.Size = info.RegionSize;
  return view;
}

void UnmapView(void* address) {
  UnmapViewOfFile(address);
}

void CloseMapping(MappingHandle mapping) {
  CloseHandle(reinterpret_cast<HANDLE>(mapping));
}

}  // namespace sys
