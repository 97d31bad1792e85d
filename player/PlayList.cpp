// The play list, the transport and volume buttons, and the engine's reports.
//
// The play list is built from the album page's rows when the user plays from that page; opening
// another album's page afterwards leaves it alone, so the album last played goes on. It repeats
// without end: after its last entry comes entry 0.
#include "audio/AudioEngine.h"
#include "platform/sys/Locale.h"
#include "player/Transport.h"
#include "player/untMain.h"

using scene::TvxObject;

namespace {

// The progress report's title while the play list has no current entry.
constexpr char16_t kIdleTitle[] = u"Veloro音乐 分享音乐 分享快乐！";

TAudioEngine* Engine() {
  return MainAudioEngine.load();
}

}  // namespace

PPlayListItem TVlMain::CurrentEntry() const {
  if (!CPLayList || CPLIndex < 0 || static_cast<size_t>(CPLIndex) >= CPLayList->size())
    return nullptr;
  return (*CPLayList)[static_cast<size_t>(CPLIndex)].get();
}

void TVlMain::BuildPlayList() {
  for (int i = 0; i < ListBoxAlbum->Count(); ++i) {
    const scene::TvxListBoxItem* row = ListBoxAlbum->ItemByIndex(i);
    auto item = std::make_unique<TPlayListItem>();
    CPLItem = item.get();
    CPLItem->id = row->Tag();
    CPLItem->aTitle = row->Binding(u"ltitle");
    CPLItem->aSongPath = row->TagString();
    CPLayList->push_back(std::move(item));
  }
}

void TVlMain::ListBoxAlbumDblClick(TvxObject*) {
  TAudioEngine* engine = Engine();
  if (!engine || !CPLayList || !ListBoxAlbum->Selected()) return;
  engine->Stop();
  CPLayList->clear();
  BuildPlayList();
  CPLIndex = ListBoxAlbum->ItemIndex();
  if (PPlayListItem entry = CurrentEntry()) engine->Play(entry->aSongPath);
}

void TVlMain::btnPlayAlbmuClick(TvxObject*) {
  TAudioEngine* engine = Engine();
  if (!engine || !CPLayList) return;
  CPLayList->clear();
  BuildPlayList();
  CPLIndex = 0;
  engine->Stop();
  if (PPlayListItem entry = CurrentEntry()) engine->Play(entry->aSongPath);
}

void TVlMain::btnPlayClick(TvxObject*) {
  TAudioEngine* engine = Engine();
  if (!engine) return;
  switch (engine->EngineState()) {
    case stStopped:
    case stFinished:
    case stOpenFailed:
      if (PPlayListItem entry = CurrentEntry()) engine->Play(entry->aSongPath);
      break;
    case stPlaying:
      engine->Pause();
      break;
    case stPaused:
      engine->UnPause();
      break;
    default:  // connecting: the open in flight goes on
      break;
  }
}

void TVlMain::btnLastClick(TvxObject*) {
  TAudioEngine* engine = Engine();
  if (!engine || !CPLayList) return;
  if (--CPLIndex < 0) CPLIndex = static_cast<int32_t>(CPLayList->size()) - 1;
  if (PPlayListItem entry = CurrentEntry()) {
    engine->Stop();
    engine->Play(entry->aSongPath);
  }
}

void TVlMain::btnNextClick(TvxObject*) {
  TAudioEngine* engine = Engine();
  if (!engine || !CPLayList) return;
  if (++CPLIndex > static_cast<int32_t>(CPLayList->size()) - 1) CPLIndex = 0;
  if (PPlayListItem entry = CurrentEntry()) {
    engine->Stop();
    engine->Play(entry->aSongPath);
  }
}

void TVlMain::AudioFinish(int32_t) {
  // A failed open moves on like a song that ended.
  LoadResImage(btnPlay->Bitmap(), u"play");
  TAudioEngine* engine = Engine();
  if (!engine || !CPLayList) return;
  if (++CPLIndex > static_cast<int32_t>(CPLayList->size()) - 1) CPLIndex = 0;
  if (PPlayListItem entry = CurrentEntry()) engine->Play(entry->aSongPath);
}

void TVlMain::AudioPlayEvent(int32_t State) {
  switch (State) {
    case stStopped:
    case stPaused:
      LoadResImage(btnPlay->Bitmap(), u"play");
      break;
    case stPlaying:
      LoadResImage(btnPlay->Bitmap(), u"pause");
      break;
    default:  // connecting keeps the image
      break;
  }
}

void TVlMain::AudioProcess(int32_t, float MaxPos, float CurPos, TFFTData&, TWaveData&) {
  // Twenty reports a second: the texts draw only when they change.
  const PPlayListItem entry = CurrentEntry();
  TxtTitle->SetText(entry ? entry->aTitle : std::u16string(kIdleTitle));
  const char16_t sep = sys::TimeSeparator();
  TxtTimer->SetText(TimeText(CurPos, sep) + u" / " + TimeText(MaxPos, sep));
}

namespace {

// Sets the engine to the new volume, shows it and keeps it as the level that unmuting restores.
void ApplyVolume(TAudioEngine* engine, float volume, scene::TvxText* text) {
  engine->SetVolume(volume);
  text->SetText(VolumeText(engine->Volume()));
  text->SetTagFloat(engine->Volume());
}

}  // namespace

void TVlMain::btnVMinClick(TvxObject*) {
  if (TAudioEngine* engine = Engine())
    ApplyVolume(engine, VolumeStepDown(engine->Volume()), TxtVolume);
}

void TVlMain::btnvmaxClick(TvxObject*) {
  if (TAudioEngine* engine = Engine())
    ApplyVolume(engine, VolumeStepUp(engine->Volume()), TxtVolume);
}

void TVlMain::btnVClick(TvxObject*) {
  // The image first, then the state, then the volume; the volume text stays as it is.
  TAudioEngine* engine = Engine();
  if (!IsMute) {
    LoadResImage(btnV->Bitmap(), u"soundoff");
    IsMute = true;
    if (engine) engine->SetVolume(0.0f);
  } else {
    LoadResImage(btnV->Bitmap(), u"soundon");
    IsMute = false;
    if (engine) engine->SetVolume(TxtVolume->TagFloat());
  }
}

void TVlMain::AudioFail(int32_t, int32_t) {}
void TVlMain::AudioStreamDown(const void*, uint32_t, uint32_t) {}
void TVlMain::ListPlayClick(TvxObject*) {}
void TVlMain::ListPlayEnter(TvxObject*) {}
void TVlMain::ListPlayLeave(TvxObject*) {}
