// GDI+ for the scene: started once per process, with the picture decoder installed in the model
// (PNG and the other formats GDI+ reads, decoded to premultiplied pixels).
#pragma once

namespace scene::win32 {

// UI thread, before the first scene window or picture load. Later calls do nothing.
void StartGraphics();

}  // namespace scene::win32
