// Pictures for the Windows tests, encoded by GDI+ itself: a solid colour in PNG, JPEG, GIF or
// BMP, and the pixel reading back of a decoded bitmap.
#pragma once

#include <windows.h>

#include <objidl.h>
#include <ole2.h>

#include <gdiplus.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace winimages {

inline bool EncoderClsid(const wchar_t* mime, CLSID* clsid) {
  UINT n = 0, size = 0;
  Gdiplus::GetImageEncodersSize(&n, &size);
  if (size == 0) return false;
  std::vector<uint8_t> buf(size);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
  Gdiplus::GetImageEncoders(n, size, codecs);
  for (UINT i = 0; i < n; ++i) {
    if (wcscmp(codecs[i].MimeType, mime) == 0) {
      *clsid = codecs[i].Clsid;
      return true;
    }
  }
  return false;
}

// A w x h picture of one colour (0xRRGGBB) in the format of that MIME type; empty on failure.
inline std::string Solid(const wchar_t* mime, int w, int h, uint32_t rgb) {
  CLSID clsid;
  if (!EncoderClsid(mime, &clsid)) return {};
  Gdiplus::Bitmap bmp(w, h, PixelFormat24bppRGB);
  {
    Gdiplus::Graphics g(&bmp);
    Gdiplus::SolidBrush brush(
        Gdiplus::Color(255, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    g.FillRectangle(&brush, 0, 0, w, h);
  }
  IStream* stream = SHCreateMemStream(nullptr, 0);
  if (!stream) return {};
  std::string out;
  if (bmp.Save(stream, &clsid, nullptr) == Gdiplus::Ok) {
    STATSTG st{};
    stream->Stat(&st, STATFLAG_NONAME);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    out.resize(size_t(st.cbSize.QuadPart));
    ULONG read = 0;
    stream->Read(out.data(), ULONG(out.size()), &read);
    out.resize(read);
  }
  stream->Release();
  return out;
}

// A w x h GIF of one colour, written by hand (a two-colour palette, the LZW code stream kept
// at three-bit codes by a clear code before every two pixels).
inline std::string SolidGif(int w, int h, uint32_t rgb) {
  std::string g = "GIF89a";
  auto u16 = [&](int v) {
    g += char(v & 0xFF);
    g += char((v >> 8) & 0xFF);
  };
  u16(w);
  u16(h);
  g += char(0x80);  // a global table of two colours
  g += char(0);
  g += char(0);
  g += char((rgb >> 16) & 0xFF);
  g += char((rgb >> 8) & 0xFF);
  g += char(rgb & 0xFF);
  g += std::string(3, '\0');
  g += ',';
  u16(0);
  u16(0);
  u16(w);
  u16(h);
  g += char(0);
  g += char(2);  // LZW minimum code size
  std::string codes;
  uint32_t acc = 0;
  int bits = 0;
  auto put = [&](uint32_t code) {
    acc |= code << bits;
    bits += 3;
    while (bits >= 8) {
      codes += char(acc & 0xFF);
      acc >>= 8;
      bits -= 8;
    }
  };
  for (int i = 0; i < w * h; ++i) {
    if (i % 2 == 0) put(4);  // clear
    put(0);
  }
  put(5);  // end
  if (bits > 0) codes += char(acc & 0xFF);
  for (size_t pos = 0; pos < codes.size(); pos += 255) {
    const size_t n = std::min<size_t>(255, codes.size() - pos);
    g += char(n);
    g += codes.substr(pos, n);
  }
  g += char(0);
  g += ';';
  return g;
}

// Whether two 0x..RRGGBB colours differ by at most tol in each channel.
inline bool Near(uint32_t a, uint32_t b, int tol) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (d > tol || d < -tol) return false;
  }
  return true;
}

}  // namespace winimages
