/*
 * Runs the start-up update check. Execute fetches the manifest from the build-time host and keeps
 * its lower-cased text in the ANSI code page. Only when the text holds the marker does it read the
 * addresses and compare the versions.
 */
#include "update/UntCkUpThread.h"

#include "platform/net/Http.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/FileVersion.h"
#include "update/Manifest.h"

#ifndef VL_UPDATE_HOST
#error VL_UPDATE_HOST names the update server (host[:port]); the build sets it
#endif

std::u16string UpdateManifestUrl() {
  const std::string_view host = VL_UPDATE_HOST;
  std::u16string url = u"http://";
  // Each byte is widened as unsigned, so ASCII host names pass through unchanged.
  for (char c : host) url += static_cast<char16_t>(static_cast<unsigned char>(c));
  return url + u"/vlup/update.xml";
}

std::u16string GetHttpText(std::u16string_view URL) {
  return update::LowerAsciiLetters(net::HttpGetText(URL));
}

TCheckUPDate::TCheckUPDate(const std::u16string& _ExeName) : TThread(true), FExeName(_ExeName) {
  FreeOnTerminate = true;
}

TCheckUPDate::~TCheckUPDate() = default;

void TCheckUPDate::Execute() {
  // Every failure only leaves the results as far as they got; nothing is shown.
  try {
    CheckNet();
    // An exception in either step leaves the fields set so far, e.g. FONNet true but FIsUpDate
    // false when the version text fails to convert.
    if (FONNet) CheckUpdate();
  } catch (...) {
  }
}

void TCheckUPDate::CheckNet() {
  const std::u16string text = GetHttpText(UpdateManifestUrl());
  TmpStr = sys::ToAnsi(text);
  FONNet = update::IsManifest(TmpStr);
}

void TCheckUPDate::CheckUpdate() {
  const update::TManifestValues values = update::ScanManifest(TmpStr);
  FUpUrl = sys::FromAnsi(values.newfile);
  FH = sys::FromAnsi(values.host);
  FM = sys::FromAnsi(values.murl);

  const sys::TFileVersion v = sys::ReadFileVersion(FExeName);
  const std::u16string local = update::VersionText(v.Major, v.Minor, v.Release, v.Build);
  FIsUpDate = update::IsNewerVersion(local, sys::FromAnsi(values.ver));
}
