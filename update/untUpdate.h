// The update window: a small borderless window that downloads the setup program with a progress
// bar beside a busy indicator, checks the download's signature and signer, starts it with its
// silent-install switch and closes.
//
// The window's logic is portable and works on the scene model; what needs the operating system
// (temp folder, clock, signature check, program start, resources, the real window and its modal
// run) comes through TfrmUpdateHost, whose defaults call platform/sys. UI thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/model/Scene.h"

class TFileUpdateThread;

// The publisher whose signature the setup program must carry (fixed when the program is built).
extern const char16_t SetupSigner[];

// The date as "yymmdd": two-digit year, month and day.
std::u16string FormatDateYYMMDD(const std::tm& date);
// Where the setup program is downloaded: tempFolder (ending in a separator) + "vl" + yymmdd +
// ".exe". A second update on the same day reuses the name.
std::u16string SetupFileName(const std::u16string& tempFolder, const std::tm& date);
// Progress x 100 / ProgressMax with the fraction dropped, formed in 64 bits so that no 32-bit
// count overflows it; ProgressMax must not be 0.
uint64_t ProgressPercent(uint32_t Progress, uint32_t ProgressMax);

// What the update window needs of the system it runs on. Every function has a working default.
class TfrmUpdateHost {
 public:
  virtual ~TfrmUpdateHost() = default;
  // The user's temp folder, ending in a separator.
  virtual std::u16string TempFolder();
  // The current local date and time.
  virtual std::tm LocalNow();
  // True only when file carries a valid signature of SetupSigner under a trusted root.
  virtual bool VerifySetup(const std::u16string& file);
  // Starts the command line in a new process; true when it was created.
  virtual bool StartProgram(const std::u16string& commandLine, int showMode);
  // The raw-data resource of that name; throws std::runtime_error when there is none.
  virtual std::vector<uint8_t> ReadResource(const std::u16string& name);
  // The form closed: its modal run ends.
  virtual void CloseWindow() {}
};

class TfrmUpdate {
 public:
  static constexpr int kClientWidth = 442;
  static constexpr int kClientHeight = 200;
  // The one line the window shows when the update cannot go on.
  static const char16_t kFailedText[];

  // Builds the controls as the window's layout gives them, then runs FormCreate, which starts
  // downloading the setup program from newFilePath (the main window's NewFilePath).
  TfrmUpdate(TfrmUpdateHost* host, std::u16string newFilePath);
  // A download still running is told to stop; its thread object frees itself once its thread
  // has ended, and nothing of it reaches the window after this.
  ~TfrmUpdate();
  TfrmUpdate(const TfrmUpdate&) = delete;
  TfrmUpdate& operator=(const TfrmUpdate&) = delete;

  // Handlers.
  void FormCreate(void* Sender);
  void UpdateProcess(TFileUpdateThread* Sender, uint32_t Progress, uint32_t ProgressMax);
  void UpdateComplete(TFileUpdateThread* Sender);

  // The window was shown: the fade-in runs.
  void Loaded();
  // Closes the window (ends its modal run). The close button and the system's close command
  // (Alt+F4) come here too.
  void Close();
  bool Closed() const { return closed_; }
  // The download failed or its signature was refused: the window says so and can be closed.
  bool Failed() const { return failed_; }
  const std::u16string& Filename() const { return FFilename; }
  const std::u16string& NewFilePath() const { return newFilePath_; }
  TFileUpdateThread* Download() const { return FFdown; }

  // Components.
  scene::TdxScene dxScene1;
  scene::TdxVisualObject* Root1;
  scene::TdxGUIObjectLayer* GUIObjectLayer1;
  scene::TvxLayout* Root2;
  scene::TvxRectangle* Rectangle1;
  scene::TvxGlowEffect* GlowEffect1;
  scene::TvxImage* Image1;
  scene::TvxText* Text1;
  scene::TvxAniIndicator* AniIndicator1;
  scene::TvxProgressBar* ProgressBar1;
  scene::TdxFloatAnimation FloatAnimation1;
  // Shown only after a failure.
  scene::TvxButton* btnClose;

 private:
  void BuildLayout();
  // The download thread's OnTerminate, after its events: without a completion it failed.
  void DownloadEnded();
  void UpdateFailed();

  // The thread's events reach the window through this link, which the window clears when it
  // goes; read on the UI thread only.
  struct Link {
    TfrmUpdate* form;
  };

  TFileUpdateThread* FFdown = nullptr;
  std::u16string FFilename;

  TfrmUpdateHost* host_;
  std::u16string newFilePath_;
  std::shared_ptr<Link> link_;
  bool downloadEnded_ = false;
  bool completed_ = false;
  bool failed_ = false;
  bool closed_ = false;
};

// The update window while the main window shows it.
extern TfrmUpdate* frmUpdate;
