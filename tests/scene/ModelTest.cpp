// Styles and bindings, list boxes, mouse input, change tracking and bitmaps of the scene model.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/scene/model/Scene.h"
#include "tests/scene/PlayerScene.h"

namespace scene {
namespace {

// Sizes the scene and gives it one client layer holding root.
TdxGUIObjectLayer* AddClientLayer(TdxScene& scene, float width, float height, TvxObject* root) {
  scene.SetSize(width, height);
  TdxGUIObjectLayer* layer = scene.AddLayer();
  layer->SetAlign(dxLayerClient);
  layer->SetRoot(root);
  return layer;
}

// A new T in parent at the given place.
template <class T>
T* Place(TvxObject* parent, float x, float y, float w, float h) {
  T* o = Make<T>(parent);
  o->SetBounds(x, y, w, h);
  return o;
}

// ---------------------------------------------------------------------------------------------
// Styles and bindings

TEST(Styles, NamesMatchRegardlessOfCaseAndArriveAfterTheControls) {
  PlayerScene p;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(p.toolButtons[i]->StyleObject(), nullptr);
    EXPECT_TRUE(SameText(p.toolButtons[i]->StyleObject()->StyleName(), u"TOOLBTN"));
  }
  ASSERT_NE(p.btnBreak->StyleObject(), nullptr);
  EXPECT_EQ(p.btnBreak->StyleObject()->StyleName(), u"PlayAction");
  // The cover flow names the toolkit's default list style, which the scene need not hold.
  ASSERT_NE(p.listAlbumPic->StyleObject(), nullptr);
  EXPECT_NE(p.listAlbumPic->StyleObject()->FindStyleResource(u"Background"), nullptr);
  TvxObject* playAction = p.scene.Resources().FindStyle(u"PLAYACTION");
  EXPECT_NE(playAction, nullptr);
  EXPECT_EQ(p.scene.Resources().FindStyle(u"playaction"), playAction);
}

TEST(Styles, DefaultStylesGiveWayToTheScenesOwnAndUnknownNamesToTheDefaultLook) {
  PlayerScene p;
  auto* mine = new TvxLayout();
  mine->SetStyleName(u"ListBoxStyle");
  p.scene.Resources().AddStyle(mine);
  ASSERT_NE(p.listAlbumPic->StyleObject(), nullptr);
  EXPECT_TRUE(p.listAlbumPic->StyleObject()->Children().empty());
  p.listAlbumPic->SetResource(u"nosuchstyle");
  EXPECT_EQ(p.listAlbumPic->StyleObject(), nullptr);
}

TEST(Styles, TextsThatSetNoColourAreLightOnTheDarkTheme) {
  TvxLabel label;
  TvxText text;
  for (TAlphaColor c : {label.Color(), text.Color()}) {
    EXPECT_EQ(c, kDefaultTextColor);
    EXPECT_EQ(c >> 24, 0xFFu);
    for (int shift : {0, 8, 16}) EXPECT_GE((c >> shift) & 0xFF, 0xC0u);
  }
}

TEST(Styles, PartsShowTheButtonsBitmapAndText) {
  PlayerScene p;
  TvxToolButton* web = p.toolButtons[0];
  auto* img = dynamic_cast<TvxImage*>(web->StyleObject()->FindStyleResource(u"image"));
  auto* txt = dynamic_cast<TvxText*>(web->StyleObject()->FindStyleResource(u"TEXT"));
  ASSERT_NE(img, nullptr);
  ASSERT_NE(txt, nullptr);
  EXPECT_EQ(&img->ShownBitmap(), &web->Bitmap());
  EXPECT_EQ(txt->Text(), u"Veloro首页");
  // 50-pixel bitmap, 2 pixels below the top, centred across; the text below it.
  EXPECT_EQ(img->AbsoluteRect(), (RectF{5 + 15, 2, 5 + 65, 52}));
  EXPECT_EQ(txt->AbsoluteRect(), (RectF{5, 54, 85, 74}));
  // Without a text the bitmap is centred.
  TvxBitmapButton* play = p.btnPlay;
  auto* pimg = play->StyleObject()->FindStyleResource(u"Image");
  EXPECT_EQ(pimg->AbsoluteRect(), (RectF{496 + 72, 20, 496 + 110, 58}));
  // A new picture in the button is a change of the part that shows it.
  const uint64_t before = pimg->ContentVersion();
  play->Bitmap().SetSize(4, 4);
  EXPECT_GT(pimg->ContentVersion(), before);
}

TEST(Styles, ReplacingAStyleRestylesItsControls) {
  PlayerScene p;
  auto old = p.btnPlay->StyleObject()->LifeToken();
  auto* style = new TvxLayout();
  style->SetStyleName(u"PLAYaction");
  auto* img = new TvxImage();
  img->SetStyleName(u"Image");
  img->SetParent(style);
  p.scene.Resources().AddStyle(style);
  ASSERT_NE(p.btnPlay->StyleObject(), nullptr);
  EXPECT_EQ(old->object, nullptr);
  EXPECT_EQ(p.btnPlay->StyleObject()->Children().size(), 1u);
}

TEST(Bindings, FoundRegardlessOfCase) {
  TvxListBoxItem row;
  auto* no = new TvxLabel();
  no->SetBindingName(u"lno");
  no->SetText(u"1");
  no->SetParent(&row);
  auto* title = new TvxLabel();
  title->SetBindingName(u"ltitle");
  title->SetText(u"歌");
  title->SetParent(&row);
  EXPECT_EQ(row.FindBinding(u"LTitle"), title);
  EXPECT_EQ(row.Binding(u"LTITLE"), u"歌");
  EXPECT_EQ(row.Binding(u"lno"), u"1");
  EXPECT_EQ(row.FindBinding(u"missing"), nullptr);
  EXPECT_EQ(row.Binding(u"missing"), u"");
}

// ---------------------------------------------------------------------------------------------
// List boxes

// The song list with rows as the song list makes them: 35 high, 5 above each, the row and its
// labels without hit testing, a play button on the right that takes presses.
class SongList : public ::testing::Test {
 protected:
  void SetUp() override {
    layer = AddClientLayer(scene, 400, 300, new TvxLayout());
    list = Place<TvxListBox>(layer->Root(), 10, 20, 300, 200);
    list->SetItemIndex(0);
  }

  TvxListBoxItem* AddRow(int n) {
    auto* row = Make<TvxListBoxItem>(list);
    row->SetHeight(35);
    row->SetPadding({0, 5, 0, 0});
    row->SetHitTest(false);
    row->SetTag(n);
    auto* title = Make<TvxLabel>(row, vaClient);
    title->SetHitTest(false);
    title->SetBindingName(u"ltitle");
    auto* play = Make<TvxBitmapButton>(row, vaRight);
    play->OnClick = [this](TvxObject*) { ++playClicks; };
    return row;
  }

  TdxScene scene;
  TdxGUIObjectLayer* layer = nullptr;
  TvxListBox* list = nullptr;
  int playClicks = 0;
};

TEST_F(SongList, RowsStackDown) {
  for (int i = 0; i < 3; ++i) AddRow(i);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list->ItemByIndex(i)->AbsoluteRect(),
              (RectF{10, 20 + 5 + 40.0f * i, 310, 60 + 40.0f * i}));
  }
  EXPECT_FLOAT_EQ(list->ContentExtent(), 120);
  // The play button keeps its 50-pixel width on the right of the row.
  TvxObject* play = list->ItemByIndex(1)->Children()[1];
  EXPECT_EQ(play->AbsoluteRect(), (RectF{260, 65, 310, 100}));
}

TEST_F(SongList, FillInsideTheUpdateBracketLaysOutOnce) {
  for (int i = 0; i < 3; ++i) AddRow(i);
  const int before = list->LayoutCount();
  list->BeginUpdate();
  list->Clear();
  for (int i = 0; i < 50; ++i) AddRow(i);
  EXPECT_EQ(list->LayoutCount(), before);
  list->EndUpdate();
  EXPECT_EQ(list->LayoutCount(), before + 1);
  EXPECT_EQ(list->Count(), 50);
  EXPECT_EQ(list->ItemByIndex(49)->Position().Y, 5 + 40.0f * 49);
}

TEST_F(SongList, ClearRuleForTheSelection) {
  // The first rows after start count as selected through the layout's index 0.
  AddRow(0);
  AddRow(1);
  EXPECT_EQ(list->ItemIndex(), 0);
  EXPECT_EQ(list->Selected(), list->ItemByIndex(0));
  // Clearing rows leaves nothing selected.
  list->Clear();
  EXPECT_EQ(list->ItemIndex(), -1);
  EXPECT_EQ(list->Selected(), nullptr);
  // Clearing an empty list keeps the index.
  list->SetItemIndex(0);
  list->Clear();
  EXPECT_EQ(list->ItemIndex(), 0);
  AddRow(0);
  EXPECT_EQ(list->Selected(), list->ItemByIndex(0));
}

TEST_F(SongList, ClearReleasesRowsWithTheirChildren) {
  TvxListBoxItem* row = AddRow(0);
  auto token = row->Children()[0]->LifeToken();
  list->Clear();
  EXPECT_EQ(token->object, nullptr);
  EXPECT_EQ(list->Count(), 0);
}

TEST_F(SongList, PressOnARowSelectsItButNotOnItsPlayButton) {
  for (int i = 0; i < 3; ++i) AddRow(i);
  list->SetItemIndex(-1);
  // Row 2, on its title: the list box takes the press.
  layer->MouseDown({50, 20 + 85 + 10});
  layer->MouseUp({50, 20 + 85 + 10});
  EXPECT_EQ(list->ItemIndex(), 2);
  // Row 0's play button takes the press; the selection stays on row 2.
  layer->MouseDown({290, 20 + 5 + 10});
  layer->MouseUp({290, 20 + 5 + 10});
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_EQ(playClicks, 1);
  // The gap above a row belongs to no row.
  layer->MouseDown({50, 20 + 40 + 2});
  EXPECT_EQ(list->ItemIndex(), 2);
}

TEST_F(SongList, TheRowUnderThePointerIsHotWhereverOnTheRowItIs) {
  for (int i = 0; i < 3; ++i) AddRow(i);
  TvxListBoxItem* row0 = list->ItemByIndex(0);
  TvxListBoxItem* row1 = list->ItemByIndex(1);
  const uint64_t v1 = row1->ContentVersion();
  // Over row 1's title the list box has the hover, over row 0's play button the button does:
  // either way the row is marked and drawn again.
  const struct {
    PointF at;
    TvxListBoxItem* hot;
  } moves[] = {
      {{50, 20 + 45 + 10}, row1},
      {{290, 20 + 5 + 10}, row0},
      {{50, 20 + 40 + 2}, nullptr},  // the gap above row 1
      {{50, 20 + 85 + 10}, list->ItemByIndex(2)},
      {{350, 100}, nullptr},  // off the list
  };
  for (const auto& m : moves) {
    layer->MouseMove(m.at);
    EXPECT_EQ(list->HotItem(), m.hot) << m.at.X << "," << m.at.Y;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(list->ItemByIndex(i)->IsHot(), list->ItemByIndex(i) == m.hot);
  }
  EXPECT_GT(row1->ContentVersion(), v1);
  layer->MouseMove({50, 20 + 45 + 10});
  layer->MouseLeave();
  EXPECT_EQ(list->HotItem(), nullptr);
  layer->MouseMove({50, 20 + 45 + 10});
  list->Clear();
  EXPECT_EQ(list->HotItem(), nullptr);
}

TEST_F(SongList, DoubleClickRaisesTheListsHandlerAfterSelecting) {
  for (int i = 0; i < 3; ++i) AddRow(i);
  int seen = -2;
  list->OnDblClick = [&](TvxObject*) { seen = list->ItemIndex(); };
  const PointF at{50, 20 + 45 + 10};
  layer->MouseDown(at);
  layer->MouseUp(at);
  EXPECT_EQ(seen, -2);
  layer->MouseDown(at, true);
  layer->MouseUp(at);
  EXPECT_EQ(seen, 1);
}

TEST_F(SongList, WheelScrollsWithinTheContent) {
  for (int i = 0; i < 10; ++i) AddRow(i);  // 400 pixels of rows in a 200-pixel list
  layer->MouseWheel({50, 50}, -120);
  EXPECT_FLOAT_EQ(list->ScrollPosition(), 120);
  EXPECT_FLOAT_EQ(list->ItemByIndex(0)->Position().Y, 5 - 120);
  // Rows scrolled out of the list are neither hit nor hit through.
  EXPECT_EQ(layer->ObjectAtPoint({50, 15}), nullptr);
  EXPECT_EQ(layer->ObjectAtPoint({290, 225}), nullptr);
  layer->MouseWheel({50, 50}, -360);
  EXPECT_FLOAT_EQ(list->ScrollPosition(), 200);
  layer->MouseWheel({50, 50}, 1200);
  EXPECT_FLOAT_EQ(list->ScrollPosition(), 0);
  // Emptying the list scrolls back.
  layer->MouseWheel({50, 50}, -120);
  list->Clear();
  EXPECT_FLOAT_EQ(list->ScrollPosition(), 0);
}

TEST_F(SongList, ScrollBarShowsOnlyWhileTheRowsReachBeyondTheList) {
  // 40 pixels a row in a 200-pixel list.
  const struct {
    int rows;
    bool shown;
    float thumb;  // the thumb's length on the 200-pixel track
  } cases[] = {{0, false, 0},
               {5, false, 0},
               {6, true, 200 * 200 / 240.0f},
               {50, true, TvxListBox::kMinThumb}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    list->Clear();
    for (int i = 0; i < c.rows; ++i) AddRow(i);
    EXPECT_EQ(list->ScrollBarShown(), c.shown);
    EXPECT_FLOAT_EQ(list->ScrollThumbRect().Height(), c.thumb);
    // The rows leave the bar its strip on the right.
    if (c.rows > 0) {
      EXPECT_FLOAT_EQ(list->ItemByIndex(0)->Width(), c.shown ? 300 - 8 : 300);
    }
  }
  EXPECT_EQ(list->ScrollTrackRect(), (RectF{292, 0, 300, 200}));
}

TEST_F(SongList, DraggingTheThumbScrollsWithItAndPressesOnTheBarMakeNoClick) {
  for (int i = 0; i < 10; ++i) AddRow(i);  // 400 pixels: the thumb is half the track
  int dbl = 0, clicks = 0;
  list->OnDblClick = [&](TvxObject*) { ++dbl; };
  list->OnClick = [&](TvxObject*) { ++clicks; };
  list->SetItemIndex(-1);
  ASSERT_EQ(list->ScrollThumbRect(), (RectF{292, 0, 300, 100}));
  // Take the thumb 10 pixels into it and move 50 down: half of the 100 it can travel.
  layer->MouseDown({10 + 296, 20 + 10});
  EXPECT_TRUE(list->ScrollDragging());
  layer->MouseMove({10 + 296, 20 + 60});
  EXPECT_FLOAT_EQ(list->ScrollPosition(), 100);
  EXPECT_FLOAT_EQ(list->ItemByIndex(0)->Position().Y, 5 - 100);
  // Beside the bar and beyond the list's ends, the drag still follows and stops at the ends.
  layer->MouseMove({0, 20 + 500});
  EXPECT_FLOAT_EQ(list->ScrollPosition(), 200);
  layer->MouseMove({0, 0});
  EXPECT_FLOAT_EQ(list->ScrollPosition(), 0);
  layer->MouseUp({0, 0});
  EXPECT_FALSE(list->ScrollDragging());
  // A press on the track below the thumb scrolls a page (the list's height) down.
  layer->MouseDown({10 + 296, 20 + 150}, true);
  layer->MouseUp({10 + 296, 20 + 150});
  EXPECT_FLOAT_EQ(list->ScrollPosition(), 200);
  layer->MouseDown({10 + 296, 20 + 20});
  layer->MouseUp({10 + 296, 20 + 20});
  EXPECT_FLOAT_EQ(list->ScrollPosition(), 0);
  // None of it selected a row, clicked or double-clicked the list.
  EXPECT_EQ(list->ItemIndex(), -1);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(dbl, 0);
}

TEST(HorzListBox, CoversStandSideBySideAndScroll) {
  TdxScene scene;
  auto* list = new TvxHorzListBox();
  TdxGUIObjectLayer* layer = AddClientLayer(scene, 836, 300, list);
  for (int i = 0; i < 5; ++i) {
    auto* item = Make<TvxListBoxItem>(list);
    item->SetWidth(256);
    item->SetPadding({2, 0, 2, 0});
  }
  // The scroll bar takes the bottom 8 pixels: the covers reach beyond the list.
  EXPECT_EQ(list->ItemByIndex(1)->AbsoluteRect(), (RectF{262, 0, 518, 292}));
  EXPECT_FLOAT_EQ(list->MaxScroll(), 5 * 260 - 836);
  layer->MouseWheel({400, 100}, -120);
  EXPECT_FLOAT_EQ(list->ScrollPosition(), 260);
  EXPECT_FLOAT_EQ(list->ItemByIndex(1)->Position().X, 2);
  EXPECT_EQ(layer->ObjectAtPoint({835, 100}), list->ItemByIndex(4));
  // The bar runs along the bottom; dragging its thumb to the far end shows the last cover.
  EXPECT_EQ(list->ScrollTrackRect(), (RectF{0, 292, 836, 300}));
  const RectF thumb = list->ScrollThumbRect();
  EXPECT_FLOAT_EQ(thumb.Width(), 836.0f * 836 / 1300);
  layer->MouseDown({thumb.Left + 5, 296});
  layer->MouseMove({thumb.Left + 5 + 836, 296});
  layer->MouseUp({thumb.Left + 5 + 836, 296});
  EXPECT_FLOAT_EQ(list->ScrollPosition(), list->MaxScroll());
}

// ---------------------------------------------------------------------------------------------
// Hit testing and hover

TEST(Mouse, HoverDrivesEnterLeaveAndTheGlowTrigger) {
  PlayerScene p;
  TvxToolButton* web = p.toolButtons[0];
  TvxToolButton* list = p.toolButtons[1];
  std::vector<std::string> log;
  web->OnMouseEnter = [&](TvxObject*) { log.push_back("enter web"); };
  web->OnMouseLeave = [&](TvxObject*) { log.push_back("leave web"); };
  list->OnMouseEnter = [&](TvxObject*) { log.push_back("enter list"); };
  EXPECT_FALSE(p.glows[0]->Active());
  p.layerTop->MouseMove({40, 30});
  EXPECT_TRUE(web->IsMouseOver());
  EXPECT_TRUE(p.glows[0]->Active());
  p.layerTop->MouseMove({45, 35});  // still over the same button: nothing new
  p.layerTop->MouseMove({100, 30});
  EXPECT_FALSE(web->IsMouseOver());
  EXPECT_FALSE(p.glows[0]->Active());
  EXPECT_TRUE(p.glows[1]->Active());
  p.layerTop->MouseLeave();
  EXPECT_FALSE(list->IsMouseOver());
  EXPECT_EQ(log, (std::vector<std::string>{"enter web", "leave web", "enter list"}));
}

TEST(Mouse, PlayActionGlowFollowsTheStyledButton) {
  PlayerScene p;
  TvxEffect* glow = nullptr;
  for (TvxObject* c : p.btnPlay->StyleObject()->Children()) {
    if (c->IsEffect()) glow = static_cast<TvxEffect*>(c);
  }
  ASSERT_NE(glow, nullptr);
  EXPECT_FALSE(glow->Active());
  p.layerBottom->MouseMove({496 + 90, 40});
  EXPECT_EQ(p.layerBottom->HoverObject(), p.btnPlay);
  EXPECT_TRUE(glow->Active());
}

TEST(Mouse, PressGoesToTheTopmostHitTestableObject) {
  TdxScene scene;
  TdxGUIObjectLayer* layer = AddClientLayer(scene, 100, 100, new TvxLayout());
  auto* back = Place<TvxRectangle>(layer->Root(), 0, 0, 100, 100);
  auto* front = Place<TvxRectangle>(layer->Root(), 10, 10, 50, 50);
  auto* deaf = Place<TvxRectangle>(front, 0, 0, 20, 20);  // a child without hit testing
  deaf->SetHitTest(false);
  auto* outside = Place<TvxRectangle>(front, 60, 60, 20, 20);  // a child beyond its parent
  EXPECT_EQ(layer->ObjectAtPoint({15, 15}), front);
  EXPECT_EQ(layer->ObjectAtPoint({5, 5}), back);
  EXPECT_EQ(layer->ObjectAtPoint({75, 75}), outside);
  back->BringToFront();
  EXPECT_EQ(layer->ObjectAtPoint({15, 15}), back);
  front->BringToFront();
  front->SetVisible(false);
  EXPECT_EQ(layer->ObjectAtPoint({15, 15}), back);
  front->SetVisible(true);
  front->SetEnabled(false);  // disabled: it and its children take no presses
  EXPECT_EQ(layer->ObjectAtPoint({75, 75}), back);
  EXPECT_EQ(layer->ObjectAtPoint({200, 5}), nullptr);
}

TEST(Mouse, ClickNeedsPressAndReleaseOnTheSameObject) {
  PlayerScene p;
  int web = 0, list = 0;
  p.toolButtons[0]->OnClick = [&](TvxObject*) { ++web; };
  p.toolButtons[1]->OnClick = [&](TvxObject*) { ++list; };
  p.layerTop->MouseDown({40, 30});
  p.layerTop->MouseUp({40, 31});
  p.layerTop->MouseDown({40, 30});
  p.layerTop->MouseUp({130, 30});  // released over another button
  EXPECT_EQ(web, 1);
  EXPECT_EQ(list, 0);
}

TEST(Mouse, HandlerMayDeleteTheObject) {
  TdxScene scene;
  auto* list = new TvxListBox();
  TdxGUIObjectLayer* layer = AddClientLayer(scene, 100, 100, list);
  auto* item = Make<TvxListBoxItem>(list);
  item->OnClick = [&](TvxObject*) { list->Clear(); };
  item->OnMouseLeave = [&](TvxObject*) { list->Clear(); };
  layer->MouseDown({5, 5});
  layer->MouseUp({5, 5});
  EXPECT_EQ(list->Count(), 0);
  layer->MouseMove({5, 5});
  layer->MouseLeave();
  EXPECT_EQ(layer->HoverObject(), nullptr);
}

// Whether the pointer's leave would change anything: only where something shows the pointer.
TEST(Mouse, ThePointerShowsOnlyWhereSomethingReactsToIt) {
  PlayerScene p;
  TvxObject* root = p.layerTop->Root();
  Place<TvxRectangle>(root, 600, 0, 20, 20);
  auto* heard = Place<TvxRectangle>(root, 620, 0, 20, 20);
  heard->OnMouseLeave = [](TvxObject*) {};
  auto* glowing = Place<TvxRectangle>(root, 640, 0, 20, 20);
  Make<TvxGlowEffect>(glowing)->SetTrigger(u"IsMouseOver=true");
  auto* rows = Place<TvxListBox>(root, 660, 0, 40, 40);
  Place<TvxListBoxItem>(rows, 0, 0, 40, 10)->SetHitTest(false);
  const struct {
    TdxGUIObjectLayer* layer;
    PointF at;
    bool shows;
  } cases[] = {
      {p.layerTop, {610, 10}, false},         // takes presses, shows nothing
      {p.layerTop, {630, 10}, true},          // a leave handler
      {p.layerTop, {650, 10}, true},          // its own glow
      {p.layerBottom, {496 + 90, 40}, true},  // the glow of its style copy
      {p.layerTop, {670, 5}, true},           // the row under the pointer is marked
      {p.layerTop, {670, 30}, false},         // in the list box, under no row
  };
  for (const auto& c : cases) {
    c.layer->MouseMove(c.at);
    ASSERT_NE(c.layer->HoverObject(), nullptr) << c.at.X;
    EXPECT_EQ(c.layer->ShowsPointer(), c.shows) << c.at.X;
    c.layer->MouseLeave();
    EXPECT_FALSE(c.layer->ShowsPointer());
  }
}

// ---------------------------------------------------------------------------------------------
// Change tracking

class Damage : public ::testing::Test {
 protected:
  void SetUp() override {
    scene.OnChange = [this] { ++changes; };
    layer = AddClientLayer(scene, 200, 100, new TvxLayout());
    text = Place<TvxText>(layer->Root(), 20, 30, 60, 15);
    other = Place<TvxText>(layer->Root(), 100, 30, 60, 15);
    scene.TakeDamage();
    changes = 0;
  }

  TdxScene scene;
  TdxGUIObjectLayer* layer = nullptr;
  TvxText* text = nullptr;
  TvxText* other = nullptr;
  int changes = 0;
};

TEST_F(Damage, FirstFrameIsFull) {
  TdxScene fresh;
  EXPECT_TRUE(fresh.NeedsFrame());
  EXPECT_TRUE(fresh.TakeDamage().Full);
  EXPECT_TRUE(fresh.TakeDamage().Empty());
}

TEST_F(Damage, NoChangeNoDamage) {
  EXPECT_FALSE(scene.NeedsFrame());
  text->SetText(u"");  // the same value
  text->SetBounds(20, 30, 60, 15);
  EXPECT_TRUE(scene.TakeDamage().Empty());
  EXPECT_EQ(changes, 0);
}

TEST_F(Damage, TextChangeDamagesOnlyItsRectangle) {
  const uint64_t before = text->ContentVersion();
  const uint64_t otherBefore = other->ContentVersion();
  text->SetText(u"01:02 / 03:04");
  text->SetText(u"01:03 / 03:04");
  EXPECT_EQ(changes, 1);  // the host is told once until it takes the damage
  SceneDamage d = scene.TakeDamage();
  EXPECT_FALSE(d.Full);
  ASSERT_EQ(d.Layers.size(), 1u);
  EXPECT_FALSE(d.Layers[0].PoseChanged);
  EXPECT_EQ(d.Layers[0].Rects, (std::vector<RectF>{{20, 30, 80, 45}}));
  EXPECT_GT(text->ContentVersion(), before);
  EXPECT_EQ(other->ContentVersion(), otherBefore);
  EXPECT_TRUE(scene.TakeDamage().Empty());
}

TEST_F(Damage, MoveDamagesOldAndNewPlace) {
  const uint64_t before = text->ContentVersion();
  text->SetPosition({20, 60});
  SceneDamage d = scene.TakeDamage();
  ASSERT_EQ(d.Layers.size(), 1u);
  EXPECT_EQ(d.Layers[0].Rects, (std::vector<RectF>{{20, 30, 80, 45}, {20, 60, 80, 75}}));
  EXPECT_EQ(text->ContentVersion(), before);  // a move keeps the cached look
}

TEST_F(Damage, HiddenObjectsChangeNothingOnScreen) {
  text->SetVisible(false);
  EXPECT_EQ(scene.TakeDamage().Layers[0].Rects, (std::vector<RectF>{{20, 30, 80, 45}}));
  text->SetText(u"x");
  text->SetPosition({0, 0});
  EXPECT_TRUE(scene.TakeDamage().Empty());
}

TEST_F(Damage, GlowWidensTheDamage) {
  auto* glow = new TvxGlowEffect();
  glow->SetParent(text);
  scene.TakeDamage();
  text->SetText(u"y");
  const float out = glow->Outset(*text);
  EXPECT_GE(out, glow->Radius());
  EXPECT_EQ(scene.TakeDamage().Layers[0].Rects,
            (std::vector<RectF>{{20 - out, 30 - out, 80 + out, 45 + out}}));
}

TEST(HoverDamage, CoversTheGlowWhenItComesAndGoes) {
  PlayerScene p;
  TvxToolButton* web = p.toolButtons[0];
  const float out = p.glows[0]->Outset(*web);
  auto covers = [](const std::vector<RectF>& rects, const RectF& r) {
    for (const RectF& d : rects) {
      if (d.Left <= r.Left && d.Top <= r.Top && d.Right >= r.Right && d.Bottom >= r.Bottom) {
        return true;
      }
    }
    return false;
  };
  // The glow reaches out of the 74-pixel layer at the top and bottom; the layer clips it.
  const RectF glowArea = web->AbsoluteRect().Inflate(out).Intersect(p.layerTop->LocalRect());
  p.scene.TakeDamage();
  p.layerTop->MouseMove({40, 30});
  SceneDamage on = p.scene.TakeDamage();
  ASSERT_EQ(on.Layers.size(), 1u);
  EXPECT_TRUE(covers(on.Layers[0].Rects, glowArea));
  p.layerTop->MouseMove({40 + 600, 30});  // off every button
  SceneDamage off = p.scene.TakeDamage();
  ASSERT_EQ(off.Layers.size(), 1u);
  EXPECT_TRUE(covers(off.Layers[0].Rects, glowArea));
  // The other layers saw nothing.
  EXPECT_EQ(off.Layers[0].Layer, p.layerTop);
}

TEST_F(Damage, LayerPoseChangesAreReportedWithoutContent) {
  layer->SetFloatProperty("RotateAngle.X", 30);
  SceneDamage d = scene.TakeDamage();
  ASSERT_EQ(d.Layers.size(), 1u);
  EXPECT_TRUE(d.Layers[0].PoseChanged);
  EXPECT_TRUE(d.Layers[0].Rects.empty());
  scene.Root()->SetOpacity(0.5f);
  EXPECT_TRUE(scene.TakeDamage().Layers[0].PoseChanged);
  scene.SetFill(0xFF101010);
  EXPECT_TRUE(scene.TakeDamage().Full);
}

TEST_F(Damage, RemovedObjectDamagesWhereItWas) {
  delete text;
  EXPECT_EQ(scene.TakeDamage().Layers[0].Rects, (std::vector<RectF>{{20, 30, 80, 45}}));
}

// ---------------------------------------------------------------------------------------------
// Bitmaps

// A stand-in decoder: "IMG" followed by width and height bytes, then that many pixels.
bool FakeDecode(const uint8_t* d, size_t n, DecodedImage* out) {
  if (n < 5 || d[0] != 'I' || d[1] != 'M' || d[2] != 'G') return false;
  out->Width = d[3];
  out->Height = d[4];
  out->Pixels.assign(static_cast<size_t>(d[3]) * d[4], 0xFF112233u);
  return true;
}

class Bitmaps : public ::testing::Test {
 protected:
  void SetUp() override { SetImageDecoder(FakeDecode); }
  void TearDown() override { SetImageDecoder(nullptr); }
};

TEST_F(Bitmaps, ClearPremultiplies) {
  struct Case {
    TAlphaColor color;
    uint32_t pixel;
  };
  const Case cases[] = {{0xFF0000FF, 0xFF0000FFu}, {0, 0u}, {0x80FF0000, 0x80800000u}};
  TvxBitmap b(3, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color);
    b.Clear(c.color);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(b.Pixels()[i], c.pixel);
  }
}

TEST_F(Bitmaps, LoadAndFailedLoad) {
  TvxBitmap b(3, 2);
  const uint8_t good[] = {'I', 'M', 'G', 4, 5};
  b.LoadFromStream(good, sizeof good);
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(b.Height(), 5);
  EXPECT_EQ(b.Pixels()[19], 0xFF112233u);
  // A stream that holds no picture fails and leaves the bitmap as it was.
  const uint8_t bad[] = {'G', 'I', 'F'};
  EXPECT_THROW(b.LoadFromStream(bad, sizeof bad), std::runtime_error);
  EXPECT_EQ(b.Width(), 4);
  SetImageDecoder(nullptr);
  EXPECT_THROW(b.LoadFromStream(good, sizeof good), std::runtime_error);
}

TEST_F(Bitmaps, LoadFromFile) {
  const auto path = std::filesystem::temp_directory_path() / "vl_scene_model_test._x";
  {
    std::ofstream f(path, std::ios::binary);
    f << "IMG" << char(2) << char(3);
  }
  TvxBitmap b;
  b.LoadFromFile(path.u16string());
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Height(), 3);
  std::filesystem::remove(path);
  EXPECT_THROW(b.LoadFromFile(path.u16string()), std::runtime_error);
}

TEST_F(Bitmaps, ImageShowingTheBitmapRepaints) {
  TdxScene scene;
  auto* img = new TvxImage();
  TdxGUIObjectLayer* layer = AddClientLayer(scene, 100, 100, img);
  scene.TakeDamage();
  const uint64_t v = img->ContentVersion();
  const uint8_t good[] = {'I', 'M', 'G', 4, 5};
  img->Bitmap().LoadFromStream(good, sizeof good);
  EXPECT_GT(img->ContentVersion(), v);
  EXPECT_EQ(scene.TakeDamage().Layers[0].Rects, (std::vector<RectF>{{0, 0, 100, 100}}));
  auto token = img->Bitmap().LifeToken();
  EXPECT_EQ(token->bitmap, &img->Bitmap());
  layer->SetRoot(nullptr);
  EXPECT_EQ(token->bitmap, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Progress bar

TEST(ProgressBar, ValueStaysWithinRange) {
  TvxProgressBar bar;
  EXPECT_EQ(bar.Max(), 100);
  bar.SetValue(99);
  EXPECT_EQ(bar.Value(), 99);
  bar.SetValue(150);
  EXPECT_EQ(bar.Value(), 100);
  bar.SetValue(-1);
  EXPECT_EQ(bar.Value(), 0);
}

}  // namespace
}  // namespace scene
