// Pieces of the cover flow kept apart from the window: the temp file names of the picture
// downloads, and the keeper that holds decoded cover pictures only for covers near the visible
// part of the cover flow. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/scene/model/Scene.h"
#include "platform/vcl/Vcl.h"

// The temp folder as the system gives it, ending in a path separator.
std::u16string GetTempFolder();

// The program's pseudo-random generator: seeded afresh from the high-resolution counter, then
// drawing integers below a bound (the framework's linear congruential generator).
class TPicNameRandom {
 public:
  // Seeds from the high-resolution counter (or the millisecond clock).
  void Randomize();
  void SetSeed(uint32_t seed) { seed_ = seed; }
  // An integer from 0 to range - 1.
  int32_t Random(int32_t range);

 private:
  uint32_t seed_ = 0;
};

// folder + decimal number + "._x".
std::u16string PicTempName(const std::u16string& folder, int32_t number);

// Temp names of the picture downloads that run now: a new download draws again while its name
// is taken. Shared with the download threads' end handlers, which may outlive the window.
class TPicNames {
 public:
  // Seeds the generator afresh and draws a name no running download uses.
  std::u16string Draw(const std::u16string& folder);
  void Release(const std::u16string& name) { running_.erase(name); }
  size_t Running() const { return running_.size(); }
  TPicNameRandom& Generator() { return random_; }

 private:
  TPicNameRandom random_;
  std::set<std::u16string> running_;
};

// Holds decoded pictures only for the covers within a margin of the visible part of the cover
// flow; the others keep their downloaded file and are decoded again when they come near. So the
// memory of the pictures grows with what can be on screen, not with the number of covers.
// Its timer runs only while there is work: from a change of the list's layout (a scroll, a
// resize, a cover added or removed) that brings a picture near or takes one far, until that is
// done. A cover flow at rest wakes nobody.
class TCoverPictures {
 public:
  // Covers this far (in cover flow pixels) beyond either edge of the visible part keep their
  // pictures, so a short scroll shows them at once.
  static constexpr float kMargin = 1024;
  // How often the timer decodes what came near while there is work: a scroll decodes once per
  // interval, not at each step.
  static constexpr unsigned kInterval = 100;

  // Takes the list's OnLayout.
  explicit TCoverPictures(scene::TvxListBox* list);
  ~TCoverPictures();
  TCoverPictures(const TCoverPictures&) = delete;
  TCoverPictures& operator=(const TCoverPictures&) = delete;

  // A cover's picture, whose bitmap downloads go to.
  void Register(scene::TvxImage* image);
  // A download into bitmap has ended well: the picture goes into it now when its cover is near
  // the visible part (or bitmap is no registered cover's), else when the cover comes near.
  // Throws, leaving the bitmap as it was, when the file holds no picture and was read now.
  void Downloaded(scene::TvxBitmap* bitmap, const std::u16string& file);
  // Decodes the pictures of covers that came near and lets go of those that went far; the timer
  // stops when nothing is left to do.
  void Update();
  // A downloaded picture near the visible part waits to be decoded, or one far from it is held.
  bool HasWork() const;
  // Decoded pictures held now.
  int Loaded() const;

 private:
  struct Entry {
    std::shared_ptr<scene::TdxObject::Token> alive;
    std::u16string file;
    bool loaded = false;
    bool bad = false;  // the file held no picture: it is not read again
  };
  bool Near(const scene::TvxImage* image) const;
  bool Live(const scene::TvxImage* image, const Entry& e) const;
  // Starts the timer when there is work and it is not running.
  void Wake();

  scene::TvxListBox* list_;
  std::shared_ptr<scene::TdxObject::Token> listAlive_;
  std::unique_ptr<vcl::TTimer> timer_;
  std::unordered_map<scene::TvxImage*, Entry> entries_;
  std::unordered_map<const scene::TvxBitmap*, scene::TvxImage*> byBitmap_;
};
