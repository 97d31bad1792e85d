// The scene toolkit's portable model: a scene of flat layers, each holding a tree of vector
// controls with styles, effects and float animations. The model never draws and never calls the
// operating system; a renderer walks it (layers, then each layer's tree back to front), reads the
// properties and the damage, and a host feeds it mouse events in layer coordinates.
//
// Drawing: for each layer in Layers() order (bottom first), its Root() tree depth first: an
// object that is not Visible() is skipped with its subtree; otherwise its own look (by Kind()),
// then its StyleObject() tree, then its Children() in order, then (a list box) its scroll bar.
// Children with IsEffect() are not drawn themselves: while Active() they change how their parent's
// drawn pixels look. Objects give their place in layer pixels (AbsoluteRect), their clipping
// (AbsoluteClipRect), opacity and ContentVersion (a cache of an object's look stays good while the
// version is the same). Before each frame the renderer takes the scene's damage (TakeDamage); an
// empty damage means nothing needs drawing. OnChange tells the host that a frame is wanted.
//
// Mouse: the host maps a window point to a layer point and calls that layer's MouseMove,
// MouseDown, MouseUp, MouseWheel and MouseLeave.
//
// Threads: everything here is used on the UI thread only. Animations run on vcl::Ui()'s clock
// and timer.
//
// Ownership: a parent owns its children (deleting an object deletes its subtree and takes it out
// of its parent); a layer owns its root object; the scene owns its layers and style resources.
// An object that has no parent is owned by whoever created it.
//
// Layout: an object's Margins are the space kept free inside it for its aligned children; its
// Padding is the space kept free around it when its parent aligns it. Aligned children are
// placed in this order: vaTop, vaBottom, vaLeft, vaRight (each taking its strip from what is
// left), then vaClient, vaHorzCenter, vaVertCenter and vaBottomLeft in the rest. Top and left
// strips are taken in child order from the top and the left edge; bottom and right strips in
// reverse child order from the bottom and the right edge, so children stand in child order from
// top to bottom and from left to right. Hidden children take no space. A layer's root object
// always fills the layer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace scene {

// While something moves, the scene changes (and is drawn) once per this many milliseconds: about
// the display's rate. An animation also lands on its end, whenever that falls.
constexpr unsigned kFrameIntervalMs = 16;

// A colour as written in styles: straight (not premultiplied) 0xAARRGGBB.
using TAlphaColor = uint32_t;

struct PointF {
  float X = 0;
  float Y = 0;
  bool operator==(const PointF&) const = default;
};

struct RectF {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;

  float Width() const { return Right - Left; }
  float Height() const { return Bottom - Top; }
  bool Empty() const { return !(Right > Left && Bottom > Top); }
  // Left and top edges inside, right and bottom edges outside.
  bool Contains(PointF p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  RectF Offset(float dx, float dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
  RectF Inflate(float d) const { return {Left - d, Top - d, Right + d, Bottom + d}; }
  RectF Intersect(const RectF& o) const;
  RectF Union(const RectF& o) const;  // an empty side counts as nothing
  bool operator==(const RectF&) const = default;
};

// Margins and Padding.
struct TvxBounds {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
  bool operator==(const TvxBounds&) const = default;
};

struct TvxPoint3D {
  float X = 0;
  float Y = 0;
  float Z = 0;
  bool operator==(const TvxPoint3D&) const = default;
};

enum TvxAlign {
  vaNone,
  vaTop,
  vaBottom,
  vaLeft,
  vaRight,
  vaClient,
  vaHorzCenter,  // centred across, full height
  vaVertCenter,  // centred down, full width
  vaBottomLeft,  // in the bottom left corner, keeping its size
};

enum TdxLayerAlign { dxLayerNone, dxLayerTop, dxLayerClient, dxLayerBottom };

enum TvxTextAlign { vgTextAlignCenter, vgTextAlignNear, vgTextAlignFar };

enum TvxImageWrap {
  vgImageFit,      // scaled to fit inside, aspect kept, centred
  vgImageStretch,  // stretched over the whole image
};

enum TvxAnimationType { vgAnimationIn };
enum TvxInterpolationType { vgInterpolationLinear };

enum TvxBrushKind { vgBrushNone, vgBrushSolid, vgBrushGradient };

struct TvxGradientPoint {
  TAlphaColor Color = 0;
  float Offset = 0;  // 0..1 along the gradient
  bool operator==(const TvxGradientPoint&) const = default;
};

// A fill or stroke. A gradient is linear from StartPosition to StopPosition, given in fractions
// of the shape's size (top to bottom by default); points of equal offset keep their order and
// the last one wins beyond them.
struct TvxBrush {
  TvxBrushKind Kind = vgBrushSolid;
  TAlphaColor Color = 0xFFFFFFFF;
  std::vector<TvxGradientPoint> Points;
  PointF StartPosition{0, 0};
  PointF StopPosition{0, 1};
  bool operator==(const TvxBrush&) const = default;

  static TvxBrush None() { return {vgBrushNone, 0, {}, {0, 0}, {0, 1}}; }
  static TvxBrush Solid(TAlphaColor c) { return {vgBrushSolid, c, {}, {0, 0}, {0, 1}}; }
  static TvxBrush Gradient(std::vector<TvxGradientPoint> points) {
    return {vgBrushGradient, 0, std::move(points), {0, 0}, {0, 1}};
  }
};

struct TvxFont {
  std::u16string Family = u"Tahoma";
  float Size = 11;  // em height in pixels
  bool Bold = false;
  bool Italic = false;
  bool operator==(const TvxFont&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Bitmaps

// A decoded picture: premultiplied 0xAARRGGBB pixels, top row first.
struct DecodedImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;
};
// Decodes a PNG (or any picture format the platform reads) held in memory. Returns false when
// the bytes hold no readable picture.
using ImageDecoder = std::function<bool(const uint8_t* data, size_t size, DecodedImage* out)>;
// Installs the process's picture decoder (the Windows side installs one at start; tests install
// their own). Without one every load fails.
void SetImageDecoder(ImageDecoder decoder);

class TvxBitmap {
 public:
  TvxBitmap() = default;
  TvxBitmap(int width, int height);
  // Copies the picture, not the change handler.
  TvxBitmap(const TvxBitmap& other);
  TvxBitmap& operator=(const TvxBitmap& other);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsEmpty() const { return width_ <= 0 || height_ <= 0; }
  // Premultiplied 0xAARRGGBB, Width() * Height() of them, top row first.
  const uint32_t* Pixels() const { return pixels_->data(); }
  // The pixels themselves, shared with the copies and replaced on every change: caches of
  // scaled forms key on them (holding them weakly, so a later picture is never mistaken for
  // one that is gone).
  const std::shared_ptr<const std::vector<uint32_t>>& SharedPixels() const { return pixels_; }

  // New size, every pixel 0.
  void SetSize(int width, int height);
  // Every pixel becomes color (straight ARGB; 0 is fully transparent).
  void Clear(TAlphaColor color);
  // Decodes the bytes; the bitmap takes the picture's size and pixels. Throws
  // std::runtime_error when they hold no readable picture; the bitmap then stays as it was.
  void LoadFromStream(const uint8_t* data, size_t size);
  // Reads the file and loads it as LoadFromStream does; throws std::runtime_error when the file
  // cannot be read. Only rotation 0 is supported.
  void LoadFromFile(const std::u16string& path, float rotate = 0);
  // Takes the given pixels (premultiplied, width * height of them).
  void SetPixels(int width, int height, std::vector<uint32_t> pixels);

  // Counts changes of the picture, for caches of its scaled or drawn forms.
  uint64_t Version() const { return version_; }
  // Tells whether the bitmap still exists: a late download checks it on the UI thread, after
  // handing its result over, before loading (the bitmap goes away on that thread).
  struct Token {
    TvxBitmap* bitmap;
  };
  const std::shared_ptr<Token>& LifeToken() const;
  ~TvxBitmap();
  // Raised after each change; set by the object that shows the bitmap.
  std::function<void()> OnChange;

 private:
  void Changed();
  int width_ = 0;
  int height_ = 0;
  // Shared by copies; every change puts new pixels in place.
  // Empty bitmaps share one empty pixel list.
  std::shared_ptr<const std::vector<uint32_t>> pixels_ = NoPixels();
  static const std::shared_ptr<const std::vector<uint32_t>>& NoPixels();
  uint64_t version_ = 1;
  // Made when first asked for: most bitmaps (a button's in every row) never are.
  mutable std::shared_ptr<Token> token_;
};

class TdxScene;
class TdxGUIObjectLayer;
class TvxObject;
class TvxListBox;
class TvxResources;

// ---------------------------------------------------------------------------------------------
// The base of every object: names, tags and float animations.

class TdxObject {
 public:
  virtual ~TdxObject();
  TdxObject(const TdxObject&) = delete;
  TdxObject& operator=(const TdxObject&) = delete;

  const std::u16string& Name() const { return name_; }
  void SetName(std::u16string name) { name_ = std::move(name); }
  int32_t Tag() const { return tag_; }
  void SetTag(int32_t tag) { tag_ = tag; }
  const std::u16string& TagString() const { return tagString_; }
  void SetTagString(std::u16string s) { tagString_ = std::move(s); }
  float TagFloat() const { return tagFloat_; }
  void SetTagFloat(float f) { tagFloat_ = f; }

  // Float properties by path, letter case ignored: "Opacity", "Width", "Height", "Position.X",
  // "Position.Y", and on layers also "Position.Z", "RotateAngle.X", "RotateAngle.Y",
  // "RotateAngle.Z" and "Depth". False for an unknown path.
  virtual bool GetFloatProperty(std::string_view path, float* value) const;
  virtual bool SetFloatProperty(std::string_view path, float value);

  // Starts animating the property from its current value to target over the given seconds and
  // returns at once. First stops a running animation of the same property on this object, which
  // sets that property to its own target and counts as ended. An unknown path animates nothing.
  void AnimateFloat(std::string_view path, float target, float seconds,
                    TvxAnimationType type = vgAnimationIn,
                    TvxInterpolationType interpolation = vgInterpolationLinear);
  // As AnimateFloat, then handles the UI loop's messages (vcl::Ui().HandleMessage) until this
  // animation has ended, by running out or by being stopped, or the loop has been terminated.
  void AnimateFloatWait(std::string_view path, float target, float seconds,
                        TvxAnimationType type = vgAnimationIn,
                        TvxInterpolationType interpolation = vgInterpolationLinear);
  bool IsAnimating(std::string_view path) const;
  bool IsAnimating() const;

  // A handle that tells whether the object still exists.
  struct Token {
    TdxObject* object;
  };
  const std::shared_ptr<Token>& LifeToken() const;

  // The scene the object is in, or nullptr.
  virtual TdxScene* Scene() const = 0;

 protected:
  TdxObject();
  // Copies the name and tags (used when a style template is copied).
  void CopyBaseFrom(const TdxObject& other);

 private:
  std::u16string name_;
  int32_t tag_ = 0;
  std::u16string tagString_;
  float tagFloat_ = 0;
  // Made when first asked for: the objects of rows that are never drawn, hovered or animated
  // never need one.
  mutable std::shared_ptr<Token> token_;
};

// A float animation set up ahead and started later (a fade-in when a window is loaded).
class TdxFloatAnimation {
 public:
  explicit TdxFloatAnimation(TdxObject* target) : target_(target) {}
  std::string PropertyName;
  float StartValue = 0;
  float StopValue = 0;
  float Duration = 0.2f;  // seconds
  // Sets the property to StartValue and animates it to StopValue.
  void Start();
  bool Running() const;

 private:
  TdxObject* target_;
};

// ---------------------------------------------------------------------------------------------
// The 3D part: the scene's root and its flat layers.

class TdxVisualObject : public TdxObject {
 public:
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  float Opacity() const { return opacity_; }
  void SetOpacity(float v);

  bool GetFloatProperty(std::string_view path, float* value) const override;
  bool SetFloatProperty(std::string_view path, float value) override;
  TdxScene* Scene() const override { return scene_; }

 protected:
  explicit TdxVisualObject(TdxScene* scene) : scene_(scene) {}
  virtual void PoseChanged();
  TdxScene* scene_;

 private:
  friend class TdxScene;
  bool visible_ = true;
  float opacity_ = 1;
};

// A flat layer of vector controls placed in the scene. Its Position is the layer's centre in
// scene pixels; the layer turns about its centre by RotateAngle (degrees) and moves away by
// Position.Z. Its controls are laid out in layer pixels, (0, 0) at its top left corner.
class TdxGUIObjectLayer : public TdxVisualObject {
 public:
  ~TdxGUIObjectLayer() override;

  TdxLayerAlign Align() const { return align_; }
  void SetAlign(TdxLayerAlign a);
  float Width() const { return width_; }
  float Height() const { return height_; }
  float Depth() const { return depth_; }
  void SetWidth(float w);
  void SetHeight(float h);
  void SetDepth(float d);
  const TvxPoint3D& Position() const { return position_; }
  void SetPosition(TvxPoint3D p);
  const TvxPoint3D& RotateAngle() const { return rotate_; }
  void SetRotateAngle(TvxPoint3D r);
  TAlphaColor ModulationColor() const { return modulation_; }
  void SetModulationColor(TAlphaColor c);
  bool TwoSide() const { return twoSide_; }
  void SetTwoSide(bool v);
  TAlphaColor Fill() const { return fill_; }  // drawn under the controls; 0: none
  void SetFill(TAlphaColor c);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool v) { showHint_ = v; }

  // The layer's rectangle in scene pixels when it is not turned and not moved in depth.
  RectF SceneRect() const;
  RectF LocalRect() const { return {0, 0, width_, height_}; }

  // The root object; it always fills the layer. SetRoot takes ownership (and deletes the old
  // root).
  TvxObject* Root() const { return root_; }
  void SetRoot(TvxObject* root);

  bool GetFloatProperty(std::string_view path, float* value) const override;
  bool SetFloatProperty(std::string_view path, float value) override;

  // Mouse input in layer pixels, from the host. The press goes to the topmost object under the
  // pointer that is visible, enabled and has HitTest on (ObjectAtPoint).
  // MouseMove: updates the object under the pointer (IsMouseOver, OnMouseEnter/OnMouseLeave,
  // and the effects triggered by "IsMouseOver=true").
  void MouseMove(PointF p);
  // doubleClick: the second press of a double click; it raises OnDblClick of the object.
  void MouseDown(PointF p, bool doubleClick = false);
  // OnClick when the pointer is released over the object that took the press.
  void MouseUp(PointF p);
  // delta in wheel units (120 per notch, positive away from the user): scrolls the list box
  // under the pointer.
  void MouseWheel(PointF p, int delta);
  // The pointer has left the layer.
  void MouseLeave();
  TvxObject* ObjectAtPoint(PointF p) const;
  TvxObject* HoverObject() const;
  // Whether anything shows where the pointer is: the object under it shows it, or a list box
  // marks the item under it. When nothing does, its leave changes nothing.
  bool ShowsPointer() const;

  // Layer pixels whose look changed since the last TakeContentDamage, merged into a short
  // list; taking them clears them.
  std::vector<RectF> TakeContentDamage();
  // Adds layer pixels that must be drawn again (clipped to the layer).
  void Damage(const RectF& r);

 private:
  friend class TdxScene;
  friend class TvxObject;
  explicit TdxGUIObjectLayer(TdxScene* scene);
  void PoseChanged() override;
  void Resized();
  void UpdateHotItem(TvxObject* hovered, PointF p);
  TdxLayerAlign align_ = dxLayerNone;
  float width_ = 0;
  float height_ = 0;
  float depth_ = 0;
  TvxPoint3D position_;
  TvxPoint3D rotate_;
  TAlphaColor modulation_ = 0xFFFFFFFF;
  bool twoSide_ = false;
  TAlphaColor fill_ = 0;
  bool showHint_ = false;
  TvxObject* root_ = nullptr;
  std::vector<RectF> damage_;
  bool poseChanged_ = true;
  std::shared_ptr<TdxObject::Token> hover_;
  std::shared_ptr<TdxObject::Token> pressed_;
  std::shared_ptr<TdxObject::Token> hotList_;  // the list box under the pointer
};

// Damage of one frame, in the order the layers are drawn.
struct LayerDamage {
  TdxGUIObjectLayer* Layer = nullptr;
  // The layer's place, turn, size, opacity, visibility or modulation changed: the frame must be
  // drawn again where the layer stood and where it stands now.
  bool PoseChanged = false;
  std::vector<RectF> Rects;  // layer pixels whose content changed
};
struct SceneDamage {
  bool Full = false;  // the whole frame (first frame, size or fill changed)
  std::vector<LayerDamage> Layers;
  bool Empty() const;
};

// Named style templates. A style is an object tree; its root's StyleName is the style's name,
// and a control whose Resource names it gets a copy of the tree. Names match regardless of
// letter case. Like the toolkit it stands for, it ships default styles that a scene's own
// styles of the same name override: "listboxstyle", a list's panel (a translucent dark
// rectangle with a faint rim, its part "background").
class TvxResources {
 public:
  explicit TvxResources(TdxScene* scene);
  ~TvxResources();
  // Takes ownership; a style of the same name is replaced. Controls of the scene that name the
  // style get it.
  void AddStyle(TvxObject* style);
  // The scene's own style of that name, else the default one; nullptr when neither exists.
  TvxObject* FindStyle(std::u16string_view name) const;

 private:
  TdxScene* scene_;
  std::vector<TvxObject*> styles_;
  std::vector<TvxObject*> defaults_;
  friend class TvxObject;
};

class TdxScene {
 public:
  TdxScene();
  ~TdxScene();
  TdxScene(const TdxScene&) = delete;
  TdxScene& operator=(const TdxScene&) = delete;

  float Width() const { return width_; }
  float Height() const { return height_; }
  // Lays the aligned layers out again: top layers from the top, bottom layers from the bottom,
  // the client layer in between, each as wide as the scene.
  void SetSize(float width, float height);
  TAlphaColor Fill() const { return fill_; }
  void SetFill(TAlphaColor c);
  TAlphaColor AmbientColor() const { return ambient_; }
  void SetAmbientColor(TAlphaColor c) { ambient_ = c; }
  // The scene is see-through where nothing is drawn (a per-pixel-alpha window).
  bool Transparency() const { return transparency_; }
  void SetTransparency(bool v);
  // A press that no control takes drags the window.
  bool DragWindow() const { return dragWindow_; }
  void SetDragWindow(bool v) { dragWindow_ = v; }

  // The root object: its opacity applies to every layer.
  TdxVisualObject* Root() { return root_.get(); }
  // A new layer, owned by the scene and drawn over the layers added before it.
  TdxGUIObjectLayer* AddLayer();
  size_t LayerCount() const { return layers_.size(); }
  TdxGUIObjectLayer* Layers(size_t i) const { return layers_[i].get(); }

  TvxResources& Resources() { return *resources_; }

  // Change tracking. The renderer takes the damage before drawing a frame; with nothing
  // changed since the last frame it is empty and nothing needs drawing.
  bool NeedsFrame() const;
  SceneDamage TakeDamage();
  // Raised once when the scene goes from unchanged to changed; the host asks for a frame.
  std::function<void()> OnChange;
  // An animation or a running indicator of this scene is in progress: more frames follow.
  bool Animating() const;

  // Internal: a layer or object reports a change; styles changed.
  void NotifyChanged();
  void RealignLayers();
  void MarkLayersPosed();
  void ReapplyStyles();

 private:
  float width_ = 0;
  float height_ = 0;
  TAlphaColor fill_ = 0xFF000000;
  TAlphaColor ambient_ = 0xFF202020;
  bool transparency_ = false;
  bool dragWindow_ = false;
  bool full_ = true;
  bool notified_ = false;
  std::unique_ptr<TdxVisualObject> root_;
  std::vector<std::unique_ptr<TdxGUIObjectLayer>> layers_;
  std::unique_ptr<TvxResources> resources_;
};

// ---------------------------------------------------------------------------------------------
// The 2D part: vector controls.

enum class ObjectKind {
  Layout,
  Background,
  Rectangle,
  Text,
  Label,
  Image,
  Button,
  BitmapButton,
  ToolBar,
  ToolButton,
  ListBox,
  HorzListBox,
  ListBoxItem,
  ProgressBar,
  AniIndicator,
  GlowEffect,
  ReflectionEffect,
};

class TvxObject : public TdxObject {
 public:
  ~TvxObject() override;
  virtual ObjectKind Kind() const = 0;
  bool IsEffect() const { return isEffect_; }

  // Tree. SetParent moves the object (with its subtree) to the end of the new parent's
  // children; the parent owns it. SetParent(nullptr) takes it out; its creator owns it again.
  TvxObject* Parent() const { return parent_; }
  void SetParent(TvxObject* parent);
  // Children in drawing order (back to front), effects included; the style copy is not among
  // them.
  const std::vector<TvxObject*>& Children() const { return children_; }
  // The copy of the style named by Resource, drawn over the object's own look and under its
  // children; nullptr when none applies.
  TvxObject* StyleObject() const { return styleObject_; }
  // For an object inside a style copy: the control that the copy styles.
  TvxObject* StyledControl() const;
  TdxGUIObjectLayer* Layer() const;
  TdxScene* Scene() const override;
  // Moves the object to the end of its parent's children, in front of its siblings.
  void BringToFront();

  // The first object below this one (children and style copies, depth first in child order)
  // whose BindingName matches, letter case ignored; nullptr when none.
  TvxObject* FindBinding(std::u16string_view name) const;
  // The text of that object (of a text, label, button or list box item); empty when none.
  std::u16string Binding(std::u16string_view name) const;
  // The first object below this one whose StyleName matches, letter case ignored.
  TvxObject* FindStyleResource(std::u16string_view styleName) const;

  const std::u16string& BindingName() const { return bindingName_; }
  void SetBindingName(std::u16string s) { bindingName_ = std::move(s); }
  // The name of a style template's root, or of a part inside one ("Image", "Text").
  const std::u16string& StyleName() const { return styleName_; }
  void SetStyleName(std::u16string s) { styleName_ = std::move(s); }
  // The style the object takes from the scene's resources, letter case ignored; empty or not
  // found: the control's default look.
  const std::u16string& Resource() const { return resource_; }
  void SetResource(std::u16string name);

  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  float Opacity() const { return opacity_; }
  void SetOpacity(float v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool HitTest() const { return hitTest_; }
  void SetHitTest(bool v) { hitTest_ = v; }
  TvxAlign Align() const { return align_; }
  void SetAlign(TvxAlign a);
  PointF Position() const { return position_; }  // top left corner in the parent's pixels
  void SetPosition(PointF p);
  float Width() const { return width_; }
  float Height() const { return height_; }
  void SetWidth(float w);
  void SetHeight(float h);
  void SetBounds(float x, float y, float w, float h);
  const TvxBounds& Margins() const { return margins_; }
  void SetMargins(TvxBounds m);
  const TvxBounds& Padding() const { return padding_; }
  void SetPadding(TvxBounds p);
  const std::u16string& Hint() const { return hint_; }
  void SetHint(std::u16string h) { hint_ = std::move(h); }
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool v) { showHint_ = v; }
  // Children are drawn and hit only inside this object (list boxes).
  virtual bool ClipChildren() const { return false; }

  bool GetFloatProperty(std::string_view path, float* value) const override;
  bool SetFloatProperty(std::string_view path, float value) override;

  // Geometry in layer pixels.
  RectF LocalRect() const { return {0, 0, width_, height_}; }
  RectF AbsoluteRect() const;
  // The part of the layer the object may draw on (its clipping ancestors); the whole plane when
  // none clips.
  RectF AbsoluteClipRect() const;
  // Where the object draws with its style copy and its subtree (children may stand outside
  // it), grown by what its effects draw around all that.
  RectF VisualRect() const;
  // How far the object's active effects draw outside its rectangle.
  float EffectOutset() const;

  // The pointer is over this object (it is the object that hit testing found).
  bool IsMouseOver() const { return mouseOver_; }
  // Whether that shows or is heard: an enter or leave handler, or an effect triggered by it.
  bool ShowsMouseOver() const;
  // Counts changes of the object's own look (not of its place or opacity), for renderer caches.
  uint64_t ContentVersion() const { return contentVersion_; }
  // Marks the object's look changed: new content version and damage over its visual rectangle.
  void Repaint();
  // Lays the children out again.
  void Realign();

  std::function<void(TvxObject* sender)> OnClick;
  std::function<void(TvxObject* sender)> OnDblClick;
  std::function<void(TvxObject* sender)> OnMouseEnter;
  std::function<void(TvxObject* sender)> OnMouseLeave;

  // Internal, for the layer, the resources and the controls.
  // Where this object's corner stands in the pixels of ancestor (nullptr: the layer).
  PointF OffsetTo(const TvxObject* ancestor) const;
  void SetMouseOver(bool over);
  // Damages the object's visual rectangle (and what its ancestors' effects draw of it); an
  // effect damages its parent's.
  void DamageVisual();
  virtual void DoMouseDown(PointF local, bool doubleClick);
  virtual void DoMouseWheel(PointF local, int delta);
  void ApplyStyleTree();  // (re)applies styles in this subtree
  // A copy of this object and its subtree (not its events or animations).
  TvxObject* CloneTree() const;

 protected:
  TvxObject();
  virtual TvxObject* NewCopy() const = 0;
  // Copies this level's properties from other (of the same class).
  virtual void CopyFrom(const TvxObject& other);
  // Lays out the style copy and the children inside the rectangle left after Margins.
  virtual void DoRealign();
  virtual void EnabledChanged() {}
  virtual void AttachedChanged() {}
  // This object or one it is placed in was shown or hidden.
  virtual void ShownChanged() {}
  void ContentChanged();  // new content version and damage
  void RealignParent();
  bool isEffect_ = false;
  bool InStyleTree() const;

 private:
  friend class TdxGUIObjectLayer;
  friend class TvxListBox;
  friend class TvxResources;
  void DetachFromParent();
  // The list box at or above o whose update bracket is open, or nullptr.
  static TvxListBox* UpdatingListBox(TvxObject* o);
  void ClearStyle();
  void ApplyStyle();
  void NotifyAttached();  // the subtree entered or left a layer
  void NotifyShown();     // the subtree was shown or hidden
  RectF ComputeDamageRect() const;

 protected:
  // Shown in its layer: it and everything it is placed in are visible.
  bool VisibleInLayer() const;
  bool MoveTo(PointF p, float w, float h);  // false when unchanged
  // The object this one is placed in: its parent, or for a style copy's root the control.
  TvxObject* Up() const { return parent_ ? parent_ : styleOwner_; }

 private:
  TvxObject* parent_ = nullptr;
  TvxObject* styleOwner_ = nullptr;     // set on a style copy's root: the styled control
  TdxGUIObjectLayer* layer_ = nullptr;  // set on a layer's root
  std::vector<TvxObject*> children_;
  TvxObject* styleObject_ = nullptr;
  std::u16string bindingName_;
  std::u16string styleName_;
  std::u16string resource_;
  bool visible_ = true;
  float opacity_ = 1;
  bool enabled_ = true;
  bool hitTest_ = true;
  TvxAlign align_ = vaNone;
  PointF position_;
  float width_ = 50;
  float height_ = 50;
  TvxBounds margins_;
  TvxBounds padding_;
  std::u16string hint_;
  bool showHint_ = false;
  bool mouseOver_ = false;
  bool realigning_ = false;
  bool destroying_ = false;
  uint64_t contentVersion_ = 1;
  uint64_t templateSerial_ = 0;  // on a style template's root: which version of the style
  uint64_t appliedSerial_ = 0;   // on a styled control: the template its copy came from
};

// Gives a control class its copy function.
#define VX_OBJECT(Class, KindValue)     \
 public:                                \
  ObjectKind Kind() const override {    \
    return ObjectKind::KindValue;       \
  }                                     \
                                        \
 protected:                             \
  TvxObject* NewCopy() const override { \
    auto* c = new Class();              \
    c->CopyFrom(*this);                 \
    return c;                           \
  }                                     \
                                        \
 public:

// An invisible container.
class TvxLayout : public TvxObject {
  VX_OBJECT(TvxLayout, Layout)
  TvxLayout();
};

// A panel drawn in the toolkit's default background look.
class TvxBackground : public TvxObject {
  VX_OBJECT(TvxBackground, Background)
  TvxBackground() = default;
};

class TvxRectangle : public TvxObject {
  VX_OBJECT(TvxRectangle, Rectangle)
  TvxRectangle() = default;
  const TvxBrush& Fill() const { return fill_; }
  void SetFill(TvxBrush b);
  const TvxBrush& Stroke() const { return stroke_; }
  void SetStroke(TvxBrush b);
  float StrokeThickness() const { return strokeThickness_; }
  void SetStrokeThickness(float t);
  float XRadius() const { return xRadius_; }
  float YRadius() const { return yRadius_; }
  void SetXRadius(float r);
  void SetYRadius(float r);

 protected:
  void CopyFrom(const TvxObject& other) override;

 private:
  TvxBrush fill_ = TvxBrush::Solid(0xFFFFFFFF);
  TvxBrush stroke_ = TvxBrush::Solid(0xFF000000);
  float strokeThickness_ = 1;
  float xRadius_ = 0;
  float yRadius_ = 0;
};

// The colour of texts that set none: light, as the toolkit's default looks are made for the
// player's dark theme.
inline constexpr TAlphaColor kDefaultTextColor = 0xFFE8E8E8;

class TvxText : public TvxObject {
  VX_OBJECT(TvxText, Text)
  TvxText();
  const std::u16string& Text() const { return text_; }
  void SetText(std::u16string t);
  TAlphaColor Color() const { return color_; }
  void SetColor(TAlphaColor c);
  const TvxFont& Font() const { return font_; }
  void SetFont(TvxFont f);
  void SetFontSize(float size);
  void SetFontBold(bool b);
  void SetFontItalic(bool i);
  TvxTextAlign TextAlign() const { return textAlign_; }  // across
  void SetTextAlign(TvxTextAlign a);
  TvxTextAlign VertTextAlign() const { return vertTextAlign_; }
  void SetVertTextAlign(TvxTextAlign a);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool w);

 protected:
  void CopyFrom(const TvxObject& other) override;

 private:
  std::u16string text_;
  TAlphaColor color_ = kDefaultTextColor;
  TvxFont font_;
  TvxTextAlign textAlign_ = vgTextAlignCenter;
  TvxTextAlign vertTextAlign_ = vgTextAlignCenter;
  bool wordWrap_ = true;
};

class TvxLabel : public TvxText {
  VX_OBJECT(TvxLabel, Label)
  TvxLabel();
};

class TvxImage : public TvxObject {
  VX_OBJECT(TvxImage, Image)
  TvxImage();
  ~TvxImage() override;
  TvxBitmap& Bitmap() { return bitmap_; }
  const TvxBitmap& Bitmap() const { return bitmap_; }
  TvxImageWrap WrapMode() const { return wrapMode_; }
  void SetWrapMode(TvxImageWrap w);
  // What the image shows: its own bitmap, or the bitmap of the control whose style part it is.
  const TvxBitmap& ShownBitmap() const { return linked_ ? *linked_ : bitmap_; }
  // Internal: a style part showing its control's bitmap (nullptr: its own).
  void LinkBitmap(const TvxBitmap* bitmap);

 protected:
  void CopyFrom(const TvxObject& other) override;

 private:
  TvxBitmap bitmap_;
  const TvxBitmap* linked_ = nullptr;
  TvxImageWrap wrapMode_ = vgImageFit;
};

class TvxButton : public TvxObject {
  VX_OBJECT(TvxButton, Button)
  TvxButton();
  const std::u16string& Text() const { return text_; }
  void SetText(std::u16string t);
  TvxTextAlign TextAlign() const { return textAlign_; }
  void SetTextAlign(TvxTextAlign a);

 protected:
  void CopyFrom(const TvxObject& other) override;
  void DoRealign() override;
  // Gives the style's parts the control's text (and bitmap) and places them.
  virtual void BindParts();
  // Where the text stands, in the control's pixels.
  virtual RectF TextArea() const { return LocalRect(); }
  void PlacePart(TvxObject* part, const RectF& r);

 private:
  std::u16string text_;
  TvxTextAlign textAlign_ = vgTextAlignCenter;
};

// A button showing a bitmap, BitmapSize pixels square, centred across; with a text, the bitmap
// stands BitmapPadding below the top and the text fills the space BitmapPadding below it;
// without one, the bitmap is centred. A style's part "Image" shows the bitmap there and its part
// "Text" the text.
class TvxBitmapButton : public TvxButton {
  VX_OBJECT(TvxBitmapButton, BitmapButton)
  TvxBitmapButton();
  ~TvxBitmapButton() override;
  TvxBitmap& Bitmap() { return bitmap_; }
  const TvxBitmap& Bitmap() const { return bitmap_; }
  float BitmapSize() const { return bitmapSize_; }
  void SetBitmapSize(float s);
  float BitmapPadding() const { return bitmapPadding_; }
  void SetBitmapPadding(float p);
  // Where the bitmap and the text stand, in the button's pixels.
  RectF BitmapRect() const;
  RectF TextRect() const;

 protected:
  void CopyFrom(const TvxObject& other) override;
  void BindParts() override;
  RectF TextArea() const override { return TextRect(); }

 private:
  TvxBitmap bitmap_;
  float bitmapSize_ = 32;
  float bitmapPadding_ = 2;
};

class TvxToolBar : public TvxObject {
  VX_OBJECT(TvxToolBar, ToolBar)
  TvxToolBar();
};

class TvxToolButton : public TvxBitmapButton {
  VX_OBJECT(TvxToolButton, ToolButton)
  TvxToolButton();
};

class TvxListBox;

class TvxListBoxItem : public TvxObject {
  VX_OBJECT(TvxListBoxItem, ListBoxItem)
  TvxListBoxItem();
  const std::u16string& Text() const { return text_; }
  void SetText(std::u16string t);
  // The list box the item is in, or nullptr.
  TvxListBox* ListBox() const;
  bool IsSelected() const;
  // The pointer is over the item or over anything on it.
  bool IsHot() const;

 protected:
  void CopyFrom(const TvxObject& other) override;

 private:
  std::u16string text_;
};

// Items stacked down (or across, in TvxHorzListBox), each taking its own height (width) plus
// its Padding, and the list's inner width (height) less its Padding; scrolled by
// ScrollPosition. Its children are its items.
//
// While the items reach beyond the list, a scroll bar shows along its right edge (bottom edge,
// across) inside the Margins, and the items leave it that strip. Its thumb stands for the part
// in sight: dragging the thumb scrolls with it, a press on the track beside the thumb scrolls a
// page towards the press. A press on the bar selects nothing and makes no click.
class TvxListBox : public TvxObject {
  VX_OBJECT(TvxListBox, ListBox)
  TvxListBox();
  int Count() const;
  TvxListBoxItem* ItemByIndex(int i) const;  // nullptr out of range
  int IndexOf(const TvxListBoxItem* item) const;
  // The selected index; it may stand beyond the items (then nothing counts as selected until
  // items reach it).
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int i);
  TvxListBoxItem* Selected() const { return ItemByIndex(itemIndex_); }
  // The item under a point in the list box's pixels, or nullptr.
  TvxListBoxItem* ItemAt(PointF local) const;
  // The item under the pointer (the layer sets it as the pointer moves), or nullptr.
  TvxListBoxItem* HotItem() const;
  void SetHotItem(TvxListBoxItem* item);

  // While an update bracket is open the list is not laid out; closing the last one lays it out
  // once.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return updateCount_ > 0; }
  // Deletes every item with its children. When items were removed the selection becomes -1.
  void Clear();

  bool Horizontal() const { return horizontal_; }
  float ScrollPosition() const { return scroll_; }
  void SetScrollPosition(float pos);  // kept within 0..MaxScroll
  float ContentExtent() const { return contentExtent_; }
  float MaxScroll() const;
  static constexpr float kScrollBarSize = 8;
  static constexpr float kMinThumb = 24;
  bool ScrollBarShown() const { return MaxScroll() > 0; }
  // The bar's track and thumb in the list box's pixels; empty while no bar shows.
  RectF ScrollTrackRect() const;
  RectF ScrollThumbRect() const;
  // The thumb is being dragged; a press on the bar is being held.
  bool ScrollDragging() const { return barPress_ == BarPress::Thumb; }
  bool ScrollBarPressed() const { return barPress_ != BarPress::None; }
  // Internal, from the layer: the pointer moved while the bar was pressed; the press ended.
  void DragScrollBar(PointF local);
  void ReleaseScrollBar();
  // How many times the items have been laid out (for tests of the update bracket).
  int LayoutCount() const { return layoutCount_; }
  // Raised after each layout of the items: scrolled, resized, an item added or removed. Not
  // copied with the control.
  std::function<void()> OnLayout;

  bool ClipChildren() const override { return true; }
  void DoMouseDown(PointF local, bool doubleClick) override;
  void DoMouseWheel(PointF local, int delta) override;

 protected:
  void CopyFrom(const TvxObject& other) override;
  void DoRealign() override;
  bool horizontal_ = false;

 private:
  friend class TvxObject;
  void ItemRemoved(int index);
  int itemIndex_ = -1;
  // Objects joined the list while its update bracket was open: its area is damaged at the
  // layout that closes the bracket.
  bool itemsChanged_ = false;
  std::shared_ptr<TdxObject::Token> hot_;
  int updateCount_ = 0;
  float scroll_ = 0;
  float contentExtent_ = 0;
  enum class BarPress { None, Thumb, Track };
  BarPress barPress_ = BarPress::None;
  float grab_ = 0;     // where along the thumb it was taken
  RectF shownThumb_;   // the thumb as last laid out, to damage it when it moves
  float View() const;  // the list's inner length along its axis
  int layoutCount_ = 0;
};

class TvxHorzListBox : public TvxListBox {
  VX_OBJECT(TvxHorzListBox, HorzListBox)
  TvxHorzListBox();
};

class TvxProgressBar : public TvxObject {
  VX_OBJECT(TvxProgressBar, ProgressBar)
  TvxProgressBar();
  float Value() const { return value_; }
  void SetValue(float v);  // kept within 0..Max
  float Max() const { return max_; }
  void SetMax(float m);

 protected:
  void CopyFrom(const TvxObject& other) override;

 private:
  float value_ = 0;
  float max_ = 100;
};

// A busy indicator of kFrames lines turning once a second while Enabled; Frame() is the line
// that is lit now. It wakes the animation clock only while it can be seen turning: enabled, in a
// scene, and shown (itself and everything it is placed in).
class TvxAniIndicator : public TvxObject {
  VX_OBJECT(TvxAniIndicator, AniIndicator)
  static constexpr int kFrames = 12;
  TvxAniIndicator();
  ~TvxAniIndicator() override;
  int Frame() const { return frame_; }
  // The line lit at a time on the animation clock.
  static int FrameAt(uint64_t nowMs);
  // The first time after nowMs at which another line is lit.
  static uint64_t NextFrameMs(uint64_t nowMs);
  // Internal: called by the animation clock.
  void Tick(uint64_t nowMs);

 protected:
  void EnabledChanged() override;
  void AttachedChanged() override;
  void ShownChanged() override;

 private:
  void UpdateTicking();
  int frame_ = 0;
  bool ticking_ = false;
};

// An effect draws from its parent's look. It is active while Visible and Enabled and, when it has a
// trigger, while the trigger holds; the only trigger is "IsMouseOver=true" (or "=false"), on
// the control the effect belongs to.
class TvxEffect : public TvxObject {
 public:
  const std::u16string& Trigger() const { return trigger_; }
  void SetTrigger(std::u16string t);
  bool Active() const;
  // How far the effect draws outside its parent's rectangle (when active).
  virtual float Outset(const TvxObject& parent) const = 0;

 protected:
  TvxEffect();
  void CopyFrom(const TvxObject& other) override;
  // The control whose state the trigger reads.
  const TvxObject* TriggerSubject() const;

 private:
  std::u16string trigger_;
};

// A soft halo of GlowColor around the parent's drawn pixels, Radius() pixels wide, at the
// effect's Opacity.
class TvxGlowEffect : public TvxEffect {
  VX_OBJECT(TvxGlowEffect, GlowEffect)
  TvxGlowEffect() = default;
  TAlphaColor GlowColor() const { return glowColor_; }
  void SetGlowColor(TAlphaColor c);
  float Softness() const { return softness_; }
  void SetSoftness(float s);
  float Radius() const { return softness_ * 20; }
  float Outset(const TvxObject& parent) const override;

 protected:
  void CopyFrom(const TvxObject& other) override;

 private:
  TAlphaColor glowColor_ = 0xFFFFD700;
  float softness_ = 0.4f;
};

// The parent's mirror image below it: it starts Offset pixels under the parent's bottom edge,
// shows the lowest Length (fraction of the height) of the parent, fading out downwards from the
// effect's Opacity.
class TvxReflectionEffect : public TvxEffect {
  VX_OBJECT(TvxReflectionEffect, ReflectionEffect)
  TvxReflectionEffect();
  float Offset() const { return offset_; }
  void SetOffset(float o);
  float Length() const { return length_; }
  void SetLength(float l);
  float Outset(const TvxObject& parent) const override;

 protected:
  void CopyFrom(const TvxObject& other) override;

 private:
  float offset_ = 0;
  float length_ = 0.5f;
};

// Letter-case-insensitive comparison used for style and binding names.
bool SameText(std::u16string_view a, std::u16string_view b);

}  // namespace scene
