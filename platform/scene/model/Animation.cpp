// Float animations on the UI loop's clock. One UI timer serves them all and the busy
// indicators: it is due when the next thing changes (a frame interval on for a moving float, the
// end of an animation, the next lit line of an indicator that can be seen), and it stops when
// nothing moves, so an idle scene wakes nobody.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/scene/model/SceneInternal.h"
#include "platform/vcl/Vcl.h"

namespace scene {

namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

struct Animation {
  uint64_t id;
  std::shared_ptr<TdxObject::Token> token;
  std::string path;  // lower case
  float from;
  float to;
  uint64_t startMs;
  double durationMs;
  std::shared_ptr<bool> ended;
};

class Animator {
 public:
  std::shared_ptr<bool> Start(TdxObject* obj, std::string path, float from, float to,
                              double durationMs) {
    auto ended = std::make_shared<bool>(false);
    anims_.push_back({nextId_++, obj->LifeToken(), std::move(path), from, to, vcl::Ui().NowMs(),
                      durationMs, ended});
    Schedule();
    return ended;
  }

  // Ends the running animation of path on obj; the property takes its target.
  void Stop(TdxObject* obj, const std::string& path) {
    for (size_t i = 0; i < anims_.size(); ++i) {
      if (anims_[i].token.get() == obj->LifeToken().get() && anims_[i].path == path) {
        Animation a = anims_[i];
        anims_.erase(anims_.begin() + static_cast<ptrdiff_t>(i));
        obj->SetFloatProperty(a.path, a.to);
        *a.ended = true;
        Schedule();
        return;
      }
    }
  }

  void EndAllOf(const TdxObject::Token* token) {
    for (size_t i = anims_.size(); i-- > 0;) {
      if (anims_[i].token.get() == token) {
        *anims_[i].ended = true;
        anims_.erase(anims_.begin() + static_cast<ptrdiff_t>(i));
      }
    }
    Schedule();
  }

  bool Running(const TdxObject* obj, const std::string* path) const {
    for (const auto& a : anims_) {
      if (a.token->object == obj && (!path || a.path == *path)) return true;
    }
    return false;
  }

  bool RunningIn(const TdxScene* s) const {
    for (const auto& a : anims_) {
      if (a.token->object && a.token->object->Scene() == s) return true;
    }
    for (const auto& t : tickers_) {
      if (t->object && t->object->Scene() == s) return true;
    }
    return false;
  }

  void AddTicker(TdxObject* obj) {
    tickers_.push_back(obj->LifeToken());
    Schedule();
  }
  void RemoveTicker(const TdxObject* obj) {
    tickers_.erase(std::remove_if(tickers_.begin(), tickers_.end(),
                                  [&](const auto& t) { return t->object == obj; }),
                   tickers_.end());
    Schedule();
  }

 private:
  // When the next thing changes, after now.
  uint64_t NextDue(uint64_t now) const {
    uint64_t due = kNever;
    for (const auto& a : anims_) {
      const uint64_t end = a.startMs + static_cast<uint64_t>(std::ceil(a.durationMs));
      due = std::min(due, std::min(now + kFrameIntervalMs, std::max(end, now + 1)));
    }
    for (const auto& t : tickers_) {
      if (t->object) due = std::min(due, TvxAniIndicator::NextFrameMs(now));
    }
    return due;
  }

  // Makes the timer due at the next change, or stops it. A running timer that comes then is left
  // alone; between ticks also one that comes sooner (that tick finds what moved and goes on).
  void Schedule(bool inTick = false) {
    vcl::UiLoop* loop = vcl::InstalledUi();
    if (!loop) return;
    if (loop_ != loop) {
      loop_ = loop;  // a new loop (tests install one each): the old timer went with the old loop
      timer_ = 0;
    }
    const uint64_t now = loop_->NowMs();
    const uint64_t due = NextDue(now);
    if (due == kNever) {
      StopTimer();
      return;
    }
    if (timer_ && (inTick ? nextFire_ == due : nextFire_ > now && nextFire_ <= due)) return;
    StopTimer();
    interval_ = static_cast<unsigned>(std::min<uint64_t>(due - now, 1000));
    nextFire_ = now + interval_;
    timer_ = loop_->StartTimer(interval_, [this, loop] {
      if (vcl::InstalledUi() != loop) return;
      nextFire_ = loop->NowMs() + interval_;  // a repeating timer
      Tick();
    });
  }

  void StopTimer() {
    if (timer_ && vcl::InstalledUi() == loop_) loop_->StopTimer(timer_);
    timer_ = 0;
  }

  void Tick() {
    const uint64_t now = vcl::Ui().NowMs();
    // Setting a property may raise handlers; work on a copy and look each entry up again.
    std::vector<uint64_t> ids;
    for (const auto& a : anims_) ids.push_back(a.id);
    for (uint64_t id : ids) {
      auto it =
          std::find_if(anims_.begin(), anims_.end(), [&](const auto& a) { return a.id == id; });
      if (it == anims_.end()) continue;
      TdxObject* obj = it->token->object;
      if (!obj) {
        *it->ended = true;
        anims_.erase(it);
        continue;
      }
      const double t = static_cast<double>(now - it->startMs) / it->durationMs;
      if (t >= 1) {
        Animation a = *it;
        anims_.erase(it);
        obj->SetFloatProperty(a.path, a.to);
        *a.ended = true;
      } else {
        obj->SetFloatProperty(it->path, static_cast<float>(it->from + (it->to - it->from) * t));
      }
    }
    auto tickers = tickers_;
    for (const auto& t : tickers) {
      if (auto* ind = dynamic_cast<TvxAniIndicator*>(t->object)) ind->Tick(now);
    }
    tickers_.erase(
        std::remove_if(tickers_.begin(), tickers_.end(), [](const auto& t) { return !t->object; }),
        tickers_.end());
    Schedule(true);
  }

  std::vector<Animation> anims_;
  std::vector<std::shared_ptr<TdxObject::Token>> tickers_;
  uint64_t nextId_ = 1;
  vcl::UiLoop* loop_ = nullptr;
  int timer_ = 0;
  unsigned interval_ = 0;
  uint64_t nextFire_ = 0;  // when the running timer comes next
};

Animator& TheAnimator() {
  static Animator a;
  return a;
}

std::shared_ptr<bool> StartAnimation(TdxObject* obj, std::string_view path, float target,
                                     float seconds) {
  float current = 0;
  if (!obj->GetFloatProperty(path, &current)) return std::make_shared<bool>(true);
  std::string key = LowerAscii(path);
  TheAnimator().Stop(obj, key);
  obj->GetFloatProperty(key, &current);
  if (!(seconds > 0) || !vcl::InstalledUi()) {
    obj->SetFloatProperty(key, target);
    return std::make_shared<bool>(true);
  }
  // Whole microseconds, so 0.1 s is 100 ms exactly and not a hair more.
  const double ms = std::round(static_cast<double>(seconds) * 1e6) / 1e3;
  return TheAnimator().Start(obj, std::move(key), current, target, ms);
}

}  // namespace

void AddAnimationTicker(TdxObject* obj) {
  TheAnimator().AddTicker(obj);
}
void RemoveAnimationTicker(const TdxObject* obj) {
  TheAnimator().RemoveTicker(obj);
}
bool SceneAnimating(const TdxScene* s) {
  return TheAnimator().RunningIn(s);
}

TdxObject::TdxObject() = default;

TdxObject::~TdxObject() {
  // Without a token the object was never animated.
  if (!token_) return;
  token_->object = nullptr;
  TheAnimator().EndAllOf(token_.get());
}

const std::shared_ptr<TdxObject::Token>& TdxObject::LifeToken() const {
  if (!token_) token_ = std::make_shared<Token>(Token{const_cast<TdxObject*>(this)});
  return token_;
}

void TdxObject::CopyBaseFrom(const TdxObject& other) {
  name_ = other.name_;
  tag_ = other.tag_;
  tagString_ = other.tagString_;
  tagFloat_ = other.tagFloat_;
}

bool TdxObject::GetFloatProperty(std::string_view, float*) const {
  return false;
}
bool TdxObject::SetFloatProperty(std::string_view, float) {
  return false;
}

void TdxObject::AnimateFloat(std::string_view path, float target, float seconds, TvxAnimationType,
                             TvxInterpolationType) {
  StartAnimation(this, path, target, seconds);
}

void TdxObject::AnimateFloatWait(std::string_view path, float target, float seconds,
                                 TvxAnimationType, TvxInterpolationType) {
  std::shared_ptr<bool> ended = StartAnimation(this, path, target, seconds);
  while (!*ended) {
    vcl::UiLoop* loop = vcl::InstalledUi();
    if (!loop || loop->Terminated()) break;
    loop->HandleMessage();
  }
}

bool TdxObject::IsAnimating(std::string_view path) const {
  std::string key = LowerAscii(path);
  return TheAnimator().Running(this, &key);
}

bool TdxObject::IsAnimating() const {
  return TheAnimator().Running(this, nullptr);
}

void TdxFloatAnimation::Start() {
  target_->SetFloatProperty(PropertyName, StartValue);
  target_->AnimateFloat(PropertyName, StopValue, Duration);
}

bool TdxFloatAnimation::Running() const {
  return target_->IsAnimating(PropertyName);
}

}  // namespace scene
