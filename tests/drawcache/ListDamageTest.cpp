// A list box damages its own area once when its items are laid out, added or removed, never
// beyond it; a single item changing outside of that still damages just the item.
#include <gtest/gtest.h>

#include <functional>

#include "platform/scene/model/Scene.h"

namespace scene {
namespace {

class ListDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    scene.SetSize(400, 600);
    layer = scene.AddLayer();
    layer->SetAlign(dxLayerClient);
    layer->SetRoot(new TvxLayout());
    list = new TvxListBox();
    list->SetParent(layer->Root());
    list->SetBounds(10, 20, 300, 200);
    below = new TvxText();
    below->SetParent(layer->Root());
    below->SetBounds(10, 400, 100, 20);
    scene.TakeDamage();
  }

  TvxListBoxItem* AddRow() {
    auto* row = new TvxListBoxItem();
    row->SetHeight(35);
    row->SetPadding({0, 5, 0, 0});
    auto* title = new TvxLabel();
    title->SetParent(row);
    title->SetAlign(vaClient);
    title->SetText(u"song");
    row->SetParent(list);
    return row;
  }

  // The damaged rectangles' bounds (empty: none).
  RectF Damaged() {
    RectF all;
    for (const LayerDamage& l : scene.TakeDamage().Layers)
      for (const RectF& r : l.Rects) all = all.Union(r);
    return all;
  }

  const RectF listRect{10, 20, 310, 220};
  TdxScene scene;
  TdxGUIObjectLayer* layer = nullptr;
  TvxListBox* list = nullptr;
  TvxText* below = nullptr;
};

TEST_F(ListDamage, FillingClearingAndScrollingDamageTheListAndNothingElse) {
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  const Step steps[] = {
      {"fill in a bracket",
       [&] {
         list->BeginUpdate();
         for (int i = 0; i < 50; ++i) AddRow();
         list->EndUpdate();
       }},
      {"scroll", [&] { list->SetScrollPosition(300); }},
      {"clear", [&] { list->Clear(); }},
      {"fill without a bracket",
       [&] {
         for (int i = 0; i < 20; ++i) AddRow();
       }},
      {"clear in a bracket",
       [&] {
         list->BeginUpdate();
         list->Clear();
         list->EndUpdate();
       }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.run();
    const RectF d = Damaged();
    EXPECT_FALSE(d.Empty());
    EXPECT_EQ(d.Intersect(listRect), d) << "damage beyond the list";
    // The rows it holds lie inside what was damaged.
    if (list->Count() > 0) {
      EXPECT_EQ(d.Intersect(list->AbsoluteRect()), list->AbsoluteRect());
    }
  }
}

TEST_F(ListDamage, OneItemChangingDamagesJustTheItem) {
  list->BeginUpdate();
  for (int i = 0; i < 5; ++i) AddRow();
  list->EndUpdate();
  Damaged();
  TvxListBoxItem* row = list->ItemByIndex(1);
  row->SetText(u"x");
  const RectF d = Damaged();
  EXPECT_EQ(d, row->AbsoluteRect().Intersect(listRect));
  // Laying out again with nothing moved damages nothing.
  list->BeginUpdate();
  list->EndUpdate();
  EXPECT_TRUE(Damaged().Empty());
  // Outside the list, damage is as before.
  below->SetText(u"after");
  EXPECT_EQ(Damaged(), (RectF{10, 400, 110, 420}));
}

TEST_F(ListDamage, AListReachesNoFurtherThanItselfHowLongItsItemsRun) {
  for (int i = 0; i < 30; ++i) AddRow();
  EXPECT_EQ(list->VisualRect(), listRect);
}

}  // namespace
}  // namespace scene
