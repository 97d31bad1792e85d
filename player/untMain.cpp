/*
 * Builds the player's main window: its scene styles, three scene layers and their controls, the
 * placing of the web panel and the scene, and the switch between web view and album view.
 * FormCreate runs after construction and sets up the album block, running marker, audio engine,
 * play list and update check in a fixed order; FormDestroy takes them down. The update thread
 * reports through ChkNetTerminate, which may close the window or send the browser to the host it
 * found.
 */
#include "player/untMain.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "audio/AudioEngine.h"
#include "platform/vcl/Vcl.h"
#include "player/mapshare.h"
#include "update/UntCkUpThread.h"

using namespace scene;

// Process-wide state: the main window, the mute flag that btnVClick toggles, the online flag that
// ChkNetTerminate sets, and RunMutex.
TVlMain* VlMain = nullptr;
bool IsMute = false;
bool IsOnline = false;
uintptr_t RunMutex = 0;

const char16_t kRunOneName[] = u"RunOne-4E075433-8540-4600-8946-F3BCB1C4DE07";
const char16_t kRunMarkerName[] = u"Nivo-05984A45-C5D3-41DA-B107-20992605B56F";

// Every exception handed here is dropped, and FormCreate routes the UI loop's exceptions here, so
// an error that reaches the loop shows nothing.
void AppException(void*, std::exception_ptr) {}

// Keeps the path up to and including its last backslash, slash or colon: a\b\vl.exe gives a\b\,
// and a bare name with none of them gives an empty folder.
std::u16string ProgramFolder(const std::u16string& exeName) {
  size_t slash = exeName.find_last_of(u"\\/:");
  return slash == std::u16string::npos ? std::u16string() : exeName.substr(0, slash + 1);
}

// Only the page name is matched without regard to ASCII case; the check for vl= is made on the URL
// as given. A marked URL already holds vl=, so its own navigation returns nothing here and is not
// cancelled again. Example: x/SrcShow.asp?id=3 becomes x/SrcShow.asp?id=3&vl=true.
std::optional<std::u16string> MarkedNavigation(const std::u16string& url) {
  std::u16string lower = url;
  for (auto& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  if (lower.find(u"srcshow.asp") == std::u16string::npos) return std::nullopt;
  if (url.find(u"vl=") != std::u16string::npos) return std::nullopt;
  return url + u"&vl=true";
}

// Places docked controls: each pass takes an edge strip from the space left, and client controls
// get what remains. Example: in 800 by 600, a visible top control 74 high goes to 0,0,800,74, and
// a client control then gets 0,74,800,526. Hidden controls and controls with any other alignment
// are not moved, and a size that would go below 0 becomes 0.
void AlignControls(const std::vector<TFormControl*>& controls, int clientWidth, int clientHeight) {
  int left = 0, top = 0, right = clientWidth, bottom = clientHeight;
  auto place = [](TFormControl* c, int l, int t, int w, int h) {
    c->Left = l;
    c->Top = t;
    c->Width = w < 0 ? 0 : w;
    c->Height = h < 0 ? 0 : h;
  };
  // All top controls are placed before any bottom one, and so on; within a pass the list's order
  // decides, so the first of two top controls is the higher.
  for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TFormControl* c : controls) {
      if (!c->Visible || c->Align != pass) continue;
      switch (pass) {
        case alTop:
          place(c, left, top, right - left, c->Height);
          top += c->Height;
          break;
        case alBottom:
          place(c, left, bottom - c->Height, right - left, c->Height);
          bottom -= c->Height;
          break;
        case alLeft:
          place(c, left, top, c->Width, bottom - top);
          left += c->Width;
          break;
        case alRight:
          place(c, right - c->Width, top, c->Width, bottom - top);
          right -= c->Width;
          break;
        // Only alClient reaches here; two client controls get the same rectangle, since the space
        // left is not reduced.
        default:
          place(c, left, top, right - left, bottom - top);
          break;
      }
    }
  }
}

namespace {

template <class T>
T* Make(TvxObject* parent, const char16_t* name) {
  T* o = new T();
  o->SetName(name);
  o->SetParent(parent);
  return o;
}

TvxBounds LeftRight(float v) {
  return {v, 0, v, 0};
}
TvxBounds AllSides(float v) {
  return {v, v, v, v};
}

// The glow shows while the pointer is over the parent; the same look serves the player-button
// style and every tool button.
TvxGlowEffect* MouseOverGlow(TvxObject* parent, const char16_t* name) {
  auto* g = Make<TvxGlowEffect>(parent, name);
  g->SetTrigger(u"IsMouseOver=true");
  g->SetGlowColor(0xFFFFD700);
  g->SetSoftness(0.4f);
  g->SetOpacity(0.9f);
  return g;
}

// Adds a scene layer as wide as the client and gives it root as its content; the caller chooses
// each layer's edge and height.
TdxGUIObjectLayer* NewLayer(TdxScene& scene, const char16_t* name, TdxLayerAlign align,
                            float height, TvxLayout* root) {
  TdxGUIObjectLayer* layer = scene.AddLayer();
  layer->SetName(name);
  layer->SetAlign(align);
  layer->SetWidth(TVlMain::kClientWidth);
  layer->SetHeight(height);
  layer->SetFill(0);
  layer->SetShowHint(true);
  layer->SetModulationColor(0xFFFFFFFF);
  layer->SetRoot(root);
  return layer;
}

}  // namespace

// The styles go into the scene's resources before the layout's controls are made, and the
// constructor ends with one layout pass at the stored client size.
TVlMain::TVlMain(TVlMainHost* host, browser::WebBrowser* browser) : wbshare(browser), host_(host) {
  pnlWeb.Align = alClient;
  dxscnMain.Align = alClient;
  BuildStyles();
  BuildLayout();
  if (wbshare) {
    // The handler captures this; the destructor removes it so the browser keeps no call into a
    // destroyed window.
    wbshare->OnBeforeNavigate2 = [this](browser::WebBrowser* sender, browser::WebFrame* frame,
                                        browser::Variant& url, browser::Variant& flags,
                                        browser::Variant& target, browser::Variant& post,
                                        browser::Variant& headers, bool& cancel) {
      wbshareBeforeNavigate2(sender, frame, url, flags, target, post, headers, cancel);
    };
  }
  Realign();
}

TVlMain::~TVlMain() {
  if (wbshare) wbshare->OnBeforeNavigate2 = nullptr;
  // VlMain is cleared only when it points at this window, so destroying another instance leaves it
  // alone.
  if (VlMain == this) VlMain = nullptr;
}

void TVlMain::BuildStyles() {
  Resources1 = &dxscnMain.Scene.Resources();

  // Tool buttons: the picture with its mirror image below it, and the text.
  auto* toolBtn = new TvxLayout();
  toolBtn->SetStyleName(u"toolBtn");
  toolBtn->SetShowHint(true);
  auto* image = Make<TvxImage>(toolBtn, u"");
  image->SetStyleName(u"Image");
  image->SetHitTest(false);
  image->SetWrapMode(vgImageFit);
  auto* reflection = Make<TvxReflectionEffect>(image, u"");
  reflection->SetOpacity(0.5f);
  reflection->SetOffset(0);
  reflection->SetLength(0.5f);
  auto* text = Make<TvxText>(toolBtn, u"");
  text->SetStyleName(u"Text");
  text->SetHitTest(false);
  // Light text on the tool bar's dark look.
  text->SetColor(0xFFFFFFFF);
  Resources1->AddStyle(toolBtn);

  // Player buttons: the picture, glowing while the pointer is over it.
  auto* playAction = new TvxLayout();
  playAction->SetStyleName(u"PlayAction");
  auto* actionImage = Make<TvxImage>(playAction, u"");
  actionImage->SetStyleName(u"Image");
  actionImage->SetHitTest(false);
  actionImage->SetWrapMode(vgImageFit);
  MouseOverGlow(playAction, u"");
  Resources1->AddStyle(playAction);
}

void TVlMain::BuildLayout() {
  TdxScene& s = dxscnMain.Scene;
  s.SetFill(0xFF000000);
  s.SetAmbientColor(0xFF202020);
  s.SetSize(kClientWidth, kClientHeight);
  rootMain = s.Root();

  // The album area: the album page (hidden at start) and the cover flow.
  RootLayer = new TvxLayout();
  RootLayer->SetName(u"RootLayer");
  // The album area is 475 high, the same height as the layer that shows it.
  RootLayer->SetBounds(0, 0, kClientWidth, 475);
  objLayerMiddle = NewLayer(s, u"objLayerMiddle", dxLayerClient, 475, RootLayer);
  objLayerMiddle->SetTwoSide(true);

  albumlist = Make<TvxBackground>(RootLayer, u"albumlist");
  albumlist->SetAlign(vaHorzCenter);
  albumlist->SetWidth(627);
  albumlist->SetVisible(false);

  Layout1 = Make<TvxLayout>(albumlist, u"Layout1");
  Layout1->SetAlign(vaClient);
  Layout1->SetPadding(LeftRight(60));
  Layout3 = Make<TvxLayout>(Layout1, u"Layout3");
  Layout3->SetAlign(vaTop);
  Layout3->SetHeight(110);
  Layout3->SetMargins(LeftRight(5));
  Rectangle1 = Make<TvxRectangle>(Layout3, u"Rectangle1");
  Rectangle1->SetAlign(vaClient);
  Rectangle1->SetStroke(TvxBrush::None());
  Rectangle1->SetFill(TvxBrush::Gradient({{0x00000000, 0}, {0xFFFFFFFF, 1}}));
  Layout5 = Make<TvxLayout>(Rectangle1, u"Layout5");
  Layout5->SetAlign(vaClient);
  Layout5->SetMargins(AllSides(3));
  TxtAlbumTitle = Make<TvxText>(Layout5, u"TxtAlbumTitle");
  TxtAlbumTitle->SetAlign(vaVertCenter);
  TxtAlbumTitle->SetHeight(52);
  TxtAlbumTitle->SetColor(0xFFFFFFFF);
  TxtAlbumTitle->SetFontSize(16);
  TxtAlbumTitle->SetFontBold(true);
  TxtAlbumTitle->SetText(u"专辑标题");
  btnPlayAlbmu = Make<TvxButton>(Layout5, u"btnPlayAlbmu");
  btnPlayAlbmu->SetAlign(vaBottomLeft);
  btnPlayAlbmu->SetWidth(77);
  btnPlayAlbmu->SetHeight(22);
  btnPlayAlbmu->SetText(u"播放专辑");
  btnPlayAlbmu->SetTextAlign(vgTextAlignCenter);
  btnPlayAlbmu->OnClick = [this](TvxObject* o) { btnPlayAlbmuClick(o); };
  Layout4 = Make<TvxLayout>(Layout1, u"Layout4");
  Layout4->SetAlign(vaClient);
  Layout4->SetMargins(LeftRight(5));
  ListBoxAlbum = Make<TvxListBox>(Layout4, u"ListBoxAlbum");
  ListBoxAlbum->SetAlign(vaClient);
  ListBoxAlbum->SetItemIndex(0);
  ListBoxAlbum->OnDblClick = [this](TvxObject* o) { ListBoxAlbumDblClick(o); };

  Layout2 = Make<TvxLayout>(albumlist, u"Layout2");
  Layout2->SetAlign(vaBottom);
  Layout2->SetHeight(39);
  Layout2->SetMargins(AllSides(3));
  btnBreak = Make<TvxBitmapButton>(Layout2, u"btnBreak");
  btnBreak->SetAlign(vaLeft);
  btnBreak->SetWidth(44);
  btnBreak->SetHeight(33);
  btnBreak->SetResource(u"playaction");
  btnBreak->SetBitmapSize(32);
  btnBreak->SetBitmapPadding(2);
  btnBreak->OnClick = [this](TvxObject* o) { btn1Click(o); };

  medialist = Make<TvxBackground>(RootLayer, u"medialist");
  medialist->SetAlign(vaClient);
  coverFlow = Make<TvxLayout>(medialist, u"coverFlow");
  coverFlow->SetAlign(vaVertCenter);
  coverFlow->SetHeight(260);
  ListAlbumPic = Make<TvxHorzListBox>(coverFlow, u"ListAlbumPic");
  ListAlbumPic->SetAlign(vaClient);
  ListAlbumPic->SetResource(u"listboxstyle");
  ListAlbumPic->SetItemIndex(-1);

  // The tool bar.
  RootTop = new TvxLayout();
  RootTop->SetName(u"RootTop");
  objLayerTop = NewLayer(s, u"objLayerTop", dxLayerTop, 74, RootTop);
  ToolBar1 = Make<TvxToolBar>(RootTop, u"ToolBar1");
  ToolBar1->SetAlign(vaClient);
  struct ToolDef {
    TvxToolButton** button;
    TvxGlowEffect** glow;
    const char16_t* name;
    const char16_t* glowName;
    const char16_t* text;
    const char16_t* hint;
    bool showHint;
    const char16_t* style;
  };
  // One row per tool button; the loop writes the button and its glow back through the two
  // pointers. Menu and Tools get no text and no hint popup, and LoadButtonImages hides both.
  const ToolDef tools[] = {
      {&btnWeb, &GlowEffectWeb, u"btnWeb", u"GlowEffectWeb", u"Veloro首页", u"Veloro首页", true,
       u"toolBtn"},
      {&btnList, &GlowEffectList, u"btnList", u"GlowEffectList", u"专辑列表", u"专辑列表", true,
       u"toolbtn"},
      {&btnMenu, &GlowEffectMenu, u"btnMenu", u"GlowEffectMenu", u"", u"菜单", false, u"toolbtn"},
      {&btnTools, &GlowEffectTools, u"btnTools", u"GlowEffectTools", u"", u"工具", false,
       u"toolbtn"},
  };
  for (const ToolDef& d : tools) {
    auto* b = Make<TvxToolButton>(ToolBar1, d.name);
    b->SetAlign(vaLeft);
    b->SetWidth(80);
    b->SetHeight(74);
    b->SetPadding(LeftRight(5));
    b->SetBitmapSize(50);
    b->SetBitmapPadding(2);
    b->SetTextAlign(vgTextAlignCenter);
    b->SetText(d.text);
    b->SetHint(d.hint);
    b->SetShowHint(d.showHint);
    b->SetResource(d.style);
    *d.glow = MouseOverGlow(b, d.glowName);
    *d.button = b;
  }
  btnWeb->OnClick = [this](TvxObject* o) { btnWebClick(o); };
  btnList->OnClick = [this](TvxObject* o) { btnListClick(o); };

  // The player bar: title, time and volume texts, and the transport and volume buttons.
  RootBottom = new TvxLayout();
  RootBottom->SetName(u"RootBottom");
  objLayerBottom = NewLayer(s, u"objLayerBottom", dxLayerBottom, 70, RootBottom);
  bgrndBottom = Make<TvxBackground>(RootBottom, u"bgrndBottom");
  bgrndBottom->SetAlign(vaClient);
  LayoutBottomLeft = Make<TvxLayout>(bgrndBottom, u"LayoutBottomLeft");
  LayoutBottomLeft->SetAlign(vaClient);
  LayoutBottomLeft->SetMargins(AllSides(10));
  TxtTitle = Make<TvxText>(LayoutBottomLeft, u"TxtTitle");
  TxtTitle->SetAlign(vaClient);
  TxtTitle->SetColor(0xFFFFFFFF);
  TxtTitle->SetFontBold(true);
  TxtTitle->SetText(u"Veloro音乐 分享音乐 分享快乐");
  TxtTimer = Make<TvxText>(LayoutBottomLeft, u"TxtTimer");
  TxtTimer->SetAlign(vaRight);
  TxtTimer->SetWidth(104);
  TxtTimer->SetColor(0xFF906938);
  TxtTimer->SetFontSize(12);
  TxtTimer->SetFontBold(true);
  TxtTimer->SetText(u"00:00 / 00:00");
  TxtVolume = Make<TvxText>(LayoutBottomLeft, u"TxtVolume");
  TxtVolume->SetAlign(vaRight);
  TxtVolume->SetWidth(50);
  TxtVolume->SetColor(0xFF906938);
  TxtVolume->SetFontSize(13);
  TxtVolume->SetFontBold(true);
  TxtVolume->SetText(u"80");

  LayoutBottomRight = Make<TvxLayout>(bgrndBottom, u"LayoutBottomRight");
  LayoutBottomRight->SetAlign(vaRight);
  LayoutBottomRight->SetWidth(340);
  struct PlayDef {
    TvxBitmapButton** button;
    const char16_t* name;
    float left, top, size, bitmapSize;
    void (TVlMain::*click)(TvxObject*);
  };
  // Each row gives a button's left, top, square size and picture size inside the 340-wide right
  // panel, and its click method.
  const PlayDef plays[] = {
      {&btnLast, u"btnLast", 21, 24, 30, 25, &TVlMain::btnLastClick},
      {&btnPlay, u"btnPlay", 71, 19, 40, 38, &TVlMain::btnPlayClick},
      {&btnNext, u"btnNext", 129, 24, 30, 25, &TVlMain::btnNextClick},
      {&btnV, u"btnV", 183, 24, 30, 20, &TVlMain::btnVClick},
      {&btnvMin, u"btnvMin", 230, 24, 30, 20, &TVlMain::btnVMinClick},
      {&btnvMax, u"btnvMax", 278, 24, 30, 20, &TVlMain::btnvmaxClick},
  };
  for (const PlayDef& d : plays) {
    auto* b = Make<TvxBitmapButton>(LayoutBottomRight, d.name);
    b->SetBounds(d.left, d.top, d.size, d.size);
    b->SetResource(u"playaction");
    b->SetBitmapSize(d.bitmapSize);
    b->SetBitmapPadding(2);
    b->SetTextAlign(vgTextAlignCenter);
    // The method pointer is copied into the lambda because d refers into the table, which ends
    // with this function.
    auto click = d.click;
    b->OnClick = [this, click](TvxObject* o) { (this->*click)(o); };
    *d.button = b;
  }
}

void TVlMain::Resize(int clientWidth, int clientHeight) {
  clientWidth_ = clientWidth;
  clientHeight_ = clientHeight;
  Realign();
}

void TVlMain::Realign() {
  AlignControls({&pnlWeb, &dxscnMain}, clientWidth_, clientHeight_);
  dxscnMain.Scene.SetSize(static_cast<float>(dxscnMain.Width),
                          static_cast<float>(dxscnMain.Height));
  if (host_) host_->ControlsChanged();
}

void TVlMain::LoadResImage(TvxBitmap& Bitmap, const std::u16string& Name) {
  std::vector<uint8_t> data = host_->ReadResource(Name);
  Bitmap.Clear(0);
  Bitmap.LoadFromStream(data.data(), data.size());
}

void TVlMain::LoadButtonImages() {
  LoadResImage(btnPlay->Bitmap(), u"play");
  LoadResImage(btnNext->Bitmap(), u"Next2");
  LoadResImage(btnLast->Bitmap(), u"Last2");
  LoadResImage(btnV->Bitmap(), u"soundon");
  LoadResImage(btnvMin->Bitmap(), u"vdes");
  LoadResImage(btnvMax->Bitmap(), u"vinc");
  LoadResImage(btnWeb->Bitmap(), u"home2");
  LoadResImage(btnList->Bitmap(), u"playlist2");
  LoadResImage(btnMenu->Bitmap(), u"Menu2");
  btnMenu->SetVisible(false);
  LoadResImage(btnTools->Bitmap(), u"Tools2");
  btnTools->SetVisible(false);
  LoadResImage(btnBreak->Bitmap(), u"larrows");
}

// Web view: the scene docks at the top at the tool bar's height of 74, with its album and player
// layers hidden, and the web panel fills the rest. In 800 by 600 the web panel gets 0,74,800,526.
void TVlMain::btnWebClick(void*) {
  dxscnMain.Align = alTop;
  objLayerBottom->SetVisible(false);
  objLayerMiddle->SetVisible(false);
  dxscnMain.Height = 74;
  pnlWeb.Align = alClient;
  pnlWeb.Visible = true;
  Realign();
}

// Album view: the web panel is hidden and unaligned, so the layout passes skip it. The scene fills
// the whole client area again despite its earlier height of 74, with all three layers shown.
void TVlMain::btnListClick(void*) {
  pnlWeb.Visible = false;
  pnlWeb.Align = alNone;
  dxscnMain.Align = alClient;
  objLayerBottom->SetVisible(true);
  objLayerMiddle->SetVisible(true);
  Realign();
}

void TVlMain::wbshareBeforeNavigate2(browser::WebBrowser*, browser::WebFrame* pDisp,
                                     browser::Variant& URL, browser::Variant& Flags,
                                     browser::Variant& TargetFrameName, browser::Variant& PostData,
                                     browser::Variant& Headers, bool& Cancel) {
  // A navigation to the song page without the mark is cancelled and started again in the same
  // frame with the mark and the original flags, target, post data and headers; without a frame it
  // is only cancelled.
  std::optional<std::u16string> marked = MarkedNavigation(browser::VariantText(URL));
  if (!marked) return;
  Cancel = true;
  if (pDisp) pDisp->Navigate2(*marked, Flags, TargetFrameName, PostData, Headers);
}

void TVlMain::FormCreate(void*) {
  // 1. Every exception that reaches the loop is dropped from here on.
  vcl::Ui().OnException = [](std::exception_ptr e) { AppException(nullptr, e); };
  // 2. The album block. Without it the window has closed and nothing more is set up.
  OpenShareMem();
  // Returning here leaves the play list, the engine and the update check unset; the play-list
  // handlers check for that and return.
  if (!ShareData) return;
  // 3, 4. The running marker and the engine's open lock.
  CreateRunMutex();
  StreamCreateLock = std::make_unique<vcl::TCriticalSection>();
  // 5. The one engine.
  TAudioEngine* engine = new TAudioEngine(host_->Handle(), ProgramFolder(host_->ExeName()));
  // The engine is published before its events are set; Engine() callers return while it is null.
  MainAudioEngine = engine;
  // 6. Its five events.
  engine->SetOnAudioEvent([this](int32_t state) { AudioPlayEvent(state); });
  engine->SetOnAudioFinish([this](int32_t state) { AudioFinish(state); });
  engine->SetOnAudioProcess(
      [this](int32_t state, float maxPos, float curPos, TFFTData& fft, TWaveData& wave) {
        AudioProcess(state, maxPos, curPos, fft, wave);
      });
  engine->SetOnAudioStreamDown([this](const void* buffer, uint32_t len, uint32_t user) {
    AudioStreamDown(buffer, len, user);
  });
  engine->SetOnAudioFail([this](int32_t state, int32_t code) { AudioFail(state, code); });
  // 7. Volume 0.8, shown as "80" and kept as the level that ending the mute restores.
  engine->SetVolume(0.8f);
  // This uses the same format as VolumeText: 0.8f times 100 is about 80.0000012, which prints with
  // no decimals as 80.
  char volume[32];
  snprintf(volume, sizeof volume, "%.0f", static_cast<double>(engine->Volume()) * 100);
  TxtVolume->SetText(std::u16string(volume, volume + strlen(volume)));
  TxtVolume->SetTagFloat(engine->Volume());
  // 8, 9. Button images; the window opens in the web view.
  LoadButtonImages();
  btnWebClick(this);
  // 10. The play list.
  CPLayList = new TPlayList();
  // 11. The update check, its handler attached before it starts.
  FChkNet = new TCheckUPDate(host_->ExeName());
  // The handler holds only a weak reference to chkNetAlive_, so once the window's token is gone, a
  // late end of the check does nothing. It is attached before Start so that a check ending at once
  // still reports.
  FChkNet->OnTerminate = [this, alive = std::weak_ptr<int>(chkNetAlive_)](vcl::TThread* sender) {
    if (!alive.expired()) ChkNetTerminate(sender);
  };
  FChkNet->Start();
}

void TVlMain::FormDestroy(void*) {
  // 1. The play list, with the entries it still holds.
  delete CPLayList;
  CPLayList = nullptr;
  // 2, 3. The running marker and the album block.
  FreeRunMutex();
  CloseShareMem();
  // 4, 5. The engine, then its open lock.
  delete MainAudioEngine.exchange(nullptr);
  // The open lock is dropped only when no stream-open thread is alive; otherwise it is left in
  // place.
  if (TStreamCreateURLThread::LiveCount() == 0) StreamCreateLock.reset();
}

void TVlMain::ChkNetTerminate(vcl::TThread*) {
  // A check that ends once the message loop is over is abandoned with the program.
  if (vcl::Ui().Terminated() || !FChkNet) return;
  IsOnline = FChkNet->IsNet();
  // On an update, the new file's address is kept in NewFilePath, the update window replaces the
  // main one, and the window closes.
  if (FChkNet->IsUpDate()) {
    NewFilePath = FChkNet->IsUpUrl();
    host_->HideMainWindow();
    host_->ShowUpdateWindow();
    host_->Close();  // the loop ends after this handler; the online step still runs
  }
  if (IsOnline) {
    HostUrl = FChkNet->IsHost();
    // SongUrl becomes the prefix that ParseSongList puts before each song's path; the browser then
    // goes to the host's page.
    SongUrl = FChkNet->IsMPath();
    if (wbshare) wbshare->Go(HostUrl);
  }
  // Clearing FChkNet makes any later call return at the first check.
  FChkNet = nullptr;
}
