// The scene, its layers, style resources, bitmaps and the shared helpers.
#include "platform/scene/model/Scene.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/scene/model/SceneInternal.h"

namespace scene {

// ---------------------------------------------------------------------------------------------
// Helpers

std::string LowerAscii(std::string_view s) {
  // Only ASCII A to Z change; every other byte, UTF-8 sequences included, is kept as it is.
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Case is ignored only for ASCII letters, and different lengths never match. Example:
// u"Background" matches u"background", but an accented capital does not match its small letter.
bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
    if (x != y) return false;
  }
  return true;
}

// Keeps the overlap of both rectangles; when Empty() reports no overlap, a default RectF is
// returned instead of an inverted rectangle.
RectF RectF::Intersect(const RectF& o) const {
  RectF r{std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right),
          std::min(Bottom, o.Bottom)};
  if (r.Empty()) return {};
  return r;
}

// An empty side is ignored, so a default RectF works as the starting value when rectangles are
// collected into one.
RectF RectF::Union(const RectF& o) const {
  if (Empty()) return o;
  if (o.Empty()) return *this;
  return {std::min(Left, o.Left), std::min(Top, o.Top), std::max(Right, o.Right),
          std::max(Bottom, o.Bottom)};
}

namespace {
// Adds r to a short list of rectangles, merging overlaps; a long list collapses to its bounds.
void AddDamageRect(std::vector<RectF>& list, RectF r) {
  // Rectangles with no area are dropped.
  if (r.Empty()) return;
  // Merge with every rectangle it overlaps or touches, repeating as the rectangle grows.
  bool merged = true;
  while (merged) {
    merged = false;
    for (size_t i = 0; i < list.size(); ++i) {
      const RectF& o = list[i];
      // The <= tests merge rectangles that only share an edge as well. Example: 0,0,10,10 and
      // 10,0,20,10 become 0,0,20,10.
      if (r.Left <= o.Right && o.Left <= r.Right && r.Top <= o.Bottom && o.Top <= r.Bottom) {
        r = r.Union(o);
        list.erase(list.begin() + static_cast<ptrdiff_t>(i));
        merged = true;
        // The scan restarts after each merge, because the grown rectangle may now reach ones
        // checked earlier.
        break;
      }
    }
  }
  list.push_back(r);
  // Past 8 rectangles the list collapses into one bounding rectangle: fewer rectangles, but
  // possibly more area redrawn.
  constexpr size_t kMaxRects = 8;
  if (list.size() > kMaxRects) {
    RectF all;
    for (const RectF& o : list) all = all.Union(o);
    list.assign(1, all);
  }
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Bitmaps

namespace {
ImageDecoder& Decoder() {
  // A function-local static: one decoder for all bitmaps, made on first use.
  static ImageDecoder d;
  return d;
}
}  // namespace

void SetImageDecoder(ImageDecoder decoder) {
  // LoadFromStream reads the decoder at each call, so the new one applies to every later load.
  Decoder() = std::move(decoder);
}

TvxBitmap::TvxBitmap(int width, int height) {
  SetSize(width, height);
}

TvxBitmap::~TvxBitmap() {
  // Clears the token's pointer, so holders of the life token can see that the bitmap is gone.
  if (token_) token_->bitmap = nullptr;
}

const std::shared_ptr<TvxBitmap::Token>& TvxBitmap::LifeToken() const {
  // The token is made on first request and the same one is returned afterwards; token_ changes
  // inside a const method, so it must be mutable.
  if (!token_) token_ = std::make_shared<Token>(Token{const_cast<TvxBitmap*>(this)});
  return token_;
}

const std::shared_ptr<const std::vector<uint32_t>>& TvxBitmap::NoPixels() {
  // The shared pointer is allocated once and never deleted, so the returned reference stays valid
  // for the rest of the program.
  static const auto* none = new std::shared_ptr<const std::vector<uint32_t>>(
      std::make_shared<const std::vector<uint32_t>>());
  return *none;
}

// Copies share the pixels until one of them changes (a list of rows showing one picture).
TvxBitmap::TvxBitmap(const TvxBitmap& other)
    : width_(other.width_), height_(other.height_), pixels_(other.pixels_) {}

// Shares the other bitmap's pixel vector and fires Changed; this object's own token and OnChange
// stay. Self-assignment does nothing and fires nothing.
TvxBitmap& TvxBitmap::operator=(const TvxBitmap& other) {
  if (this != &other) {
    width_ = other.width_;
    height_ = other.height_;
    pixels_ = other.pixels_;
    Changed();
  }
  return *this;
}

void TvxBitmap::Changed() {
  ++version_;
  if (OnChange) OnChange();
}

void TvxBitmap::SetSize(int width, int height) {
  // Negative sizes become 0. A fresh all-zero vector replaces the pixels, so copies that shared
  // the old pixels keep them.
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  pixels_ = std::make_shared<const std::vector<uint32_t>>(
      static_cast<size_t>(width_) * static_cast<size_t>(height_), 0u);
  Changed();
}

namespace {
uint32_t PremultiplyColor(TAlphaColor c) {
  const uint32_t a = c >> 24;
  // Each colour channel is multiplied by alpha with rounding. Example: 0x80FF0000 has a=128, and
  // red becomes (255*128+127)/255 = 128, giving 0x80800000.
  auto ch = [a](uint32_t v) { return (v * a + 127) / 255; };
  return (a << 24) | (ch((c >> 16) & 0xFF) << 16) | (ch((c >> 8) & 0xFF) << 8) | ch(c & 0xFF);
}
}  // namespace

void TvxBitmap::Clear(TAlphaColor color) {
  // A new vector with the same pixel count, every pixel set to the premultiplied colour; bitmaps
  // sharing the old pixels are not changed.
  pixels_ = std::make_shared<const std::vector<uint32_t>>(pixels_->size(), PremultiplyColor(color));
  Changed();
}

void TvxBitmap::SetPixels(int width, int height, std::vector<uint32_t> pixels) {
  // Checks run before any change, so a bad call leaves the bitmap as it was. Example: 2x3 needs
  // exactly 6 entries.
  if (width < 0 || height < 0 ||
      pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    throw std::invalid_argument("bitmap pixels do not match the size");
  }
  width_ = width;
  height_ = height;
  pixels_ = std::make_shared<const std::vector<uint32_t>>(std::move(pixels));
  Changed();
}

void TvxBitmap::LoadFromStream(const uint8_t* data, size_t size) {
  DecodedImage img;
  const ImageDecoder& decode = Decoder();
  // No decoder, null or empty data, a decoder failure, a non-positive size or a wrong pixel count
  // all throw the same error; on success the pixels are stored as the decoder gave them.
  if (!decode || !data || size == 0 || !decode(data, size, &img) || img.Width <= 0 ||
      img.Height <= 0 ||
      img.Pixels.size() != static_cast<size_t>(img.Width) * static_cast<size_t>(img.Height)) {
    throw std::runtime_error("the data holds no readable picture");
  }
  SetPixels(img.Width, img.Height, std::move(img.Pixels));
}

void TvxBitmap::LoadFromFile(const std::u16string& path, float /*rotate*/) {
  // The whole file is read as bytes and decoded through LoadFromStream; the rotation argument is
  // not used.
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  if (!in) throw std::runtime_error("the picture file cannot be opened");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("the picture file cannot be read");
  LoadFromStream(bytes.data(), bytes.size());
}

// ---------------------------------------------------------------------------------------------
// The 3D part

void TdxVisualObject::SetVisible(bool v) {
  if (visible_ == v) return;
  // Visibility changes which layers take space, so the scene realigns its layers after marking
  // their poses.
  visible_ = v;
  PoseChanged();
  if (scene_) scene_->RealignLayers();
}

void TdxVisualObject::SetOpacity(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  if (opacity_ == v) return;
  opacity_ = v;
  PoseChanged();
}

void TdxVisualObject::PoseChanged() {
  // The base object marks the poses of all the scene's layers as changed.
  if (scene_) scene_->MarkLayersPosed();
}

bool TdxVisualObject::GetFloatProperty(std::string_view path, float* value) const {
  if (LowerAscii(path) == "opacity") {
    *value = opacity_;
    return true;
  }
  return false;
}

bool TdxVisualObject::SetFloatProperty(std::string_view path, float value) {
  if (LowerAscii(path) == "opacity") {
    SetOpacity(value);
    return true;
  }
  return false;
}

TdxGUIObjectLayer::TdxGUIObjectLayer(TdxScene* scene) : TdxVisualObject(scene) {}

TdxGUIObjectLayer::~TdxGUIObjectLayer() {
  // The root's layer_ is cleared before it is deleted, so the root's destructor does not damage
  // this dying layer or reset its root_.
  if (TvxObject* r = root_) {
    root_ = nullptr;
    r->layer_ = nullptr;
    delete r;
  }
}

void TdxGUIObjectLayer::PoseChanged() {
  // A layer marks only itself instead of all the scene's layers.
  poseChanged_ = true;
  if (scene_) scene_->NotifyChanged();
}

void TdxGUIObjectLayer::SetAlign(TdxLayerAlign a) {
  if (align_ == a) return;
  align_ = a;
  if (scene_) scene_->RealignLayers();
}

void TdxGUIObjectLayer::Resized() {
  // The root always fills the layer from its origin; then the whole layer is damaged.
  if (root_) root_->MoveTo({0, 0}, width_, height_);
  Damage(LocalRect());
  PoseChanged();
}

void TdxGUIObjectLayer::SetWidth(float w) {
  // Negative widths become 0. An aligned layer's size is then decided again by RealignLayers,
  // which may replace this width.
  w = std::max(0.0f, w);
  if (width_ == w) return;
  width_ = w;
  Resized();
  if (align_ != dxLayerNone && scene_) scene_->RealignLayers();
}

void TdxGUIObjectLayer::SetHeight(float h) {
  h = std::max(0.0f, h);
  if (height_ == h) return;
  height_ = h;
  Resized();
  if (align_ != dxLayerNone && scene_) scene_->RealignLayers();
}

void TdxGUIObjectLayer::SetDepth(float d) {
  if (depth_ == d) return;
  depth_ = d;
  PoseChanged();
}

void TdxGUIObjectLayer::SetPosition(TvxPoint3D p) {
  if (position_ == p) return;
  position_ = p;
  PoseChanged();
}

void TdxGUIObjectLayer::SetRotateAngle(TvxPoint3D r) {
  if (rotate_ == r) return;
  rotate_ = r;
  PoseChanged();
}

void TdxGUIObjectLayer::SetModulationColor(TAlphaColor c) {
  if (modulation_ == c) return;
  modulation_ = c;
  PoseChanged();
}

void TdxGUIObjectLayer::SetTwoSide(bool v) {
  if (twoSide_ == v) return;
  twoSide_ = v;
  PoseChanged();
}

void TdxGUIObjectLayer::SetFill(TAlphaColor c) {
  if (fill_ == c) return;
  fill_ = c;
  Damage(LocalRect());
}

RectF TdxGUIObjectLayer::SceneRect() const {
  // position_ is the layer's centre. Example: centre (100,50) with size 40x20 gives 80,40,120,60.
  const float l = position_.X - width_ / 2, t = position_.Y - height_ / 2;
  return {l, t, l + width_, t + height_};
}

void TdxGUIObjectLayer::SetRoot(TvxObject* root) {
  if (root == root_) return;
  if (root) {
    // SetParent(nullptr) takes root out of any parent, but returns early when root has no parent,
    // so the next line separately removes it from a layer it already roots.
    root->SetParent(nullptr);
    if (root->layer_) root->layer_->root_ = nullptr;
  }
  // The layer owns its root: the old root is deleted, not handed back.
  if (TvxObject* old = root_) {
    root_ = nullptr;
    old->layer_ = nullptr;
    delete old;
  }
  root_ = root;
  if (root) {
    root->layer_ = this;
    root->MoveTo({0, 0}, width_, height_);
    root->NotifyAttached();
  }
  Damage(LocalRect());
}

bool TdxGUIObjectLayer::GetFloatProperty(std::string_view path, float* value) const {
  const std::string p = LowerAscii(path);
  // Picks a pointer to the matching field; unknown names fall through to the base object, which
  // knows only opacity.
  const float* f = p == "position.x"      ? &position_.X
                   : p == "position.y"    ? &position_.Y
                   : p == "position.z"    ? &position_.Z
                   : p == "rotateangle.x" ? &rotate_.X
                   : p == "rotateangle.y" ? &rotate_.Y
                   : p == "rotateangle.z" ? &rotate_.Z
                   : p == "width"         ? &width_
                   : p == "height"        ? &height_
                   : p == "depth"         ? &depth_
                                          : nullptr;
  if (f) {
    *value = *f;
    return true;
  }
  return TdxVisualObject::GetFloatProperty(path, value);
}

bool TdxGUIObjectLayer::SetFloatProperty(std::string_view path, float value) {
  const std::string p = LowerAscii(path);
  // Position and rotation parts edit copies and go through SetPosition and SetRotateAngle, which
  // return early when nothing changed; both are called whichever part was set.
  TvxPoint3D pos = position_, rot = rotate_;
  if (p == "position.x") {
    pos.X = value;
  } else if (p == "position.y") {
    pos.Y = value;
  } else if (p == "position.z") {
    pos.Z = value;
  } else if (p == "rotateangle.x") {
    rot.X = value;
  } else if (p == "rotateangle.y") {
    rot.Y = value;
  } else if (p == "rotateangle.z") {
    rot.Z = value;
  } else if (p == "width") {
    SetWidth(value);
    return true;
  } else if (p == "height") {
    SetHeight(value);
    return true;
  } else if (p == "depth") {
    SetDepth(value);
    return true;
  } else {
    return TdxVisualObject::SetFloatProperty(path, value);
  }
  SetPosition(pos);
  SetRotateAngle(rot);
  return true;
}

void TdxGUIObjectLayer::Damage(const RectF& r) {
  // Damage is clipped to the layer; empty results are dropped, and the rest is merged and reported
  // to the scene.
  const RectF c = r.Intersect(LocalRect());
  if (c.Empty()) return;
  AddDamageRect(damage_, c);
  if (scene_) scene_->NotifyChanged();
}

std::vector<RectF> TdxGUIObjectLayer::TakeContentDamage() {
  // Hands the list over and leaves the layer with an empty one.
  std::vector<RectF> out;
  out.swap(damage_);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Mouse input

TvxObject* TdxGUIObjectLayer::HoverObject() const {
  // hover_ holds a token rather than the object, and the object is read through it.
  return hover_ ? static_cast<TvxObject*>(hover_->object) : nullptr;
}

bool TdxGUIObjectLayer::ShowsPointer() const {
  // The pointer is shown when the hovered object reacts to mouse-over or a list box has a hot
  // item.
  if (TvxObject* h = HoverObject(); h && h->ShowsMouseOver()) return true;
  auto* lb = hotList_ ? static_cast<TvxListBox*>(hotList_->object) : nullptr;
  return lb && lb->HotItem();
}

namespace {
TvxObject* HitIn(TvxObject* o, PointF p) {
  // Invisible or disabled objects and effects are skipped together with their subtrees.
  if (!o->Visible() || !o->Enabled() || o->IsEffect()) return nullptr;
  // p is in the parent's coordinates and becomes o's local coordinates by subtracting o's
  // position.
  const PointF lp{p.X - o->Position().X, p.Y - o->Position().Y};
  const bool inside = o->LocalRect().Contains(lp);
  // Children of a non-clipping object may be hit outside its rectangle. They are tried from last
  // to first, so the last child in the list wins.
  if (inside || !o->ClipChildren()) {
    const auto& kids = o->Children();
    for (size_t i = kids.size(); i-- > 0;) {
      if (TvxObject* h = HitIn(kids[i], lp)) return h;
    }
  }
  // The object itself is hit only inside its rectangle and when HitTest() allows it; otherwise the
  // point falls through.
  return inside && o->HitTest() ? o : nullptr;
}
}  // namespace

TvxObject* TdxGUIObjectLayer::ObjectAtPoint(PointF p) const {
  // The root sits at (0,0), so layer coordinates serve as the root's parent coordinates.
  if (!root_ || !LocalRect().Contains(p)) return nullptr;
  return HitIn(root_, p);
}

// The list box whose scroll bar a press holds, or nullptr.
static TvxListBox* PressedBar(const std::shared_ptr<TdxObject::Token>& pressed) {
  // Returns the pressed object only when it is a list box that reports its scroll bar as pressed.
  auto* lb =
      pressed ? dynamic_cast<TvxListBox*>(static_cast<TvxObject*>(pressed->object)) : nullptr;
  return lb && lb->ScrollBarPressed() ? lb : nullptr;
}

void TdxGUIObjectLayer::MouseMove(PointF p) {
  // While a scroll bar is held, every move goes to it in list coordinates, and hover does not
  // change.
  if (TvxListBox* lb = PressedBar(pressed_)) {
    const RectF abs = lb->AbsoluteRect();
    lb->DragScrollBar({p.X - abs.Left, p.Y - abs.Top});
    return;
  }
  TvxObject* h = ObjectAtPoint(p);
  UpdateHotItem(h, p);
  TvxObject* cur = HoverObject();
  if (h == cur) return;
  // The token is taken before the leave handler runs, and hover_ is cleared first, so that handler
  // sees no hovered object.
  std::shared_ptr<Token> next = h ? h->LifeToken() : nullptr;
  hover_.reset();
  if (cur) cur->SetMouseOver(false);
  // A leave handler may have removed the new object.
  if (next && next->object) {
    hover_ = next;
    static_cast<TvxObject*>(next->object)->SetMouseOver(true);
  }
}

// The list box the pointer is over marks the item under it: rows whose hit testing is off
// leave the hover to the list box itself, yet the user sees which row the pointer is on.
void TdxGUIObjectLayer::UpdateHotItem(TvxObject* h, PointF p) {
  TvxListBox* lb = nullptr;
  // The nearest list box at or above h. A list that is no longer under the pointer loses its hot
  // item.
  for (TvxObject* o = h; o && !lb; o = o->Parent()) lb = dynamic_cast<TvxListBox*>(o);
  auto* old = hotList_ ? static_cast<TvxListBox*>(hotList_->object) : nullptr;
  if (old && old != lb) old->SetHotItem(nullptr);
  hotList_ = lb ? lb->LifeToken() : nullptr;
  if (!lb) return;
  const RectF abs = lb->AbsoluteRect();
  lb->SetHotItem(lb->ItemAt({p.X - abs.Left, p.Y - abs.Top}));
}

void TdxGUIObjectLayer::MouseLeave() {
  UpdateHotItem(nullptr, {});
  TvxObject* cur = HoverObject();
  hover_.reset();
  if (cur) cur->SetMouseOver(false);
}

void TdxGUIObjectLayer::MouseDown(PointF p, bool doubleClick) {
  // The move runs first, so hover and hot item match the press point.
  MouseMove(p);
  TvxObject* h = ObjectAtPoint(p);
  pressed_ = h ? h->LifeToken() : nullptr;
  if (!h) return;
  std::shared_ptr<Token> tok = h->LifeToken();
  const RectF abs = h->AbsoluteRect();
  h->DoMouseDown({p.X - abs.Left, p.Y - abs.Top}, doubleClick);
  // PressedBar is checked after DoMouseDown, which is where a list box can report its scroll bar
  // as pressed.
  if (PressedBar(pressed_)) return;  // the scroll bar's own press: no double click
  // tok->object is checked again because the press handler may have removed the object.
  if (doubleClick && tok->object && h->OnDblClick) {
    auto handler = h->OnDblClick;
    handler(h);
  }
}

void TdxGUIObjectLayer::MouseUp(PointF p) {
  // The press is taken and cleared before any handler runs.
  std::shared_ptr<Token> pressed = std::move(pressed_);
  pressed_.reset();
  if (TvxListBox* lb = PressedBar(pressed)) {
    lb->ReleaseScrollBar();
    MouseMove(p);  // the hover may have moved on during the drag
    return;
  }
  // A click needs the pressed object to be alive and to be the object under the release point.
  if (!pressed || !pressed->object) return;
  TvxObject* h = ObjectAtPoint(p);
  if (h != pressed->object || !h->OnClick) return;
  auto handler = h->OnClick;
  handler(h);
}

void TdxGUIObjectLayer::MouseWheel(PointF p, int delta) {
  TvxObject* o = ObjectAtPoint(p);
  while (o && !dynamic_cast<TvxListBox*>(o)) o = o->Parent();
  if (!o) return;
  const RectF abs = o->AbsoluteRect();
  o->DoMouseWheel({p.X - abs.Left, p.Y - abs.Top}, delta);
}

// ---------------------------------------------------------------------------------------------
// Style resources

namespace {
uint64_t NextTemplateSerial() {
  // Starts at 1, so the 0 that ApplyStyle uses for no template never names a template.
  static uint64_t serial = 0;
  return ++serial;
}
}  // namespace

TvxResources::TvxResources(TdxScene* scene) : scene_(scene) {
  // The built-in style named listboxstyle: a layout holding a client-aligned, non-hittable rounded
  // rectangle named background. Defaults are searched after added styles, so AddStyle with the
  // same name overrides it.
  auto* list = new TvxLayout();
  list->SetStyleName(u"listboxstyle");
  auto* panel = new TvxRectangle();
  panel->SetStyleName(u"background");
  panel->SetAlign(vaClient);
  panel->SetHitTest(false);
  panel->SetFill(TvxBrush::Solid(0x59000000));
  panel->SetStroke(TvxBrush::Solid(0x38FFFFFF));
  panel->SetXRadius(6);
  panel->SetYRadius(6);
  panel->SetParent(list);
  list->templateSerial_ = NextTemplateSerial();
  defaults_.push_back(list);
}

TvxResources::~TvxResources() {
  // The resources own every template, both added and built in.
  for (TvxObject* s : styles_) delete s;
  for (TvxObject* s : defaults_) delete s;
}

void TvxResources::AddStyle(TvxObject* style) {
  // Takes ownership. A style with the same name (case-insensitive) is deleted and replaced, and
  // the new serial makes ReapplyStyles copy it again into every object that uses it.
  if (!style) return;
  style->SetParent(nullptr);
  for (auto it = styles_.begin(); it != styles_.end(); ++it) {
    if (SameText((*it)->StyleName(), style->StyleName())) {
      delete *it;
      styles_.erase(it);
      break;
    }
  }
  style->templateSerial_ = NextTemplateSerial();
  styles_.push_back(style);
  if (scene_) scene_->ReapplyStyles();
}

TvxObject* TvxResources::FindStyle(std::u16string_view name) const {
  // An empty name never finds a style.
  if (name.empty()) return nullptr;
  for (TvxObject* s : styles_) {
    if (SameText(s->StyleName(), name)) return s;
  }
  for (TvxObject* s : defaults_) {
    if (SameText(s->StyleName(), name)) return s;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The scene

bool SceneDamage::Empty() const {
  return !Full && Layers.empty();
}

TdxScene::TdxScene()
    : root_(new TdxVisualObject(this)), resources_(std::make_unique<TvxResources>(this)) {}

TdxScene::~TdxScene() {
  // OnChange is cleared first, so destroying layers and resources reports nothing outside. Layers
  // go before the resources.
  OnChange = nullptr;
  layers_.clear();
  resources_.reset();
}

void TdxScene::SetSize(float width, float height) {
  width = std::max(0.0f, width);
  height = std::max(0.0f, height);
  if (width_ == width && height_ == height) return;
  width_ = width;
  height_ = height;
  // Size, fill and transparency changes mark the whole scene for redraw.
  full_ = true;
  RealignLayers();
  NotifyChanged();
}

void TdxScene::SetFill(TAlphaColor c) {
  if (fill_ == c) return;
  fill_ = c;
  full_ = true;
  NotifyChanged();
}

void TdxScene::SetTransparency(bool v) {
  if (transparency_ == v) return;
  transparency_ = v;
  full_ = true;
  NotifyChanged();
}

TdxGUIObjectLayer* TdxScene::AddLayer() {
  layers_.push_back(std::unique_ptr<TdxGUIObjectLayer>(new TdxGUIObjectLayer(this)));
  NotifyChanged();
  return layers_.back().get();
}

void TdxScene::RealignLayers() {
  // Sets an aligned layer's place and size directly, then lets it react once.
  auto place = [](TdxGUIObjectLayer* l, float w, float h, float cx, float cy) {
    const bool resized = l->width_ != w || l->height_ != h;
    l->width_ = w;
    l->height_ = h;
    if (resized) l->Resized();
    l->SetPosition({cx, cy, l->position_.Z});
  };
  // Top layers stack downwards in list order, and bottom layers stack upwards from the end.
  // Example: scene 800x600 with a top layer of height 40 and a bottom one of 60 gives centres
  // (400,20) and (400,570), and a client layer of height 500 centred at (400,290).
  float top = 0, bottom = height_;
  for (auto& l : layers_) {
    if (l->Visible() && l->align_ == dxLayerTop) {
      place(l.get(), width_, l->height_, width_ / 2, top + l->height_ / 2);
      top += l->height_;
    }
  }
  for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
    auto& l = *it;
    if (l->Visible() && l->align_ == dxLayerBottom) {
      bottom -= l->height_;
      place(l.get(), width_, l->height_, width_ / 2, bottom + l->height_ / 2);
    }
  }
  // When top and bottom bands overlap, client layers get height 0. Each client layer fills the
  // same band.
  const float h = std::max(0.0f, bottom - top);
  for (auto& l : layers_) {
    if (l->Visible() && l->align_ == dxLayerClient)
      place(l.get(), width_, h, width_ / 2, top + h / 2);
  }
}

void TdxScene::MarkLayersPosed() {
  // Marks every layer and reports once.
  for (auto& l : layers_) l->poseChanged_ = true;
  NotifyChanged();
}

void TdxScene::ReapplyStyles() {
  for (auto& l : layers_) {
    if (l->root_) l->root_->ApplyStyleTree();
  }
}

void TdxScene::NotifyChanged() {
  // notified_ coalesces reports: OnChange fires once until TakeDamage resets the flag.
  if (notified_) return;
  notified_ = true;
  if (OnChange) OnChange();
}

bool TdxScene::NeedsFrame() const {
  if (full_) return true;
  for (const auto& l : layers_) {
    if (l->poseChanged_ || !l->damage_.empty()) return true;
  }
  return false;
}

SceneDamage TdxScene::TakeDamage() {
  // Clears all pending change and returns only the layers that have a pose change or damage
  // rectangles.
  SceneDamage d;
  d.Full = full_;
  full_ = false;
  notified_ = false;
  for (auto& l : layers_) {
    LayerDamage ld;
    ld.Layer = l.get();
    ld.PoseChanged = l->poseChanged_;
    l->poseChanged_ = false;
    ld.Rects = l->TakeContentDamage();
    if (ld.PoseChanged || !ld.Rects.empty()) d.Layers.push_back(std::move(ld));
  }
  return d;
}

bool TdxScene::Animating() const {
  return SceneAnimating(this);
}

}  // namespace scene
