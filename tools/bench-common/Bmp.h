// Frames kept as 32-bit BMP files for a look, by the benchmarks and the drawing tests
// (premultiplied pixels over black look the same as straight ones).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/scene/compose/Surface.h"

namespace bench {

inline void WriteBmp(const std::string& path, scene::compose::ConstView f) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return;
  const uint32_t bytes = uint32_t(f.width) * uint32_t(f.height) * 4;
  auto le = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) std::fputc(int((v >> (8 * i)) & 255), out);
  };
  std::fputs("BM", out);
  // Header and info; a negative height puts the top row first.
  for (uint32_t v : {54 + bytes, 0u, 54u, 40u, uint32_t(f.width), uint32_t(-f.height)}) le(v, 4);
  le(1, 2);
  le(32, 2);
  for (uint32_t v : {0u, bytes, 2835u, 2835u, 0u, 0u}) le(v, 4);
  for (int y = 0; y < f.height; ++y) std::fwrite(f.Row(y), 4, size_t(f.width), out);
  std::fclose(out);
}

// Into the folder that VL_SHOTS names, when it is set (a test's frames); name has no extension.
inline void WriteShot(const std::string& name, scene::compose::ConstView f) {
  const char* dir = std::getenv("VL_SHOTS");
  if (dir && *dir) WriteBmp(std::string(dir) + "\\" + name + ".bmp", f);
}

}  // namespace bench
