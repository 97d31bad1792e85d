// How the main window's browser is set up: flags its host reports to the page engine, the
// context menus it suppresses and the keys it swallows. Portable, so tests can read them.
#pragma once

#include <cstdint>

namespace browser {

// Host flags: no 3D border, form auto-complete, input-method reconversion and themed controls
// (the page engine's DOCHOSTUIFLAG_NO3DBORDER, _ENABLE_FORMS_AUTOCOMPLETE,
// _IME_ENABLE_RECONVERSION and _THEME).
constexpr uint32_t kHostFlags = 0x4 | 0x4000 | 0x20000 | 0x40000;

// Context menu ids of the page engine: page 0, image 1, control 2, table 3, selected text 4,
// link 5, other element 6, image with a dynamic source 7, image art 8, vertical scroll bar 9,
// horizontal scroll bar 10, media 11.
// Every menu is suppressed except those on selected text, on the scroll bars and on media.
// (The debug menu exists only in the engine's debug builds, where it shares id 9 with the
// vertical scroll bar; the scroll bar keeps its menu.)
constexpr bool ContextMenuSuppressed(uint32_t id) {
  return id <= 8 && id != 4;
}

// True for a key-down of N with Ctrl alone held: the browser must not open a new window.
constexpr bool KeySwallowed(uint32_t virtualKey, bool ctrl, bool shift, bool alt) {
  return virtualKey == 'N' && ctrl && !shift && !alt;
}

}  // namespace browser
