// The update check: a thread that fetches the update manifest at start-up, tells whether the
// server answered with one, reads its addresses and compares its version with the executable's.
// It frees itself once its OnTerminate (raised on the UI thread) has returned.
#pragma once

#include <string>
#include <string_view>

#include "platform/vcl/Vcl.h"

// The manifest's address: http, the update server's host fixed at build time, "/vlup/update.xml".
std::u16string UpdateManifestUrl();

// GET of the address; the body as text with A to Z lower-cased. Raises on a failed request or an
// HTTP error status.
std::u16string GetHttpText(std::u16string_view URL);

class TCheckUPDate : public vcl::TThread {
 public:
  // Created suspended and self-freeing: the creator attaches OnTerminate, then calls Start.
  explicit TCheckUPDate(const std::u16string& _ExeName);
  ~TCheckUPDate() override;

  // Read on the UI thread in OnTerminate, after the body has ended.
  bool IsNet() const { return FONNet; }
  bool IsUpDate() const { return FIsUpDate; }
  const std::u16string& IsUpUrl() const { return FUpUrl; }
  const std::u16string& IsHost() const { return FH; }
  const std::u16string& IsMPath() const { return FM; }

 protected:
  void Execute() override;

 private:
  void CheckNet();
  void CheckUpdate();

  bool FONNet = false;
  bool FIsUpDate = false;
  std::u16string FExeName;
  std::u16string FUpUrl;
  std::u16string FH;
  std::u16string FM;
  std::string TmpStr;  // the lower-cased manifest in the ANSI code page
};
