// The update check thread against the HTTP test double and the file version stand-in.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/net/Http.h"
#include "platform/net/HttpFake.h"
#include "platform/sys/FileVersionStandIn.h"
#include "platform/vcl/ManualLoop.h"
#include "update/UntCkUpThread.h"

namespace {

const std::u16string kExe = u"C:\\Program Files\\Veloro\\vlapp.exe";

// A copy of the five getters taken in OnTerminate. The defaulted == compares every field, and a
// default value is the offline result.
struct Results {
  bool IsNet = false;
  bool IsUpDate = false;
  std::u16string IsUpUrl, IsHost, IsMPath;
  bool operator==(const Results&) const = default;
};

// gtest prints Results with this in failure messages. Each char16_t is narrowed to one char, which
// is enough for the ASCII addresses used here.
void PrintTo(const Results& r, std::ostream* os) {
  auto n = [](const std::u16string& s) { return std::string(s.begin(), s.end()); };
  *os << "{net " << r.IsNet << ", update " << r.IsUpDate << ", '" << n(r.IsUpUrl) << "', '"
      << n(r.IsHost) << "', '" << n(r.IsMPath) << "'}";
}

// Records that the check went away, so a test sees it free itself.
class ProbeCheck : public TCheckUPDate {
 public:
  // destroyed must outlive the check. Run and the start test keep it on their stack until
  // PumpUntil has seen it set.
  ProbeCheck(const std::u16string& exe, std::atomic<bool>* destroyed)
      : TCheckUPDate(exe), destroyed_(destroyed) {}
  ~ProbeCheck() override { *destroyed_ = true; }

 private:
  std::atomic<bool>* destroyed_;
};

class CheckThreadTest : public ::testing::Test {
 protected:
  ~CheckThreadTest() override {
    net::fake::SetHttpHandler(nullptr);
    sys::standin::ClearFileVersions();
  }

  // The handler is called on the check's thread, so requests is guarded by mu. A throwing answer
  // goes out through the handler, which is how the failure cases fake a GET error.
  void Serve(std::function<std::u16string()> answer) {
    net::fake::SetHttpHandler([this, answer](std::u16string_view url) {
      std::lock_guard lock(mu);
      requests.emplace_back(url);
      return answer();
    });
  }

  // Runs one check to its end as the main window does: OnTerminate attached, then started.
  Results Run() {
    std::atomic<bool> destroyed{false};
    std::optional<Results> seen;
    bool onUi = false;
    // Not deleted here: the test counts on the check freeing itself after OnTerminate, which the
    // destructor reports through destroyed.
    auto* check = new ProbeCheck(kExe, &destroyed);
    // onUi records that the handler ran on the loop's UI thread and not on the check's own thread.
    check->OnTerminate = [&](vcl::TThread* sender) {
      auto* c = static_cast<TCheckUPDate*>(sender);
      onUi = loop.IsUiThread();
      seen = Results{c->IsNet(), c->IsUpDate(), c->IsUpUrl(), c->IsHost(), c->IsMPath()};
    };
    check->Start();
    // Runs the loop's pending calls, including the queued OnTerminate, until the check is gone.
    EXPECT_TRUE(loop.PumpUntil([&] { return destroyed.load(); }));
    EXPECT_TRUE(onUi);
    EXPECT_TRUE(seen.has_value());
    // If the handler never ran, an offline value keeps the comparison going; the failure was
    // already reported above.
    return seen.value_or(Results{});
  }

  vcl::ManualLoop loop;
  std::mutex mu;
  std::vector<std::u16string> requests;
};

// newfile is in capitals while Online expects lower case, so each online case also checks the
// lower-casing.
std::u16string Manifest(const std::u16string& ver) {
  return u"<?xml version=\"1.0\"?><VLMain><ver value=\"" + ver +
         u"\"/><newfile value=\"HTTP://H/Setup.exe\"/><host value=\"http://h/\"/>"
         u"<murl value=\"http://h/m/\"/></VLMain>";
}

const Results kOffline{};

Results Online(bool update) {
  return {true, update, u"http://h/setup.exe", u"http://h/", u"http://h/m/"};
}

struct Case {
  const char* what;
  std::function<std::u16string()> answer;
  std::optional<sys::TFileVersion> local;  // none: the version resource cannot be read
  Results expected;
};

TEST_F(CheckThreadTest, ResultsOfEachOutcome) {
  // Joined without separators, this version reads as "1015". So 1016, 1015 and 1014 are one above,
  // equal and one below.
  const sys::TFileVersion v1015{1, 0, 1, 5};
  // Failures of the GET, an empty body and a missing marker all end offline. A missing or
  // unconvertible version keeps the check online with IsUpDate false. The local {10,10,100,1000}
  // joins to "10101001000", which is past the int range.
  const Case cases[] = {
      {"newer version", [] { return Manifest(u"1016"); }, v1015, Online(true)},
      {"same version", [] { return Manifest(u"1015"); }, v1015, Online(false)},
      {"older version", [] { return Manifest(u"1014"); }, v1015, Online(false)},
      {"remote -1 is newer than anything", [] { return Manifest(u"-1"); }, v1015, Online(true)},
      {"no connection", []() -> std::u16string { throw net::EHttpError(0, "unreachable"); }, v1015,
       kOffline},
      {"HTTP error", []() -> std::u16string { throw net::EHttpError(404, "not found"); }, v1015,
       kOffline},
      {"any other failure of the GET",
       []() -> std::u16string { throw std::runtime_error("broken"); }, v1015, kOffline},
      {"empty body", [] { return std::u16string(); }, v1015, kOffline},
      {"body without the marker word",
       [] { return std::u16string(u"<html><host value=\"http://h/\"/></html>"); }, v1015, kOffline},
      {"no ver element",
       [] { return std::u16string(u"<vlmain><host value=\"http://h/\"/></vlmain>"); },
       v1015,
       {true, false, u"", u"http://h/", u""}},
      {"ver emptied by its end tag", [] { return Manifest(u"9999") + u"<ver value=\"1\"></ver>"; },
       v1015, Online(false)},
      {"ver not an integer", [] { return Manifest(u"1.0.1.6"); }, v1015, Online(false)},
      {"ver out of range", [] { return Manifest(u"99999999999"); }, v1015, Online(false)},
      {"local version out of range", [] { return Manifest(u"1"); },
       sys::TFileVersion{10, 10, 100, 1000}, Online(false)},
      {"version resource unreadable", [] { return Manifest(u"9999"); }, std::nullopt,
       Online(false)},
      {"no host value",
       [] { return std::u16string(u"<vlmain><ver value=\"1\"/><murl value=\"m\"/></vlmain>"); },
       v1015,
       {true, false, u"", u"", u"m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sys::standin::SetFileVersion(kExe, c.local);
    Serve(c.answer);
    EXPECT_EQ(Run(), c.expected);
  }
}

// No version is set for kExe here, so the local text is "0000". Remote 1 is then newer and remote
// 0 is not.
TEST_F(CheckThreadTest, ExecutableWithoutVersionResourceTakesAnyPositiveVersionAsNewer) {
  Serve([] { return Manifest(u"1"); });
  EXPECT_EQ(Run(), Online(true));
  Serve([] { return Manifest(u"0"); });
  EXPECT_EQ(Run(), Online(false));
}

TEST_F(CheckThreadTest, FetchesTheBuiltInAddressOnlyOnceStarted) {
  Serve([] { return Manifest(u"1"); });
  std::atomic<bool> destroyed{false};
  auto* check = new ProbeCheck(kExe, &destroyed);
  // Runs anything pending. An empty request list then shows that construction alone fetches
  // nothing.
  loop.ProcessMessages();
  {
    std::lock_guard lock(mu);
    EXPECT_TRUE(requests.empty());  // created suspended
  }
  check->Start();
  // No OnTerminate is attached, yet the check still frees itself once it ends.
  EXPECT_TRUE(loop.PumpUntil([&] { return destroyed.load(); }));  // frees itself, no handler
  std::lock_guard lock(mu);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], UpdateManifestUrl());
  EXPECT_TRUE(requests[0].starts_with(u"http://"));
  EXPECT_TRUE(requests[0].ends_with(u"/vlup/update.xml"));
}

// A body is read as UTF-8 when the charset names it, in any case and quoted or not, or when it
// starts with a BOM, which is dropped. Otherwise each byte becomes the same code point, gb2312
// included. A cut-off sequence gives one U+FFFD, while the overlong and surrogate bytes give one
// U+FFFD each, five in all.
TEST(HttpBodyTest, DecodesUtf8WhenNamedOrMarkedAndLatin1Otherwise) {
  struct {
    const char* contentType;
    std::string body;
    std::u16string text;
  } cases[] = {
      {"text/xml; charset=utf-8", "a\xE4\xB8\xAD\xC3\xA9", u"a\u4E2D\u00E9"},
      {"text/xml; Charset=\"UTF-8\"", "\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
      {"text/xml", "\xEF\xBB\xBFvl\xC3\xA9", u"vl\u00E9"},
      {"text/xml", "vl\xE9", u"vl\u00E9"},
      {"", "a\x80z", u"a\u0080z"},
      {"text/xml; charset=utf-8", "a\xC3", u"a\uFFFD"},
      {"text/xml; charset=utf-8", "\xC0\xAF\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"text/xml; charset=gb2312", "\xD6\xD0", u"\u00D6\u00D0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(net::DecodeHttpBody(c.contentType, c.body), c.text) << c.contentType;
  }
}

}  // namespace
