// The play list, the transport and volume buttons, and the engine's reports.
#include "player/untMain.h"

using scene::TvxObject;

void TVlMain::BuildPlayList() {}
void TVlMain::ListBoxAlbumDblClick(TvxObject*) {}
void TVlMain::btnPlayAlbmuClick(TvxObject*) {}
void TVlMain::btnPlayClick(TvxObject*) {}
void TVlMain::btnLastClick(TvxObject*) {}
void TVlMain::btnNextClick(TvxObject*) {}
void TVlMain::btnVMinClick(TvxObject*) {}
void TVlMain::btnvmaxClick(TvxObject*) {}
void TVlMain::btnVClick(TvxObject*) {}
void TVlMain::AudioPlayEvent(int32_t) {}
void TVlMain::AudioFinish(int32_t) {}
void TVlMain::AudioProcess(int32_t, float, float, TFFTData&, TWaveData&) {}
void TVlMain::AudioFail(int32_t, int32_t) {}
void TVlMain::AudioStreamDown(const void*, uint32_t, uint32_t) {}
void TVlMain::ListPlayClick(TvxObject*) {}
void TVlMain::ListPlayEnter(TvxObject*) {}
void TVlMain::ListPlayLeave(TvxObject*) {}
