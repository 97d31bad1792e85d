// The main window: its controls (a web view over the browser panel, and a player view drawn as a
// scene of three layers), its own fields and the module's globals.
//
// The window's logic is portable and works on the scene model; what needs the operating system
// (the real window, its child windows, resources, named objects) comes through TVlMainHost and
// the functions of untMain_win32.cpp. UI thread only.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioEngine.h"
#include "platform/browser/Browser.h"
#include "platform/scene/model/Scene.h"

class TCheckUPDate;
class TPicNames;
class TCoverPictures;
// One entry of the play list.
struct TPlayListItem {
  int32_t id = 0;
  std::u16string aTitle;
  std::u16string aSongPath;
};
using PPlayListItem = TPlayListItem*;
// The play list; it owns its entries.
using TPlayList = std::vector<std::unique_ptr<TPlayListItem>>;

// A window message as its handler sees it.
struct TMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};

// Where the form places a window-level control (the VCL's alignment).
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// A window-level control of the form: the browser panel, the scene.
struct TFormControl {
  TAlign Align = alNone;
  bool Visible = true;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

// Places the aligned controls in a client area of the given size, in the VCL's order: top
// strips, bottom strips, left and right strips, then the client control in the rest. Hidden
// controls and those aligned alNone keep their bounds and take no space.
void AlignControls(const std::vector<TFormControl*>& controls, int clientWidth, int clientHeight);

// What the window needs of the system it runs on.
class TVlMainHost {
 public:
  virtual ~TVlMainHost() = default;
  // The window's handle; created when first asked for.
  virtual uintptr_t Handle() = 0;
  // Full path of the running executable.
  virtual std::u16string ExeName() = 0;
  // The raw-data resource of that name in the program's own module, letter case ignored.
  // Throws std::runtime_error when there is none.
  virtual std::vector<uint8_t> ReadResource(const std::u16string& name) = 0;
  // The form placed or showed or hid its window-level controls.
  virtual void ControlsChanged() = 0;

  // The window closes (TCustomForm.Close): its loop ends and the program with it. Called while
  // FormCreate runs, the window is never shown.
  virtual void Close() {}

  // The update step of ChkNetTerminate, in this order: HideMainWindow, ShowUpdateWindow (creates
  // the update window for NewFilePath, runs it modally and frees it), then Close.
  virtual void HideMainWindow() {}
  virtual void ShowUpdateWindow() {}
};

// The scene and the window-level control that shows it.
struct TdxSceneControl : TFormControl {
  scene::TdxScene Scene;
};

class TVlMain {
 public:
  static constexpr int kClientWidth = 836;
  static constexpr int kClientHeight = 619;

  // Builds the controls as the window's layout gives them. FormCreate has not run yet.
  TVlMain(TVlMainHost* host, browser::WebBrowser* browser);
  ~TVlMain();
  TVlMain(const TVlMain&) = delete;
  TVlMain& operator=(const TVlMain&) = delete;

  // The client area changed size: the form places its controls again.
  void Resize(int clientWidth, int clientHeight);

  // Handlers, in the order the window declares them.
  void FormCreate(void* Sender);
  void FormDestroy(void* Sender);
  void btnPlayClick(scene::TvxObject* Sender);
  void ListBoxAlbumDblClick(scene::TvxObject* Sender);
  void wbshareBeforeNavigate2(browser::WebBrowser* ASender, browser::WebFrame* pDisp,
                              browser::Variant& URL, browser::Variant& Flags,
                              browser::Variant& TargetFrameName, browser::Variant& PostData,
                              browser::Variant& Headers, bool& Cancel);
  void btnVMinClick(scene::TvxObject* Sender);
  void btnvmaxClick(scene::TvxObject* Sender);
  void btnWebClick(void* Sender);
  void btnListClick(void* Sender);
  void btnVClick(scene::TvxObject* Sender);
  void btn1Click(scene::TvxObject* Sender);
  void btn2Click(scene::TvxObject* Sender);
  void AlbumPicClick(scene::TvxObject* Sender);
  void ListPlayClick(scene::TvxObject* Sender);
  void ListPlayEnter(scene::TvxObject* Sender);
  void ListPlayLeave(scene::TvxObject* Sender);
  void btnPlayAlbmuClick(scene::TvxObject* Sender);
  void btnLastClick(scene::TvxObject* Sender);
  void btnNextClick(scene::TvxObject* Sender);

  // Loads the PNG resource Name of the program into Bitmap; throws when there is none or it
  // cannot be decoded (the bitmap is then cleared, or untouched when the resource is missing).
  void LoadResImage(scene::TvxBitmap& Bitmap, const std::u16string& Name);
  void LoadButtonImages();

  // Song list of the album page (SongList.cpp).
  void ParseSongList(const std::u16string& text);

  // Play list, transport, volume and the engine's reports (PlayList.cpp).
  void BuildPlayList();
  void AudioPlayEvent(int32_t State);
  void AudioFinish(int32_t State);
  void AudioProcess(int32_t State, float MaxPos, float CurPos, TFFTData& NFFT, TWaveData& NWave);
  void AudioFail(int32_t State, int32_t ErrCode);
  void AudioStreamDown(const void* buffer, uint32_t len, uint32_t user);

  // Cover flow, album page and picture downloads (CoverFlow.cpp).
  void AddAlbumPic(int32_t AlbumId, const std::u16string& Title, const std::u16string& PicPath,
                   const std::u16string& SongList);
  void DownloadAlbumPic(scene::TvxBitmap& Bitmap, const std::u16string& PicPath);

  // Album command channel (AlbumChannel.cpp).
  void OpenShareMem();
  void CloseShareMem();
  void WMShareData(TMessage& Message);

  // Update check hand-over (untMain.cpp).
  void ChkNetTerminate(vcl::TThread* Sender);

  // Components.
  TFormControl pnlWeb;
  browser::WebBrowser* wbshare;
  TdxSceneControl dxscnMain;
  scene::TdxVisualObject* rootMain;
  scene::TdxGUIObjectLayer* objLayerMiddle;
  scene::TvxLayout* RootLayer;
  scene::TvxBackground* albumlist;
  scene::TvxLayout* Layout1;
  scene::TvxLayout* Layout3;
  scene::TvxRectangle* Rectangle1;
  scene::TvxLayout* Layout5;
  scene::TvxText* TxtAlbumTitle;
  scene::TvxButton* btnPlayAlbmu;
  scene::TvxLayout* Layout4;
  scene::TvxListBox* ListBoxAlbum;
  scene::TvxLayout* Layout2;
  scene::TvxBitmapButton* btnBreak;
  scene::TvxBackground* medialist;
  scene::TvxLayout* coverFlow;
  scene::TvxHorzListBox* ListAlbumPic;
  scene::TdxGUIObjectLayer* objLayerTop;
  scene::TvxLayout* RootTop;
  scene::TvxToolBar* ToolBar1;
  scene::TvxToolButton* btnWeb;
  scene::TvxGlowEffect* GlowEffectWeb;
  scene::TvxToolButton* btnList;
  scene::TvxGlowEffect* GlowEffectList;
  scene::TvxToolButton* btnMenu;
  scene::TvxGlowEffect* GlowEffectMenu;
  scene::TvxToolButton* btnTools;
  scene::TvxGlowEffect* GlowEffectTools;
  scene::TdxGUIObjectLayer* objLayerBottom;
  scene::TvxLayout* RootBottom;
  scene::TvxBackground* bgrndBottom;
  scene::TvxLayout* LayoutBottomLeft;
  scene::TvxText* TxtTitle;
  scene::TvxText* TxtTimer;
  scene::TvxText* TxtVolume;
  scene::TvxLayout* LayoutBottomRight;
  scene::TvxBitmapButton* btnLast;
  scene::TvxBitmapButton* btnPlay;
  scene::TvxBitmapButton* btnNext;
  scene::TvxBitmapButton* btnV;
  scene::TvxBitmapButton* btnvMin;
  scene::TvxBitmapButton* btnvMax;
  scene::TvxResources* Resources1;

 private:
  TPlayList* CPLayList = nullptr;
  PPlayListItem CPLItem = nullptr;
  int32_t CPLIndex = 0;
  TCheckUPDate* FChkNet = nullptr;
  // Expires with the window, so a check ending after it is gone touches nothing.
  std::shared_ptr<int> chkNetAlive_ = std::make_shared<int>(0);

  // Song list.
  // playPicture: the "play" image, shared by the rows.
  void AddSongItem(int32_t number, int32_t id, std::u16string title, std::u16string fullAddress,
                   const scene::TvxBitmap& playPicture);
  // The rows' "play" image, read at the first fill and kept.
  scene::TvxBitmap songPlayPicture_;

  // Play list.
  // The entry at CPLIndex, or nullptr when there is none.
  PPlayListItem CurrentEntry() const;
  friend struct PlayListProbe;  // tests read the play list

  // Cover flow.
  // Temp names of the running picture downloads, shared with their end handlers.
  std::shared_ptr<TPicNames> FPicNames;
  // Decoded cover pictures, held only for covers near the visible part of the cover flow.
  std::shared_ptr<TCoverPictures> FCoverPictures;

 public:
  // Decodes the pictures of covers that came near the visible part of the cover flow and lets
  // go of those far from it (run by the pictures' own timer while there is such work).
  void UpdateCoverPictures();
  // Decoded cover pictures held now.
  int CoverPicturesLoaded() const;

  std::u16string HostUrl;
  std::u16string SongUrl;
  std::u16string NewFilePath;

 private:
  void BuildLayout();
  void BuildStyles();
  void Realign();

  TVlMainHost* host_;
  int clientWidth_ = kClientWidth;
  int clientHeight_ = kClientHeight;
};

// The main window; set when the program creates it.
extern TVlMain* VlMain;
// The mute state of the player bar.
extern bool IsMute;
// The update check found the server.
extern bool IsOnline;
// Handle of the running-marker mutex; 0 when it could not be created.
extern uintptr_t RunMutex;

// Names of the program's named objects.
extern const char16_t kRunOneName[];     // single-instance mutex and global atom
extern const char16_t kRunMarkerName[];  // running-marker mutex

// The running marker: created and waited for up to 100 ms, then kept (owned or not) until
// FreeRunMutex releases and closes it.
void CreateRunMutex();
void FreeRunMutex();

// The application's exception handler: every exception that reaches the loop is dropped.
void AppException(void* Sender, std::exception_ptr E);

// The folder of the running executable, ending in a path separator.
std::u16string ProgramFolder(const std::u16string& exeName);

// The site's srcshow.asp pages must carry "vl=" in their address: for an address that names
// srcshow.asp (any letter case) and holds no "vl=" (this letter case), the address to open
// instead; for any other, nothing.
std::optional<std::u16string> MarkedNavigation(const std::u16string& url);
