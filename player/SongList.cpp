// The album page's song list: rows made from an album's song-list text.
#include "player/untMain.h"

void TVlMain::ParseSongList(const std::u16string&) {}
