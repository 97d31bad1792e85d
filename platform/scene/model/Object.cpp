// The vector object: tree, layout, styles, geometry and change tracking.
#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "platform/scene/model/SceneInternal.h"

namespace scene {

namespace {
// Runs f with the flag set, clearing it again also when f throws.
template <class F>
void WithFlag(bool& flag, F&& f) {
  // The guard's destructor clears the flag both on normal return and while an exception unwinds,
  // so a throwing f cannot leave realigning_ stuck true, which would make Realign skip every later
  // layout of that object.
  struct Reset {
    bool& b;
    ~Reset() { b = false; }
  } reset{flag};
  flag = true;
  f();
}

// A counter rather than a flag: nested DamageMute scopes each add one, and DamageVisual, MoveTo
// and DetachFromParent take no damage while any scope is alive.
int damageMuted = 0;  // UI thread only, like the scene

// A copy of a child list to walk while moving children may change the list. Nearly every list
// is short, and is copied onto the stack: laying out a row allocates nothing.
class ChildSnapshot {
 public:
  // Up to 16 pointers go into the fixed array and more go into the vector; data_ points at
  // whichever holds them, so begin and end work the same either way. Example: 3 children are
  // copied into inline_ and heap_ stays empty.
  explicit ChildSnapshot(const std::vector<TvxObject*>& kids) : size_(kids.size()) {
    if (size_ <= kInline) {
      std::copy(kids.begin(), kids.end(), inline_);
      data_ = inline_;
    } else {
      heap_ = kids;
      data_ = heap_.data();
    }
  }
  // Copying is deleted because data_ may point into this object's own inline_ array, and a copy
  // would keep pointing at the source's storage.
  ChildSnapshot(const ChildSnapshot&) = delete;
  ChildSnapshot& operator=(const ChildSnapshot&) = delete;
  TvxObject* const* begin() const { return data_; }
  TvxObject* const* end() const { return data_ + size_; }
  std::reverse_iterator<TvxObject* const*> rbegin() const {
    return std::reverse_iterator<TvxObject* const*>(end());
  }
  std::reverse_iterator<TvxObject* const*> rend() const {
    return std::reverse_iterator<TvxObject* const*>(begin());
  }

 private:
  static constexpr size_t kInline = 16;
  size_t size_;
  TvxObject* inline_[kInline];
  std::vector<TvxObject*> heap_;
  TvxObject* const* data_;
};
}  // namespace

DamageMute::DamageMute() {
  ++damageMuted;
}
DamageMute::~DamageMute() {
  --damageMuted;
}

TvxObject::TvxObject() = default;

TvxObject::~TvxObject() {
  // Only non-virtual work here: the derived parts are gone already.
  destroying_ = true;
  // The style copy is unlinked from its owner before it is deleted, so during its destruction
  // StyledControl no longer leads back to this dying object.
  if (TvxObject* s = styleObject_) {
    styleObject_ = nullptr;
    s->styleOwner_ = nullptr;
    delete s;
  }
  while (!children_.empty()) delete children_.back();
  // Each child deleted by the loop above removes itself from children_ through its own
  // DetachFromParent, which is what ends that loop. A root then leaves its layer, which repaints
  // its whole area.
  if (TdxGUIObjectLayer* l = layer_) {
    layer_ = nullptr;
    l->root_ = nullptr;
    l->Damage(l->LocalRect());
  }
  // destroying_ is already set, so for an effect DetachFromParent damages the parent without
  // asking this object how far it reaches.
  if (parent_) DetachFromParent();
}

// Only this object's own properties are copied; parent, children, layer and style copy are not
// touched here, and CloneTree adds the children.
void TvxObject::CopyFrom(const TvxObject& o) {
  CopyBaseFrom(o);
  bindingName_ = o.bindingName_;
  styleName_ = o.styleName_;
  resource_ = o.resource_;
  visible_ = o.visible_;
  opacity_ = o.opacity_;
  enabled_ = o.enabled_;
  hitTest_ = o.hitTest_;
  align_ = o.align_;
  position_ = o.position_;
  width_ = o.width_;
  height_ = o.height_;
  margins_ = o.margins_;
  padding_ = o.padding_;
  hint_ = o.hint_;
  showHint_ = o.showHint_;
}

// NewCopy makes this node, then each child's clone is appended under it in list order, so the
// copied subtree keeps the child order. The top clone is given no parent here.
TvxObject* TvxObject::CloneTree() const {
  TvxObject* c = NewCopy();
  for (const TvxObject* ch : children_) ch->CloneTree()->SetParent(c);
  return c;
}

// ---------------------------------------------------------------------------------------------
// Tree

TdxGUIObjectLayer* TvxObject::Layer() const {
  // All objects in one tree climb to the same top object, and only its layer_ counts, so they
  // share one layer or nullptr.
  const TvxObject* o = this;
  while (o->Up()) o = o->Up();
  return o->layer_;
}

TdxScene* TvxObject::Scene() const {
  TdxGUIObjectLayer* l = Layer();
  return l ? l->Scene() : nullptr;
}

// Climbs parent_ links only. The top of a style copy has styleOwner_ set by ApplyStyle, so any
// part of a style copy returns that copy's owner, while an object in an ordinary tree returns
// nullptr.
TvxObject* TvxObject::StyledControl() const {
  const TvxObject* o = this;
  while (o->parent_) o = o->parent_;
  return o->styleOwner_;
}

bool TvxObject::InStyleTree() const {
  return StyledControl() != nullptr;
}

void TvxObject::SetParent(TvxObject* p) {
  // Setting the current parent again is a no-op, so the object does not move to the end of its
  // parent's list.
  if (p == parent_) return;
  // If this object is p itself or one of p's ancestors, the move would make a cycle, so it throws
  // before anything has changed.
  for (const TvxObject* a = p; a; a = a->Up()) {
    if (a == this) throw std::invalid_argument("an object cannot be placed inside itself");
  }
  // Taken before detaching, so an object that leaves a layer still gets NotifyAttached afterwards.
  const bool wasAttached = Layer() != nullptr;
  // An object that was a layer's root stops being that root before it joins another parent.
  if (TdxGUIObjectLayer* l = layer_) {
    layer_ = nullptr;
    l->root_ = nullptr;
    l->Damage(l->LocalRect());
  }
  if (parent_) DetachFromParent();
  if (p) {
    parent_ = p;
    // Room for a few at once: a row or a style's parts get their children without regrowing.
    if (p->children_.capacity() == 0) p->children_.reserve(4);
    p->children_.push_back(this);
  }
  // Joining a list box whose update bracket is open: the list damages its whole area once when
  // the bracket closes, and that covers all its items draw (they are clipped to it), so the
  // styling and placing of each new object damages nothing on its own.
  if (TvxListBox* lb = UpdatingListBox(p)) {
    lb->itemsChanged_ = true;
    DamageMute mute;
    // The mute lives until the return below, so it covers both the styling done by NotifyAttached
    // and the parent's Realign.
    if (wasAttached || Layer()) NotifyAttached();
    p->Realign();
    return;
  }
  // The attach notification applies the style first, so the parent lays the child out with its
  // styled content, and only then is the child damaged at its new place.
  if (wasAttached || Layer()) NotifyAttached();
  if (p) {
    p->Realign();
    DamageVisual();
  }
}

// Walks up from o and returns the first vertical or horizontal list box whose update bracket is
// open. A null o returns nullptr.
TvxListBox* TvxObject::UpdatingListBox(TvxObject* o) {
  for (; o; o = o->Up()) {
    if (o->Kind() != ObjectKind::ListBox && o->Kind() != ObjectKind::HorzListBox) continue;
    auto* lb = static_cast<TvxListBox*>(o);
    if (lb->Updating()) return lb;
  }
  return nullptr;
}

// Requires a parent. Damage is taken while this object is still linked, because ComputeDamageRect
// needs the ancestor chain and the layer.
void TvxObject::DetachFromParent() {
  TvxObject* p = parent_;
  // When the parent itself is being destroyed, it is neither damaged, told about the removal nor
  // laid out again.
  const bool live = !p->destroying_;
  // A dying effect can no longer say how far it reaches; its parent's damage is taken without it.
  const bool dyingEffect = isEffect_ && destroying_;
  if (live && !dyingEffect && !damageMuted) {
    if (TdxGUIObjectLayer* l = Layer(); l && VisibleInLayer()) l->Damage(ComputeDamageRect());
  }
  auto it = std::find(p->children_.begin(), p->children_.end(), this);
  // The position is taken before the erase and passed to ItemRemoved, so the list box learns which
  // position was removed.
  const int index = static_cast<int>(it - p->children_.begin());
  p->children_.erase(it);
  parent_ = nullptr;
  // The dying effect's parent is damaged after the effect has left the list, so EffectOutset no
  // longer counts it.
  if (live && dyingEffect) p->DamageVisual();
  if (live) {
    if (auto* lb = dynamic_cast<TvxListBox*>(p)) lb->ItemRemoved(index);
    p->Realign();
  }
}

// Depth first: the object's own style is applied before its handler runs, then the children
// follow, then the style copy, whose ApplyStyle returns at once because it is in a style tree.
void TvxObject::NotifyAttached() {
  ApplyStyle();
  AttachedChanged();
  for (TvxObject* c : children_) c->NotifyAttached();
  if (styleObject_) styleObject_->NotifyAttached();
}

// Same order as NotifyAttached, without the styling.
void TvxObject::NotifyShown() {
  ShownChanged();
  for (TvxObject* c : children_) c->NotifyShown();
  if (styleObject_) styleObject_->NotifyShown();
}

void TvxObject::BringToFront() {
  // HitIn tries children from the end of the list, so after this call the object is hit before its
  // siblings.
  if (!parent_ || parent_->children_.back() == this) return;
  auto& v = parent_->children_;
  v.erase(std::find(v.begin(), v.end(), this));
  v.push_back(this);
  parent_->Realign();
  DamageVisual();
}

// Pre-order and case-insensitive through SameText: a child's own name is checked before its
// subtree, and the children before the style copy. With duplicate names, the first object in this
// order wins.
TvxObject* TvxObject::FindBinding(std::u16string_view name) const {
  for (TvxObject* c : children_) {
    if (SameText(c->bindingName_, name)) return c;
    if (TvxObject* f = c->FindBinding(name)) return f;
  }
  if (styleObject_) {
    if (SameText(styleObject_->bindingName_, name)) return styleObject_;
    return styleObject_->FindBinding(name);
  }
  return nullptr;
}

// Returns an empty string both when no object matches and when the match is not a text, a button
// or a list item.
std::u16string TvxObject::Binding(std::u16string_view name) const {
  const TvxObject* o = FindBinding(name);
  if (!o) return {};
  if (auto* t = dynamic_cast<const TvxText*>(o)) return t->Text();
  if (auto* b = dynamic_cast<const TvxButton*>(o)) return b->Text();
  if (auto* i = dynamic_cast<const TvxListBoxItem*>(o)) return i->Text();
  return {};
}

// Only children are searched, not the style copy; the first match in pre-order wins.
TvxObject* TvxObject::FindStyleResource(std::u16string_view styleName) const {
  for (TvxObject* c : children_) {
    if (SameText(c->styleName_, styleName)) return c;
    if (TvxObject* f = c->FindStyleResource(styleName)) return f;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Styles

void TvxObject::SetResource(std::u16string name) {
  // An unchanged name causes no restyle. ApplyStyle then compares template serials, so the same
  // template is not copied twice.
  if (resource_ == name) return;
  resource_ = std::move(name);
  ApplyStyle();
}

void TvxObject::ClearStyle() {
  if (TvxObject* s = styleObject_) {
    styleObject_ = nullptr;
    s->styleOwner_ = nullptr;
    delete s;
  }
}

void TvxObject::ApplyStyle() {
  TdxScene* s = Scene();
  // Objects with no scene do nothing, and neither do parts of a style copy, so a style copy's
  // parts never get styles of their own.
  if (!s || InStyleTree()) return;
  TvxObject* tpl = s->Resources().FindStyle(resource_);
  // Serial 0 stands for no template; NextTemplateSerial starts at 1, so a found template never has
  // 0. A style replaced by AddStyle gets a new serial and is copied again, while the same template
  // seen again returns here.
  const uint64_t serial = tpl ? tpl->templateSerial_ : 0;
  if (serial == appliedSerial_) return;
  // Damaging before ClearStyle covers what the old style copy drew; the damage at the end covers
  // the new copy.
  DamageVisual();
  ClearStyle();
  appliedSerial_ = serial;
  if (tpl) {
    TvxObject* copy = tpl->CloneTree();
    // The copy sits at the owner's origin, and DoRealign sizes it to the owner.
    copy->position_ = {0, 0};
    copy->styleOwner_ = this;
    styleObject_ = copy;
    copy->NotifyAttached();
  }
  ++contentVersion_;
  Realign();
  DamageVisual();
}

void TvxObject::ApplyStyleTree() {
  // Recurses over children only; each object's style copy is skipped by ApplyStyle's own check.
  ApplyStyle();
  for (TvxObject* c : children_) c->ApplyStyleTree();
}

// ---------------------------------------------------------------------------------------------
// Properties

void TvxObject::SetVisible(bool v) {
  if (visible_ == v) return;
  // DamageVisual does nothing for an object that is not visible in its layer, so damage is taken
  // while the object is still visible when hiding it, and after it becomes visible when showing
  // it.
  if (!v) DamageVisual();
  visible_ = v;
  if (v) DamageVisual();
  // The parent is realigned because hidden aligned children take no space in DoRealign.
  RealignParent();
  NotifyShown();
}

void TvxObject::SetOpacity(float v) {
  // Clamping happens before the comparison, so setting 1.5 on an object at 1.0 changes nothing and
  // damages nothing.
  v = std::clamp(v, 0.0f, 1.0f);
  if (opacity_ == v) return;
  opacity_ = v;
  DamageVisual();
}

void TvxObject::SetEnabled(bool v) {
  if (enabled_ == v) return;
  if (!v) DamageVisual();  // a disabled effect no longer reaches as far
  enabled_ = v;
  // ContentChanged damages the area again after the change, covering the new state.
  ContentChanged();
  EnabledChanged();
}

void TvxObject::SetAlign(TvxAlign a) {
  // Alignment is read only by the parent's DoRealign, so only the parent is realigned.
  if (align_ == a) return;
  align_ = a;
  RealignParent();
}

void TvxObject::SetPosition(PointF p) {
  // A pure move does not realign the parent; for an aligned child, the parent's next DoRealign
  // sets the position again.
  MoveTo(p, width_, height_);
}

void TvxObject::SetWidth(float w) {
  if (MoveTo(position_, w, height_)) RealignParent();
}

void TvxObject::SetHeight(float h) {
  if (MoveTo(position_, width_, h)) RealignParent();
}

void TvxObject::SetBounds(float x, float y, float w, float h) {
  if (MoveTo({x, y}, w, h)) RealignParent();
}

void TvxObject::SetMargins(TvxBounds m) {
  // Margins bound the space this object gives its own children, so it realigns itself; padding is
  // read by the parent when it places this object, so SetPadding realigns the parent.
  if (margins_ == m) return;
  margins_ = m;
  Realign();
}

void TvxObject::SetPadding(TvxBounds p) {
  if (padding_ == p) return;
  padding_ = p;
  RealignParent();
}

bool TvxObject::GetFloatProperty(std::string_view path, float* value) const {
  // Names are matched after ASCII lower-casing; unknown names return false and leave *value
  // untouched.
  const std::string p = LowerAscii(path);
  if (p == "opacity")
    *value = opacity_;
  else if (p == "width")
    *value = width_;
  else if (p == "height")
    *value = height_;
  else if (p == "position.x")
    *value = position_.X;
  else if (p == "position.y")
    *value = position_.Y;
  else
    return false;
  return true;
}

bool TvxObject::SetFloatProperty(std::string_view path, float value) {
  const std::string p = LowerAscii(path);
  // Values go through the setters, so clamping, damage and layout follow; position.x keeps the
  // current Y and position.y keeps the current X.
  if (p == "opacity")
    SetOpacity(value);
  else if (p == "width")
    SetWidth(value);
  else if (p == "height")
    SetHeight(value);
  else if (p == "position.x")
    SetPosition({value, position_.Y});
  else if (p == "position.y")
    SetPosition({position_.X, value});
  else
    return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Layout

bool TvxObject::MoveTo(PointF p, float w, float h) {
  // Negative sizes become 0. The false return for no change lets the size setters skip
  // RealignParent.
  w = std::max(0.0f, w);
  h = std::max(0.0f, h);
  if (p == position_ && w == width_ && h == height_) return false;
  TdxGUIObjectLayer* l = Layer();
  const bool shown = !damageMuted && l && VisibleInLayer();
  // The old area is measured before the fields change, and DamageVisual measures the new one
  // after, so both old and new pixels are redrawn. Example: moving a 20-wide object from x=0 to
  // x=50 damages 0..20 and 50..70.
  const RectF before = shown ? ComputeDamageRect() : RectF{};
  const bool resized = w != width_ || h != height_;
  position_ = p;
  width_ = w;
  height_ = h;
  // Only a size change bumps contentVersion_ and lays the children out again; a pure move leaves
  // them alone, since their positions are relative to this object.
  if (resized) {
    ++contentVersion_;
    Realign();
  }
  if (shown) {
    l->Damage(before);
    DamageVisual();
  }
  return true;
}

void TvxObject::Realign() {
  // realigning_ stops reentry: if moving a child leads back to this object's Realign, that nested
  // call is dropped instead of recursing.
  if (realigning_ || destroying_) return;
  WithFlag(realigning_, [this] { DoRealign(); });
}

void TvxObject::RealignParent() {
  if (TvxObject* u = Up(); u && !u->destroying_) u->Realign();
}

// Passes run in a fixed order: top docks, bottom docks, left, right, then the remaining area for
// client and centred children. Example: 100x80 with no margins, a top child of height 20 and a
// bottom child of height 10 give a client child the place (0,20) and the size 100x50.
void TvxObject::DoRealign() {
  if (styleObject_) styleObject_->MoveTo({0, 0}, width_, height_);
  float left = margins_.Left, top = margins_.Top;
  float right = width_ - margins_.Right, bottom = height_ - margins_.Bottom;
  // Hidden children are placed as well, so they are ready when shown, but take no space.
  auto laid = [](const TvxObject* c, TvxAlign a) { return c->align_ == a && !c->isEffect_; };
  // Copy: moving a child may run code that changes the list.
  const ChildSnapshot kids(children_);
  for (TvxObject* c : kids) {
    if (!laid(c, vaTop)) continue;
    const TvxBounds& pd = c->padding_;
    c->MoveTo({left + pd.Left, top + pd.Top}, right - left - pd.Left - pd.Right, c->height_);
    // A visible docked child takes its height plus its top and bottom padding from the free band.
    if (c->visible_) top += pd.Top + c->height_ + pd.Bottom;
  }
  // Bottom docks walk the list backwards, so the last bottom child sits at the very bottom edge;
  // the right docks do the same below.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    TvxObject* c = *it;
    if (!laid(c, vaBottom)) continue;
    const TvxBounds& pd = c->padding_;
    const float y = bottom - pd.Bottom - c->height_;
    c->MoveTo({left + pd.Left, y}, right - left - pd.Left - pd.Right, c->height_);
    if (c->visible_) bottom = y - pd.Top;
  }
  for (TvxObject* c : kids) {
    if (!laid(c, vaLeft)) continue;
    const TvxBounds& pd = c->padding_;
    c->MoveTo({left + pd.Left, top + pd.Top}, c->width_, bottom - top - pd.Top - pd.Bottom);
    if (c->visible_) left += pd.Left + c->width_ + pd.Right;
  }
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    TvxObject* c = *it;
    if (!laid(c, vaRight)) continue;
    const TvxBounds& pd = c->padding_;
    const float x = right - pd.Right - c->width_;
    c->MoveTo({x, top + pd.Top}, c->width_, bottom - top - pd.Top - pd.Bottom);
    if (c->visible_) right = x - pd.Left;
  }
  // Effects keep their own position in every pass. Centred kinds keep the child's size on one axis
  // and take the free space on the other, vaBottomLeft keeps its size at the free band's
  // bottom-left, and every other alignment, the docks already placed included, is left unchanged
  // here.
  for (TvxObject* c : kids) {
    if (c->isEffect_) continue;
    const TvxBounds& pd = c->padding_;
    const float l = left + pd.Left, t = top + pd.Top;
    const float w = right - left - pd.Left - pd.Right, h = bottom - top - pd.Top - pd.Bottom;
    switch (c->align_) {
      case vaClient:
        c->MoveTo({l, t}, w, h);
        break;
      case vaHorzCenter:
        c->MoveTo({l + (w - c->width_) / 2, t}, c->width_, h);
        break;
      case vaVertCenter:
        c->MoveTo({l, t + (h - c->height_) / 2}, w, c->height_);
        break;
      case vaBottomLeft:
        c->MoveTo({l, t + h - c->height_}, c->width_, c->height_);
        break;
      default:
        break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Geometry

PointF TvxObject::OffsetTo(const TvxObject* ancestor) const {
  PointF off;
  // The loop stops before ancestor. With nullptr, or an object that is not an ancestor, it sums
  // all the way to the top, giving layer coordinates, because a layer's root sits at (0,0).
  for (const TvxObject* o = this; o && o != ancestor; o = o->Up()) {
    off.X += o->position_.X;
    off.Y += o->position_.Y;
  }
  return off;
}

RectF TvxObject::AbsoluteRect() const {
  const PointF off = OffsetTo(nullptr);
  return {off.X, off.Y, off.X + width_, off.Y + height_};
}

RectF TvxObject::AbsoluteClipRect() const {
  constexpr float kHuge = 1e9f;
  // Starts from a very large rectangle so each intersection only narrows it: every clipping
  // ancestor's absolute rectangle and the layer's rectangle narrow it in turn.
  RectF r{-kHuge, -kHuge, kHuge, kHuge};
  for (const TvxObject* a = Up(); a; a = a->Up()) {
    if (a->ClipChildren()) r = r.Intersect(a->AbsoluteRect());
  }
  if (TdxGUIObjectLayer* l = Layer()) r = r.Intersect(l->LocalRect());
  return r;
}

float TvxObject::EffectOutset() const {
  // The largest outset among the active effect children; 0 when there is none.
  float out = 0;
  for (const TvxObject* c : children_) {
    if (!c->isEffect_) continue;
    const auto* e = static_cast<const TvxEffect*>(c);
    if (e->Active()) out = std::max(out, e->Outset(*this));
  }
  return out;
}

RectF TvxObject::VisualRect() const {
  RectF r = AbsoluteRect();
  if (styleObject_ && styleObject_->visible_) r = r.Union(styleObject_->VisualRect());
  // Children of a clipping control show only inside it: a long list adds nothing to look at.
  if (!ClipChildren()) {
    for (const TvxObject* c : children_) {
      if (!c->isEffect_ && c->visible_) r = r.Union(c->VisualRect());
    }
  }
  // The effects draw around all the control draws, children outside it included.
  return r.Inflate(EffectOutset());
}

RectF TvxObject::ComputeDamageRect() const {
  // An effect damages its host's area instead of its own.
  if (isEffect_) return Up() ? Up()->ComputeDamageRect() : RectF{};
  RectF r = VisualRect();
  // What the ancestors' effects draw from these pixels changes as well.
  for (const TvxObject* a = Up(); a; a = a->Up()) {
    bool reflects = false;
    float glow = 0;
    for (const TvxObject* c : a->children_) {
      if (!c->isEffect_ || !static_cast<const TvxEffect*>(c)->Active()) continue;
      if (c->Kind() == ObjectKind::ReflectionEffect)
        reflects = true;
      else
        glow = std::max(glow, static_cast<const TvxEffect*>(c)->Outset(*a));
    }
    if (reflects) r = r.Union(a->VisualRect());
    if (glow > 0) r = r.Inflate(glow);
  }
  return r.Intersect(AbsoluteClipRect());
}

// True only when this object and every ancestor are visible and the top object holds a layer.
bool TvxObject::VisibleInLayer() const {
  const TvxObject* o = this;
  for (; o; o = o->Up()) {
    if (!o->visible_) return false;
    if (!o->Up()) break;
  }
  return o && o->layer_;
}

// ---------------------------------------------------------------------------------------------
// Change tracking and mouse

void TvxObject::DamageVisual() {
  // Nothing is recorded while the object is being destroyed, while damage is muted, or when it is
  // not shown in a layer.
  if (destroying_ || damageMuted) return;
  TdxGUIObjectLayer* l = Layer();
  if (!l || !VisibleInLayer()) return;
  l->Damage(ComputeDamageRect());
}

void TvxObject::ContentChanged() {
  ++contentVersion_;
  DamageVisual();
}

void TvxObject::Repaint() {
  // Repaint is the same as ContentChanged: a new content version and damage over the current area.
  ContentChanged();
}

namespace {
// The effects whose trigger reads the control's mouse-over state (they change with it), among
// its children and the parts of a style copy; stops at the first for which fn is true.
template <class Fn>
bool EachTriggered(const TvxObject* o, Fn fn) {
  // Plain children are searched only when they belong to a style copy, effects without a trigger
  // are skipped, and the walk returns true as soon as fn does.
  for (TvxObject* c : o->Children()) {
    if (c->IsEffect()) {
      if (!static_cast<TvxEffect*>(c)->Trigger().empty() && fn(c)) return true;
    } else if (c->StyledControl() && EachTriggered(c, fn)) {
      return true;
    }
  }
  return false;
}
}  // namespace

void TvxObject::SetMouseOver(bool over) {
  if (mouseOver_ == over) return;
  // Damage is taken both before and after the change, so an appearance that depends on the state
  // is redrawn over both its old and new extent. The repaint lambda returns false, so every
  // triggered effect is visited.
  DamageVisual();
  mouseOver_ = over;
  auto repaint = [](TvxObject* effect) {
    effect->Repaint();
    return false;
  };
  EachTriggered(this, repaint);
  if (styleObject_) EachTriggered(styleObject_, repaint);
  DamageVisual();
  auto handler = over ? OnMouseEnter : OnMouseLeave;
  if (handler) handler(this);
}

bool TvxObject::ShowsMouseOver() const {
  // True when either mouse handler is set or any effect with a trigger exists among the children
  // or the style copy's parts.
  auto any = [](TvxObject*) { return true; };
  return OnMouseEnter || OnMouseLeave || EachTriggered(this, any) ||
         (styleObject_ && EachTriggered(styleObject_, any));
}

// The base object ignores presses and wheel turns.
void TvxObject::DoMouseDown(PointF, bool) {}
void TvxObject::DoMouseWheel(PointF, int) {}

}  // namespace scene
