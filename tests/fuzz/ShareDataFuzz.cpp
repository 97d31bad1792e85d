// Random album blocks through the window's command handling: no read outside a field, every text
// is its field up to the first 0, and the steps come in the order their command gives.
//
// The input is repeated to fill the whole 21036-byte block, so short inputs reach the song list
// and its end too; the reserved byte 1, which the handler never reads, picks the LParam (0, 1, 2).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "player/mapshare.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

template <size_t N>
void CheckText(const char16_t (&field)[N], const std::u16string& text) {
  Check(text.size() <= N);
  Check(memcmp(field, text.data(), text.size() * sizeof(char16_t)) == 0);
  Check(text.size() == N || field[text.size()] == 0);
}

class Checker : public TShareCommandTarget {
 public:
  explicit Checker(const TShareData& block) : block_(block) {}
  void AddAlbumPic(int32_t AlbumId, const std::u16string& Title, const std::u16string& PicPath,
                   const std::u16string& SongList) override {
    Check(steps_ == 0);
    Check(AlbumId == block_.AlbumId);
    CheckText(block_.AlbumTitle, Title);
    CheckText(block_.PicPath, PicPath);
    CheckText(block_.SongList, SongList);
    steps_ = 1;
  }
  void btnListClick() override {
    Check(steps_ == 1 && block_.Command == kShareCmdPlay);
    steps_ = 2;
  }
  void ParseSongList(const std::u16string& text) override {
    Check(steps_ == 2);
    CheckText(block_.SongList, text);
    steps_ = 3;
  }
  void btnPlayAlbmuClick() override {
    Check(steps_ == 3);
    steps_ = 4;
  }
  int Steps() const { return steps_; }

 private:
  const TShareData& block_;
  int steps_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Exactly the block's size on the heap: a read past it is caught.
  auto block = std::make_unique<TShareData>();
  auto* bytes = reinterpret_cast<uint8_t*>(block.get());
  size_t filled = std::min(size, sizeof(TShareData));
  memcpy(bytes, data, filled);
  while (filled < sizeof(TShareData)) {
    const size_t n = std::min(filled, sizeof(TShareData) - filled);
    memcpy(bytes + filled, bytes, n);
    filled += n;
  }
  const intptr_t lParam = block->Reserved1[0] % 3;
  Checker checker(*block);
  HandleShareCommand(*block, lParam, checker);
  const bool acts = lParam == 1;
  const int expected = !acts                             ? 0
                       : block->Command == kShareCmdPlay ? 4
                       : block->Command == kShareCmdAdd  ? 1
                                                         : 0;
  Check(checker.Steps() == expected);
  return 0;
}
