// Setting a text that is already shown draws nothing: the progress reports come twenty times a
// second and must not redraw the player bar unless a shown text changed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/scene/model/Scene.h"
#include "tests/songlist/PlayerFixture.h"

using namespace scene;

namespace songlist {
namespace {

// Each case makes one kind of text-bearing scene object and hangs it under a layout root. It then
// sets the same text twice and a different text once. Repeating a shown text must mark no damage,
// request no frame and keep the content version. A new text must mark damage.
TEST(UnchangedText, MarksNoDamage) {
  struct Case {
    const char* what;
    std::function<TvxObject*(TvxObject* parent)> make;
    std::function<void(TvxObject*, const std::u16string&)> setText;
  };
  const Case cases[] = {
      {"text", [](TvxObject*) { return new TvxText(); },
       [](TvxObject* o, const std::u16string& t) { static_cast<TvxText*>(o)->SetText(t); }},
      {"label", [](TvxObject*) { return new TvxLabel(); },
       [](TvxObject* o, const std::u16string& t) { static_cast<TvxLabel*>(o)->SetText(t); }},
      {"button", [](TvxObject*) { return new TvxButton(); },
       [](TvxObject* o, const std::u16string& t) { static_cast<TvxButton*>(o)->SetText(t); }},
      {"bitmap button", [](TvxObject*) { return new TvxBitmapButton(); },
       [](TvxObject* o, const std::u16string& t) { static_cast<TvxBitmapButton*>(o)->SetText(t); }},
      {"list box item", [](TvxObject*) { return new TvxListBoxItem(); },
       [](TvxObject* o, const std::u16string& t) { static_cast<TvxListBoxItem*>(o)->SetText(t); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TdxScene s;
    s.SetSize(200, 100);
    TdxGUIObjectLayer* layer = s.AddLayer();
    layer->SetAlign(dxLayerClient);
    auto* root = new TvxLayout();
    layer->SetRoot(root);
    TvxObject* o = c.make(root);
    o->SetParent(root);
    c.setText(o, u"02:03 / 05:00");
    // Taking the damage here clears what creating the object and its first text produced, so the
    // checks below see only what the repeated set adds.
    s.TakeDamage();
    // The version is read after the first set, so an unchanged second set must leave it exactly
    // equal.
    const uint64_t version = o->ContentVersion();

    c.setText(o, u"02:03 / 05:00");
    EXPECT_FALSE(s.NeedsFrame());
    EXPECT_TRUE(s.TakeDamage().Empty());
    EXPECT_EQ(o->ContentVersion(), version);

    // Only one digit differs, yet damage must appear; this shows the object does report real
    // changes, so the empty damage above is not a scene that records nothing.
    c.setText(o, u"02:04 / 05:00");
    EXPECT_TRUE(s.NeedsFrame());
    EXPECT_FALSE(s.TakeDamage().Empty());
  }
}

class Redraw : public PlayerTest {};

TEST_F(Redraw, ProgressReportsDrawOnlyWhenAShownTextChanges) {
  form->btnListClick(form.get());
  Album({"a"});
  form->btnPlayAlbmuClick(nullptr);
  ASSERT_TRUE(OpenDone());
  TFFTData fft{};
  TWaveData wave{};
  TdxScene& scene = form->dxscnMain.Scene;
  // The first report at position 1000 shows the time text; taking the damage after it leaves a
  // clean scene to compare against.
  form->AudioProcess(stPlaying, 300000, 1000, fft, wave);
  scene.TakeDamage();
  // The same second twenty times: nothing to draw.
  for (int i = 0; i < 20; ++i) form->AudioProcess(stPlaying, 300000, 1000 + 40.0f * i, fft, wave);
  // The twenty reports run from 1000 to 1000 + 40 × 19 = 1760, all inside the second already
  // shown, so no shown text changes and no frame may be asked for.
  EXPECT_FALSE(scene.NeedsFrame());
  EXPECT_TRUE(scene.TakeDamage().Empty());
  // The next second: only the time text changed, in the player bar.
  form->AudioProcess(stPlaying, 300000, 2000, fft, wave);
  SceneDamage damage = scene.TakeDamage();
  ASSERT_FALSE(damage.Empty());
  for (const LayerDamage& l : damage.Layers) {
    // A layer with neither rects nor a pose change carries nothing to draw and is skipped; every
    // other layer must be the player bar's bottom layer.
    if (l.Rects.empty() && !l.PoseChanged) continue;
    EXPECT_EQ(l.Layer, form->objLayerBottom);
    const RectF timer = form->TxtTimer->VisualRect();
    // A rect lies inside the time text exactly when its union with the text's visual rect is that
    // rect unchanged.
    for (const RectF& r : l.Rects) EXPECT_EQ(timer.Union(r), timer) << "within the time text";
  }
}

}  // namespace
}  // namespace songlist
