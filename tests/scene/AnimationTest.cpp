// Float animations on the pumped clock: timing, the stop-same-property rule and the two page
// flips of the player's middle layer nesting inside each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene/model/Scene.h"
#include "platform/vcl/ManualLoop.h"
#include "tests/scene/PlayerScene.h"

namespace scene {
namespace {

// Returns -1 when the path is not found, and the failed expectation names that path.
float Get(const TdxObject& o, const char* path) {
  float v = -1;
  EXPECT_TRUE(o.GetFloatProperty(path, &v)) << path;
  return v;
}

// Each test gets a fresh manual clock and player scene; layer is the player's middle layer, which
// every animation here targets unless another object is named.
class Animations : public ::testing::Test {
 protected:
  void SetUp() override { layer = p.layerMiddle; }
  // Runs fn once when the clock reaches atMs.
  void At(uint64_t atMs, std::function<void()> fn) {
    // The id sits behind a shared pointer because the callback needs the timer's id, which exists
    // only once StartTimer returns; atMs must not lie before the current clock.
    auto id = std::make_shared<int>(0);
    *id = loop.StartTimer(static_cast<unsigned>(atMs - loop.NowMs()), [this, id, fn] {
      // Stopping before running fn makes the timer fire once, even when fn itself waits and pumps
      // the loop further.
      loop.StopTimer(*id);
      fn();
    });
  }

  // Declared before p, so the loop is built before the scene and destroyed after it.
  vcl::ManualLoop loop;
  PlayerScene p;
  TdxGUIObjectLayer* layer = nullptr;
};

TEST_F(Animations, LinearFromTheCurrentValue) {
  layer->SetFloatProperty("Position.Z", 100);
  // The lowercase path reaches the same property; 0.5 seconds runs the animation over 500 ms.
  layer->AnimateFloat("position.z", 300, 0.5f);
  EXPECT_EQ(Get(*layer, "Position.Z"), 100);  // returns at once, nothing moved yet
  EXPECT_TRUE(p.scene.Animating());
  loop.Advance(250);
  // Steps come once a frame interval: the last one was at 240 ms.
  EXPECT_FLOAT_EQ(Get(*layer, "Position.Z"), 100 + 200.0f * 15 * kFrameIntervalMs / 500);
  // At 499 ms the animation still runs; the step at 500 ms lands exactly on 300, though 500 is no
  // multiple of the frame interval.
  loop.Advance(249);
  EXPECT_TRUE(layer->IsAnimating("Position.Z"));
  loop.Advance(1);
  EXPECT_EQ(Get(*layer, "Position.Z"), 300);
  EXPECT_FALSE(layer->IsAnimating());
  EXPECT_FALSE(p.scene.Animating());
}

TEST_F(Animations, WaitReturnsWhenTheAnimationEnds) {
  // The wait pumps the manual clock until the animation ends, so the clock reads 500 on return.
  layer->AnimateFloatWait("Opacity", 0.5f, 0.5f);
  EXPECT_EQ(loop.NowMs(), 500u);
  EXPECT_FLOAT_EQ(layer->Opacity(), 0.5f);
}

TEST_F(Animations, WaitKeepsHandlingHandOvers) {
  bool ran = false;
  // The task is posted at 100 ms and can only run if the wait keeps handling posted work; at that
  // point the animation is still running.
  At(100, [&] { loop.Post([&] { ran = layer->IsAnimating("Position.Z"); }); });
  layer->AnimateFloatWait("Position.Z", 300, 0.5f);
  EXPECT_TRUE(ran);  // ran in the middle of the wait
}

TEST_F(Animations, EachStepAsksForAFrame) {
  int frames = 0;
  p.scene.OnChange = [&] { ++frames; };
  // Taking the damage here clears whatever the scene built up, so only the animation's frames are
  // counted.
  p.scene.TakeDamage();
  layer->AnimateFloat("RotateAngle.Y", 45, 0.5f);
  loop.Advance(kFrameIntervalMs - 1);
  EXPECT_EQ(frames, 0);  // not faster than frames are drawn
  loop.Advance(1);
  EXPECT_EQ(frames, 1);
  SceneDamage d = p.scene.TakeDamage();
  ASSERT_EQ(d.Layers.size(), 1u);
  EXPECT_EQ(d.Layers[0].Layer, layer);
  EXPECT_TRUE(d.Layers[0].PoseChanged);
  loop.Advance(kFrameIntervalMs);
  EXPECT_EQ(frames, 2);
  // After 1000 more ms the animation has long ended; the damage of its last step is taken before
  // checking that nothing more is asked for.
  loop.Advance(1000);
  p.scene.TakeDamage();
  loop.Advance(100);  // ended: no more frames
  EXPECT_FALSE(p.scene.NeedsFrame());
}

TEST_F(Animations, UnknownPropertyAnimatesNothing) {
  // An unknown path starts nothing, so the wait returns without moving the clock.
  layer->AnimateFloatWait("Nothing.X", 1, 0.5f);
  EXPECT_EQ(loop.NowMs(), 0u);
  EXPECT_FALSE(layer->IsAnimating());
}

TEST_F(Animations, StartingTheSamePropertyStopsTheRunningOneAtItsTarget) {
  layer->AnimateFloat("RotateAngle.X", 90, 0.5f);
  layer->AnimateFloat("Opacity", 0.5f, 0.5f);
  loop.Advance(6 * kFrameIntervalMs);
  // After 6 frames, 6 × kFrameIntervalMs of the 500 ms have passed and X has gone that share of
  // the way to 90.
  EXPECT_FLOAT_EQ(Get(*layer, "RotateAngle.X"), 90.0f * 6 * kFrameIntervalMs / 500);
  layer->AnimateFloat("RotateAngle.X", -90, 0.5f);  // the first jumps to 90, then runs to -90
  EXPECT_EQ(Get(*layer, "RotateAngle.X"), 90);
  loop.Advance(15 * kFrameIntervalMs);
  // The new animation runs from 90 to -90, so after 15 frames X is 90 − 180 × 15 ×
  // kFrameIntervalMs / 500.
  EXPECT_NEAR(Get(*layer, "RotateAngle.X"), 90 - 180.0f * 15 * kFrameIntervalMs / 500, 1e-4);
  // The other property ran on undisturbed.
  EXPECT_FLOAT_EQ(layer->Opacity(), 1 - 0.5f * 21 * kFrameIntervalMs / 500);
  // The same path on another object is another animation.
  p.albumlist->AnimateFloat("Opacity", 0, 0.5f);
  // Starting Opacity on albumlist left the layer's own Opacity animation running.
  EXPECT_TRUE(layer->IsAnimating("opacity"));
}

TEST_F(Animations, StoppedAnimationEndsItsWait) {
  std::vector<std::string> log;
  // At 200 ms the inner wait animates the same property, which stops the outer animation at 300
  // and ends its wait; the outer call still returns only after the nested inner one does.
  At(200, [&] {
    log.push_back("inner start");
    layer->AnimateFloatWait("Position.Z", 0, 0.1f);
    log.push_back("inner end");
  });
  layer->AnimateFloatWait("Position.Z", 300, 0.5f);
  log.push_back("outer end");
  EXPECT_EQ(log, (std::vector<std::string>{"inner start", "inner end", "outer end"}));
  // The inner animation runs 100 ms from 200, so everything is over at 300 ms with Position.Z at
  // 0.
  EXPECT_EQ(loop.NowMs(), 300u);
  EXPECT_EQ(Get(*layer, "Position.Z"), 0);
}

TEST_F(Animations, DestroyedObjectEndsItsWait) {
  TvxObject* target = p.albumlist;
  // Deleting the target at 100 ms ends its wait there instead of at 500 ms.
  At(100, [&] { delete target; });
  target->AnimateFloatWait("Opacity", 0, 0.5f);
  EXPECT_EQ(loop.NowMs(), 100u);
}

TEST_F(Animations, FloatAnimationFadesIn) {
  TdxFloatAnimation fade(p.scene.Root());
  fade.PropertyName = "Opacity";
  fade.StartValue = 0;
  fade.StopValue = 0.95f;
  // Duration is in seconds: 1 second is 1000 ms of steps.
  fade.Duration = 1;
  fade.Start();
  EXPECT_EQ(p.scene.Root()->Opacity(), 0);
  loop.Advance(31 * kFrameIntervalMs);
  EXPECT_FLOAT_EQ(p.scene.Root()->Opacity(), 0.95f * 31 * kFrameIntervalMs / 1000);
  loop.Advance(1000 - 31 * kFrameIntervalMs);  // the last step lands on the end
  EXPECT_FLOAT_EQ(p.scene.Root()->Opacity(), 0.95f);
  EXPECT_FALSE(fade.Running());
}

TEST_F(Animations, IndicatorTurnsWhileEnabled) {
  auto* ind = new TvxAniIndicator();
  ind->SetParent(p.medialist);
  p.scene.TakeDamage();
  EXPECT_TRUE(p.scene.Animating());
  loop.Advance(250);
  EXPECT_EQ(ind->Frame(), 3);
  EXPECT_FALSE(p.scene.TakeDamage().Empty());
  // Once disabled, the indicator neither moves nor damages the scene.
  ind->SetEnabled(false);
  p.scene.TakeDamage();
  EXPECT_FALSE(p.scene.Animating());
  loop.Advance(250);
  EXPECT_EQ(ind->Frame(), 3);
  EXPECT_TRUE(p.scene.TakeDamage().Empty());
}

// The clock wakes only when something moves: once a frame for a float and on its end, once a lit
// line for a turning indicator, never for an indicator that cannot be seen turning.
TEST_F(Animations, ClockWakesOnlyWhenSomethingMoves) {
  EXPECT_EQ(loop.Timers(), 0u);
  layer->AnimateFloat("Opacity", 0.5f, 0.5f);
  uint64_t before = loop.TimerTicks();
  loop.Advance(500);
  // Opacity steps every frame interval inside the 500 ms, plus one more tick for the end, after
  // which no timer remains.
  EXPECT_EQ(loop.TimerTicks() - before, 500 / kFrameIntervalMs + 1);
  EXPECT_EQ(loop.Timers(), 0u);

  auto* ind = new TvxAniIndicator();
  ind->SetParent(p.medialist);
  before = loop.TimerTicks();
  loop.Advance(1000);
  // A turning indicator ticks kFrames times over a second.
  EXPECT_EQ(loop.TimerTicks() - before, uint64_t(TvxAniIndicator::kFrames));

  struct Case {
    const char* name;
    std::function<void()> stop, go;
  };
  const Case cases[] = {
      {"disabled", [&] { ind->SetEnabled(false); }, [&] { ind->SetEnabled(true); }},
      {"hidden", [&] { ind->SetVisible(false); }, [&] { ind->SetVisible(true); }},
      {"parent hidden", [&] { p.medialist->SetVisible(false); },
       [&] { p.medialist->SetVisible(true); }},
      {"detached", [&] { ind->SetParent(nullptr); }, [&] { ind->SetParent(p.medialist); }},
  };
  // Each way of making the indicator unseen must leave no timer and no ticks for 500 ms; undoing
  // it starts exactly one timer again, and since before was taken ahead of the idle 500 ms, all
  // counted ticks come after the restart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.stop();
    EXPECT_FALSE(p.scene.Animating());
    EXPECT_EQ(loop.Timers(), 0u);
    const int frame = ind->Frame();
    before = loop.TimerTicks();
    loop.Advance(500);
    EXPECT_EQ(loop.TimerTicks(), before);
    EXPECT_EQ(ind->Frame(), frame);
    c.go();
    EXPECT_EQ(loop.Timers(), 1u);
    loop.Advance(1000);
    EXPECT_EQ(loop.TimerTicks() - before, uint64_t(TvxAniIndicator::kFrames));
  }
}

// The two flips of the middle layer, step by step as the player window makes them.
class Flips : public Animations {
 protected:
  void ToAlbumPage(const std::string& name) {
    log.push_back(name + " start");
    // The three animations share 0.5 s and end together, so waiting only on Position.Z covers all
    // of them.
    layer->AnimateFloat("RotateAngle.X", 90, 0.5f);
    layer->AnimateFloat("Opacity", 0.5f, 0.5f);
    layer->AnimateFloatWait("Position.Z", 300, 0.5f);
    log.push_back(name + " half");
    p.medialist->SetOpacity(0.2f);
    p.medialist->SetVisible(false);
    p.albumlist->SetVisible(true);
    p.listAlbumPic->SetEnabled(false);
    p.albumlist->BringToFront();
    // The layer jumps to the far edge-on angle so the second half turns in from the other side.
    layer->SetFloatProperty("RotateAngle.X", -90);
    layer->AnimateFloat("RotateAngle.X", 0, 0.5f);
    layer->AnimateFloat("Opacity", 1.0f, 0.5f);
    layer->AnimateFloatWait("Position.Z", 0, 0.5f);
    // The cover flow shows again only after the second wait, dimmed to 0.2 by the first half.
    p.medialist->SetVisible(true);
    log.push_back(name + " end");
  }

  void ToCoverFlow(const std::string& name) {
    log.push_back(name + " start");
    p.medialist->SetVisible(false);
    layer->AnimateFloat("Opacity", 0.5f, 0.5f);
    // The same two-half flip on the Y axis; the covers become clickable again only at the end.
    layer->AnimateFloat("RotateAngle.Y", -90, 0.5f);
    layer->AnimateFloatWait("Position.Z", 300, 0.5f);
    log.push_back(name + " half");
    p.albumlist->SetVisible(false);
    p.medialist->SetVisible(true);
    p.medialist->SetOpacity(1.0f);
    p.medialist->BringToFront();
    layer->AnimateFloat("Opacity", 1.0f, 0.5f);
    layer->SetFloatProperty("RotateAngle.Y", 90);
    layer->AnimateFloat("RotateAngle.Y", 0, 0.5f);
    layer->AnimateFloatWait("Position.Z", 0, 0.5f);
    p.listAlbumPic->SetEnabled(true);
    log.push_back(name + " end");
  }

  void ExpectAtRest() {
    EXPECT_EQ(Get(*layer, "RotateAngle.X"), 0);
    EXPECT_EQ(Get(*layer, "RotateAngle.Y"), 0);
    EXPECT_EQ(Get(*layer, "Position.Z"), 0);
    EXPECT_EQ(layer->Opacity(), 1);
    EXPECT_FALSE(layer->IsAnimating());
  }

  // The album page in front, the cover flow dimmed behind it with its covers not clickable.
  void ExpectAlbumPage() {
    EXPECT_TRUE(p.albumlist->Visible());
    EXPECT_TRUE(p.medialist->Visible());
    EXPECT_FLOAT_EQ(p.medialist->Opacity(), 0.2f);
    EXPECT_FALSE(p.listAlbumPic->Enabled());
    // BringToFront made the album page the last child of the layer's root.
    EXPECT_EQ(layer->Root()->Children().back(), p.albumlist);
    ExpectAtRest();
  }

  void ExpectCoverFlow() {
    EXPECT_FALSE(p.albumlist->Visible());
    EXPECT_TRUE(p.medialist->Visible());
    EXPECT_FLOAT_EQ(p.medialist->Opacity(), 1);
    EXPECT_TRUE(p.listAlbumPic->Enabled());
    EXPECT_EQ(layer->Root()->Children().back(), p.medialist);
    ExpectAtRest();
  }

  std::vector<std::string> log;
};

TEST_F(Flips, OneFlipTakesTwoHalfSecondWaits) {
  ToAlbumPage("a");
  // Each flip is two 500 ms waits, so one flip ends at 1000 ms.
  EXPECT_EQ(loop.NowMs(), 1000u);
  ExpectAlbumPage();
  ToCoverFlow("b");
  EXPECT_EQ(loop.NowMs(), 2000u);
  ExpectCoverFlow();
}

TEST_F(Flips, SecondCoverClickInTheFirstHalfEndsOnTheAlbumPage) {
  // The inner flip begins at 250 ms and its Position.Z animation stops the outer one's; the inner
  // runs its full two halves to 1250 ms, then the outer's second half takes it to 1750 ms.
  At(250, [&] { ToAlbumPage("inner"); });
  ToAlbumPage("outer");
  // The inner flip runs to its end first; the outer one then goes on from its wait.
  EXPECT_EQ(log, (std::vector<std::string>{"outer start", "inner start", "inner half", "inner end",
                                           "outer half", "outer end"}));
  EXPECT_EQ(loop.NowMs(), 1750u);
  ExpectAlbumPage();
}

TEST_F(Flips, BackButtonInTheSecondHalfEndsOnTheCoverFlow) {
  // At 750 ms the back flip stops the open flip's second-half wait; the back flip runs to 1750 ms,
  // and the open flip's remaining step leaves the cover flow as it is.
  At(750, [&] { ToCoverFlow("back"); });
  ToAlbumPage("open");
  EXPECT_EQ(log, (std::vector<std::string>{"open start", "open half", "back start", "back half",
                                           "back end", "open end"}));
  EXPECT_EQ(loop.NowMs(), 1750u);
  ExpectCoverFlow();
}

}  // namespace
}  // namespace scene
