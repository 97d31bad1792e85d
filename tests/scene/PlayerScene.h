// The player window's scene as its layout describes it (the parts the tests look at), built on
// the model alone.
#pragma once

#include <string>

#include "platform/scene/model/Scene.h"

namespace scene {

// A new T placed in parent with the given alignment.
template <class T>
T* Make(TvxObject* parent, TvxAlign align = vaNone) {
  // Make returns the object already parented. Callers that need a size first pass no alignment,
  // set the size, then call SetAlign themselves, as the albumlist and layout3 blocks below do.
  T* o = new T();
  o->SetParent(parent);
  o->SetAlign(align);
  return o;
}

// Each pointer field is a control the tests reach directly; the unnamed layouts in between exist
// only to nest them.
struct PlayerScene {
  TdxScene scene;
  TdxGUIObjectLayer* layerMiddle;
  TdxGUIObjectLayer* layerTop;
  TdxGUIObjectLayer* layerBottom;
  TvxBackground* albumlist;
  TvxBackground* medialist;
  TvxLayout* coverFlow;
  TvxHorzListBox* listAlbumPic;
  TvxRectangle* rectangle1;
  TvxText* txtAlbumTitle;
  TvxButton* btnPlayAlbmu;
  TvxListBox* listBoxAlbum;
  TvxBitmapButton* btnBreak;
  // toolButtons and glows are parallel: glows[i] is the child of toolButtons[i], filled together
  // in the same loop.
  TvxToolButton* toolButtons[4];
  TvxGlowEffect* glows[4];
  TvxLayout* layoutBottomRight;
  TvxText* txtTitle;
  TvxText* txtTimer;
  TvxText* txtVolume;
  TvxBitmapButton* btnPlay;

  // Builds the middle layer's tree, then the top bar, then the bottom bar, and registers the two
  // styles last.
  PlayerScene() {
    scene.SetSize(836, 619);
    layerMiddle = scene.AddLayer();
    layerTop = scene.AddLayer();
    layerBottom = scene.AddLayer();
    // All three layers take the scene's 836-pixel width.
    for (TdxGUIObjectLayer* l : {layerMiddle, layerTop, layerBottom}) l->SetWidth(836);
    layerMiddle->SetAlign(dxLayerClient);
    layerMiddle->SetTwoSide(true);
    layerTop->SetHeight(74);
    layerTop->SetAlign(dxLayerTop);
    layerBottom->SetHeight(70);
    layerBottom->SetAlign(dxLayerBottom);

    // Each layer root is made with plain new rather than Make, because it has no parent object;
    // SetRoot hangs it on its layer.
    auto* rootLayer = new TvxLayout();
    layerMiddle->SetRoot(rootLayer);
    albumlist = Make<TvxBackground>(rootLayer);
    albumlist->SetWidth(627);
    albumlist->SetAlign(vaHorzCenter);
    // Of the two backgrounds in the middle layer, albumlist starts hidden while medialist, added
    // later with vaClient, stays visible.
    albumlist->SetVisible(false);
    auto* layout1 = Make<TvxLayout>(albumlist, vaClient);
    layout1->SetPadding({60, 0, 60, 0});
    auto* layout3 = Make<TvxLayout>(layout1);
    layout3->SetHeight(110);
    layout3->SetAlign(vaTop);
    layout3->SetMargins({5, 0, 5, 0});
    rectangle1 = Make<TvxRectangle>(layout3, vaClient);
    rectangle1->SetStroke(TvxBrush::None());
    // The gradient has two stops, at positions 0 and 1.
    rectangle1->SetFill(TvxBrush::Gradient({{0x00000000, 0}, {0xFFFFFFFF, 1}}));
    auto* layout5 = Make<TvxLayout>(rectangle1, vaClient);
    layout5->SetMargins({3, 3, 3, 3});
    txtAlbumTitle = Make<TvxText>(layout5);
    txtAlbumTitle->SetHeight(52);
    txtAlbumTitle->SetAlign(vaVertCenter);
    btnPlayAlbmu = Make<TvxButton>(layout5);
    btnPlayAlbmu->SetBounds(0, 0, 77, 22);
    btnPlayAlbmu->SetAlign(vaBottomLeft);
    auto* layout4 = Make<TvxLayout>(layout1, vaClient);
    layout4->SetMargins({5, 0, 5, 0});
    listBoxAlbum = Make<TvxListBox>(layout4, vaClient);
    // ItemIndex 0 selects the first entry before the list has any items set here.
    listBoxAlbum->SetItemIndex(0);
    auto* layout2 = Make<TvxLayout>(albumlist);  // beside Layout1, not in it
    layout2->SetHeight(39);
    layout2->SetAlign(vaBottom);
    layout2->SetMargins({3, 3, 3, 3});
    btnBreak = Make<TvxBitmapButton>(layout2);
    btnBreak->SetBounds(0, 0, 44, 33);
    btnBreak->SetAlign(vaLeft);
    btnBreak->SetResource(u"playaction");
    btnBreak->SetBitmapSize(32);
    medialist = Make<TvxBackground>(rootLayer, vaClient);
    coverFlow = Make<TvxLayout>(medialist);
    coverFlow->SetHeight(260);
    coverFlow->SetAlign(vaVertCenter);
    listAlbumPic = Make<TvxHorzListBox>(coverFlow, vaClient);
    listAlbumPic->SetResource(u"listboxstyle");

    auto* rootTop = new TvxLayout();
    layerTop->SetRoot(rootTop);
    auto* toolBar = Make<TvxToolBar>(rootTop, vaClient);
    // styles[i] becomes the resource of button i. Only the first entry is spelled exactly as the
    // style name registered on toolStyle.
    const char16_t* styles[] = {u"toolBtn", u"toolbtn", u"toolbtn", u"toolbtn"};
    for (int i = 0; i < 4; ++i) {
      TvxToolButton* b = Make<TvxToolButton>(toolBar);
      b->SetBounds(0, 0, 80, 74);
      b->SetAlign(vaLeft);
      b->SetPadding({5, 0, 5, 0});
      b->SetBitmapSize(50);
      b->SetBitmapPadding(2);
      b->SetResource(styles[i]);
      auto* glow = Make<TvxGlowEffect>(b);
      glow->SetTrigger(u"IsMouseOver=true");
      glow->SetGlowColor(0xFFFFD700);
      glow->SetSoftness(0.4f);
      glow->SetOpacity(0.9f);
      toolButtons[i] = b;
      glows[i] = glow;
    }
    // Only the first two buttons get a caption; buttons 2 and 3 keep whatever text TvxToolButton
    // starts with.
    toolButtons[0]->SetText(u"Veloro首页");
    toolButtons[1]->SetText(u"专辑列表");

    auto* rootBottom = new TvxLayout();
    layerBottom->SetRoot(rootBottom);
    auto* bgrnd = Make<TvxBackground>(rootBottom, vaClient);
    auto* bottomLeft = Make<TvxLayout>(bgrnd, vaClient);
    bottomLeft->SetMargins({10, 10, 10, 10});
    txtTitle = Make<TvxText>(bottomLeft, vaClient);
    txtTimer = Make<TvxText>(bottomLeft);
    txtTimer->SetWidth(104);
    txtTimer->SetAlign(vaRight);
    txtTimer->SetText(u"00:00 / 00:00");
    txtVolume = Make<TvxText>(bottomLeft);
    txtVolume->SetWidth(50);
    txtVolume->SetAlign(vaRight);
    txtVolume->SetText(u"80");
    // layoutBottomRight is a sibling of bottomLeft inside bgrnd, holding a fixed 340-pixel strip
    // on the right.
    layoutBottomRight = Make<TvxLayout>(bgrnd);
    layoutBottomRight->SetWidth(340);
    layoutBottomRight->SetAlign(vaRight);
    btnPlay = Make<TvxBitmapButton>(layoutBottomRight);
    // No alignment is set here, so these bounds are btnPlay's only placement: offset (71, 19)
    // inside layoutBottomRight, 40 by 40.
    btnPlay->SetBounds(71, 19, 40, 40);
    btnPlay->SetBitmapSize(38);
    btnPlay->SetResource(u"playaction");

    // The window's styles come after its controls.
    auto* toolStyle = new TvxLayout();
    // Its name, toolBtn, is the same string that the first tool button uses as its resource.
    toolStyle->SetStyleName(u"toolBtn");
    auto* img = Make<TvxImage>(toolStyle);
    img->SetStyleName(u"Image");
    img->SetHitTest(false);
    // The reflection is a child of the image, so it belongs to the image and not to the text
    // beside it.
    auto* refl = Make<TvxReflectionEffect>(img);
    refl->SetOpacity(0.5f);
    refl->SetOffset(0);
    refl->SetLength(0.5f);
    auto* txt = Make<TvxText>(toolStyle);
    txt->SetStyleName(u"Text");
    txt->SetHitTest(false);
    // The style tree is handed to the scene's resources and not kept in a field.
    scene.Resources().AddStyle(toolStyle);

    auto* playStyle = new TvxLayout();
    playStyle->SetStyleName(u"PlayAction");
    auto* pimg = Make<TvxImage>(playStyle);
    pimg->SetStyleName(u"Image");
    pimg->SetHitTest(false);
    // Unlike toolStyle's reflection, this glow is parented to the whole style layout, beside the
    // image rather than under it.
    auto* pglow = Make<TvxGlowEffect>(playStyle);
    pglow->SetTrigger(u"IsMouseOver=true");
    pglow->SetOpacity(0.9f);
    scene.Resources().AddStyle(playStyle);
  }
};

}  // namespace scene
