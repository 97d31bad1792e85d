// The update check for real under wine64: WinINet against a loopback update server, and the
// system's version API on executables built with the program's resources.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "platform/net/Http.h"
#include "platform/sys/FileVersion.h"
#include "platform/vcl/ManualLoop.h"
#include "tools/loopback-http/LoopbackHttp.h"
#include "update/UntCkUpThread.h"

namespace {

// Set by each test to a loopback port and returned by vltest::UpdateHost below. The offline case
// points it at a port where nothing listens.
std::string gHost;

// Both conversions go unit by unit and are correct only for ASCII, which all the addresses here
// are.
std::u16string Wide(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}
std::string Narrow(const std::u16string& s) {
  return std::string(s.begin(), s.end());
}

// The test executable itself, built with the program's version resource 1.0.0.1.
std::u16string OwnPath() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::u16string(path, path + n);
}

loopback::Route Text(std::string body, int status = 200) {
  loopback::Route r;
  r.status = status;
  r.contentType = "text/xml";
  r.body = std::move(body);
  return r;
}

}  // namespace

std::string_view vltest::UpdateHost() {
  return gHost;
}

namespace {

struct Results {
  bool IsNet = false;
  bool IsUpDate = false;
  std::string IsUpUrl, IsHost, IsMPath;
};

class CheckWinTest : public ::testing::Test {
 protected:
  // The server member is built before this body runs, so its port is already known.
  CheckWinTest() { gHost = "127.0.0.1:" + std::to_string(server.Port()); }

  // Runs a check for the given executable as the main window does and waits for its end.
  Results Run(const std::u16string& exe) {
    std::atomic<bool> ended{false};
    Results r;
    // Never deleted by the test. The handler only copies the results and sets ended.
    auto* check = new TCheckUPDate(exe);
    check->OnTerminate = [&](vcl::TThread* sender) {
      auto* c = static_cast<TCheckUPDate*>(sender);
      r = {c->IsNet(), c->IsUpDate(), Narrow(c->IsUpUrl()), Narrow(c->IsHost()),
           Narrow(c->IsMPath())};
      ended = true;
    };
    check->Start();
    // Waits up to a minute, since real WinINet and the loopback server take part.
    EXPECT_TRUE(loop.PumpUntil([&] { return ended.load(); }, 60000));
    return r;
  }

  vcl::ManualLoop loop;
  loopback::Server server;
};

// Declares gb2312 and uses CRLF line ends. Its ver 1002 is above "1001", the joined 1.0.0.1. The
// values come back lower-cased with the bare & kept.
const char kManifest[] =
    "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<VLMain>\r\n  <ver value=\"1002\"/>\r\n"
    "  <newfile value=\"HTTP://127.0.0.1/Setup/VLSetup.exe\"/>\r\n"
    "  <host value=\"http://127.0.0.1/Index.asp?a=1&b=2\"/>\r\n"
    "  <murl value=\"http://127.0.0.1/Music/\"/>\r\n</VLMain>\r\n";

TEST_F(CheckWinTest, OnlineWithANewerVersionThanTheProgramsResource) {
  server.Set("/vlup/update.xml", Text(kManifest));
  const Results r = Run(OwnPath());  // carries the program's version resource, 1.0.0.1
  EXPECT_TRUE(r.IsNet);
  EXPECT_TRUE(r.IsUpDate);
  EXPECT_EQ(r.IsUpUrl, "http://127.0.0.1/setup/vlsetup.exe");
  EXPECT_EQ(r.IsHost, "http://127.0.0.1/index.asp?a=1&b=2");
  EXPECT_EQ(r.IsMPath, "http://127.0.0.1/music/");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], "/vlup/update.xml");
}

// 1001 equals the joined local version, so there is no update. newfile and host are missing, so
// IsUpUrl and IsHost stay empty.
TEST_F(CheckWinTest, OnlineWithTheSameVersionAndWithoutHost) {
  server.Set("/vlup/update.xml",
             Text("<vlmain><ver value=\"1001\"/><murl value=\"http://127.0.0.1/m/\"/></vlmain>"));
  const Results r = Run(OwnPath());
  EXPECT_TRUE(r.IsNet);
  EXPECT_FALSE(r.IsUpDate);
  EXPECT_EQ(r.IsHost, "");
  EXPECT_EQ(r.IsUpUrl, "");
  EXPECT_EQ(r.IsMPath, "http://127.0.0.1/m/");
}

TEST_F(CheckWinTest, OfflineNoMarkerAndHttpErrorsLeaveEverythingEmpty) {
  struct {
    const char* what;
    std::optional<loopback::Route> route;  // none: nothing listens at the update host
  } cases[] = {
      {"nothing listening", std::nullopt},
      {"no marker word", Text("<html><host value=\"http://127.0.0.1/\"/></html>")},
      {"not found", Text(kManifest, 404)},
      {"server error", Text(kManifest, 500)},
      {"empty body", Text("")},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.route) {
      // Set again on each pass, because the case with nothing listening points gHost at an unused
      // port.
      gHost = "127.0.0.1:" + std::to_string(server.Port());
      server.Set("/vlup/update.xml", *c.route);
    } else {
      gHost = "127.0.0.1:" + std::to_string(loopback::UnusedPort());
    }
    const Results r = Run(OwnPath());
    EXPECT_FALSE(r.IsNet);
    EXPECT_FALSE(r.IsUpDate);
    // The three strings are joined so that a single comparison shows all of them empty.
    EXPECT_EQ(r.IsUpUrl + r.IsHost + r.IsMPath, "");
  }
}

// A body without a length is read until the server closes, then decoded as UTF-8. A 404 raises
// EHttpError with that status, a refused connection raises it with status 0, and a file: address
// raises as well.
TEST(HttpWinTest, GetReturnsTheBodyOrRaisesWithTheStatus) {
  loopback::Server server;
  loopback::Route plain = Text("Caf\xC3\xA9");
  plain.contentType = "text/plain; charset=utf-8";
  plain.sendLength = false;  // the body ends when the server closes
  server.Set("/a", plain);
  server.Set("/missing", Text("gone", 404));
  EXPECT_EQ(net::HttpGetText(Wide(server.Url("/a"))), u"Caf\u00E9");
  try {
    net::HttpGetText(Wide(server.Url("/missing")));
    ADD_FAILURE() << "no error for 404";
  } catch (const net::EHttpError& e) {
    EXPECT_EQ(e.StatusCode, 404);
  }
  const std::string closed = "http://127.0.0.1:" + std::to_string(loopback::UnusedPort()) + "/";
  try {
    net::HttpGetText(Wide(closed));
    ADD_FAILURE() << "no error without a server";
  } catch (const net::EHttpError& e) {
    EXPECT_EQ(e.StatusCode, 0);
  }
  EXPECT_THROW(net::HttpGetText(u"file:///c:/windows/win.ini"), net::EHttpError);
}

std::string Joined(const sys::TFileVersion& v) {
  return std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." + std::to_string(v.Release) +
         "." + std::to_string(v.Build);
}

// A path of the build tree as wine sees it.
std::u16string DosPath(std::string unixPath) {
  for (char& c : unixPath) {
    if (c == '/') c = '\\';
  }
  return Wide("Z:" + unixPath);
}

// A text file and a missing file both read as 0.0.0.0. Only the library whose version resource
// lacks a fixed version raises EFileVersionError.
TEST(FileVersionWinTest, ReadsTheFixedVersionZerosWithoutOneAndRaisesWhenUnreadable) {
  EXPECT_EQ(Joined(sys::ReadFileVersion(OwnPath())), "1.0.0.1");
  EXPECT_EQ(Joined(sys::ReadFileVersion(DosPath(VL_VLAPP_EXE))), "1.0.0.1");

  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring text = std::wstring(temp) + L"vl-noversion.txt";
  { std::ofstream(text.c_str()) << "no resources here"; }
  EXPECT_EQ(Joined(sys::ReadFileVersion(std::u16string(text.begin(), text.end()))), "0.0.0.0");
  DeleteFileW(text.c_str());
  EXPECT_EQ(Joined(sys::ReadFileVersion(u"C:\\no\\such\\file.exe")), "0.0.0.0");

  EXPECT_THROW(sys::ReadFileVersion(DosPath(VL_BROKEN_VERSION_DLL)), sys::EFileVersionError);
}

}  // namespace
