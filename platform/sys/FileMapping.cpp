// The stand-in for named file mappings outside Windows: objects in this process's memory, kept by
// name while a handle or a view holds them, as the system keeps its named objects.
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sys/FileMapping.h"

namespace sys {

namespace {

struct Object {
  std::vector<uint64_t> words;  // 8-byte aligned like a real view's page
  size_t size = 0;
};

struct Registry {
  std::mutex lock;
  std::map<std::u16string, std::weak_ptr<Object>> byName;
  std::map<MappingHandle, std::shared_ptr<Object>> handles;
  // Views of one object share its memory, so one address may be mapped more than once.
  std::multimap<void*, std::shared_ptr<Object>> views;
  MappingHandle nextHandle = 0x100;
  fakemap::Faults faults;
};

Registry& R() {
  static Registry r;
  return r;
}

std::shared_ptr<Object> Find(Registry& r, const std::u16string& name) {
  auto it = r.byName.find(name);
  return it == r.byName.end() ? nullptr : it->second.lock();
}

MappingHandle NewHandle(Registry& r, std::shared_ptr<Object> object) {
  MappingHandle h = r.nextHandle;
  r.nextHandle += 4;
  r.handles[h] = std::move(object);
  return h;
}

}  // namespace

MappingHandle OpenMapping(const std::u16string& name) {
  Registry& r = R();
  std::lock_guard<std::mutex> g(r.lock);
  std::shared_ptr<Object> object = Find(r, name);
  if (r.faults.Open || !object) return 0;
  return NewHandle(r, std::move(object));
}

MappingHandle CreateMapping(const std::u16string& name, uint32_t size) {
  Registry& r = R();
  std::lock_guard<std::mutex> g(r.lock);
  if (r.faults.Create || size == 0) return 0;
  std::shared_ptr<Object> object = Find(r, name);
  if (!object) {
    object = std::make_shared<Object>();
    object->words.assign((size + 7) / 8, 0);
    object->size = size;
    r.byName[name] = object;
  }
  return NewHandle(r, std::move(object));
}

MappedView MapView(MappingHandle mapping) {
  Registry& r = R();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.handles.find(mapping);
  if (r.faults.Map || it == r.handles.end()) return {};
  void* address = it->second->words.data();
  r.views.emplace(address, it->second);
  return {address, it->second->size};
}

void UnmapView(void* address) {
  Registry& r = R();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.views.find(address);
  if (it != r.views.end()) r.views.erase(it);
}

void CloseMapping(MappingHandle mapping) {
  Registry& r = R();
  std::lock_guard<std::mutex> g(r.lock);
  r.handles.erase(mapping);
}

namespace fakemap {

Faults& Fail() {
  return R().faults;
}

void Reset() {
  Registry& r = R();
  std::lock_guard<std::mutex> g(r.lock);
  r.byName.clear();
  r.handles.clear();
  r.views.clear();
  r.faults = {};
}

size_t OpenHandles() {
  Registry& r = R();
  std::lock_guard<std::mutex> g(r.lock);
  return r.handles.size();
}

size_t MappedViews() {
  Registry& r = R();
  std::lock_guard<std::mutex> g(r.lock);
  return r.views.size();
}

bool Exists(const std::u16string& name) {
  Registry& r = R();
  std::lock_guard<std::mutex> g(r.lock);
  return Find(r, name) != nullptr;
}

}  // namespace fakemap

}  // namespace sys
