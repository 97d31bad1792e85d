// Frames of a small scene drawn with the plain rasteriser: what is drawn, what is drawn again
// after a change, and nothing when nothing changed.
#include <gtest/gtest.h>

#include <functional>

#include "platform/scene/compose/BasicRasterizer.h"
#include "platform/scene/compose/Blend.h"
#include "platform/scene/compose/SceneRenderer.h"
#include "platform/vcl/ManualLoop.h"

namespace scene::compose {
namespace {

// A rectangle of one colour without a stroke at (x, y) in parent.
TvxRectangle* SolidRect(TvxObject* parent, float x, float y, float w, float h, TAlphaColor color) {
  auto* r = new TvxRectangle();
  r->SetParent(parent);
  r->SetBounds(x, y, w, h);
  r->SetStroke(TvxBrush::None());
  r->SetFill(TvxBrush::Solid(color));
  return r;
}

class SceneRendererTest : public ::testing::Test {
 protected:
  SceneRendererTest() : renderer(scene, raster), frame(200, 150) {
    scene.SetFill(0xFF000000);
    top = scene.AddLayer();
    top->SetAlign(dxLayerTop);
    top->SetHeight(30);
    top->SetRoot(new TvxLayout());
    middle = scene.AddLayer();
    middle->SetAlign(dxLayerClient);
    middle->SetTwoSide(true);
    middle->SetRoot(new TvxLayout());
    scene.SetSize(200, 150);

    bar = SolidRect(top->Root(), 10, 5, 40, 20, 0xFF00FF00);

    panel = new TvxRectangle();
    panel->SetParent(middle->Root());
    panel->SetAlign(vaClient);
    panel->SetStroke(TvxBrush::None());
    panel->SetFill(TvxBrush::Gradient({{0xFFFF0000, 0}, {0xFF0000FF, 1}}));
  }

  FrameStats Draw() { return renderer.DrawFrame(frame.View()); }
  // Columns of row y that hold anything but the scene's black.
  int LitWidth(int y) {
    int n = 0;
    for (int x = 0; x < frame.Width(); ++x) n += frame.At(x, y) != 0xFF000000u;
    return n;
  }

  vcl::ManualLoop loop;
  TdxScene scene;
  BasicRasterizer raster;
  SceneRenderer renderer;
  Surface frame;
  TdxGUIObjectLayer* top;
  TdxGUIObjectLayer* middle;
  TvxRectangle* bar;
  TvxRectangle* panel;
};

TEST_F(SceneRendererTest, FirstFrameDrawsEverythingAndAnUnchangedSceneNothing) {
  FrameStats s = Draw();
  EXPECT_EQ(s.pixelsComposed, 200 * 150);
  EXPECT_EQ(frame.At(20, 10), 0xFF00FF00u);
  EXPECT_EQ(frame.At(5, 5), 0xFF000000u);
  // The gradient runs from red at the top of the middle layer to blue at its bottom.
  Pixel first = frame.At(100, 30), last = frame.At(100, 149);
  EXPECT_GT(PixelR(first), 240u);
  EXPECT_LT(PixelB(first), 15u);
  EXPECT_GT(PixelB(last), 240u);
  EXPECT_LT(PixelR(last), 15u);

  s = Draw();
  EXPECT_EQ(s.pixelsComposed, 0);
  EXPECT_EQ(s.bitmapsDrawn, 0);
  EXPECT_TRUE(renderer.LastDamage().Empty());
}

TEST_F(SceneRendererTest, AChangeRedrawsOnlyItsOwnRegion) {
  Draw();
  bar->SetFill(TvxBrush::Solid(0xFFFFFF00));
  FrameStats s = Draw();
  EXPECT_EQ(s.bitmapsDrawn, 1);
  EXPECT_TRUE(renderer.LastDamage().Bounds().Contains(IRect::XYWH(10, 5, 40, 20)));
  EXPECT_LE(renderer.LastDamage().Area(), 44 * 24);
  EXPECT_EQ(frame.At(20, 10), 0xFFFFFF00u);
}

TEST_F(SceneRendererTest, HiddenControlIsAbsent) {
  Draw();
  bar->SetVisible(false);
  Draw();
  EXPECT_EQ(frame.At(20, 10), 0xFF000000u);
  bar->SetVisible(true);
  Draw();
  EXPECT_EQ(frame.At(20, 10), 0xFF00FF00u);
}

TEST_F(SceneRendererTest, TurnedLayerIsNarrowerAndHitsThroughItsPose) {
  Draw();
  const int y = 90;
  EXPECT_EQ(LitWidth(y), 200);
  middle->SetFloatProperty("RotateAngle.Y", 45);
  FrameStats s = Draw();
  EXPECT_GT(s.pixelsComposed, 0);
  EXPECT_EQ(s.bitmapsDrawn, 0);  // the turn moves kept bitmaps; nothing is rasterised again
  EXPECT_LT(LitWidth(y), 170);
  EXPECT_GT(LitWidth(y), 100);

  // The layer's centre stays where it was; a point off its centre maps back inside the layer.
  PointF p;
  ASSERT_TRUE(renderer.FrameToLayer(*middle, 100, 90, &p));
  EXPECT_NEAR(p.X, 100, 0.5);
  EXPECT_NEAR(p.Y, 60, 0.5);
  EXPECT_FALSE(renderer.FrameToLayer(*middle, 2, 90, &p));  // left of the narrowed layer
  PointF local;
  EXPECT_EQ(renderer.LayerAt(100, 90, &local), middle);
  EXPECT_EQ(renderer.LayerAt(20, 10, &local), top);

  middle->SetFloatProperty("RotateAngle.Y", 0);
  Draw();
  EXPECT_EQ(LitWidth(y), 200);
}

TEST_F(SceneRendererTest, GlowShowsWhileTheMouseIsOver) {
  auto* glow = new TvxGlowEffect();
  glow->SetParent(bar);
  glow->SetTrigger(u"IsMouseOver=true");
  glow->SetGlowColor(0xFFFFD700);
  Draw();
  EXPECT_EQ(frame.At(8, 15), 0xFF000000u);  // just left of the bar: nothing yet

  top->MouseMove({20, 10});
  ASSERT_TRUE(bar->IsMouseOver());
  FrameStats s = Draw();
  EXPECT_EQ(s.groupsDrawn, 1);
  Pixel halo = frame.At(8, 15);
  EXPECT_GT(PixelR(halo), 60u);
  EXPECT_GT(PixelG(halo), 40u);
  EXPECT_LT(PixelB(halo), 20u);
  EXPECT_EQ(frame.At(20, 10), 0xFF00FF00u);  // the bar itself stays on top of its glow

  top->MouseMove({150, 10});
  Draw();
  EXPECT_EQ(frame.At(8, 15), 0xFF000000u);
}

TEST_F(SceneRendererTest, GlowingControlKeepsChildrenThatStandOutsideIt) {
  auto* glow = new TvxGlowEffect();  // no trigger: always on
  glow->SetParent(bar);
  // Over the bar's top left corner, 2 pixels from the top.
  SolidRect(bar, -8, -4, 12, 12, 0xFF0000FF);
  Draw();
  EXPECT_EQ(frame.At(3, 2), 0xFF0000FFu);  // the part outside the bar
  EXPECT_EQ(frame.At(11, 6), 0xFF0000FFu);
  EXPECT_EQ(frame.At(20, 15), 0xFF00FF00u);
}

TEST_F(SceneRendererTest, ReflectionMirrorsTheLowerPartFading) {
  bar->SetFill(TvxBrush::Gradient({{0xFFFF0000, 0}, {0xFF00FF00, 1}}));
  auto* refl = new TvxReflectionEffect();
  refl->SetParent(bar);
  refl->SetOpacity(0.5f);
  Draw();
  // Just under the bar (y 25) the mirror shows the bar's bottom row, green, at about half.
  Pixel below = frame.At(20, 25);
  EXPECT_GT(PixelG(below), 90u);
  EXPECT_LT(PixelG(below), 140u);
  EXPECT_LT(PixelR(below), 30u);
  // Further down it fades.
  EXPECT_LT(PixelG(frame.At(20, 28)), PixelG(below));
}

TEST_F(SceneRendererTest, ListBoxClipsItsRowsAndSkipsThoseOutOfView) {
  auto* list = new TvxListBox();
  list->SetParent(middle->Root());
  list->SetBounds(20, 10, 60, 50);
  for (int i = 0; i < 30; ++i) {
    auto* row = new TvxListBoxItem();
    row->SetHeight(20);
    row->SetParent(list);
    auto* face = new TvxRectangle();
    face->SetParent(row);
    face->SetAlign(vaClient);
    face->SetStroke(TvxBrush::None());
    face->SetFill(TvxBrush::Solid(0xFFFFFFFF));
  }
  FrameStats s = Draw();
  // Three rows show, and the scroll bar; the other 27 rows are not rasterised.
  EXPECT_LT(s.bitmapsDrawn, 11);
  EXPECT_EQ(frame.At(50, 30 + 15), 0xFFFFFFFFu);  // inside the list
  EXPECT_NE(frame.At(50, 30 + 62), 0xFFFFFFFFu);  // just below it: the gradient
  list->SetScrollPosition(200);
  s = Draw();
  EXPECT_GT(s.bitmapsDrawn, 0);
  EXPECT_EQ(frame.At(50, 30 + 15), 0xFFFFFFFFu);
  EXPECT_NE(frame.At(50, 30 + 62), 0xFFFFFFFFu);
}

// After every change, the frame drawn from damage alone equals a frame drawn whole.
TEST_F(SceneRendererTest, DamageLeavesNoStalePixels) {
  auto* glow = new TvxGlowEffect();
  glow->SetParent(bar);
  glow->SetTrigger(u"IsMouseOver=true");
  // A child standing well outside the glowing bar: the halo goes around it as well.
  auto* tail = SolidRect(bar, 70, 2, 10, 10, 0xFFFF00FF);
  auto* box = SolidRect(middle->Root(), 30, 30, 50, 40, 0xFF00FFFF);
  // A glowing control in the turned layer, its child outside it as well.
  auto* lamp = SolidRect(middle->Root(), 120, 20, 30, 20, 0xFFFFFFFF);
  auto* lampGlow = new TvxGlowEffect();
  lampGlow->SetParent(lamp);
  lampGlow->SetTrigger(u"IsMouseOver=true");
  SolidRect(lamp, 5, 45, 20, 10, 0xFF0000FF);  // the wick
  const std::function<void()> steps[] = {
      [&] {
        top->MouseMove({20, 10});
      },
      [&] {
        tail->SetPosition({70, 8});
      },
      [&] { glow->SetEnabled(false); },
      [&] { glow->SetEnabled(true); },
      [&] {
        top->MouseMove({150, 10});
      },
      [&] {
        middle->MouseMove({130, 30});
      },
      [&] { middle->MouseLeave(); },
      [&] {
        box->SetPosition({90, 50});
      },
      [&] {
        top->MouseMove({20, 10});
      },
      [&] { middle->SetFloatProperty("RotateAngle.X", 30); },
      [&] {
        box->SetPosition({10, 20});
      },
      [&] { middle->SetFloatProperty("Position.Z", 300); },
      [&] { middle->SetFloatProperty("Opacity", 0.5f); },
      [&] {
        top->MouseMove({150, 10});
      },
      [&] { middle->SetFloatProperty("RotateAngle.X", -60); },
      [&] { box->SetVisible(false); },
      [&] { middle->SetFloatProperty("RotateAngle.Y", 20); },
      [&] { middle->SetFloatProperty("RotateAngle.X", 0); },
      [&] { middle->SetFloatProperty("RotateAngle.Y", 0); },
      [&] { middle->SetFloatProperty("Position.Z", 0); },
      [&] { middle->SetFloatProperty("Opacity", 1); },
      [&] { box->SetVisible(true); },
      [&] { bar->SetOpacity(0.3f); },
      [&] { middle->SetVisible(false); },
  };
  Draw();
  int step = 0;
  for (const auto& change : steps) {
    change();
    Draw();
    Surface whole(200, 150);
    SceneRenderer fresh(scene, raster);
    fresh.DrawFrame(whole.View());
    int differ = 0;
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x) differ += frame.At(x, y) != whole.At(x, y);
    EXPECT_EQ(differ, 0) << "after step " << step;
    ++step;
  }
}

TEST(Effects, GlowLeavesTheSourceOnTopAndSpreadsAround) {
  Surface src(30, 30), dst(30, 30);
  Fill(src.View(), {10, 10, 20, 20}, 0xFFFFFFFFu);
  ApplyGlow(src.View(), dst.View(), 0xFFFF0000u, 8, 1);
  EXPECT_EQ(dst.At(15, 15), 0xFFFFFFFFu);
  EXPECT_GT(PixelR(dst.At(8, 15)), 50u);
  EXPECT_EQ(PixelG(dst.At(8, 15)), 0u);
  EXPECT_EQ(dst.At(0, 0), 0u);
}

}  // namespace
}  // namespace scene::compose
