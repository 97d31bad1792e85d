// Alignment and layout of the scene model, checked on the player window's own layout at its
// design size, plus the alignment rules one by one.
#include <gtest/gtest.h>

#include "platform/scene/model/Scene.h"
#include "tests/scene/PlayerScene.h"

namespace scene {
namespace {

void ExpectRect(const RectF& r, float l, float t, float w, float h) {
  EXPECT_FLOAT_EQ(r.Left, l);
  EXPECT_FLOAT_EQ(r.Top, t);
  EXPECT_FLOAT_EQ(r.Width(), w);
  EXPECT_FLOAT_EQ(r.Height(), h);
}

TEST(PlayerLayout, LayersShareTheDesignSize) {
  PlayerScene p;
  ExpectRect(p.layerTop->SceneRect(), 0, 0, 836, 74);
  ExpectRect(p.layerMiddle->SceneRect(), 0, 74, 836, 475);
  ExpectRect(p.layerBottom->SceneRect(), 0, 549, 836, 70);
  // A layer's root fills the layer.
  ExpectRect(p.layerMiddle->Root()->AbsoluteRect(), 0, 0, 836, 475);
}

TEST(PlayerLayout, ToolButtonsStandAtTheirPlaces) {
  PlayerScene p;
  const float xs[] = {5, 95, 185, 275};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ExpectRect(p.toolButtons[i]->AbsoluteRect(), xs[i], 0, 80, 74);
  }
  // Hidden buttons take no space: the two that stay keep x 5 and 95.
  p.toolButtons[2]->SetVisible(false);
  p.toolButtons[3]->SetVisible(false);
  ExpectRect(p.toolButtons[0]->AbsoluteRect(), 5, 0, 80, 74);
  ExpectRect(p.toolButtons[1]->AbsoluteRect(), 95, 0, 80, 74);
}

TEST(PlayerLayout, AlbumPageAndCoverFlow) {
  PlayerScene p;
  ExpectRect(p.albumlist->AbsoluteRect(), 104.5f, 0, 627, 475);
  ExpectRect(p.medialist->AbsoluteRect(), 0, 0, 836, 475);
  ExpectRect(p.coverFlow->AbsoluteRect(), 0, 107.5f, 836, 260);
  ExpectRect(p.listAlbumPic->AbsoluteRect(), 0, 107.5f, 836, 260);
  // Layout1 stands 60 in from both sides; Layout3's margins and Layout5's keep their children in.
  // The back button's Layout2 takes the page's bottom strip beside Layout1, over the full width.
  const float x0 = 104.5f + 60;
  ExpectRect(p.rectangle1->AbsoluteRect(), x0 + 5, 0, 507 - 10, 110);
  ExpectRect(p.txtAlbumTitle->AbsoluteRect(), x0 + 5 + 3, 3 + (104 - 52) / 2.0f, 497 - 6, 52);
  ExpectRect(p.btnPlayAlbmu->AbsoluteRect(), x0 + 5 + 3, 110 - 3 - 22, 77, 22);
  ExpectRect(p.btnBreak->AbsoluteRect(), 104.5f + 3, 475 - 39 + 3, 44, 33);
  ExpectRect(p.listBoxAlbum->AbsoluteRect(), x0 + 5, 110, 497, 475 - 110 - 39);
}

TEST(PlayerLayout, PlayerBar) {
  PlayerScene p;
  ExpectRect(p.layoutBottomRight->AbsoluteRect(), 836 - 340, 0, 340, 70);
  // Right-aligned texts stand in child order from left to right: title, time, volume.
  ExpectRect(p.txtVolume->AbsoluteRect(), 496 - 10 - 50, 10, 50, 50);
  ExpectRect(p.txtTimer->AbsoluteRect(), 436 - 104, 10, 104, 50);
  ExpectRect(p.txtTitle->AbsoluteRect(), 10, 10, 332 - 10, 50);
  ExpectRect(p.btnPlay->AbsoluteRect(), 496 + 71, 19, 40, 40);
}

TEST(PlayerLayout, WebViewAndBack) {
  PlayerScene p;
  p.scene.SetSize(836, 74);
  p.layerBottom->SetVisible(false);
  p.layerMiddle->SetVisible(false);
  ExpectRect(p.layerTop->SceneRect(), 0, 0, 836, 74);
  p.scene.SetSize(836, 619);
  p.layerBottom->SetVisible(true);
  p.layerMiddle->SetVisible(true);
  ExpectRect(p.layerMiddle->SceneRect(), 0, 74, 836, 475);
  ExpectRect(p.layerBottom->SceneRect(), 0, 549, 836, 70);
}

TEST(PlayerLayout, ResizeFollowsTheAlignment) {
  PlayerScene p;
  p.scene.SetSize(1000, 700);
  ExpectRect(p.layerMiddle->SceneRect(), 0, 74, 1000, 556);
  ExpectRect(p.albumlist->AbsoluteRect(), (1000 - 627) / 2.0f, 0, 627, 556);
  ExpectRect(p.layoutBottomRight->AbsoluteRect(), 1000 - 340, 0, 340, 70);
}

TEST(PlayerLayout, FloatPathsReachTheLayerProperties) {
  PlayerScene p;
  const char* paths[] = {"Position.Z",    "ROTATEANGLE.X", "rotateangle.y",
                         "RotateAngle.Z", "Opacity",       "Depth"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(p.layerMiddle->SetFloatProperty(path, 0.25f));
    float v = 0;
    EXPECT_TRUE(p.layerMiddle->GetFloatProperty(path, &v));
    EXPECT_FLOAT_EQ(v, 0.25f);
  }
  EXPECT_FALSE(p.layerMiddle->SetFloatProperty("Position.W", 1));
  // Sizes go through the layer alignment: a taller top layer leaves less to the middle one.
  EXPECT_TRUE(p.layerTop->SetFloatProperty("height", 100));
  ExpectRect(p.layerTop->SceneRect(), 0, 0, 836, 100);
  ExpectRect(p.layerMiddle->SceneRect(), 0, 100, 836, 449);
  EXPECT_FLOAT_EQ(p.layerMiddle->Position().Z, 0.25f);
}

// Each alignment inside a 200 x 100 parent with margins 10 and a child padding of 2.
struct AlignCase {
  TvxAlign align;
  float l, t, w, h;
};

class AlignRule : public ::testing::TestWithParam<AlignCase> {};

TEST_P(AlignRule, PlacesTheChild) {
  const AlignCase c = GetParam();
  TvxLayout parent;
  parent.SetBounds(0, 0, 200, 100);
  parent.SetMargins({10, 10, 10, 10});
  auto* child = new TvxLayout();
  child->SetBounds(0, 0, 40, 30);
  child->SetPadding({2, 2, 2, 2});
  child->SetParent(&parent);
  child->SetAlign(c.align);
  ExpectRect(child->AbsoluteRect(), c.l, c.t, c.w, c.h);
}

INSTANTIATE_TEST_SUITE_P(
    All, AlignRule,
    ::testing::Values(AlignCase{vaNone, 0, 0, 40, 30}, AlignCase{vaTop, 12, 12, 176, 30},
                      AlignCase{vaBottom, 12, 58, 176, 30}, AlignCase{vaLeft, 12, 12, 40, 76},
                      AlignCase{vaRight, 148, 12, 40, 76}, AlignCase{vaClient, 12, 12, 176, 76},
                      AlignCase{vaHorzCenter, 80, 12, 40, 76},
                      AlignCase{vaVertCenter, 12, 35, 176, 30},
                      AlignCase{vaBottomLeft, 12, 58, 40, 30}));

TEST(AlignRule, ClientTakesWhatTheStripsLeave) {
  TvxLayout parent;
  parent.SetBounds(0, 0, 100, 100);
  auto make = [&](TvxAlign a, float w, float h) {
    auto* o = new TvxLayout();
    o->SetBounds(0, 0, w, h);
    o->SetParent(&parent);
    o->SetAlign(a);
    return o;
  };
  // The client child comes first in child order and still gets only the rest.
  TvxLayout* client = make(vaClient, 1, 1);
  TvxLayout* top = make(vaTop, 1, 10);
  TvxLayout* bottom = make(vaBottom, 1, 20);
  TvxLayout* left = make(vaLeft, 15, 1);
  ExpectRect(top->AbsoluteRect(), 0, 0, 100, 10);
  ExpectRect(bottom->AbsoluteRect(), 0, 80, 100, 20);
  ExpectRect(left->AbsoluteRect(), 0, 10, 15, 70);
  ExpectRect(client->AbsoluteRect(), 15, 10, 85, 70);
  // Growing a strip shrinks the client child at once.
  top->SetHeight(30);
  ExpectRect(client->AbsoluteRect(), 15, 30, 85, 50);
}

TEST(AlignRule, CoverItemPictureAboveTitle) {
  // The picture is aligned client before the title exists; the title then takes the bottom.
  TvxHorzListBox list;
  list.SetBounds(0, 0, 836, 260);
  auto* item = new TvxListBoxItem();
  item->SetParent(&list);
  item->SetWidth(256);
  item->SetPadding({2, 0, 2, 0});
  auto* pic = new TvxImage();
  pic->SetParent(item);
  pic->SetAlign(vaClient);
  auto* title = new TvxText();
  title->SetParent(item);
  title->SetAlign(vaBottom);
  title->SetHeight(20);
  ExpectRect(item->AbsoluteRect(), 2, 0, 256, 260);
  ExpectRect(pic->AbsoluteRect(), 2, 0, 256, 240);
  ExpectRect(title->AbsoluteRect(), 2, 240, 256, 20);
}

TEST(AlignRule, ObjectCannotContainItself) {
  TvxLayout a;
  auto* b = new TvxLayout();
  b->SetParent(&a);
  EXPECT_THROW(a.SetParent(b), std::invalid_argument);
  EXPECT_THROW(a.SetParent(&a), std::invalid_argument);
}

}  // namespace
}  // namespace scene
