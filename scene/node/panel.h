// Interface panels: a 2D picture over the whole target, built from a base
// image and the images of its buttons, that also answers the pointer.
//
// All images of a panel share one pixel grid, the base image's rectangle.
// Each button owns an 8-bit mask over its rectangle of that grid; the panel
// stamps the masks into a hit image of button numbers (1-based, one byte,
// later buttons over earlier ones), looks the pointer up in it on each pick
// and switches the buttons' selected and pressed states, which fire the
// buttons' named events below the root event "Button" and redraw the
// picture. A pick over a button is consumed.
//
// A button is drawn greyed when nobody listens to its on and off events,
// else pressed, selected or plain; the state images hold the whole panel in
// the composed picture's layout (B8G8R8A8), and a button copies its own
// pixels from the one its state chooses.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "scene/core/event_roots.h"
#include "scene/core/node.h"
#include "scene/navigation/picker.h"
#include "util/event/event.h"
#include "util/image/image.h"
#include "util/math/bounds.h"
#include "util/math/colour.h"
#include "util/value/value.h"

namespace Tarnwick::Scene {

class cMaterial;
class cNodePanel;
class cParameterValueBase;
class cTextureBitmap;

class cButton : public cSceneComponent {
  TW_COMPONENT(cButton)

 public:
  enum : int {
    eAttrIsPushed,
    eAttrIsSelected,
    eAttrIsGreyed,
    eAttrBounds,
    eAttrEvent,
    eAttrEventPressed,
    eAttrEventPressedOn,
    eAttrEventPressedOff,
    eAttrEventSelected,
    eAttrEventSelectedOn,
    eAttrEventSelectedOff,
    eAttrMask
  };

  // Enabled; with a name, its events are "Button.<name>", then ".Pressed",
  // ".Pressed.On" and so on.
  explicit cButton(const char* name = nullptr);
  ~cButton() override;

  // The scene-component part, the three states, the bounds, the seven
  // events, the mask as an object reference. Loaded events are registered
  // under their stored names.
  Util::cStream& serialize(Util::cStream& stream) override;

  // Fires Pressed.Off or .On when the pressed state changes, then
  // Selected.Off or .On when the selected state does; each only when it (or
  // an event above it) has listeners.
  void stateSet(bool pressed, bool selected);
  // Copies the button's pixels from the image its state chooses into the
  // composed picture; first recomputes isGreyed.
  void drawInto(cRefPtr<Util::cImage>& composed, cRefPtr<cNodePanel>& panel);
  // Writes number into the hit image (L8) wherever the mask is set.
  void maskStamp(cRefPtr<Util::cImage>& hitImage, unsigned char number);
  // Takes the smallest rectangle that holds the image's non-zero pixels as
  // bounds ((0, 0, 0, 0) when there are none) and that rectangle of the
  // image as the mask, charged as it is made: refused, or when memory runs
  // out, the button has no mask (and the log says why). Given the image it
  // was given last, it does nothing. Notifies nobody.
  void maskSet(const cRefPtr<Util::cImage>& image);
  cRefPtr<Util::cImage> mask() const { return mask_; }

  bool isPushed() const { return isPushed_; }
  bool isSelected() const { return isSelected_; }
  bool isGreyed() const { return isGreyed_; }
  Base::cBounds2<int> bounds() const { return bounds_; }
  Util::cEventNamed* event() { return &event_; }
  Util::cEventNamed* eventPressed() { return &eventPressed_; }
  Util::cEventNamed* eventPressedOn() { return &eventPressedOn_; }
  Util::cEventNamed* eventPressedOff() { return &eventPressedOff_; }
  Util::cEventNamed* eventSelected() { return &eventSelected_; }
  Util::cEventNamed* eventSelectedOn() { return &eventSelectedOn_; }
  Util::cEventNamed* eventSelectedOff() { return &eventSelectedOff_; }

  static Util::tAttributeTable attributeTable();

 private:
  // Registers the seven events under their current names, each sub-event
  // below its parent's full name.
  void eventsRegister();

  bool isPushed_ = false;
  bool isSelected_ = false;
  bool isGreyed_ = false;
  Base::cBounds2<int> bounds_;
  Util::cEventNamed event_;
  Util::cEventNamed eventPressed_;
  Util::cEventNamed eventPressedOn_;
  Util::cEventNamed eventPressedOff_;
  Util::cEventNamed eventSelected_;
  Util::cEventNamed eventSelectedOn_;
  Util::cEventNamed eventSelectedOff_;
  cRefPtr<Util::cImage> mask_;
  // The image the mask was made from, and what the mask was charged.
  cRefPtr<Util::cImage> maskGiven_;
  Util::cCharge maskCharge_;
};

class cNodePanel : public cNode, public cPicker {
  TW_COMPONENT(cNodePanel)

 public:
  enum : int {
    eAttrBaseImage,
    eAttrPressedImage,
    eAttrSelectedImage,
    eAttrGreyedImage,
    eAttrComposedDirty,
    eAttrInterfacePanelvisible,
    eAttrOpacity,
    eAttrTint,
    eAttrEnableMouse,
    eAttrMaterial,
    eAttrNumOutputButtons
  };

  // The DepthOnly layer: the panel is queued by its material's layers.
  static constexpr uint32_t kLayerMask = 8;
  // The description the texture starts with and the one it takes for the
  // composed picture.
  static constexpr int kTextureFlags = 128;
  static constexpr unsigned kTextureWidth = 800, kTextureHeight = 600;
  static constexpr float kSortDistance = 1000.0f;

  explicit cNodePanel(const char* name = nullptr);
  ~cNodePanel() override;

  // The node part, the four images as references, the flags, opacity,
  // tint, enableMouse, numOutputButtons (recounted on saving), then each
  // button's record inline.
  Util::cStream& serialize(Util::cStream& stream) override;
  uint32_t layerMask() const override;
  void render(cRenderContext* context, bool fullyInside) override;
  void draw(cRenderContext* context, tRenderItem* item, unsigned layerBit, int pass) override;

  // The node's ray pick stays as it is; this one is the pick handler's.
  using cNode::pick;
  // x and y run from -1 to 1 over the target, y upwards; true over a button.
  bool pick(float x, float y, bool primary, bool secondary, bool control) override;

  // Rebuilds the composed picture when dirty and uploads it.
  void compose(cRenderContext* context);
  // Builds the hit image once.
  void hitImageBuild();
  // Charges the pictures and the texture of `base`'s size, unless charged
  // for that size already: false when refused, and then the panel holds
  // none of them.
  bool picturesCharge(const Util::cImageRaster& base);
  void picturesRelease();

  unsigned buttonCount() const { return unsigned(buttons_.size()); }
  // Null past the end.
  cRefPtr<cButton> buttonAt(unsigned index) const;
  void buttonAdd(const cRefPtr<cButton>& button);

  cRefPtr<Util::cImage> baseImage() const { return baseImage_; }
  void baseImageSet(const cRefPtr<Util::cImage>& image);
  cRefPtr<Util::cImage> pressedImage() const { return pressedImage_; }
  void pressedImageSet(const cRefPtr<Util::cImage>& image);
  cRefPtr<Util::cImage> selectedImage() const { return selectedImage_; }
  void selectedImageSet(const cRefPtr<Util::cImage>& image);
  cRefPtr<Util::cImage> greyedImage() const { return greyedImage_; }
  void greyedImageSet(const cRefPtr<Util::cImage>& image);
  bool composedDirty() const { return composedDirty_; }
  void composedDirtySet(bool dirty);
  bool interfacePanelvisible() const { return interfacePanelvisible_; }
  void interfacePanelvisibleSet(bool visible);
  float opacity() const { return opacity_; }
  void opacitySet(float opacity);
  Base::cColour tint() const { return tint_; }
  void tintSet(Base::cColour tint);
  bool enableMouse() const { return enableMouse_; }
  void enableMouseSet(bool enable);
  cRefPtr<cMaterial> material() const;
  int numOutputButtons() const { return numOutputButtons_; }
  void numOutputButtonsSet(int count);

  const cRefPtr<Util::cImage>& composed() const { return composed_; }
  const cRefPtr<Util::cImage>& hitImage() const { return hitImage_; }
  const cRefPtr<cTextureBitmap>& texture() const { return texture_; }
  int hoverButton() const { return hoverButton_; }

  static Util::tAttributeTable attributeTable();

 private:
  // compose() once the pictures of `base`'s size are charged.
  void composeCharged(cRenderContext* context, Util::cImageRaster& base);

  cRefPtr<Util::cImage> baseImage_;
  cRefPtr<Util::cImage> pressedImage_;
  cRefPtr<Util::cImage> selectedImage_;
  cRefPtr<Util::cImage> greyedImage_;
  bool composedDirty_ = true;
  bool interfacePanelvisible_ = true;
  float opacity_ = 0.0f;
  Base::cColour tint_{0, 0, 0, 255};
  bool enableMouse_ = true;
  cRefPtr<cMaterial> material_;
  int32_t numOutputButtons_ = 0;
  std::vector<cRefPtr<cButton>> buttons_;
  cRefPtr<cParameterValueBase> opacityParameter_;
  cRefPtr<cParameterValueBase> tintParameter_;
  cRefPtr<Util::cImage> composed_;
  cRefPtr<cTextureBitmap> texture_;
  cRefPtr<Util::cImage> hitImage_;
  // What the composed picture and the hit image of the base image's size
  // were charged, and that size.
  Util::cCharge picturesCharge_;
  std::pair<unsigned, unsigned> picturesCharged_;
  bool picturesRefused_ = false;
  bool hitImageDirty_ = true;
  int hoverButton_ = 0;
  bool hoverPressed_ = false;
  bool hoverControl_ = false;
};

}  // namespace Tarnwick::Scene
