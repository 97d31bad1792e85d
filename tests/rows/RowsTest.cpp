// A list box filled again inside its update bracket: the frame drawn from the fill's damage
// alone, with the new rows drawn into the bitmaps the old rows left, equals a frame drawn whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene/compose/BasicRasterizer.h"
#include "platform/scene/compose/SceneRenderer.h"
#include "platform/vcl/ManualLoop.h"

namespace scene::compose {
namespace {

class ListRefill : public ::testing::Test {
 protected:
  ListRefill() : renderer(scene, raster), frame(200, 150) {
    scene.SetFill(0xFF000000);
    layer = scene.AddLayer();
    layer->SetAlign(dxLayerClient);
    layer->SetRoot(new TvxLayout());
    scene.SetSize(200, 150);
    list = new TvxListBox();
    list->SetParent(layer->Root());
    list->SetBounds(20, 10, 120, 100);
  }

  // Replaces the rows as the song list does: one bracket around the clear and the new rows. Each
  // row holds a face of its own colour, so rows of two fills differ in every pixel they show;
  // the faces are see-through, so pixels a reused bitmap kept would show through them.
  void Fill(const std::vector<TAlphaColor>& faces, float rowHeight, float padding) {
    list->BeginUpdate();
    list->Clear();
    for (TAlphaColor c : faces) {
      auto* row = new TvxListBoxItem();
      row->SetBounds(0, 0, list->Width(), rowHeight);
      row->SetPadding({0, padding, 0, 0});
      auto* face = new TvxRectangle();
      face->SetParent(row);
      face->SetAlign(vaClient);
      face->SetStroke(TvxBrush::None());
      face->SetFill(TvxBrush::Solid(c));
      row->SetParent(list);
    }
    list->EndUpdate();
  }

  FrameStats Draw() { return renderer.DrawFrame(frame.View()); }

  // Pixels where the frame differs from one a new renderer draws whole.
  int StalePixels() {
    Surface whole(200, 150);
    SceneRenderer fresh(scene, raster);
    fresh.DrawFrame(whole.View());
    int differ = 0;
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x) differ += frame.At(x, y) != whole.At(x, y);
    return differ;
  }

  vcl::ManualLoop loop;
  TdxScene scene;
  BasicRasterizer raster;
  SceneRenderer renderer;
  Surface frame;
  TdxGUIObjectLayer* layer;
  TvxListBox* list;
};

TEST_F(ListRefill, NewRowsShowNothingOfTheRowsBefore) {
  struct Step {
    const char* what;
    std::vector<TAlphaColor> faces;
    float rowHeight;
    float padding;
    bool recycles;  // the new rows' bitmaps are the old rows'
  };
  const std::vector<TAlphaColor> red(12, 0x80FF0000), green(12, 0x8000FF00);
  const Step steps[] = {
      {"first album", red, 20, 5, false},
      {"another album, rows of the same size", green, 20, 5, true},
      {"the first again", red, 20, 5, true},
      {"shorter rows", {0x800000FF, 0x80FFFF00, 0x8000FFFF}, 12, 2, true},
      {"taller rows", {0x80FF00FF, 0x80808080}, 30, 0, false},
      {"no rows", {}, 20, 5, false},
      // One row that lands where it was made: the layout moves nothing, and the row must show
      // all the same.
      {"one row in place", {0x80FFFFFF}, 20, 0, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Fill(s.faces, s.rowHeight, s.padding);
    const FrameStats stats = Draw();
    EXPECT_EQ(StalePixels(), 0);
    if (s.recycles)
      EXPECT_GT(stats.bitmapsRecycled, 0);
    else
      EXPECT_EQ(stats.bitmapsRecycled, 0);
  }
}

TEST_F(ListRefill, AFillOutOfSightDrawsNothingAndShowsWhenTheListDoes) {
  Fill({0xFFFF0000, 0xFF00FF00}, 20, 5);
  Draw();
  list->SetVisible(false);
  Draw();
  Fill({0xFF0000FF, 0xFFFFFF00}, 20, 5);
  EXPECT_TRUE(scene.TakeDamage().Empty());
  list->SetVisible(true);
  Draw();
  EXPECT_EQ(StalePixels(), 0);
}

}  // namespace
}  // namespace scene::compose
