/*
 * Keeps download temp names unique and holds decoded cover pictures only near the visible part of
 * the cover flow. TPicNames draws numbers from a reseeded TPicNameRandom until PicTempName gives a
 * name no running download holds. TCoverPictures keeps an Entry per registered image, holding its
 * life token, its downloaded file and its load state, plus a map from bitmap to image that
 * Downloaded uses. The list's OnLayout calls Wake, which starts the timer only when HasWork is
 * true. Each Update tick decodes near pictures, drops far ones and entries whose image is gone,
 * and stops the timer once no work is left.
 */
#include "player/CoverPictures.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>

std::u16string GetTempFolder() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::temp_directory_path(ec);
  std::u16string s = p.u16string();
  const char16_t sep = std::filesystem::path::preferred_separator;
  // On error the path is empty, so the result is the separator alone.
  if (s.empty() || s.back() != sep) s += sep;
  return s;
}

void TPicNameRandom::Randomize() {
  // steady_clock is the performance counter on Windows.
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  // Only the low 32 bits of the tick count become the seed.
  seed_ = static_cast<uint32_t>(static_cast<uint64_t>(ticks));
}

int32_t TPicNameRandom::Random(int32_t range) {
  // The seed advances even when range is zero or negative.
  seed_ = seed_ * 134775813u + 1u;
  if (range <= 0) return 0;
  // The high 32 bits of seed times range fall in 0 to range - 1; seed 0x80000000 with range 100
  // gives 50.
  return static_cast<int32_t>((static_cast<uint64_t>(seed_) * static_cast<uint32_t>(range)) >> 32);
}

std::u16string PicTempName(const std::u16string& folder, int32_t number) {
  const std::string digits = std::to_string(number);
  return folder + std::u16string(digits.begin(), digits.end()) + u"._x";
}

std::u16string TPicNames::Draw(const std::u16string& folder) {
  constexpr int32_t kNames = 100000;
  // Without this check, the redraw loop below could never end once every one of the 100000 names
  // is taken.
  if (running_.size() >= size_t(kNames)) throw std::runtime_error("no free picture file name");
  random_.Randomize();
  std::u16string name = PicTempName(folder, random_.Random(kNames));
  while (running_.count(name)) name = PicTempName(folder, random_.Random(kNames));
  running_.insert(name);
  return name;
}

TCoverPictures::TCoverPictures(scene::TvxListBox* list)
    : list_(list), listAlive_(list->LifeToken()) {
  // The list's previous OnLayout is replaced; the destructor clears it only while the list's life
  // token says the list still exists.
  list_->OnLayout = [this] { Wake(); };
}

TCoverPictures::~TCoverPictures() {
  if (listAlive_->object) list_->OnLayout = nullptr;
}

bool TCoverPictures::Live(const scene::TvxImage* image, const Entry& e) const {
  // False once the image is destroyed and its token no longer points to it.
  return e.alive && e.alive->object == image;
}

bool TCoverPictures::HasWork() const {
  if (!listAlive_->object) return false;
  for (const auto& [image, e] : entries_) {
    // Entries without a file are skipped because their download has not ended yet, and so are dead
    // images.
    if (!Live(image, e) || e.file.empty()) continue;
    const bool near = Near(image);
    if ((near && !e.loaded && !e.bad) || (!near && e.loaded)) return true;
  }
  return false;
}

void TCoverPictures::Wake() {
  if (timer_ && timer_->Enabled()) return;
  if (!HasWork()) return;
  if (!timer_) {
    timer_ = std::make_unique<vcl::TTimer>();
    timer_->SetEnabled(false);
    timer_->SetInterval(kInterval);
    timer_->OnTimer = [this](vcl::TTimer*) { Update(); };
  }
  timer_->SetEnabled(true);
}

bool TCoverPictures::Near(const scene::TvxImage* image) const {
  const scene::RectF view = list_->AbsoluteRect();
  const scene::RectF r = image->AbsoluteRect();
  // Rectangles overlap after the view grows by kMargin on each side; with the view from 0 to 800,
  // a cover starting at 1700 is near because 1700 < 1824.
  return r.Right > view.Left - kMargin && r.Left < view.Right + kMargin &&
         r.Bottom > view.Top - kMargin && r.Top < view.Bottom + kMargin;
}

void TCoverPictures::Register(scene::TvxImage* image) {
  // A new cover may take the place of one that is gone: nothing of the old one's is kept.
  Entry& e = entries_[image];
  // A new image at the address of a destroyed one starts with a fresh entry and its own token.
  e = Entry{};
  e.alive = image->LifeToken();
  byBitmap_[&image->Bitmap()] = image;
}

void TCoverPictures::Downloaded(scene::TvxBitmap* bitmap, const std::u16string& file) {
  auto found = byBitmap_.find(bitmap);
  auto it = found == byBitmap_.end() ? entries_.end() : entries_.find(found->second);
  // A bitmap that is unknown or whose image is gone gets the picture at once, and an exception
  // from that load goes to the caller.
  if (it == entries_.end() || !Live(it->first, it->second)) {
    bitmap->LoadFromFile(file, 0);
    return;
  }
  Entry& e = it->second;
  e.file = file;
  e.loaded = false;
  e.bad = false;
  // A far cover only records its file; Update decodes it when it comes near.
  if (!Near(it->first)) return;
  try {
    bitmap->LoadFromFile(file, 0);
    e.loaded = true;
  } catch (...) {
    e.bad = true;
    // The cover is marked so it is not read again, and the caller still sees the failure.
    throw;
  }
}

void TCoverPictures::Update() {
  if (!listAlive_->object) {
    if (timer_) timer_->SetEnabled(false);
    return;
  }
  for (auto it = entries_.begin(); it != entries_.end();) {
    Entry& e = it->second;
    if (!Live(it->first, e)) {
      // The reverse entry of the dead image is removed too, so a later bitmap at the same address
      // does not find it.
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
  // The timer stops as soon as nothing is near and waiting or far and held, so a cover flow at
  // rest costs no ticks.
  if (timer_ && !HasWork()) timer_->SetEnabled(false);
}

int TCoverPictures::Loaded() const {
  int n = 0;
  for (const auto& [image, e] : entries_) n += e.loaded ? 1 : 0;
  return n;
}
