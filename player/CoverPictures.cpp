#include "player/CoverPictures.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>

std::u16string GetTempFolder() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::temp_directory_path(ec);
  std::u16string s = p.u16string();
  const char16_t sep = std::filesystem::path::preferred_separator;
  if (s.empty() || s.back() != sep) s += sep;
  return s;
}

void TPicNameRandom::Randomize() {
  // steady_clock is the performance counter on Windows.
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  seed_ = static_cast<uint32_t>(static_cast<uint64_t>(ticks));
}

int32_t TPicNameRandom::Random(int32_t range) {
  seed_ = seed_ * 134775813u + 1u;
  if (range <= 0) return 0;
  return static_cast<int32_t>((static_cast<uint64_t>(seed_) * static_cast<uint32_t>(range)) >> 32);
}

std::u16string PicTempName(const std::u16string& folder, int32_t number) {
  const std::string digits = std::to_string(number);
  return folder + std::u16string(digits.begin(), digits.end()) + u"._x";
}

std::u16string TPicNames::Draw(const std::u16string& folder) {
  constexpr int32_t kNames = 100000;
  if (running_.size() >= size_t(kNames)) throw std::runtime_error("no free picture file name");
  random_.Randomize();
  std::u16string name = PicTempName(folder, random_.Random(kNames));
  while (running_.count(name)) name = PicTempName(folder, random_.Random(kNames));
  running_.insert(name);
  return name;
}

bool TCoverPictures::Near(const scene::TvxImage* image) const {
  const scene::RectF view = list_->AbsoluteRect();
  const scene::RectF r = image->AbsoluteRect();
  return r.Right > view.Left - kMargin && r.Left < view.Right + kMargin &&
         r.Bottom > view.Top - kMargin && r.Top < view.Bottom + kMargin;
}

void TCoverPictures::Register(scene::TvxImage* image) {
  Entry& e = entries_[image];
  e.alive = image->LifeToken();
  byBitmap_[&image->Bitmap()] = image;
}

void TCoverPictures::Downloaded(scene::TvxBitmap* bitmap, const std::u16string& file) {
  auto found = byBitmap_.find(bitmap);
  auto it = found == byBitmap_.end() ? entries_.end() : entries_.find(found->second);
  if (it == entries_.end() || !it->second.alive || it->second.alive->object != it->first) {
    bitmap->LoadFromFile(file, 0);
    return;
  }
  Entry& e = it->second;
  e.file = file;
  e.loaded = false;
  e.bad = false;
  if (!Near(it->first)) return;
  try {
    bitmap->LoadFromFile(file, 0);
    e.loaded = true;
  } catch (...) {
    e.bad = true;
    throw;
  }
}

void TCoverPictures::Update() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    Entry& e = it->second;
    if (!e.alive || e.alive->object != it->first) {
      for (auto b = byBitmap_.begin(); b != byBitmap_.end(); ++b) {
        if (b->second == it->first) {
          byBitmap_.erase(b);
          break;
        }
      }
      it = entries_.erase(it);
      continue;
    }
    if (e.file.empty()) {
      ++it;
      continue;
    }
    scene::TvxImage* image = it->first;
    const bool near = Near(image);
    if (near && !e.loaded && !e.bad) {
      try {
        image->Bitmap().LoadFromFile(e.file, 0);
        e.loaded = true;
      } catch (...) {
        e.bad = true;  // removed or not a picture: the cover stays without one
      }
    } else if (!near && e.loaded) {
      image->Bitmap().SetPixels(0, 0, {});  // gives the memory back
      e.loaded = false;
    }
    ++it;
  }
}

int TCoverPictures::Loaded() const {
  int n = 0;
  for (const auto& [image, e] : entries_) n += e.loaded ? 1 : 0;
  return n;
}
