// The main window's logic on the scene model: navigation rule, views, layout and button images.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "audio/AudioEngine.h"
#include "platform/bass/fake/FakeBass.h"
#include "platform/browser/HostSettings.h"
#include "platform/vcl/ManualLoop.h"
#include "player/untMain.h"
#include "tests/player/PlayerFakes.h"

using browser::Variant;

namespace {

// One row of the rule table: an address, and the address MarkedNavigation must return for it, or
// nullptr when it must return nothing.
struct RuleCase {
  const char16_t* url;
  const char16_t* reissued;  // nullptr: the navigation goes on unchanged
};

// Taken together, the rows expect "srcshow.asp" to match in any letter case and anywhere in the
// address, even in the query. They expect a lowercase "vl=" anywhere, even in the path, to stop
// the marking, while "VL=" does not. The suffix is always "&vl=true", even when the address has no
// "?".
const RuleCase kRuleCases[] = {
    {u"http://site/a/srcshow.asp?id=5", u"http://site/a/srcshow.asp?id=5&vl=true"},
    {u"http://site/a/SrcShow.ASP?id=5", u"http://site/a/SrcShow.ASP?id=5&vl=true"},
    {u"http://site/a/srcshow.asp?id=5&VL=1", u"http://site/a/srcshow.asp?id=5&VL=1&vl=true"},
    {u"http://site/a/srcshow.asp?xvl=1", nullptr},
    {u"http://site/a/srcshow.asp?id=5&vl=true", nullptr},
    {u"http://site/a/srcshow.asp", u"http://site/a/srcshow.asp&vl=true"},
    {u"http://site/list.asp?from=srcshow.asp", u"http://site/list.asp?from=srcshow.asp&vl=true"},
    {u"http://site/vl=/srcshow.asp", nullptr},
    {u"http://site/srcshow.as", nullptr},
    {u"http://site/index.asp?id=5", nullptr},
    {u"about:blank", nullptr},
    {u"", nullptr},
};

// Each row is traced by its address, so a failure names the row that broke.
TEST(NavigationRule, MarksSrcShowAddressesOnce) {
  for (const RuleCase& c : kRuleCases) {
    SCOPED_TRACE(fakes::Narrow(c.url));
    // For a marked row, the marked address is passed through the rule again and must come back
    // unmarked. This is what keeps a reissued navigation from being reissued without end.
    auto marked = MarkedNavigation(c.url);
    if (c.reissued == nullptr) {
      EXPECT_FALSE(marked.has_value());
    } else {
      ASSERT_TRUE(marked.has_value());
      // Narrow keeps only the low byte of each character, which is enough for these ASCII
      // addresses.
      EXPECT_EQ(fakes::Narrow(*marked), fakes::Narrow(c.reissued));
      // The address issued again passes.
      EXPECT_FALSE(MarkedNavigation(*marked).has_value());
    }
  }
}

// Each test gets a fresh form built over the fake host and browser, with the fake BASS log
// cleared.
class MainWindow : public ::testing::Test {
 protected:
  // The PNG-size decoder is installed before the form exists and removed in TearDown only after
  // the form is gone. Any picture the form decodes therefore goes through the fake.
  void SetUp() override {
    fakebass::Reset();
    scene::SetImageDecoder(fakes::DecodePngSize);
    form = std::make_unique<TVlMain>(&host, &web);
  }
  // FormDestroy runs only while MainAudioEngine is still set, that is, after a FormCreate that the
  // test did not undo itself. StartsWithTheEngineAtEightyPercent destroys the engine and leaves it
  // null.
  void TearDown() override {
    if (MainAudioEngine) form->FormDestroy(form.get());
    form.reset();
    scene::SetImageDecoder(nullptr);
  }

  // The event as the browser raises it; returns Cancel.
  bool RaiseBeforeNavigate(const std::u16string& url, Variant flags, Variant target, Variant post,
                           Variant headers) {
    // The event takes the address as a Variant by reference. cancel starts false, so the return
    // value is whatever the handler set.
    Variant u = url;
    bool cancel = false;
    web.OnBeforeNavigate2(&web, &frame, u, flags, target, post, headers, cancel);
    return cancel;
  }

  // Members are built in declaration order, so the loop exists before the form and is destroyed
  // after it.
  vcl::ManualLoop loop;
  fakes::Host host;
  fakes::Browser web;
  fakes::Frame frame;
  std::unique_ptr<TVlMain> form;
};

// Every value the event carried must reach the frame's Navigate2 unchanged; only the address gains
// "&vl=true".
TEST_F(MainWindow, ReissuesInTheSameFrameWithTheEventsOwnValues) {
  const Variant flags = int32_t{0x40}, target = std::u16string(u"content"),
                post = std::vector<uint8_t>{'a', '=', '1'},
                headers = std::u16string(u"Content-Type: application/x-www-form-urlencoded\r\n");
  EXPECT_TRUE(RaiseBeforeNavigate(u"http://site/srcshow.asp?id=5", flags, target, post, headers));
  ASSERT_EQ(frame.Calls.size(), 1u);
  const fakes::Navigation& n = frame.Calls[0];
  EXPECT_EQ(fakes::Narrow(n.Url), "http://site/srcshow.asp?id=5&vl=true");
  EXPECT_EQ(n.Flags, flags);
  EXPECT_EQ(n.Target, target);
  EXPECT_EQ(n.PostData, post);
  EXPECT_EQ(n.Headers, headers);

  // The navigation issued again raises the event again and goes on.
  EXPECT_FALSE(RaiseBeforeNavigate(n.Url, n.Flags, n.Target, n.PostData, n.Headers));
  // Still one call: the marked address did not trigger a second reissue.
  EXPECT_EQ(frame.Calls.size(), 1u);
}

// Neither address is marked by the rule, so the event is not cancelled and the frame is never
// asked to navigate.
TEST_F(MainWindow, LetsOtherNavigationsGoOn) {
  EXPECT_FALSE(RaiseBeforeNavigate(u"http://site/index.asp", {}, {}, {}, {}));
  EXPECT_FALSE(RaiseBeforeNavigate(u"http://site/srcshow.asp?xvl=1", {}, {}, {}, {}));
  EXPECT_TRUE(frame.Calls.empty());
}

// The frame refuses (Navigate2 returns false). The original navigation stays cancelled, and
// exactly one attempt is made with no retry.
TEST_F(MainWindow, RefusedReissueLeavesTheNavigationCancelled) {
  frame.Accept = false;
  EXPECT_TRUE(RaiseBeforeNavigate(u"http://site/srcshow.asp", {}, {}, {}, {}));
  EXPECT_EQ(frame.Calls.size(), 1u);
}

// The engine starts at 0.8. The volume box shows it as the percentage "80" and keeps the 0.8 as
// its tag.
TEST_F(MainWindow, StartsWithTheEngineAtEightyPercent) {
  form->FormCreate(form.get());
  ASSERT_NE(MainAudioEngine.load(), nullptr);
  ASSERT_NE(StreamCreateLock, nullptr);
  EXPECT_EQ(MainAudioEngine.load()->Volume(), 0.8f);
  EXPECT_EQ(fakes::Narrow(form->TxtVolume->Text()), "80");
  EXPECT_EQ(form->TxtVolume->TagFloat(), 0.8f);
  // The engine was made with the window's handle (the fake host's is 0x1234).
  ASSERT_EQ(fakebass::Calls("BASS_Init").size(), 1u);
  // 0x1234 is 4660 in decimal. The fake log is searched for it between commas, among the arguments
  // of the single BASS_Init call.
  EXPECT_NE(fakebass::Calls("BASS_Init")[0].find(",4660,"), std::string::npos);
  form->FormDestroy(form.get());
  EXPECT_EQ(MainAudioEngine.load(), nullptr);
  EXPECT_EQ(StreamCreateLock, nullptr);
}

// The window's client area is 836 by 619. The scene strip takes the top 74, and the web panel
// fills the remaining 619 - 74 = 545.
TEST_F(MainWindow, StartsInTheWebViewWithTwoToolButtons) {
  form->FormCreate(form.get());
  EXPECT_EQ(form->dxscnMain.Align, alTop);
  EXPECT_EQ(form->dxscnMain.Top, 0);
  EXPECT_EQ(form->dxscnMain.Height, 74);
  EXPECT_EQ(form->dxscnMain.Width, 836);
  EXPECT_TRUE(form->pnlWeb.Visible);
  EXPECT_EQ(form->pnlWeb.Align, alClient);
  EXPECT_EQ(form->pnlWeb.Top, 74);
  EXPECT_EQ(form->pnlWeb.Height, 619 - 74);
  EXPECT_EQ(form->pnlWeb.Width, 836);
  EXPECT_TRUE(form->objLayerTop->Visible());
  EXPECT_FALSE(form->objLayerMiddle->Visible());
  EXPECT_FALSE(form->objLayerBottom->Visible());
  EXPECT_EQ(form->objLayerTop->SceneRect(), (scene::RectF{0, 0, 836, 74}));
  // The browser is not told to go anywhere: it stays blank until the update check.
  EXPECT_TRUE(web.Navigated.empty());

  // Menu and Tools are hidden. Web and List are 80 wide with a 10-pixel gap, starting at x 5.
  EXPECT_FALSE(form->btnMenu->Visible());
  EXPECT_FALSE(form->btnTools->Visible());
  EXPECT_EQ(form->btnWeb->AbsoluteRect(), (scene::RectF{5, 0, 85, 74}));
  EXPECT_EQ(form->btnList->AbsoluteRect(), (scene::RectF{95, 0, 175, 74}));
}

// No FormCreate here. The constructed form already places all four buttons 90 apart (80 wide plus
// a 10 gap), including the two that FormCreate later hides.
TEST_F(MainWindow, AllFourToolButtonsStandInARowBeforeTheImagesLoad) {
  const float lefts[] = {5, 95, 185, 275};
  scene::TvxToolButton* buttons[] = {form->btnWeb, form->btnList, form->btnMenu, form->btnTools};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(buttons[i]->AbsoluteRect().Left, lefts[i]) << i;
}

// In the player view the scene takes the whole 619 height. The top layer keeps 0–74, the middle
// layer is 475 high (74–549) and the bottom bar is 70 high (549–619).
TEST_F(MainWindow, PlayerViewShowsAllThreeLayers) {
  form->FormCreate(form.get());
  form->btnListClick(form.get());
  EXPECT_FALSE(form->pnlWeb.Visible);
  EXPECT_EQ(form->pnlWeb.Align, alNone);
  EXPECT_EQ(form->dxscnMain.Align, alClient);
  EXPECT_EQ(form->dxscnMain.Height, 619);
  EXPECT_TRUE(form->objLayerMiddle->Visible());
  EXPECT_TRUE(form->objLayerBottom->Visible());
  EXPECT_EQ(form->objLayerTop->SceneRect(), (scene::RectF{0, 0, 836, 74}));
  EXPECT_EQ(form->objLayerMiddle->SceneRect(), (scene::RectF{0, 74, 836, 549}));
  EXPECT_EQ(form->objLayerBottom->SceneRect(), (scene::RectF{0, 549, 836, 619}));
}

// x0 = 836 - 340 = 496, so for example btnLast spans 517–547. Play is 40 square at y 19–59; the
// others are 30 square at y 24–54.
TEST_F(MainWindow, PlayerBarPlacesItsButtonsAndTexts) {
  form->FormCreate(form.get());
  form->btnListClick(form.get());
  // The right part of the bar is 340 wide; its buttons stand at fixed places inside it.
  struct Place {
    scene::TvxBitmapButton* button;
    scene::RectF rect;
    float bitmapSize;
  };
  // Each button's rectangle below is given relative to x0, the left edge of the bar's right part.
  const float x0 = 836 - 340;
  const Place places[] = {
      {form->btnLast, {x0 + 21, 24, x0 + 51, 54}, 25},
      {form->btnPlay, {x0 + 71, 19, x0 + 111, 59}, 38},
      {form->btnNext, {x0 + 129, 24, x0 + 159, 54}, 25},
      {form->btnV, {x0 + 183, 24, x0 + 213, 54}, 20},
      {form->btnvMin, {x0 + 230, 24, x0 + 260, 54}, 20},
      {form->btnvMax, {x0 + 278, 24, x0 + 308, 54}, 20},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(fakes::Narrow(p.button->Name()));
    EXPECT_EQ(p.button->AbsoluteRect(), p.rect);
    EXPECT_EQ(p.button->BitmapSize(), p.bitmapSize);
    EXPECT_TRUE(scene::SameText(p.button->Resource(), u"PlayAction"));
    ASSERT_NE(p.button->StyleObject(), nullptr);
  }
  // Title, time and volume share the left part, 10 pixels inside it.
  EXPECT_EQ(form->TxtVolume->AbsoluteRect(), (scene::RectF{x0 - 10 - 50, 10, x0 - 10, 60}));
  // Worked out right to left from x0: volume spans 436–486 (50 wide), the timer 332–436 (104
  // wide), and the title takes 10–332.
  EXPECT_EQ(form->TxtTimer->AbsoluteRect(),
            (scene::RectF{x0 - 10 - 50 - 104, 10, x0 - 10 - 50, 60}));
  EXPECT_EQ(form->TxtTitle->AbsoluteRect(), (scene::RectF{10, 10, x0 - 10 - 50 - 104, 60}));
  EXPECT_EQ(fakes::Narrow(form->TxtTimer->Text()), "00:00 / 00:00");
}

// Views switch in both directions, and the album page that was showing is still showing after a
// round trip through the web view.
TEST_F(MainWindow, ViewsSwitchBackAndKeepTheAlbumPage) {
  form->FormCreate(form.get());
  form->btnListClick(form.get());
  // Another part of the window turns to the album page.
  form->medialist->SetVisible(false);
  form->albumlist->SetVisible(true);

  form->btnWebClick(form.get());
  EXPECT_TRUE(form->pnlWeb.Visible);
  EXPECT_FALSE(form->objLayerMiddle->Visible());
  form->btnListClick(form.get());
  EXPECT_TRUE(form->objLayerMiddle->Visible());
  EXPECT_TRUE(form->albumlist->Visible());
  EXPECT_FALSE(form->medialist->Visible());
  // The album page stands centred, 627 wide, over the middle layer's full height.
  EXPECT_EQ(form->albumlist->AbsoluteRect(), (scene::RectF{104.5f, 0, 731.5f, 475}));

  // Either handler again in its own view changes nothing.
  form->btnListClick(form.get());
  EXPECT_EQ(form->dxscnMain.Height, 619);
  form->btnWebClick(form.get());
  form->btnWebClick(form.get());
  // Repeated Web clicks leave the strip at 74 and never send the browser anywhere.
  EXPECT_EQ(form->dxscnMain.Height, 74);
  EXPECT_EQ(form->pnlWeb.Top, 74);
  EXPECT_TRUE(web.Navigated.empty());
}

// Padding keeps space around a control inside its parent, Margins keep space inside a control
// for its children; the album page uses both.
TEST_F(MainWindow, AlbumPageAndCoverFlowPlaceTheirControls) {
  // This works from the same album-page state as the test above.
  form->FormCreate(form.get());
  form->btnListClick(form.get());
  form->medialist->SetVisible(false);
  form->albumlist->SetVisible(true);
  struct Place {
    scene::TvxObject* control;
    scene::RectF rect;
  };
  // The page is 627 wide, centred in the 836 by 475 layer: x 104.5 to 731.5.
  const Place places[] = {
      {form->Layout2, {104.5f, 436, 731.5f, 475}},
      {form->btnBreak, {107.5f, 439, 151.5f, 472}},
      {form->Layout1, {164.5f, 0, 671.5f, 436}},
      {form->Layout3, {164.5f, 0, 671.5f, 110}},
      {form->Rectangle1, {169.5f, 0, 666.5f, 110}},
      {form->Layout5, {169.5f, 0, 666.5f, 110}},
      {form->TxtAlbumTitle, {172.5f, 29, 663.5f, 81}},
      {form->btnPlayAlbmu, {172.5f, 85, 249.5f, 107}},
      {form->Layout4, {164.5f, 110, 671.5f, 436}},
      {form->ListBoxAlbum, {169.5f, 110, 666.5f, 436}},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(fakes::Narrow(p.control->Name()));
    EXPECT_EQ(p.control->AbsoluteRect(), p.rect);
  }

  form->albumlist->SetVisible(false);
  form->medialist->SetVisible(true);
  EXPECT_EQ(form->medialist->AbsoluteRect(), (scene::RectF{0, 0, 836, 475}));
  // The cover flow fills the layer. Its picture row is 260 high and centred: (475 - 260) / 2 =
  // 107.5 down to 367.5.
  EXPECT_EQ(form->ListAlbumPic->AbsoluteRect(), (scene::RectF{0, 107.5f, 836, 367.5f}));
}

// FormCreate must have wired OnClick, so the tool buttons' own click events switch the views, not
// just direct calls to the handlers.
TEST_F(MainWindow, ToolButtonClicksSwitchViews) {
  form->FormCreate(form.get());
  ASSERT_TRUE(form->btnList->OnClick);
  form->btnList->OnClick(form->btnList);
  EXPECT_TRUE(form->objLayerBottom->Visible());
  form->btnWeb->OnClick(form->btnWeb);
  EXPECT_FALSE(form->objLayerBottom->Visible());
}

// Without FormCreate, LoadButtonImages asks the host for these names in this order. The sizes
// checked after it come from each PNG's header through DecodePngSize.
TEST_F(MainWindow, LoadsEachButtonImageByName) {
  form->LoadButtonImages();
  const std::vector<std::u16string> names = {u"play",  u"Next2",  u"Last2",  u"soundon",
                                             u"vdes",  u"vinc",   u"home2",  u"playlist2",
                                             u"Menu2", u"Tools2", u"larrows"};
  EXPECT_EQ(host.Reads, names);
  struct Size {
    scene::TvxBitmapButton* button;
    int size;
  };
  const Size sizes[] = {{form->btnPlay, 256},  {form->btnNext, 256}, {form->btnLast, 256},
                        {form->btnV, 256},     {form->btnvMin, 256}, {form->btnvMax, 256},
                        {form->btnWeb, 128},   {form->btnList, 128}, {form->btnMenu, 128},
                        {form->btnTools, 128}, {form->btnBreak, 256}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(fakes::Narrow(s.button->Name()));
    EXPECT_EQ(s.button->Bitmap().Width(), s.size);
    EXPECT_EQ(s.button->Bitmap().Height(), s.size);
  }
}

// The fake host matches file names with SameText. So "PLAY" and "next2" find the same files as
// "play" and "Next2", and other-state pictures like "pause" load too.
TEST_F(MainWindow, PicturesOfOtherStatesLoadTooRegardlessOfCase) {
  scene::TvxBitmap bmp;
  for (const char16_t* name : {u"pause", u"soundoff", u"PLAY", u"next2"}) {
    form->LoadResImage(bmp, name);
    EXPECT_EQ(bmp.Width(), 256) << fakes::Narrow(name);
  }
}

// A 3 by 2 green bitmap must keep its size and pixels when the read throws.
TEST_F(MainWindow, MissingResourceLeavesTheBitmapUntouched) {
  scene::TvxBitmap bmp(3, 2);
  bmp.Clear(0xFF00FF00);
  EXPECT_THROW(form->LoadResImage(bmp, u"nosuchpicture"), std::runtime_error);
  EXPECT_EQ(bmp.Width(), 3);
  EXPECT_NE(bmp.Pixels()[0], 0u);
}

// FormCreate replaces loop.OnException. A task that throws is dropped, later tasks still run, and
// the handler set before is never called.
TEST_F(MainWindow, ExceptionsReachingTheLoopAreDropped) {
  // Whatever handled the loop's exceptions before, the window's own handler takes over.
  int earlierHandler = 0;
  loop.OnException = [&](std::exception_ptr) { ++earlierHandler; };
  form->FormCreate(form.get());
  bool after = false;
  loop.Post([] { throw std::runtime_error("dropped"); });
  loop.Post([&] { after = true; });
  EXPECT_NO_THROW(loop.ProcessMessages());
  EXPECT_TRUE(after);
  EXPECT_EQ(earlierHandler, 0);
}

// The result keeps everything up to and including the last backslash. A bare file name with no
// separator gives an empty folder.
TEST(ProgramFolder, KeepsTheTrailingSeparator) {
  EXPECT_EQ(fakes::Narrow(ProgramFolder(u"C:\\Program Files\\Veloro\\vlapp.exe")),
            "C:\\Program Files\\Veloro\\");
  EXPECT_EQ(fakes::Narrow(ProgramFolder(u"vlapp.exe")), "");
}

// Go strips spaces, tabs, CR and LF from both ends, and calls Navigate only when something is
// left.
TEST(WebBrowserGo, TrimsAndIgnoresEmptyAddresses) {
  fakes::Browser b;
  b.Go(u"  http://site/index.asp \t\r\n");
  b.Go(u"");
  b.Go(u" \t ");
  ASSERT_EQ(b.Navigated.size(), 1u);
  EXPECT_EQ(fakes::Narrow(b.Navigated[0]), "http://site/index.asp");
}

TEST(BrowserSettings, SuppressesAllContextMenusButSelectionScrollBarsAndMedia) {
  // page, image, control, table, selected text, link, other, dynamic image, image art,
  // vertical and horizontal scroll bar, media
  const bool suppressed[] = {true, true, true, true,  false, true,
                             true, true, true, false, false, false};
  // Menu ids 0 to 11 follow the order in the comment above. Only 4 (selected text), 9 and 10
  // (scroll bars) and 11 (media) are left to the browser.
  for (uint32_t id = 0; id < 12; ++id)
    EXPECT_EQ(browser::ContextMenuSuppressed(id), suppressed[id]) << id;
}

// Only uppercase 'N' with Ctrl alone is swallowed. Adding Shift or Alt, another letter, or the
// lowercase code lets the key through.
TEST(BrowserSettings, SwallowsCtrlNOnly) {
  struct Key {
    uint32_t vk;
    bool ctrl, shift, alt, swallowed;
  };
  const Key keys[] = {{'N', true, false, false, true},  {'N', false, false, false, false},
                      {'N', true, true, false, false},  {'N', true, false, true, false},
                      {'O', true, false, false, false}, {'n', true, false, false, false}};
  for (const Key& k : keys)
    EXPECT_EQ(browser::KeySwallowed(k.vk, k.ctrl, k.shift, k.alt), k.swallowed) << k.vk;
  // The host flags are pinned to exactly these four bits; any added or missing bit fails the test.
  EXPECT_EQ(browser::kHostFlags, 0x4u | 0x4000u | 0x20000u | 0x40000u);
}

}  // namespace
