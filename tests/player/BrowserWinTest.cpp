// The system's WebBrowser control in our host: the before-navigate event, cancel, and the main
// window's rule issuing the navigation again on the event's own browser object.
#include <exdisp.h>
#include <exdispid.h>
#include <gtest/gtest.h>
#include <ole2.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/browser/WebBrowser_win32.h"
#include "platform/vcl/ManualLoop.h"
#include "player/untMain.h"
#include "tests/player/InnerKeys.h"

namespace {

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

LRESULT CALLBACK TopProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return DefWindowProcW(h, m, w, l);
}

// Handles window messages until done() holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000) {
  DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > timeoutMs) return false;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

void PumpFor(DWORD ms) {
  DWORD start = GetTickCount();
  PumpUntil([&] { return GetTickCount() - start >= ms; }, ms + 1000);
}

struct Event {
  std::u16string url;
  browser::Variant flags, target, post, headers;
  bool cancelled;
};

class NullHost : public TVlMainHost {
 public:
  uintptr_t Handle() override { return 0; }
  std::u16string ExeName() override { return u"vlapp.exe"; }
  std::vector<uint8_t> ReadResource(const std::u16string&) override { return {}; }
  void ControlsChanged() override {}
};

class RealBrowser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { OleInitialize(nullptr); }

  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = TopProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BrowserTestTop";
    RegisterClassW(&wc);
    top = CreateWindowW(L"BrowserTestTop", L"browser test", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                        nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(top, nullptr);
    web = browser::Win32WebBrowser::Create(top);
    ASSERT_NE(web, nullptr) << "the WebBrowser control cannot be created";
  }
  void TearDown() override {
    form.reset();
    web.reset();
    if (top) DestroyWindow(top);
  }

  // Records each event after the handler that is installed now (the window's, if any).
  void Record() {
    auto inner = web->OnBeforeNavigate2;
    web->OnBeforeNavigate2 = [this, inner](browser::WebBrowser* s, browser::WebFrame* f,
                                           browser::Variant& url, browser::Variant& flags,
                                           browser::Variant& target, browser::Variant& post,
                                           browser::Variant& headers, bool& cancel) {
      // Recorded before the handler runs: a navigation it issues raises its event inside.
      size_t i = events.size();
      events.push_back({browser::VariantText(url), flags, target, post, headers, cancel});
      if (inner) inner(s, f, url, flags, target, post, headers, cancel);
      events[i].cancelled = cancel;
    };
  }

  vcl::ManualLoop loop;
  HWND top = nullptr;
  std::unique_ptr<browser::Win32WebBrowser> web;
  std::unique_ptr<TVlMain> form;
  NullHost host;
  std::vector<Event> events;
};

TEST_F(RealBrowser, RaisesBeforeNavigateAndHonoursCancel) {
  Record();
  web->Go(u"  about:blank  ");
  ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
  EXPECT_EQ(Narrow(events[0].url), "about:blank");

  // A cancelled navigation is not followed by another event of its own.
  web->OnBeforeNavigate2 = [&](browser::WebBrowser*, browser::WebFrame*, browser::Variant& url,
                               browser::Variant&, browser::Variant&, browser::Variant&,
                               browser::Variant&, bool& cancel) {
    events.push_back({browser::VariantText(url), {}, {}, {}, {}, true});
    cancel = true;
  };
  events.clear();
  web->Go(u"http://127.0.0.1:9/cancelled.asp");
  ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
  PumpFor(300);
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(RealBrowser, WindowRuleReissuesOnTheEventsBrowserObject) {
  form = std::make_unique<TVlMain>(&host, web.get());
  Record();
  web->Go(u"http://127.0.0.1:9/a/SrcShow.asp?id=5");
  ASSERT_TRUE(PumpUntil([&] { return events.size() >= 2; }));
  PumpFor(300);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(Narrow(events[0].url), "http://127.0.0.1:9/a/SrcShow.asp?id=5");
  EXPECT_TRUE(events[0].cancelled);
  EXPECT_EQ(Narrow(events[1].url), "http://127.0.0.1:9/a/SrcShow.asp?id=5&vl=true");
  EXPECT_FALSE(events[1].cancelled);
}

TEST_F(RealBrowser, ReissuedNavigationKeepsPostDataAndHeaders) {
  form = std::make_unique<TVlMain>(&host, web.get());
  Record();
  const std::vector<uint8_t> body = {'i', 'd', '=', '5'};
  const std::u16string headers = u"Content-Type: application/x-www-form-urlencoded\r\n";
  IWebBrowser2* wb = web->Control();
  ASSERT_NE(wb, nullptr);
  VARIANT url = browser::ToVariant(std::u16string(u"http://127.0.0.1:9/srcshow.asp"));
  VARIANT flags = browser::ToVariant(int32_t{0}), target = browser::ToVariant(std::u16string()),
          post = browser::ToVariant(body), head = browser::ToVariant(headers);
  ASSERT_TRUE(SUCCEEDED(wb->Navigate2(&url, &flags, &target, &post, &head)));
  VariantClear(&url);
  VariantClear(&post);
  VariantClear(&head);
  VariantClear(&target);
  ASSERT_TRUE(PumpUntil([&] { return events.size() >= 2; }));
  EXPECT_TRUE(events[0].cancelled);
  EXPECT_EQ(Narrow(events[1].url), "http://127.0.0.1:9/srcshow.asp&vl=true");
  // Whatever the control handed to the first event reaches the second unchanged.
  EXPECT_EQ(events[1].post, events[0].post);
  EXPECT_EQ(events[1].headers, events[0].headers);
  EXPECT_EQ(events[1].target, events[0].target);
  EXPECT_EQ(events[1].flags, events[0].flags);
  EXPECT_NE(browser::VariantText(events[0].headers).find(u"Content-Type"), std::u16string::npos);
  // Some hosts of the control (wine's) do not hand the caller's post data to the event as given;
  // what the event carried is passed on all the same (checked above).
  if (events[0].post != browser::Variant(body))
    printf("note: the control reported other post data than it was given\n");
}

// A navigation inside a frame is issued again on the frame's own browser object, with its target
// frame name. Needs a control that lays out HTML pages (frames load only then).
TEST_F(RealBrowser, FrameNavigationIsReissuedInItsFrame) {
  form = std::make_unique<TVlMain>(&host, web.get());
  Record();
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  std::wstring page = std::wstring(dir) + L"vl_frames.html";
  HANDLE f = CreateFileW(page.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  const char html[] =
      "<html><body><iframe name=\"content\" src=\"http://127.0.0.1:9/srcshow.asp?id=7\">"
      "</iframe></body></html>";
  DWORD written = 0;
  WriteFile(f, html, sizeof(html) - 1, &written, nullptr);
  CloseHandle(f);
  web->Go(std::u16string(page.begin(), page.end()));
  bool framed = PumpUntil([&] { return events.size() >= 3; }, 3000);
  DeleteFileW(page.c_str());
  if (!framed) GTEST_SKIP() << "this WebBrowser control loads no frames (no HTML engine)";
  ASSERT_EQ(events.size(), 3u);
  EXPECT_TRUE(events[1].cancelled);
  EXPECT_EQ(Narrow(events[2].url), "http://127.0.0.1:9/srcshow.asp?id=7&vl=true");
  EXPECT_EQ(events[2].target, events[1].target);
}

// A frame's event carries the frame's own browser object, which must be the one to navigate
// again: raised here on the page's sink as the control raises it, with a second control standing
// in for the frame.
TEST_F(RealBrowser, FrameEventIsReissuedOnTheFramesOwnObject) {
  form = std::make_unique<TVlMain>(&host, web.get());
  Record();
  std::unique_ptr<browser::Win32WebBrowser> frameWeb = browser::Win32WebBrowser::Create(top);
  ASSERT_NE(frameWeb, nullptr);
  std::vector<std::u16string> frameUrls;
  frameWeb->OnBeforeNavigate2 = [&](browser::WebBrowser*, browser::WebFrame*, browser::Variant& url,
                                    browser::Variant&, browser::Variant&, browser::Variant&,
                                    browser::Variant&,
                                    bool&) { frameUrls.push_back(browser::VariantText(url)); };
  IDispatch* sink = web->EventSink();
  ASSERT_NE(sink, nullptr);

  // Arguments last to first, by reference as the control passes them.
  VARIANT url = browser::ToVariant(std::u16string(u"http://127.0.0.1:9/srcshow.asp?id=7"));
  VARIANT flags = browser::ToVariant(int32_t{0});
  VARIANT target = browser::ToVariant(std::u16string(u"content"));
  VARIANT post = browser::ToVariant(std::vector<uint8_t>{'a', '=', '1'});
  VARIANT postRef;
  VariantInit(&postRef);
  postRef.vt = VT_VARIANT | VT_BYREF;
  postRef.pvarVal = &post;
  VARIANT headers = browser::ToVariant(std::u16string(u"X-Test: 1\r\n"));
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANTARG args[7];
  for (VARIANTARG& a : args) VariantInit(&a);
  args[6].vt = VT_DISPATCH;
  IDispatch* frameDisp = nullptr;
  ASSERT_TRUE(SUCCEEDED(
      frameWeb->Control()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&frameDisp))));
  args[6].pdispVal = frameDisp;
  VARIANT* byRef[] = {&url, &flags, &target, &postRef, &headers};
  for (int i = 0; i < 5; ++i) {
    args[5 - i].vt = VT_VARIANT | VT_BYREF;
    args[5 - i].pvarVal = byRef[i];
  }
  args[0].vt = VT_BOOL | VT_BYREF;
  args[0].pboolVal = &cancel;
  DISPPARAMS params{args, nullptr, 7, 0};
  sink->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
               nullptr);
  sink->Release();
  frameDisp->Release();
  VariantClear(&url);
  VariantClear(&target);
  VariantClear(&post);
  VariantClear(&headers);

  EXPECT_EQ(cancel, VARIANT_TRUE);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, browser::Variant(std::u16string(u"content")));
  EXPECT_EQ(events[0].post, browser::Variant(std::vector<uint8_t>{'a', '=', '1'}));
  EXPECT_EQ(events[0].headers, browser::Variant(std::u16string(u"X-Test: 1\r\n")));
  ASSERT_TRUE(PumpUntil([&] { return !frameUrls.empty(); }, 3000));
  EXPECT_EQ(Narrow(frameUrls[0]), "http://127.0.0.1:9/srcshow.asp?id=7&vl=true");
  // The page itself was not told to go anywhere.
  PumpFor(200);
  EXPECT_EQ(events.size(), 1u);
  frameWeb.reset();
}

TEST_F(RealBrowser, CtrlNNeverReachesTheControl) {
  web->Go(u"about:blank");
  PumpFor(300);
  innerkeys::Recorder inner(web->Window());
  if (!inner.Hooked()) GTEST_SKIP() << "the control made no window of its own";
  const auto pump = [] { PumpFor(100); };
  inner.Press(true, 'N', pump);
  inner.Press(false, 'N', pump);
  inner.Press(true, 'O', pump);
  inner.Press(false, 0, pump);  // Ctrl up again
  const std::vector<WPARAM> expected = {'N', 'O', 0};
  EXPECT_EQ(innerkeys::Recorder::Keys(), expected);
}

TEST(VariantConversion, RoundTripsEveryKind) {
  const browser::Variant values[] = {browser::Variant{},       int32_t{-7},
                                     std::u16string(u"frame"), std::vector<uint8_t>{1, 2, 3},
                                     std::vector<uint8_t>{},   std::u16string()};
  for (const auto& v : values) {
    VARIANT raw = browser::ToVariant(v);
    EXPECT_EQ(browser::FromVariant(&raw), v);
    // By reference, as the control hands its values to the event.
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_VARIANT | VT_BYREF;
    ref.pvarVal = &raw;
    EXPECT_EQ(browser::FromVariant(&ref), v);
    VariantClear(&raw);
  }
}

}  // namespace
