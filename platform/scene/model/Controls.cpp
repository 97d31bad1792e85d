// The vector controls and effects.
#include <algorithm>
#include <cmath>

#include "platform/scene/model/SceneInternal.h"
#include "platform/vcl/Vcl.h"

namespace scene {

namespace {
// Sets field to value and reports a change of look when it differs.
template <class T>
bool Assign(T& field, T value) {
  // Reports a change only when the value differs, so each setter below raises ContentChanged only
  // on a real change. A setter that clamps first compares the clamped value: setting a thickness
  // of -3 when it is already 0 reports nothing.
  if (field == value) return false;
  field = std::move(value);
  return true;
}
}  // namespace

TvxLayout::TvxLayout() {
  SetHitTest(false);
}

TvxToolBar::TvxToolBar() {
  SetBounds(0, 0, 100, 40);
}

// ---------------------------------------------------------------------------------------------
// Rectangle

void TvxRectangle::SetFill(TvxBrush b) {
  if (Assign(fill_, std::move(b))) ContentChanged();
}
void TvxRectangle::SetStroke(TvxBrush b) {
  if (Assign(stroke_, std::move(b))) ContentChanged();
}
void TvxRectangle::SetStrokeThickness(float t) {
  // Negative thickness is clamped to 0 before the comparison.
  if (Assign(strokeThickness_, std::max(0.0f, t))) ContentChanged();
}
void TvxRectangle::SetXRadius(float r) {
  if (Assign(xRadius_, std::max(0.0f, r))) ContentChanged();
}
void TvxRectangle::SetYRadius(float r) {
  if (Assign(yRadius_, std::max(0.0f, r))) ContentChanged();
}

void TvxRectangle::CopyFrom(const TvxObject& other) {
  TvxObject::CopyFrom(other);
  const auto& o = static_cast<const TvxRectangle&>(other);
  fill_ = o.fill_;
  stroke_ = o.stroke_;
  strokeThickness_ = o.strokeThickness_;
  xRadius_ = o.xRadius_;
  yRadius_ = o.yRadius_;
}

// ---------------------------------------------------------------------------------------------
// Text and label

TvxText::TvxText() {
  SetBounds(0, 0, 100, 20);
}

void TvxText::SetText(std::u16string t) {
  if (Assign(text_, std::move(t))) ContentChanged();
}
void TvxText::SetColor(TAlphaColor c) {
  if (Assign(color_, c)) ContentChanged();
}
void TvxText::SetFont(TvxFont f) {
  if (Assign(font_, std::move(f))) ContentChanged();
}
// Changes one field on a copy of the whole font and goes through SetFont, so setting the size the
// font already has raises no change.
void TvxText::SetFontSize(float size) {
  TvxFont f = font_;
  f.Size = size;
  SetFont(std::move(f));
}
void TvxText::SetFontBold(bool b) {
  TvxFont f = font_;
  f.Bold = b;
  SetFont(std::move(f));
}
void TvxText::SetFontItalic(bool i) {
  TvxFont f = font_;
  f.Italic = i;
  SetFont(std::move(f));
}
void TvxText::SetTextAlign(TvxTextAlign a) {
  if (Assign(textAlign_, a)) ContentChanged();
}
void TvxText::SetVertTextAlign(TvxTextAlign a) {
  if (Assign(vertTextAlign_, a)) ContentChanged();
}
void TvxText::SetWordWrap(bool w) {
  if (Assign(wordWrap_, w)) ContentChanged();
}

void TvxText::CopyFrom(const TvxObject& other) {
  TvxObject::CopyFrom(other);
  const auto& o = static_cast<const TvxText&>(other);
  text_ = o.text_;
  color_ = o.color_;
  font_ = o.font_;
  textAlign_ = o.textAlign_;
  vertTextAlign_ = o.vertTextAlign_;
  wordWrap_ = o.wordWrap_;
}

TvxLabel::TvxLabel() {
  SetBounds(0, 0, 120, 15);
}

// ---------------------------------------------------------------------------------------------
// Image

TvxImage::TvxImage() {
  // Any change to the owned bitmap redraws the image. The callback holds this, and the destructor
  // clears it before the members are torn down.
  bitmap_.OnChange = [this] { ContentChanged(); };
}

TvxImage::~TvxImage() {
  bitmap_.OnChange = nullptr;
}

void TvxImage::SetWrapMode(TvxImageWrap w) {
  if (Assign(wrapMode_, w)) ContentChanged();
}

void TvxImage::LinkBitmap(const TvxBitmap* bitmap) {
  if (Assign(linked_, bitmap)) ContentChanged();
}

// Only the owned bitmap and the wrap mode are copied; linked_ keeps this object's own value.
void TvxImage::CopyFrom(const TvxObject& other) {
  TvxObject::CopyFrom(other);
  const auto& o = static_cast<const TvxImage&>(other);
  bitmap_ = o.bitmap_;
  wrapMode_ = o.wrapMode_;
}

// ---------------------------------------------------------------------------------------------
// Buttons

TvxButton::TvxButton() {
  SetBounds(0, 0, 80, 22);
}

// On a real change the new text is pushed into the style's Text part before the change is
// reported; an equal value returns at once.
void TvxButton::SetText(std::u16string t) {
  if (!Assign(text_, std::move(t))) return;
  BindParts();
  ContentChanged();
}

void TvxButton::SetTextAlign(TvxTextAlign a) {
  if (!Assign(textAlign_, a)) return;
  BindParts();
  ContentChanged();
}

void TvxButton::CopyFrom(const TvxObject& other) {
  TvxObject::CopyFrom(other);
  const auto& o = static_cast<const TvxButton&>(other);
  text_ = o.text_;
  textAlign_ = o.textAlign_;
}

void TvxButton::DoRealign() {
  TvxObject::DoRealign();
  BindParts();
}

// r is in button coordinates, but the part is placed relative to its own parent. Subtracting that
// parent's offset to the button converts it: a parent at (4, 3) and r.Left 10 give the part a left
// of 6.
void TvxButton::PlacePart(TvxObject* part, const RectF& r) {
  PointF off;
  if (TvxObject* p = part->Parent()) off = p->OffsetTo(this);
  part->SetBounds(r.Left - off.X, r.Top - off.Y, r.Width(), r.Height());
}

// Without a style object there is nothing to bind. Otherwise the style resource named Text, when
// it is a TvxText, gets the text and alignment and is placed in TextArea().
void TvxButton::BindParts() {
  if (!StyleObject()) return;
  if (auto* t = dynamic_cast<TvxText*>(StyleObject()->FindStyleResource(u"Text"))) {
    t->SetText(text_);
    t->SetTextAlign(textAlign_);
    PlacePart(t, TextArea());
  }
}

TvxBitmapButton::TvxBitmapButton() {
  SetBounds(0, 0, 50, 50);
  // The style's Image part is repainted as well as the button, since it shows bitmap_ through
  // LinkBitmap rather than through a copy.
  bitmap_.OnChange = [this] {
    if (StyleObject()) {
      if (TvxObject* img = StyleObject()->FindStyleResource(u"Image")) img->Repaint();
    }
    ContentChanged();
  };
}

TvxBitmapButton::~TvxBitmapButton() {
  bitmap_.OnChange = nullptr;
}

void TvxBitmapButton::SetBitmapSize(float s) {
  if (!Assign(bitmapSize_, std::max(0.0f, s))) return;
  BindParts();
  ContentChanged();
}

void TvxBitmapButton::SetBitmapPadding(float p) {
  if (!Assign(bitmapPadding_, std::max(0.0f, p))) return;
  BindParts();
  ContentChanged();
}

// The bitmap is always centred horizontally. Without text it is also centred vertically; with text
// it sits bitmapPadding_ from the top. Example: a 50 by 50 button with size 32 gives x 9, and y 9
// without text or y 4 with padding 4.
RectF TvxBitmapButton::BitmapRect() const {
  const float s = bitmapSize_;
  const float x = (Width() - s) / 2;
  const float y = Text().empty() ? (Height() - s) / 2 : bitmapPadding_;
  return {x, y, x + s, y + s};
}

// The text takes the band below the bitmap and its padding on both sides, capped at the height.
// Padding 4 and size 32 put its top at 40, so a 50-high button leaves the rows 40 to 50.
RectF TvxBitmapButton::TextRect() const {
  if (Text().empty()) return {};
  return {0, std::min(Height(), bitmapPadding_ * 2 + bitmapSize_), Width(), Height()};
}

void TvxBitmapButton::BindParts() {
  TvxButton::BindParts();
  if (!StyleObject()) return;
  if (auto* img = dynamic_cast<TvxImage*>(StyleObject()->FindStyleResource(u"Image"))) {
    img->LinkBitmap(&bitmap_);
    PlacePart(img, BitmapRect());
  }
}

void TvxBitmapButton::CopyFrom(const TvxObject& other) {
  TvxButton::CopyFrom(other);
  const auto& o = static_cast<const TvxBitmapButton&>(other);
  bitmap_ = o.bitmap_;
  bitmapSize_ = o.bitmapSize_;
  bitmapPadding_ = o.bitmapPadding_;
}

TvxToolButton::TvxToolButton() = default;

// ---------------------------------------------------------------------------------------------
// List boxes

TvxListBoxItem::TvxListBoxItem() {
  SetBounds(0, 0, 50, 19);
}

void TvxListBoxItem::SetText(std::u16string t) {
  if (Assign(text_, std::move(t))) ContentChanged();
}

// Null when the parent is not a list box, so IsSelected and IsHot are then false.
TvxListBox* TvxListBoxItem::ListBox() const {
  return dynamic_cast<TvxListBox*>(Parent());
}

bool TvxListBoxItem::IsSelected() const {
  const TvxListBox* lb = ListBox();
  return lb && lb->Selected() == this;
}

bool TvxListBoxItem::IsHot() const {
  const TvxListBox* lb = ListBox();
  return lb && lb->HotItem() == this;
}

void TvxListBoxItem::CopyFrom(const TvxObject& other) {
  TvxObject::CopyFrom(other);
  text_ = static_cast<const TvxListBoxItem&>(other).text_;
}

TvxListBox::TvxListBox() {
  SetBounds(0, 0, 100, 100);
}

TvxHorzListBox::TvxHorzListBox() {
  horizontal_ = true;
}

// Counts every child, items or not; ItemByIndex returns null for a child that is not a
// TvxListBoxItem.
int TvxListBox::Count() const {
  return static_cast<int>(Children().size());
}

TvxListBoxItem* TvxListBox::ItemByIndex(int i) const {
  if (i < 0 || i >= Count()) return nullptr;
  return dynamic_cast<TvxListBoxItem*>(Children()[static_cast<size_t>(i)]);
}

int TvxListBox::IndexOf(const TvxListBoxItem* item) const {
  const auto& kids = Children();
  auto it = std::find(kids.begin(), kids.end(), item);
  return it == kids.end() ? -1 : static_cast<int>(it - kids.begin());
}

// Indexes below -1 become -1. The old selection is read before the index changes so that both the
// old and the new item are repainted.
void TvxListBox::SetItemIndex(int i) {
  i = std::max(-1, i);
  if (i == itemIndex_) return;
  TvxListBoxItem* old = Selected();
  itemIndex_ = i;
  if (old) old->Repaint();
  if (TvxListBoxItem* now = Selected()) now->Repaint();
}

TvxListBoxItem* TvxListBox::HotItem() const {
  // hot_ is the item's life token, whose object the destructor nulls. HotItem therefore returns
  // null after the hot item is deleted instead of a dangling pointer.
  return hot_ ? static_cast<TvxListBoxItem*>(static_cast<TvxObject*>(hot_->object)) : nullptr;
}

void TvxListBox::SetHotItem(TvxListBoxItem* item) {
  TvxListBoxItem* old = HotItem();
  if (old == item) return;
  hot_ = item ? item->LifeToken() : nullptr;
  if (old) old->Repaint();
  if (item) item->Repaint();
}

// Keeps itemIndex_ on the same item. Removing the selected item clears the selection; removing
// index 1 while 3 is selected moves it to 2; removing a later item changes nothing.
void TvxListBox::ItemRemoved(int index) {
  if (index == itemIndex_)
    itemIndex_ = -1;
  else if (index < itemIndex_)
    --itemIndex_;
}

// Children are tested in order in list coordinates, and the first visible one containing the point
// decides. When that child is not a list item, the result is null rather than a search of the
// rest.
TvxListBoxItem* TvxListBox::ItemAt(PointF local) const {
  if (!LocalRect().Contains(local)) return nullptr;
  for (TvxObject* c : Children()) {
    if (!c->Visible()) continue;
    const RectF r{c->Position().X, c->Position().Y, c->Position().X + c->Width(),
                  c->Position().Y + c->Height()};
    if (r.Contains(local)) return dynamic_cast<TvxListBoxItem*>(c);
  }
  return nullptr;
}

// Nests: only the outermost EndUpdate realigns, and DoRealign does nothing while the count is
// above zero.
void TvxListBox::BeginUpdate() {
  ++updateCount_;
}

// An EndUpdate without a matching BeginUpdate is ignored, so the count cannot wrap below zero.
void TvxListBox::EndUpdate() {
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0) Realign();
}

// The Close guard runs EndUpdate on every way out of this scope. The whole list is damaged once
// before the mute, so the single deletions add no damage. The loop only ends because deleting a
// child takes it out of Children().
void TvxListBox::Clear() {
  const bool removed = !Children().empty();
  BeginUpdate();
  struct Close {
    TvxListBox* lb;
    ~Close() { lb->EndUpdate(); }
  } close{this};
  if (removed) DamageVisual();
  DamageMute mute;
  while (!Children().empty()) delete Children().back();
  if (removed) itemIndex_ = -1;
}

// The length along the scroll axis that shows items, inside the margins.
float TvxListBox::View() const {
  const TvxBounds& m = Margins();
  return horizontal_ ? Width() - m.Left - m.Right : Height() - m.Top - m.Bottom;
}

// Content of 300 in a view of 100 allows scrolling to 200; content shorter than the view allows 0.
float TvxListBox::MaxScroll() const {
  return std::max(0.0f, contentExtent_ - View());
}

RectF TvxListBox::ScrollTrackRect() const {
  if (!ScrollBarShown()) return {};
  const TvxBounds& m = Margins();
  if (horizontal_)
    return {m.Left, Height() - m.Bottom - kScrollBarSize, Width() - m.Right, Height() - m.Bottom};
  return {Width() - m.Right - kScrollBarSize, m.Top, Width() - m.Right, Height() - m.Bottom};
}

// The thumb length is the view's share of the content, at least kMinThumb and at most the track.
// Its place is the scroll's share of MaxScroll. Example: track 100, view 100 and content 400 give
// a length of 25; scroll 150 of 300 puts it at 37.5.
RectF TvxListBox::ScrollThumbRect() const {
  const RectF t = ScrollTrackRect();
  if (t.Empty()) return {};
  const float track = horizontal_ ? t.Width() : t.Height();
  const float len = std::min(track, std::max(kMinThumb, track * View() / contentExtent_));
  const float at = (track - len) * scroll_ / MaxScroll();
  if (horizontal_) return {t.Left + at, t.Top, t.Left + at + len, t.Bottom};
  return {t.Left, t.Top + at, t.Right, t.Top + at + len};
}

void TvxListBox::SetScrollPosition(float pos) {
  pos = std::clamp(pos, 0.0f, MaxScroll());
  if (pos == scroll_) return;
  scroll_ = pos;
  Realign();
}

// Works in two passes over a copy of the children: first the content length, used to clamp the
// scroll, then placing each visible non-effect child along the axis, shifted back by the scroll.
// Each child is stretched across the other axis, less its padding and the bar.
void TvxListBox::DoRealign() {
  if (updateCount_ > 0) return;
  ++layoutCount_;
  if (styleObject_) styleObject_->MoveTo({0, 0}, Width(), Height());
  const std::vector<TvxObject*> kids = Children();
  auto laid = [](const TvxObject* c) { return c->Visible() && !c->IsEffect(); };
  float extent = 0;
  for (TvxObject* c : kids) {
    if (!laid(c)) continue;
    const TvxBounds& pd = c->Padding();
    extent += horizontal_ ? pd.Left + c->Width() + pd.Right : pd.Top + c->Height() + pd.Bottom;
  }
  contentExtent_ = extent;
  // The list got shorter than the scrolled-to place: scroll back.
  scroll_ = std::clamp(scroll_, 0.0f, MaxScroll());
  // ScrollBarShown is read after contentExtent_ is updated, so the bar takes width only when this
  // layout needs it.
  const float bar = ScrollBarShown() ? kScrollBarSize : 0;
  const TvxBounds& m = Margins();
  const float left = m.Left, top = m.Top;
  const float w = Width() - m.Left - m.Right - (horizontal_ ? 0 : bar);
  const float h = Height() - m.Top - m.Bottom - (horizontal_ ? bar : 0);
  float pos = 0;
  bool moved = false;
  {
    // The items are clipped to the list: one damage of its area stands for all their moves.
    DamageMute mute;
    for (TvxObject* c : kids) {
      if (!laid(c)) continue;
      const TvxBounds& pd = c->Padding();
      if (horizontal_) {
        moved |= c->MoveTo({left + pos + pd.Left - scroll_, top + pd.Top}, c->Width(),
                           h - pd.Top - pd.Bottom);
        pos += pd.Left + c->Width() + pd.Right;
      } else {
        moved |= c->MoveTo({left + pd.Left, top + pos + pd.Top - scroll_}, w - pd.Left - pd.Right,
                           c->Height());
        pos += pd.Top + c->Height() + pd.Bottom;
      }
    }
  }
  // A single damage of the list covers every muted move, and also items that changed without
  // moving.
  if (moved || itemsChanged_) DamageVisual();
  itemsChanged_ = false;
  const RectF thumb = ScrollThumbRect();
  // A thumb that moves or resizes needs its own damage even when no item moved.
  if (!(thumb == shownThumb_)) {
    shownThumb_ = thumb;
    DamageVisual();
  }
  // Once the bar is gone, a press on it is dropped so that later drags do nothing.
  if (!ScrollBarShown()) barPress_ = BarPress::None;
  if (OnLayout) {
    auto handler = OnLayout;  // the handler may replace itself
    handler();
  }
}

// A press on the thumb starts a drag and keeps the grab offset inside it. A press on the bare
// track pages one view toward the click: with a view of 100, a click above the thumb scrolls by
// -100, clamped at 0. A press anywhere else selects the item under it.
void TvxListBox::DoMouseDown(PointF local, bool) {
  if (ScrollTrackRect().Contains(local)) {
    const RectF thumb = ScrollThumbRect();
    const float at = horizontal_ ? local.X : local.Y;
    const float lo = horizontal_ ? thumb.Left : thumb.Top;
    const float hi = horizontal_ ? thumb.Right : thumb.Bottom;
    if (at >= lo && at < hi) {
      barPress_ = BarPress::Thumb;
      grab_ = at - lo;
      Repaint();
    } else {
      barPress_ = BarPress::Track;
      SetScrollPosition(scroll_ + (at < lo ? -View() : View()));
    }
    return;
  }
  if (TvxListBoxItem* item = ItemAt(local)) SetItemIndex(IndexOf(item));
}

// Inverts the thumb placement: the thumb start, minus the grab offset, over the free track gives
// the share of MaxScroll. Track 100, thumb 25, pointer at 50 and grab 10 give 40 / 75 of the
// maximum.
void TvxListBox::DragScrollBar(PointF local) {
  if (barPress_ != BarPress::Thumb) return;
  const RectF t = ScrollTrackRect(), thumb = ScrollThumbRect();
  const float track = horizontal_ ? t.Width() : t.Height();
  const float len = horizontal_ ? thumb.Width() : thumb.Height();
  // When the thumb fills the track there is no room to move it, and no division by zero.
  if (!(track > len)) return;
  const float at = (horizontal_ ? local.X - t.Left : local.Y - t.Top) - grab_;
  SetScrollPosition(at / (track - len) * MaxScroll());
}

void TvxListBox::ReleaseScrollBar() {
  if (barPress_ == BarPress::None) return;
  const bool wasThumb = barPress_ == BarPress::Thumb;
  barPress_ = BarPress::None;
  if (wasThumb) Repaint();
}

// One step is the first visible child's full extent: one item across, or three rows down. With no
// visible child it is 48. A 120 delta is one step, so one notch up over 20-pixel rows scrolls back
// 60.
void TvxListBox::DoMouseWheel(PointF, int delta) {
  float step = 48;
  for (TvxObject* c : Children()) {
    if (!c->Visible()) continue;
    const TvxBounds& pd = c->Padding();
    step = horizontal_ ? pd.Left + c->Width() + pd.Right : 3 * (pd.Top + c->Height() + pd.Bottom);
    break;
  }
  SetScrollPosition(scroll_ - static_cast<float>(delta) / 120.0f * step);
}

void TvxListBox::CopyFrom(const TvxObject& other) {
  TvxObject::CopyFrom(other);
  const auto& o = static_cast<const TvxListBox&>(other);
  horizontal_ = o.horizontal_;
  itemIndex_ = o.itemIndex_;
}

// ---------------------------------------------------------------------------------------------
// Progress bar and busy indicator

TvxProgressBar::TvxProgressBar() {
  SetBounds(0, 0, 100, 20);
}

// The value is kept within 0 to max_.
void TvxProgressBar::SetValue(float v) {
  if (Assign(value_, std::clamp(v, 0.0f, max_))) ContentChanged();
}

// Lowering the maximum pulls the value down with it, and one change covers both.
void TvxProgressBar::SetMax(float m) {
  m = std::max(0.0f, m);
  if (!Assign(max_, m)) return;
  value_ = std::min(value_, max_);
  ContentChanged();
}

void TvxProgressBar::CopyFrom(const TvxObject& other) {
  TvxObject::CopyFrom(other);
  const auto& o = static_cast<const TvxProgressBar&>(other);
  value_ = o.value_;
  max_ = o.max_;
}

TvxAniIndicator::TvxAniIndicator() = default;

// A registered ticker is removed so that the animator's timer stops counting it.
TvxAniIndicator::~TvxAniIndicator() {
  if (ticking_) RemoveAnimationTicker(this);
}

void TvxAniIndicator::EnabledChanged() {
  UpdateTicking();
}

void TvxAniIndicator::AttachedChanged() {
  UpdateTicking();
}

void TvxAniIndicator::ShownChanged() {
  UpdateTicking();
}

// Ticks only while the indicator is enabled, in a scene and visible in its layer. The animator is
// told only when that state flips, so repeated notices add no duplicate tickers.
void TvxAniIndicator::UpdateTicking() {
  const bool want = Enabled() && Scene() != nullptr && VisibleInLayer();
  if (want == ticking_) return;
  ticking_ = want;
  if (want) {
    AddAnimationTicker(this);
  } else {
    RemoveAnimationTicker(this);
  }
}

// Maps the millisecond within the current second to one of kFrames lines, spread evenly over each
// second.
int TvxAniIndicator::FrameAt(uint64_t nowMs) {
  return static_cast<int>((nowMs % 1000) * kFrames / 1000);
}

// Rounding next * 1000 / kFrames up gives the first millisecond at which FrameAt returns next.
// When next equals kFrames this is 1000, the start of the next second.
uint64_t TvxAniIndicator::NextFrameMs(uint64_t nowMs) {
  const uint64_t next = static_cast<uint64_t>(FrameAt(nowMs)) + 1;
  // The first whole millisecond of line next (line 0 of the next second after the last line).
  return nowMs - nowMs % 1000 + (next * 1000 + kFrames - 1) / kFrames;
}

// A tick within the same line changes nothing, so only a new line repaints.
void TvxAniIndicator::Tick(uint64_t nowMs) {
  const int f = FrameAt(nowMs);
  if (f == frame_) return;
  frame_ = f;
  ContentChanged();
}

// ---------------------------------------------------------------------------------------------
// Effects

TvxEffect::TvxEffect() {
  isEffect_ = true;
  SetHitTest(false);
}

// The old area is damaged before the trigger changes, because what the effect draws may change
// with it.
void TvxEffect::SetTrigger(std::u16string t) {
  if (trigger_ == t) return;
  DamageVisual();
  trigger_ = std::move(t);
  ContentChanged();
}

// The styled control of the object above the effect, when there is one; otherwise that object
// itself.
const TvxObject* TvxEffect::TriggerSubject() const {
  const TvxObject* s = Up();
  if (!s) return nullptr;
  if (const TvxObject* c = s->StyledControl()) return c;
  return s;
}

// An empty trigger keeps a visible, enabled effect always active. Otherwise only "name = value" is
// understood, with spaces around both trimmed, the name IsMouseOver and the value true or false.
// Any other form is inactive. Example: "IsMouseOver = false" is active while the pointer is not
// over the subject.
bool TvxEffect::Active() const {
  if (!Visible() || !Enabled()) return false;
  if (trigger_.empty()) return true;
  const size_t eq = trigger_.find(u'=');
  if (eq == std::u16string::npos) return false;
  std::u16string_view name = std::u16string_view(trigger_).substr(0, eq);
  std::u16string_view value = std::u16string_view(trigger_).substr(eq + 1);
  auto trim = [](std::u16string_view v) {
    while (!v.empty() && v.front() == u' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == u' ') v.remove_suffix(1);
    return v;
  };
  name = trim(name);
  value = trim(value);
  if (!SameText(name, u"IsMouseOver")) return false;
  bool want;
  if (SameText(value, u"true"))
    want = true;
  else if (SameText(value, u"false"))
    want = false;
  else
    return false;
  const TvxObject* subject = TriggerSubject();
  return subject && subject->IsMouseOver() == want;
}

void TvxEffect::CopyFrom(const TvxObject& other) {
  TvxObject::CopyFrom(other);
  trigger_ = static_cast<const TvxEffect&>(other).trigger_;
}

void TvxGlowEffect::SetGlowColor(TAlphaColor c) {
  if (Assign(glowColor_, c)) ContentChanged();
}

// The area is damaged before the softness changes, as the outset the effect covers may change with
// it.
void TvxGlowEffect::SetSoftness(float s) {
  s = std::max(0.0f, s);
  if (s == softness_) return;
  DamageVisual();
  softness_ = s;
  ContentChanged();
}

// One pixel beyond the rounded-up radius keeps soft edges inside the damaged area.
float TvxGlowEffect::Outset(const TvxObject&) const {
  return std::ceil(Radius()) + 1;
}

void TvxGlowEffect::CopyFrom(const TvxObject& other) {
  TvxEffect::CopyFrom(other);
  const auto& o = static_cast<const TvxGlowEffect&>(other);
  glowColor_ = o.glowColor_;
  softness_ = o.softness_;
}

TvxReflectionEffect::TvxReflectionEffect() {
  // A reflection starts at half opacity.
  SetOpacity(0.5f);
}

void TvxReflectionEffect::SetOffset(float o) {
  if (o == offset_) return;
  DamageVisual();
  offset_ = o;
  ContentChanged();
}

void TvxReflectionEffect::SetLength(float l) {
  // Length is a share of the parent's height, from 0 to 1.
  l = std::clamp(l, 0.0f, 1.0f);
  if (l == length_) return;
  DamageVisual();
  length_ = l;
  ContentChanged();
}

float TvxReflectionEffect::Outset(const TvxObject& parent) const {
  // A negative offset does not shrink the outset. Offset 2 and length 0.5 on a parent 41 high give
  // ceil(22.5) = 23.
  return std::ceil(std::max(0.0f, offset_) + length_ * parent.Height());
}

void TvxReflectionEffect::CopyFrom(const TvxObject& other) {
  TvxEffect::CopyFrom(other);
  const auto& o = static_cast<const TvxReflectionEffect&>(other);
  offset_ = o.offset_;
  length_ = o.length_;
}

}  // namespace scene
