#include "platform/scene/win32/Graphics.h"

#include <windows.h>

// GDI+ needs the OLE types that the lean Windows header leaves out.
#include <objidl.h>
#include <ole2.h>

#include <gdiplus.h>
#include <shlwapi.h>

#include <cstring>

#include "platform/scene/model/Scene.h"

namespace scene::win32 {
namespace {

bool Decode(const uint8_t* data, size_t size, DecodedImage* out) {
  if (!data || size == 0 || size > 0x7FFFFFFF) return false;
  IStream* stream = SHCreateMemStream(data, UINT(size));
  if (!stream) return false;
  bool ok = false;
  {
    Gdiplus::Bitmap bmp(stream, FALSE);
    const UINT w = bmp.GetWidth(), h = bmp.GetHeight();
    if (bmp.GetLastStatus() == Gdiplus::Ok && w > 0 && h > 0 && w < 32768 && h < 32768) {
      out->Width = int(w);
      out->Height = int(h);
      out->Pixels.assign(size_t(w) * h, 0);
      Gdiplus::BitmapData bd{};
      bd.Width = w;
      bd.Height = h;
      bd.Stride = INT(w * 4);
      bd.PixelFormat = PixelFormat32bppPARGB;
      bd.Scan0 = out->Pixels.data();
      Gdiplus::Rect r(0, 0, INT(w), INT(h));
      // Reads straight into our buffer, converted to premultiplied BGRA.
      if (bmp.LockBits(&r, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                       PixelFormat32bppPARGB, &bd) == Gdiplus::Ok) {
        bmp.UnlockBits(&bd);
        ok = true;
      }
    }
  }
  stream->Release();
  return ok;
}

}  // namespace

void StartGraphics() {
  static bool started = false;
  if (started) return;
  started = true;
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  // Kept for the process's life: GDI+ objects may live in statics until exit.
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  SetImageDecoder(&Decode);
}

}  // namespace scene::win32
