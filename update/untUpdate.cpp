/*
 * Drives the update window. The constructor builds the scene. FormCreate names a setup file in the
 * temp folder and starts a TFileUpdateThread that fetches newFilePath_ into it. Progress moves the
 * bar; completion checks the file's signature, launches it silently and closes. A failed check, or
 * an end without completion, shows the failure text and a close button. The thread's callbacks
 * reach the window only through the shared Link, whose form pointer the destructor clears.
 * TfrmUpdateHost gathers the system calls the window makes.
 */
#include "update/untUpdate.h"

#include <stdexcept>

#include "platform/sys/Process.h"
#include "platform/sys/TempFolder.h"
#include "platform/sys/Trust.h"
#include "platform/vcl/Vcl.h"
#include "update/FileUpdateThread.h"

using namespace scene;

// The macro must be a narrow string literal; joined after u"" it becomes UTF-16.
const char16_t SetupSigner[] = u"" VL_SETUP_SIGNER;

TfrmUpdate* frmUpdate = nullptr;

const char16_t TfrmUpdate::kFailedText[] = u"升级失败,请稍后再试。";

namespace {

void TwoDigits(std::u16string& out, int v) {
  v %= 100;
  // Keeps the last two digits even for negatives: 2011 gives 11, -3 gives 97.
  if (v < 0) v += 100;
  out += static_cast<char16_t>(u'0' + v / 10);
  out += static_cast<char16_t>(u'0' + v % 10);
}

}  // namespace

std::u16string FormatDateYYMMDD(const std::tm& date) {
  std::u16string s;
  // tm counts years from 1900 and months from 0; each part keeps two digits, the year only its
  // last two.
  TwoDigits(s, 1900 + date.tm_year);
  TwoDigits(s, date.tm_mon + 1);
  TwoDigits(s, date.tm_mday);
  return s;
}

std::u16string SetupFileName(const std::u16string& tempFolder, const std::tm& date) {
  // No separator is added, so tempFolder must end with one. Downloads on the same day get the same
  // name.
  return tempFolder + u"vl" + FormatDateYYMMDD(date) + u".exe";
}

uint64_t ProgressPercent(uint32_t Progress, uint32_t ProgressMax) {
  // Widened to 64 bits so Progress*100 cannot overflow: 3000000000 of 4000000000 gives 75.
  // ProgressMax must not be zero.
  return uint64_t{Progress} * 100 / ProgressMax;
}

// ---------------------------------------------------------------------------------------------

std::u16string TfrmUpdateHost::TempFolder() {
  return sys::GetTempFolder();
}

std::tm TfrmUpdateHost::LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  // localtime_s and localtime_r take their arguments in opposite order; both fill local, not a
  // shared buffer.
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local;
}

bool TfrmUpdateHost::VerifySetup(const std::u16string& file) {
  // Only a Trusted verdict counts; every other result fails the check.
  return sys::VerifySignedBy(file, SetupSigner) == sys::TrustResult::Trusted;
}

bool TfrmUpdateHost::StartProgram(const std::u16string& commandLine, int showMode) {
  return sys::StartProgram(commandLine, showMode);
}

std::vector<uint8_t> TfrmUpdateHost::ReadResource(const std::u16string&) {
  // Always throws; BuildLayout catches this and goes without the picture.
  throw std::runtime_error("no resources");
}

// ---------------------------------------------------------------------------------------------

TfrmUpdate::TfrmUpdate(TfrmUpdateHost* host, std::u16string newFilePath)
    : FloatAnimation1(dxScene1.Root()),
      host_(host),
      newFilePath_(std::move(newFilePath)),
      link_(std::make_shared<Link>(Link{this})) {
  // The layout must exist before FormCreate, since the thread's callbacks update ProgressBar1,
  // Text1 and btnClose.
  BuildLayout();
  FormCreate(this);
}

TfrmUpdate::~TfrmUpdate() {
  // Cleared first, so any callback that runs later finds no window.
  link_->form = nullptr;
  if (!FFdown) return;
  if (downloadEnded_) {
    delete FFdown;  // its thread is over (or ends right after its OnTerminate)
  } else {
    // Still downloading: aborted at its next progress report. Its OnTerminate frees it once
    // its thread is over; the window does not wait for a server that may never answer.
    FFdown->Terminate();
  }
  FFdown = nullptr;
}

void TfrmUpdate::BuildLayout() {
  dxScene1.SetSize(kClientWidth, kClientHeight);
  dxScene1.SetFill(0x00000000);
  dxScene1.SetTransparency(true);
  dxScene1.SetAmbientColor(0xFF202020);
  dxScene1.SetDragWindow(true);

  Root1 = dxScene1.Root();
  Root1->SetOpacity(1);

  GUIObjectLayer1 = dxScene1.AddLayer();
  GUIObjectLayer1->SetWidth(442);
  GUIObjectLayer1->SetHeight(200);
  GUIObjectLayer1->SetDepth(8);
  GUIObjectLayer1->SetPosition({221, 100, 0});
  GUIObjectLayer1->SetOpacity(0.95f);
  GUIObjectLayer1->SetFill(0);
  GUIObjectLayer1->SetModulationColor(0xFFFFFFFF);
  GUIObjectLayer1->SetTwoSide(true);

  Root2 = new TvxLayout();
  Root2->SetName(u"Root2");
  Root2->SetBounds(0, 0, 442, 200);
  GUIObjectLayer1->SetRoot(Root2);

  Rectangle1 = new TvxRectangle();
  Rectangle1->SetName(u"Rectangle1");
  Rectangle1->SetParent(Root2);
  Rectangle1->SetPadding({25, 25, 25, 25});
  Rectangle1->SetAlign(vaClient);
  Rectangle1->SetXRadius(6);
  Rectangle1->SetYRadius(6);
  Rectangle1->SetStrokeThickness(3);
  Rectangle1->SetHitTest(false);
  Rectangle1->SetFill(TvxBrush::Gradient({{0xFF6C6C6C, 0},
                                          {0xFF656565, 0.12f},
                                          {0xFF535353, 0.7527f},
                                          {0xFF373737, 1},
                                          {0xFF052D4A, 1},
                                          {0xFF09558D, 1}}));

  GlowEffect1 = new TvxGlowEffect();
  GlowEffect1->SetName(u"GlowEffect1");
  GlowEffect1->SetParent(Rectangle1);
  GlowEffect1->SetGlowColor(0xFFFFD700);
  GlowEffect1->SetSoftness(0.4f);
  GlowEffect1->SetOpacity(0.9f);

  Image1 = new TvxImage();
  Image1->SetName(u"Image1");
  Image1->SetParent(Rectangle1);
  Image1->SetBounds(-24, -22, 102, 82);
  Image1->SetHitTest(false);
  Image1->SetWrapMode(vgImageFit);
  try {
    std::vector<uint8_t> png = host_->ReadResource(u"upgrade");
    Image1->Bitmap().LoadFromStream(png.data(), png.size());
  } catch (...) {
    // The window works without its picture.
  }

  Text1 = new TvxText();
  Text1->SetName(u"Text1");
  Text1->SetParent(Rectangle1);
  Text1->SetBounds(107, 32, 263, 28);
  Text1->SetColor(0xFFFFFFFF);
  Text1->SetFontSize(16);
  Text1->SetFontItalic(true);
  Text1->SetText(u"发现新的版本,正在升级中...");
  Text1->SetHitTest(false);

  AniIndicator1 = new TvxAniIndicator();
  AniIndicator1->SetName(u"AniIndicator1");
  AniIndicator1->SetParent(Rectangle1);
  AniIndicator1->SetBounds(308, 69, 67, 61);
  AniIndicator1->SetHitTest(false);
  AniIndicator1->SetEnabled(true);

  ProgressBar1 = new TvxProgressBar();
  ProgressBar1->SetName(u"ProgressBar1");
  ProgressBar1->SetParent(Rectangle1);
  ProgressBar1->SetBounds(20, 90, 283, 20);
  ProgressBar1->SetMax(100);
  ProgressBar1->SetValue(0);

  btnClose = new TvxButton();
  btnClose->SetName(u"btnClose");
  btnClose->SetParent(Rectangle1);
  btnClose->SetBounds(223, 116, 80, 24);
  btnClose->SetText(u"关闭");
  btnClose->SetVisible(false);
  // Goes through Close, so a second click does nothing.
  btnClose->OnClick = [this](TvxObject*) { Close(); };

  // Fades from 0 to 0.95 over a duration of 1; it runs only when Loaded is called.
  FloatAnimation1.PropertyName = "Opacity";
  FloatAnimation1.StartValue = 0;
  FloatAnimation1.StopValue = 0.95f;
  FloatAnimation1.Duration = 1;
}

void TfrmUpdate::FormCreate(void*) {
  std::tm now = host_->LocalNow();
  FFilename = SetupFileName(host_->TempFolder(), now);
  // Each lambda holds its own copy of link, keeping the Link alive after the window is gone.
  std::shared_ptr<Link> link = link_;
  // No failure event: the thread is created suspended and started here. Its end comes through
  // OnTerminate instead, which tells a failed download from a finished one.
  auto* t = new TFileUpdateThread(
      newFilePath_, FFilename,
      [link](TFileUpdateThread* Sender, uint32_t Progress, uint32_t ProgressMax) {
        if (link->form) link->form->UpdateProcess(Sender, Progress, ProgressMax);
      },
      [link](TFileUpdateThread* Sender) {
        if (link->form) link->form->UpdateComplete(Sender);
      },
      nullptr, false);
  // Runs after success and failure alike; DownloadEnded tells them apart by completed_.
  t->OnTerminate = [link](vcl::TThread* Sender) {
    if (link->form) {
      link->form->DownloadEnded();
    } else {
      // The window went first and left the thread object to itself: free it once this
      // handler has returned and its thread is over.
      vcl::Ui().Post([Sender] { delete Sender; });
    }
  };
  // Set before Start, so the destructor finds the thread however early the window goes.
  FFdown = t;
  FFdown->Start();
}

void TfrmUpdate::UpdateProcess(TFileUpdateThread*, uint32_t Progress, uint32_t ProgressMax) {
  if (ProgressMax == 0) return;
  // The bar runs 0 to 100, so the percentage is its value: 512 of 2048 sets 25.
  ProgressBar1->SetValue(static_cast<float>(ProgressPercent(Progress, ProgressMax)));
}

void TfrmUpdate::UpdateComplete(TFileUpdateThread*) {
  // Recorded first, so the DownloadEnded that follows does not report a second failure even when
  // verification fails below.
  completed_ = true;
  if (closed_) return;
  if (!host_->VerifySetup(FFilename)) {
    // Never run a file that is not the publisher's.
    UpdateFailed();
    return;
  }
  // Quoted, so a temp folder with spaces still names the whole path. The start's result is not
  // looked at: the window closes all the same.
  host_->StartProgram(u"\"" + FFilename + u"\" /SILENT", 1);
  Close();
}

void TfrmUpdate::Loaded() {
  FloatAnimation1.Start();
}

void TfrmUpdate::Close() {
  // closed_ also keeps UpdateComplete and DownloadEnded from acting after the window has asked its
  // host to close.
  if (closed_) return;
  closed_ = true;
  host_->CloseWindow();
}

void TfrmUpdate::DownloadEnded() {
  downloadEnded_ = true;
  // Failure shows only when no completion came and the window is still open.
  if (!completed_ && !closed_) UpdateFailed();
}

void TfrmUpdate::UpdateFailed() {
  // The failure display is shown at most once.
  if (failed_) return;
  failed_ = true;
  Text1->SetText(kFailedText);
  AniIndicator1->SetEnabled(false);
  btnClose->SetVisible(true);
}
