// Named file mappings on the paging file, shared with other processes by name (Windows:
// OpenFileMappingW, CreateFileMappingW, MapViewOfFile; elsewhere an in-memory stand-in that tests
// can make fail). Any thread; a handle or view is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sys {

// A mapping handle; 0 is none.
using MappingHandle = uintptr_t;

// Opens the existing mapping of that name for writing, not inheritable; 0 when there is none or
// it cannot be opened.
MappingHandle OpenMapping(const std::u16string& name);
// Creates a readable and writable mapping of size bytes on the paging file, with no security
// attributes; when one of that name exists already it is opened instead. 0 on failure.
MappingHandle CreateMapping(const std::u16string& name, uint32_t size);

// A mapped view and the number of bytes it makes reachable.
struct MappedView {
  void* Address = nullptr;  // null: nothing could be mapped
  size_t Size = 0;
};
// Maps the whole object with all access.
MappedView MapView(MappingHandle mapping);
void UnmapView(void* address);
void CloseMapping(MappingHandle mapping);

#ifndef _WIN32
// The stand-in's controls for tests.
namespace fakemap {
// Each set flag makes that call fail.
struct Faults {
  bool Open = false;
  bool Create = false;
  bool Map = false;
};
Faults& Fail();
// Forgets every object, handle and view, and clears the faults.
void Reset();
size_t OpenHandles();
size_t MappedViews();
// Whether an object of that name exists (some handle or view still holds it).
bool Exists(const std::u16string& name);
}  // namespace fakemap
#endif

}  // namespace sys
