// The album block: one album command at a time, written by the site's album writer (a program of
// its own) into a named file mapping on the paging file and announced to the main window with
// WM_SHAREDATA. The player clears the block when it starts and otherwise only reads it.
//
// Layout of the 21036-byte block (little-endian numbers, UTF-16LE texts):
//
//   offset  bytes  field
//        0      1  command: 2 adds the album and plays it, 22 only adds it; other values do
//                  nothing
//        1      3  reserved, never read
//        4      4  album id, signed: the key of the album's cover in the cover flow
//        8    512  album title, 256 units
//      520    512  picture path, 256 units, appended to the site's address for the cover
//     1032  20002  song list, 10001 units: entries separated by ","
//    21034      2  reserved, never read
//
// A text ends before its first unit of value 0; one without a 0 fills its field and is taken
// whole. Nothing is read past a field.
//
// The mapping's name is VL_SHARE_PREFIX (a build setting, the same for the writer) followed by
// "-58B49464-B170-4583-BE6C-77A579B2CAD8", in the caller's own namespace of named objects.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sys/FileMapping.h"

// The message that tells the main window the block holds a command: WM_USER + 1717. WParam is
// ignored; LParam must be 1; the result is 0.
constexpr uint32_t WM_SHAREDATA = 0x400 + 1717;

constexpr uint8_t kShareCmdPlay = 2;  // add the album and play it now
constexpr uint8_t kShareCmdAdd = 22;  // add the album to the cover flow only

struct TShareData {
  uint8_t Command;
  uint8_t Reserved1[3];
  int32_t AlbumId;
  char16_t AlbumTitle[256];
  char16_t PicPath[256];
  char16_t SongList[10001];
  uint8_t Reserved2[2];
};

static_assert(std::endian::native == std::endian::little, "the block is little-endian");
static_assert(sizeof(TShareData) == 21036);
static_assert(offsetof(TShareData, Command) == 0);
static_assert(offsetof(TShareData, AlbumId) == 4);
static_assert(offsetof(TShareData, AlbumTitle) == 8);
static_assert(offsetof(TShareData, PicPath) == 520);
static_assert(offsetof(TShareData, SongList) == 1032);
static_assert(offsetof(TShareData, Reserved2) == 21034);

// The mapping's full name.
extern const char16_t kShareDataName[];

// The block as the main window holds it from OpenShareMem to CloseShareMem: the mapping handle
// (0 while there is none) and the mapped view (null while nothing is mapped). UI thread only.
extern sys::MappingHandle ShareMapHandle;
extern TShareData* ShareData;

// A text field up to its first unit of value 0, or whole when it holds none.
template <size_t N>
std::u16string ReadShareText(const char16_t (&field)[N]) {
  std::u16string text;
  text.reserve(N);
  for (size_t i = 0; i < N; ++i) {
    // One read per unit: the writer's process may change the block meanwhile.
    const char16_t unit = field[i];
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// What the main window does for a command, in the order the command asks for it.
class TShareCommandTarget {
 public:
  virtual ~TShareCommandTarget() = default;
  virtual void AddAlbumPic(int32_t AlbumId, const std::u16string& Title,
                           const std::u16string& PicPath, const std::u16string& SongList) = 0;
  virtual void btnListClick() = 0;
  virtual void ParseSongList(const std::u16string& text) = 0;
  virtual void btnPlayAlbmuClick() = 0;
};

// Carries out the command in the block for a WM_SHAREDATA with that LParam. Each field is read
// when a step needs it, so the song list is read twice for command 2. An exception from a step
// ends the handling there.
void HandleShareCommand(const TShareData& data, intptr_t LParam, TShareCommandTarget& target);
