// Interface panels and their buttons: masks and bounds, the hit image and
// picks with the button events they fire, the composed picture, stored
// records (with damaged counts and bounds), drawing through the recording
// renderer, the root events, and the support effect through the CgFX
// translator.
#include "scene/node/panel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cgfx/cgfx.h"
#include "scene/core/application_services.h"
#include "scene/core/event_roots.h"
#include "scene/core/index.h"
#include "scene/core/scene.h"
#include "scene/material/material.h"
#include "scene/material/parameter_value.h"
#include "scene/material/texture.h"
#include "scene/render/camera.h"
#include "scene/render/render_context.h"
#include "scene/render/view.h"
#include "tests/node/support_effects.h"
#include "tests/support/list_index.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/shell.h"
#include "tests/support/stream_bytes.h"
#include "tests/support/vector_file.h"
#include "util/event/event.h"
#include "util/file/file.h"
#include "util/image/image_memory.h"
#include "util/image/pixel_format.h"
#include "util/store/file_manager.h"
#include "util/store/file_memory.h"
#include "util/store/store_zip.h"
#include "util/stream/stream.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Base::cBounds2;
using Tarnwick::Test::cListIndex;
using Tarnwick::Test::cRecordingRenderer;
using Tarnwick::Test::loaded;
using Tarnwick::Test::saved;
using Tarnwick::Test::cTestFileVector;
using Util::cRefPtr;
using Util::cStream;

namespace {

using tBytes = std::vector<uint8_t>;

// A picture of one format whose pixels come from f(x, y).
cRefPtr<Util::cImage> image(int format, int width, int height, const std::function<uint32_t(int, int)>& f) {
  cRefPtr<Util::cImage> out;
  Util::cImageMemory::create(out, format, cBounds2<int>({0, 0}, {width, height}));
  Util::cImageRaster& r = out->raster(0, 0);
  const unsigned bytes = Util::cPixelFormat::bits(format) / 8;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t v = f(x, y);
      // Copies the low bytes of the value, as many as the format has. On a little-endian machine
      // 0x112233 in the 24-bit format is stored as 33 22 11: blue, green, red.
      std::memcpy(r.pixelAddress(unsigned(x), y), &v, bytes);
    }
  return out;
}

cRefPtr<Util::cImage> picture(int width, int height, uint32_t colour) {
  // The colour reads as alpha, red, green, blue from the top byte down: 0xff102030 is opaque with
  // red 0x10, green 0x20 and blue 0x30.
  return image(Util::ePixelFormatB8G8R8A8, width, height, [=](int, int) { return colour; });
}

uint32_t pixel32(const cRefPtr<Util::cImage>& img, int x, int y) {
  uint32_t v = 0;
  // Reads four bytes whatever the format, so it suits the 32-bit pictures and not the masks, for
  // which pixel8 is meant.
  std::memcpy(&v, img->raster(0, 0).pixelAddress(unsigned(x), y), 4);
  return v;
}

uint8_t pixel8(const cRefPtr<Util::cImage>& img, int x, int y) {
  return *img->raster(0, 0).pixelAddress(unsigned(x), y);
}

// A mask over a panel of width x height: non-zero inside rect (half-open).
cRefPtr<Util::cImage> maskOver(int width, int height, const cBounds2<int>& rect) {
  return image(Util::ePixelFormatL8, width, height, [=](int x, int y) {
    // The value 200 has no meaning beyond being non-zero, but the mask test checks that it
    // survives in the cropped mask. An empty rect gives a picture of zeros.
    return uint32_t(x >= rect.min.x && x < rect.max.x && y >= rect.min.y && y < rect.max.y ? 200 : 0);
  });
}

// Records the full names of the events it hears, in order.
class cLogAction : public Util::cAction {
 public:
  cLogAction(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  void execute(cRefPtr<Util::cContext>&, Util::cEvent*) override {
    // A null log is allowed. The action then does nothing, but it still counts as a listener and
    // keeps its button from being greyed.
    if (log_) log_->push_back(name_);
  }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

void listen(Util::cEvent* event, std::vector<std::string>* log) {
  // The name is taken once, from the event listened to. A listener on a parent event therefore
  // logs the parent's name, not that of the leaf that fired.
  cRefPtr<Util::cAction> action(new cLogAction(log, event->fullName()));
  event->add(action, nullptr);
}

class Panel : public testing::Test {
 protected:
  void SetUp() override { scene = new cScene("Panel-Scene"); }
  void TearDown() override { scene.reset(); }

  // A panel of 40 x 20 pixels whose button n (1..count) owns the 4 x 4
  // square at column 5 (n - 1), row 2.
  cRefPtr<cNodePanel> panelWithButtons(int count, std::vector<std::string>* log = nullptr) {
    cRefPtr<cNodePanel> panel(new cNodePanel("Panel"));
    panel->baseImageSet(picture(40, 20, 0xff102030));
    // Buttons are named from 1, which matches the numbers in the hit image and in hoverButton().
    // buttonAt() counts from 0, so button 2 is buttonAt(1).
    for (int n = 1; n <= count; ++n) {
      cRefPtr<cButton> button(new cButton(std::to_string(n).c_str()));
      // Button 2, for example, owns columns 5 to 8 and rows 2 to 5. Column 9 stays free, so
      // neighbouring squares do not touch.
      button->maskSet(maskOver(40, 20, cBounds2<int>({5 * (n - 1), 2}, {5 * (n - 1) + 4, 6})));
      // Without a log the buttons get no listeners and so count as greyed. They can still be
      // picked.
      if (log)
        for (Util::cEvent* e : {(Util::cEvent*)button->eventPressedOn(), (Util::cEvent*)button->eventPressedOff(),
                                (Util::cEvent*)button->eventSelectedOn(), (Util::cEvent*)button->eventSelectedOff()})
          listen(e, log);
      panel->buttonAdd(button);
    }
    // Composing here, without a render context, makes the panel ready for picks and leaves
    // composedDirty false. Tests that look for a dirty picture rely on this clean start.
    panel->compose(nullptr);
    return panel;
  }
  // The pointer position over the centre of panel pixel (x, y).
  static float px(int x) { return (float(x) + 0.5f) / 40.0f * 2.0f - 1.0f; }
  // Pointer y runs upwards while rows run downwards. Row 3 gives 1 - 3.5 / 20 * 2 = 0.65. Aiming
  // at the centre of the pixel keeps rounding from reaching the next row.
  static float py(int y) { return 1.0f - (float(y) + 0.5f) / 20.0f * 2.0f; }

  cRefPtr<cScene> scene;
};

TEST_F(Panel, NewPanelAndRegistration) {
  // Made by its registered name, as a stored file would ask for it, so this also shows that the
  // class is registered.
  cRefPtr<Util::cSerializable> made = Util::cSerializable::create("Serializable.Component.SceneComponent.Node.Panel");
  ASSERT_TRUE(made);
  cRefPtr<cNodePanel> panel(static_cast<cNodePanel*>(made.get()));
  EXPECT_TRUE(panel->enabled());
  EXPECT_EQ(panel->layerMask(), 8u);
  EXPECT_EQ(panel->flags() & 0x14u, 0x14u);
  EXPECT_EQ(panel->bounds().min.x, -1e10f);
  EXPECT_EQ(panel->bounds().max.z, 1e10f);
  EXPECT_TRUE(panel->composedDirty());
  EXPECT_TRUE(panel->interfacePanelvisible());
  EXPECT_TRUE(panel->enableMouse());
  EXPECT_EQ(panel->opacity(), 0.0f);
  EXPECT_EQ(panel->tint(), Base::cColour(0, 0, 0, 255));
  EXPECT_EQ(panel->numOutputButtons(), 0);

  cTextureBitmap* texture = panel->texture().get();
  EXPECT_STREQ(texture->name(), "PanelTexture");
  EXPECT_EQ(texture->kind(), 0);
  EXPECT_EQ(texture->pixelFormat(), 4);
  // This is just the starting size. The drawing tests expect a texture as large as the base image
  // once the panel has been drawn.
  EXPECT_EQ(texture->width(), 800u);
  EXPECT_EQ(texture->height(), 600u);
  EXPECT_EQ(texture->flags(), 128u);
  EXPECT_FALSE(texture->bitmap());

  cRefPtr<cMaterial> material = panel->material();
  EXPECT_STREQ(material->name(), "Panel");
  EXPECT_EQ(material->effectName(), "Panel");
  auto* map = dynamic_cast<cParameterValueTexture*>(material->parameterFind("PanelMap").get());
  ASSERT_TRUE(map);
  // The material refers to the panel's own texture object, so a picture uploaded there reaches the
  // effect without setting the parameter again.
  EXPECT_EQ(map->texture().get(), texture);
  float opacity = 0;
  ASSERT_TRUE(material->parameterFind("Opacity")->get(opacity));
  // The material starts with values that differ from the panel's own opacity of 0 and its tint.
  // They are brought into line when the panel is drawn.
  EXPECT_EQ(opacity, 1.0f);
  Base::cColour tint;
  ASSERT_TRUE(material->parameterFind("Tint")->get(tint));
  EXPECT_EQ(tint, Base::cColour(255, 255, 255, 0));

  // The attribute table in its order; image setters also make the picture
  // dirty.
  const char* names[] = {
      "baseImage", "pressedImage", "selectedImage", "greyedImage", "composedDirty",   "interfacePanelvisible",
      "opacity",   "tint",         "enableMouse",   "material",    "numOutputButtons"};
  // The panel's own attributes come after the inherited ones, so the last eleven are its own. A
  // new attribute changes this number, the loop below and the list of names.
  const int base = panel->attributeCount() - 11;
  for (int i = 0; i < 11; ++i) EXPECT_STREQ(panel->attributeDescriptionAt(base + i)->name(), names[i]);
  EXPECT_TRUE(panel->attributeIsReadOnly("material"));
  // A new panel is dirty already, so the flag is cleared first to show that the image setter
  // raises it.
  panel->composedDirtySet(false);
  panel->greyedImageSet(picture(2, 2, 0));
  EXPECT_TRUE(panel->composedDirty());

  cRefPtr<Util::cSerializable> button = Util::cSerializable::create("Serializable.Component.SceneComponent.Button");
  ASSERT_TRUE(button);
  EXPECT_TRUE(static_cast<cButton*>(button.get())->enabled());
}

TEST_F(Panel, ButtonEventsHangBelowButton) {
  cRefPtr<cButton> play(new cButton("Play"));
  const std::vector<std::pair<Util::cEvent*, const char*>> events = {
      {play->event(), "Button.Play"},
      {play->eventPressed(), "Button.Play.Pressed"},
      {play->eventPressedOn(), "Button.Play.Pressed.On"},
      {play->eventPressedOff(), "Button.Play.Pressed.Off"},
      {play->eventSelected(), "Button.Play.Selected"},
      {play->eventSelectedOn(), "Button.Play.Selected.On"},
      {play->eventSelectedOff(), "Button.Play.Selected.Off"},
  };
  for (const auto& [event, name] : events) {
    EXPECT_EQ(event->fullName(), name);
    EXPECT_EQ(Util::cEvent::find(name), event) << name;
  }
  // A listener on the button's own event hears the leaves, so the button
  // is no longer greyed.
  std::vector<std::string> log;
  listen(play->event(), &log);
  // Pushed and selected both change from false to true, so two leaf events fire. Each climbs to
  // Button.Play, where the listener logs it under that name.
  play->stateSet(true, true);
  EXPECT_EQ(log, (std::vector<std::string>{"Button.Play", "Button.Play"}));
  EXPECT_TRUE(play->isPushed());
  EXPECT_TRUE(play->isSelected());
  EXPECT_EQ(Util::cEvent::find("Button"), buttonRootEvent());

  // A stored button registers its events under the stored names.
  const tBytes bytes = saved([&](cStream& s) { play->serialize(s); });
  // The first button goes before the second one loads, so that two buttons do not claim the same
  // event names and find() below can lead to the new one.
  play.reset();
  cRefPtr<cButton> back(new cButton);
  ASSERT_TRUE(loaded(bytes, [&](cStream& s) { back->serialize(s); }));
  EXPECT_EQ(Util::cEvent::find("Button.Play.Selected.Off"), back->eventSelectedOff());
  // The events are linked into their tree again after loading, so a leaf still reaches the
  // listeners above it.
  EXPECT_EQ(back->eventSelectedOff()->parent(), back->eventSelected());
  EXPECT_EQ(back->event()->listenerCount(), 1u);
}

TEST_F(Panel, MaskBoundsAreTheSetPixels) {
  struct tCase {
    // A label for failure messages. Both boxes are half-open, so columns 10 to 19 are written as
    // 10 and 20.
    const char* what;
    cBounds2<int> set;  // the non-zero pixels of a 32 x 16 image
    cBounds2<int> bounds;
  };
  const std::vector<tCase> cases = {
      {"columns 10..19, rows 4..7", {{10, 4}, {20, 8}}, {{10, 4}, {20, 8}}},
      {"one corner pixel", {{31, 15}, {32, 16}}, {{31, 15}, {32, 16}}},
      {"all of it", {{0, 0}, {32, 16}}, {{0, 0}, {32, 16}}},
      {"nothing", {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
  };
  for (const tCase& c : cases) {
    cRefPtr<cButton> button(new cButton);
    button->maskSet(maskOver(32, 16, c.set));
    EXPECT_EQ(button->bounds(), c.bounds) << c.what;
    const int w = c.bounds.max.x - c.bounds.min.x, h = c.bounds.max.y - c.bounds.min.y;
    // A picture without a set pixel leaves the button with empty bounds and no mask at all, so
    // code using mask() must expect null.
    if (!w) {
      EXPECT_FALSE(button->mask()) << c.what;
      continue;
    }
    ASSERT_TRUE(button->mask()) << c.what;
    EXPECT_EQ(button->mask()->pixelFormat(), Util::ePixelFormatL8);
    // The mask is cropped to its bounds: the first case turns a 32 x 16 picture into a mask of 10
    // x 4.
    EXPECT_EQ(button->mask()->raster(0, 0).width(), w) << c.what;
    EXPECT_EQ(button->mask()->raster(0, 0).height(), h) << c.what;
    // The last pixel of the cropped mask is the last set pixel of the picture, (19, 7) in the
    // first case. This catches a crop that starts at the wrong place.
    EXPECT_EQ(pixel8(button->mask(), w - 1, h - 1), 200) << c.what;
  }
  // The setter notifies nobody and leaves the panel alone.
  cRefPtr<cNodePanel> panel = panelWithButtons(1);
  EXPECT_FALSE(panel->composedDirty());
  // Whoever changes a mask while the panel is in use has to mark the picture dirty, because the
  // button does not tell its panel.
  panel->buttonAt(0)->maskSet(maskOver(40, 20, {{0, 0}, {1, 1}}));
  EXPECT_FALSE(panel->composedDirty());
}

// A copy connection gives a setter what it holds at every update: an
// image setter then leaves the composed picture as it is, and a button
// keeps the mask it made, until it is given another picture.
TEST_F(Panel, SettersGivenWhatTheyHoldChangeNothing) {
  cRefPtr<cNodePanel> panel = panelWithButtons(1);
  const cRefPtr<Util::cImage> state = picture(40, 20, 0xff405060);
  panel->pressedImageSet(state);
  // Composing clears the flag that setting the pressed image raised, so the loop below starts
  // clean.
  panel->compose(nullptr);
  using tSetter = void (cNodePanel::*)(const cRefPtr<Util::cImage>&);
  // Both entries hold the very objects the panel already has. The setters compare the image object
  // and not its pixels, as the check after the loop shows.
  const std::pair<tSetter, cRefPtr<Util::cImage>> held[] = {{&cNodePanel::baseImageSet, panel->baseImage()},
                                                           {&cNodePanel::pressedImageSet, state}};
  for (const auto& [setter, image] : held) {
    (panel.get()->*setter)(image);
    EXPECT_FALSE(panel->composedDirty());
  }
  panel->baseImageSet(picture(40, 20, 0xff102030));
  EXPECT_TRUE(panel->composedDirty()) << "another image, even of the same pixels";

  cButton& button = *panel->buttonAt(0);
  const cRefPtr<Util::cImage> given = maskOver(40, 20, cBounds2<int>({3, 1}, {9, 4}));
  button.maskSet(given);
  const cRefPtr<Util::cImage> made = button.mask();
  // The button has to remember the picture it was given. Its mask is a crop, 6 x 3 here, so
  // comparing the new picture with the mask would rebuild it on each call.
  button.maskSet(given);
  EXPECT_EQ(button.mask(), made);
  button.maskSet(maskOver(40, 20, cBounds2<int>({3, 1}, {9, 4})));
  // An equal picture in another object does make a new mask, though the bounds come out the same.
  EXPECT_NE(button.mask(), made);
  EXPECT_EQ(button.bounds(), cBounds2<int>({3, 1}, {9, 4}));
}

TEST_F(Panel, HitImageGivesTheLaterButton) {
  cRefPtr<cNodePanel> panel(new cNodePanel);
  panel->baseImageSet(picture(16, 8, 0xff000000));
  // The two rectangles share columns 6 to 9 and rows 2 to 5, which is where pixel (7, 3) below
  // lies.
  for (const cBounds2<int>& rect : {cBounds2<int>({0, 0}, {10, 6}), cBounds2<int>({6, 2}, {16, 8})}) {
    cRefPtr<cButton> button(new cButton);
    button->maskSet(maskOver(16, 8, rect));
    panel->buttonAdd(button);
  }
  // A null button is accepted and must neither break the build nor disturb the numbers of the
  // others.
  panel->buttonAdd(nullptr);
  panel->hitImageBuild();
  const cRefPtr<Util::cImage>& hit = panel->hitImage();
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->pixelFormat(), Util::ePixelFormatL8);
  // The image stores the button's position plus one, so that 0 can mean no button.
  EXPECT_EQ(pixel8(hit, 0, 0), 1);
  EXPECT_EQ(pixel8(hit, 7, 3), 2) << "the later button wins where the masks overlap";
  EXPECT_EQ(pixel8(hit, 15, 7), 2);
  EXPECT_EQ(pixel8(hit, 15, 0), 0);
  // Built once: a new mask does not show.
  panel->buttonAt(0)->maskSet(maskOver(16, 8, {{15, 0}, {16, 1}}));
  // The second call keeps the first image, so masks have to be in place before the hit image is
  // built. Otherwise pixel (15, 0) would now be 1.
  panel->hitImageBuild();
  EXPECT_EQ(pixel8(panel->hitImage(), 15, 0), 0);
}

TEST_F(Panel, PicksFireTheButtonEvents) {
  std::vector<std::string> log;
  // All four leaf events of each button write to one log, so the test sees their order across
  // buttons too. Nobody calls hitImageBuild here; composing and picking are enough.
  cRefPtr<cNodePanel> panel = panelWithButtons(5, &log);
  ASSERT_TRUE(panel->composed());

  // Onto button 2, then 5, then off every button.
  EXPECT_TRUE(panel->pick(px(6), py(3), false, false, false));
  // Drops the Selected.On of button 2, which is not part of the sequence checked below.
  log.clear();
  EXPECT_TRUE(panel->pick(px(21), py(4), false, false, false));
  // Row 10 lies below the squares, which end at row 5. The button being left is deselected, and
  // the pick reports that it hit nothing.
  EXPECT_FALSE(panel->pick(px(21), py(10), false, false, false));
  // The old button is switched off before the new one is switched on, so a listener does not see
  // two buttons selected at once.
  EXPECT_EQ(log, (std::vector<std::string>{"Button.2.Selected.Off", "Button.5.Selected.On", "Button.5.Selected.Off"}));
  EXPECT_EQ(panel->hoverButton(), 0);

  // Pressing over a button.
  EXPECT_TRUE(panel->pick(px(0), py(2), false, false, false));
  log.clear();
  EXPECT_TRUE(panel->pick(px(1), py(3), true, false, false));
  // A change of the pointer's buttons over the same panel button counts as leaving and entering it
  // again. Selected therefore goes off and on, and Pressed.On fires in between, before the second
  // Selected.On.
  EXPECT_EQ(log, (std::vector<std::string>{"Button.1.Selected.Off", "Button.1.Pressed.On", "Button.1.Selected.On"}));
  EXPECT_TRUE(panel->buttonAt(0)->isPushed());
  // The same button and states: nothing fires, the picture stays clean.
  log.clear();
  // The press made the picture dirty. Composing clears that, so the flag shows what the next pick
  // does.
  panel->compose(nullptr);
  EXPECT_TRUE(panel->pick(px(2), py(4), true, false, false));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(panel->composedDirty());
  // The Control key counts as a change; the secondary button does not.
  EXPECT_TRUE(panel->pick(px(2), py(4), true, true, false));
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(panel->pick(px(2), py(4), true, false, true));
  // The button was pushed before and still is, so no Pressed event fires. Selected alone goes off
  // and on.
  EXPECT_EQ(log, (std::vector<std::string>{"Button.1.Selected.Off", "Button.1.Selected.On"}));
  EXPECT_TRUE(panel->composedDirty());

  // x = 1 reads column W: outside, not consumed, the hover kept.
  log.clear();
  // Here (1 + 1) / 2 * 40 = 40, one past the last column, 39. In the same way y = -1 on the next
  // line gives row 20 of 20. Without the range check both would read outside the hit image.
  EXPECT_FALSE(panel->pick(1.0f, py(3), false, false, false));
  EXPECT_FALSE(panel->pick(px(3), -1.0f, false, false, false));
  EXPECT_TRUE(log.empty());
  // A position outside the panel changes nothing, unlike one inside the panel but off the buttons,
  // which resets the hover to 0.
  EXPECT_EQ(panel->hoverButton(), 1);
}

TEST_F(Panel, CornerPicksAndPanelsThatCannotBePicked) {
  cRefPtr<cNodePanel> panel(new cNodePanel);
  panel->baseImageSet(picture(40, 20, 0xff000000));
  cRefPtr<cButton> corner(new cButton);
  corner->maskSet(maskOver(40, 20, {{0, 0}, {1, 1}}));
  panel->buttonAdd(corner);
  // Not rendered yet: no composed picture.
  EXPECT_FALSE(panel->pick(-1.0f, 1.0f, false, false, false));
  panel->compose(nullptr);
  EXPECT_TRUE(panel->pick(-1.0f, 1.0f, false, false, false)) << "x = -1, y = 1 reads pixel (0, 0)";
  EXPECT_TRUE(corner->isSelected());
  // x = -0.9 gives 0.1 / 2 * 40 = 2, a column beyond the one-pixel mask, so the pick leaves the
  // button and deselects it.
  EXPECT_FALSE(panel->pick(-0.9f, 1.0f, false, false, false));
  EXPECT_FALSE(corner->isSelected());

  cRefPtr<cNodePanel> empty(new cNodePanel);
  empty->compose(nullptr);
  EXPECT_FALSE(empty->composed()) << "no base image, no picture";
  // Without a composed picture a pick answers false and looks no further.
  EXPECT_FALSE(empty->pick(0, 0, false, false, false));
}

TEST_F(Panel, ComposedPictureFollowsTheButtonStates) {
  // One plain colour for each source picture, so a composed pixel tells which picture it was
  // copied from.
  constexpr uint32_t kBase = 0xff0000ff, kGreyed = 0xff808080, kPressed = 0xffff0000, kSelected = 0xff00ff00;
  cRefPtr<cNodePanel> panel(new cNodePanel);
  panel->baseImageSet(picture(20, 10, kBase));
  panel->pressedImageSet(picture(20, 10, kPressed));
  panel->selectedImageSet(picture(20, 10, kSelected));
  std::vector<std::string> log;
  for (int n = 0; n < 2; ++n) {
    cRefPtr<cButton> button(new cButton(("C" + std::to_string(n)).c_str()));
    // Button 0 covers columns 0 to 4 and button 1 columns 10 to 14, both in rows 0 to 4. What lies
    // outside is background.
    button->maskSet(maskOver(20, 10, {{10 * n, 0}, {10 * n + 5, 5}}));
    panel->buttonAdd(button);
  }
  // Button 0 has a listener, button 1 none.
  listen(panel->buttonAt(0)->eventSelectedOn(), &log);
  panel->compose(nullptr);
  EXPECT_EQ(pixel32(panel->composed(), 0, 0), kBase);
  EXPECT_EQ(pixel32(panel->composed(), 10, 0), kBase) << "greyed, but the panel has no greyed image";
  EXPECT_FALSE(panel->buttonAt(0)->isGreyed());
  EXPECT_TRUE(panel->buttonAt(1)->isGreyed());

  // The setter marks the picture dirty by itself, so compose() can follow at once.
  panel->greyedImageSet(picture(20, 10, kGreyed));
  panel->compose(nullptr);
  EXPECT_EQ(pixel32(panel->composed(), 10, 0), kGreyed) << "a button without listeners is drawn greyed";
  // Button 0 has a listener on just one of its events. That is enough for it to be drawn from the
  // base image instead of the greyed one.
  EXPECT_EQ(pixel32(panel->composed(), 0, 0), kBase);
  EXPECT_EQ(pixel32(panel->composed(), 19, 9), kGreyed) << "the greyed image lies behind the buttons";

  panel->buttonAt(0)->stateSet(false, true);
  // The state was set on the button directly instead of through a pick, so the test marks the
  // picture for composing itself.
  panel->composedDirtySet(true);
  panel->compose(nullptr);
  EXPECT_EQ(pixel32(panel->composed(), 4, 4), kSelected);
  EXPECT_EQ(pixel32(panel->composed(), 5, 4), kGreyed) << "outside the mask";
  panel->buttonAt(0)->stateSet(true, true);
  panel->composedDirtySet(true);
  panel->compose(nullptr);
  // With both states set, the pressed picture wins over the selected one.
  EXPECT_EQ(pixel32(panel->composed(), 4, 4), kPressed);

  // A 24-bit base image is converted, alpha included.
  cRefPtr<cNodePanel> plain(new cNodePanel);
  // The source format has no alpha, so the composed pixel must come out fully opaque.
  plain->baseImageSet(image(Util::ePixelFormatB8G8R8, 3, 2, [](int, int) { return 0x112233u; }));
  plain->compose(nullptr);
  ASSERT_TRUE(plain->composed());
  EXPECT_EQ(pixel32(plain->composed(), 2, 1), 0xff112233u);
}

TEST_F(Panel, StoredRecordsAndDamagedOnes) {
  cRefPtr<cNodePanel> panel = panelWithButtons(2);
  panel->buttonAdd(nullptr);
  panel->opacitySet(0.25f);
  panel->tintSet(Base::cColour(1, 2, 3, 4));
  panel->interfacePanelvisibleSet(false);
  const tBytes bytes = saved([&](cStream& s) { panel->serialize(s); });
  // The count is brought up to date by saving: a new panel has 0 here, whatever buttons are added
  // later.
  EXPECT_EQ(panel->numOutputButtons(), 2) << "a null button is not written";

  cRefPtr<cNodePanel> back(new cNodePanel);
  ASSERT_TRUE(loaded(bytes, [&](cStream& s) { back->serialize(s); }));
  ASSERT_EQ(back->buttonCount(), 2u);
  EXPECT_EQ(back->opacity(), 0.25f);
  EXPECT_EQ(back->tint(), Base::cColour(1, 2, 3, 4));
  EXPECT_FALSE(back->interfacePanelvisible());
  EXPECT_EQ(back->buttonAt(1)->bounds(), cBounds2<int>({5, 2}, {9, 6}));
  ASSERT_TRUE(back->baseImage());
  // The loaded panel needs a composed picture before it answers picks.
  back->compose(nullptr);
  EXPECT_TRUE(back->pick(px(6), py(3), false, false, false));

  // The count is the last int before the buttons: patch it.
  cRefPtr<cNodePanel> none(new cNodePanel("None"));
  none->baseImageSet(picture(4, 4, 0));
  const tBytes head = saved([&](cStream& s) { none->serialize(s); });
  const auto withCount = [&](int32_t count, const tBytes& tail) {
    tBytes b = head;
    // A panel without buttons ends its record with the count, so the last four bytes can be
    // overwritten and any button bytes simply appended.
    std::memcpy(&b[b.size() - 4], &count, 4);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  const tBytes oneButton = saved([&](cStream& s) { panel->buttonAt(0)->serialize(s); });
  cRefPtr<cNodePanel> negative(new cNodePanel);
  // What loaded() returns is not looked at here. A negative count must be taken as no buttons,
  // whatever bytes follow.
  loaded(withCount(-3, oneButton), [&](cStream& s) { negative->serialize(s); });
  EXPECT_EQ(negative->buttonCount(), 0u);
  // Just one button follows, so a count of 2 runs out of bytes on the second. The largest count
  // must end in the same file exception and not in an attempt to make room for that many buttons.
  for (int32_t count : {2, 0x7fffffff}) {
    cRefPtr<cNodePanel> huge(new cNodePanel);
    EXPECT_THROW(loaded(withCount(count, oneButton), [&](cStream& s) { huge->serialize(s); }), Util::cFileException)
        << count;
  }

  // Bounds far larger than the mask and the panel, or turned inside out,
  // compose and pick inside all of them.
  cRefPtr<Util::cImage> small = maskOver(2, 2, {{0, 0}, {2, 2}});
  // The second box is 2^32 - 1 wide, which does not fit an int, so a plain max - min overflows.
  // The third has a size of -2. The fourth starts inside the 3 x 3 panel and runs far past its
  // edge.
  for (const cBounds2<int>& bounds :
       {cBounds2<int>({-5, -5}, {100000, 100000}), cBounds2<int>({INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}),
        cBounds2<int>({3, 3}, {1, 1}), cBounds2<int>({2, 1}, {INT32_MAX, 3}), cBounds2<int>()}) {
    // maskSet() works out the bounds itself, so odd ones can reach a button only through a stored
    // record. The record is written by hand in the order serialize() reads it: base part, three
    // flags, bounds, seven events, mask.
    const tBytes record = saved([&](cStream& s) {
      cRefPtr<cButton> b(new cButton("Odd"));
      b->cSceneComponent::serialize(s);
      bool flag = false;
      s.serialize(flag).serialize(flag).serialize(flag);
      // serialize() also loads into its argument, so it needs a variable it may change, and the
      // loop's box is const.
      cBounds2<int> v = bounds;
      s.serialize(v);
      for (Util::cEventNamed* e : {b->event(), b->eventPressed(), b->eventPressedOn(), b->eventPressedOff(),
                                   b->eventSelected(), b->eventSelectedOn(), b->eventSelectedOff()})
        e->serialize(s);
      Util::serializeRef(s, small);
    });
    cRefPtr<cNodePanel> odd(new cNodePanel);
    odd->baseImageSet(picture(3, 3, 0xff000001));
    // The pressed picture is a single pixel while the panel is 3 x 3, so composing also has to
    // stay within the smaller source.
    odd->pressedImageSet(picture(1, 1, 0xff000002));
    cRefPtr<cButton> button(new cButton);
    ASSERT_TRUE(loaded(record, [&](cStream& s) { button->serialize(s); }));
    EXPECT_EQ(button->bounds(), bounds);
    // A listener without a log keeps the button from being drawn greyed, so the pressed picture
    // can come into use.
    listen(button->eventPressedOn(), nullptr);
    odd->buttonAdd(button);
    odd->compose(nullptr);
    // The centre is column 1.5, cut to 1, and row 1. Whether the button is hit depends on the
    // bounds, so the result is not checked; getting through pick and compose is the test.
    odd->pick(0.0f, 0.0f, true, false, false);
    odd->compose(nullptr);
  }
}

// Writes the seed corpus of the panel fuzz target; run by hand with
// --gtest_also_run_disabled_tests --gtest_filter=*WriteFuzzSeeds.
TEST_F(Panel, DISABLED_WriteFuzzSeeds) {
  // The seeds go into the source tree itself. The directory must exist already, because opening a
  // stream does not create it.
  const std::filesystem::path corpus = std::filesystem::path(TW_SOURCE_ROOT) / "fuzz/panel/corpus";
  const auto write = [&](const char* name, cNodePanel* panel) {
    const tBytes bytes = saved([&](cStream& s) { panel->serialize(s); });
    std::ofstream(corpus / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  cRefPtr<cNodePanel> panel(new cNodePanel("Panel"));
  panel->baseImageSet(picture(8, 4, 0xff204080));
  panel->pressedImageSet(picture(8, 4, 0xffff0000));
  panel->greyedImageSet(image(Util::ePixelFormatB8G8R8, 4, 4, [](int x, int) { return uint32_t(x * 50); }));
  for (int n = 0; n < 3; ++n) {
    cRefPtr<cButton> button(new cButton(("B" + std::to_string(n)).c_str()));
    // The masks are three columns wide and start two apart, so each neighbouring pair shares one
    // column: 0 to 2, 2 to 4 and 4 to 6.
    button->maskSet(maskOver(8, 4, {{2 * n, 0}, {2 * n + 3, 3}}));
    panel->buttonAdd(button);
  }
  write("three_buttons", panel.get());
  // The second seed reuses the panel but gives it a selected image and a button mask source of one
  // pixel each, far smaller than the 8 x 4 base.
  panel->selectedImageSet(picture(1, 1, 0xff00ff00));
  panel->buttonAt(1)->maskSet(maskOver(1, 1, {{0, 0}, {1, 1}}));
  write("small_images", panel.get());
}

// ---- drawing ----

// The application as a panel sees it: a current view and where the scene
// came from.
class cServices : public cApplicationServices {
 public:
  cView* currentView() override { return view; }
  bool loadedFromResource() override { return fromResource; }
  // A plain pointer that owns nothing. TearDown takes the services out before it releases the view
  // this points to.
  cView* view = nullptr;
  bool fromResource = false;
};

// Draws panels through a recording renderer, so the tests can count calls by their text. The
// support archive is built once for the whole suite, while view, camera, index and services are
// new for each test.
class PanelDrawing : public Panel {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the final name over the X characters, so this has to be an array that can be
    // changed.
    char pattern[] = "/tmp/tw_panel_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    // The command changes into the support directory first, so the entries are stored under their
    // bare names, without a path.
    const std::string zip =
        "cd '" + std::string(TW_SOURCE_ROOT) + "/support' && zip -q '" + std::string(pattern) + "/support.zip' Panel.fx Panel.layers";
    ASSERT_EQ(Tarnwick::Test::shellRun(zip), 0) << zip;
    std::ifstream in(std::string(pattern) + "/support.zip", std::ios::binary);
    // The archive is read into memory whole, so the temporary directory can be removed right
    // after.
    archive = new std::string(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove_all(pattern);
  }
  static void TearDownTestSuite() { delete archive; }

  void SetUp() override {
    Panel::SetUp();
    support = Util::cStoreZip::create(
        "", cRefPtr<Util::cFile>(new Util::cFileMemory(archive->data(), unsigned(archive->size()))));
    ASSERT_TRUE(support);
    // The file manager is shared by the whole process. TearDown has to undo both registrations, or
    // later tests would still find this archive.
    Util::cFileManager::instance()->storeAdd(support.get());
    Util::cFileManager::instance()->pathAdd("");
    renderer = new cRecordingRenderer;
    Tarnwick::Test::tEffectScript script;
    script.passes.push_back({"Front", 0x100, {}, {}});
    // The second name in each row matches a parameter of the panel's material, and that is how the
    // material's values reach the effect. The first is the name under which the recorded effect is
    // asked for them.
    script.parameters.push_back({"panelMap", "PanelMap", Util::kValueRef, 1, {}});
    script.parameters.push_back({"opacity", "Opacity", Util::kValueFloat, 1, {}});
    script.parameters.push_back({"tint", "Tint", Util::kValueColour, 1, {}});
    renderer->effectScriptSet("Panel", script);
    // The target's size differs from the 40 x 20 panel on purpose of the check: the rectangle is
    // given in the range -1 to 1 and covers a target of any size.
    renderer->targetCreateOffscreen(target, cBounds2<int>({0, 0}, {64, 64}), 0);
    camera = new cNodeCamera("Camera");
    index = new cListIndex;
    view = new cView("View");
    view->rendererSet(renderer);
    view->cameraSet(camera);
    view->visibilityIndexSet(index);
    // The mask joins 0x8, the layer of a new panel node, with 0x100, the layer its material gets
    // from the pass.
    view->layerMaskSet(0x108);
    services.view = view.get();
    previous = cApplicationServices::install(&services);
  }
  void TearDown() override {
    // The earlier services return first, so nobody can ask for the current view while it is being
    // released.
    cApplicationServices::install(previous);
    view.reset();
    index.reset();
    camera.reset();
    Util::cFileManager::instance()->pathRemove("");
    Util::cFileManager::instance()->storeRemove(support.get());
    Panel::TearDown();
  }
  bool pass(cNode* node) {
    // The index offers this one node, so what a pass records comes from it alone.
    index->nodes = {node};
    return view->context().passRun(view.get(), camera.get(), target.get(), 0, nullptr, 0);
  }
  int count(const std::string& call) const {
    // Calls are compared by their exact text and add up over the whole test, so later checks
    // compare with an earlier count instead of with zero.
    return int(std::count(renderer->calls().begin(), renderer->calls().end(), call));
  }

  static std::string* archive;
  cRefPtr<Util::cStoreZip> support;
  cRefPtr<cRecordingRenderer> renderer;
  cRefPtr<Renderer::cTarget> target;
  cRefPtr<cNodeCamera> camera;
  cRefPtr<cListIndex> index;
  cRefPtr<cView> view;
  cServices services;
  cApplicationServices* previous = nullptr;
};

std::string* PanelDrawing::archive = nullptr;

TEST_F(PanelDrawing, OneRectangleOverTheTarget) {
  cRefPtr<cNodePanel> panel = panelWithButtons(2);
  // panelWithButtons() has composed the picture already. Marking it dirty makes the first pass do
  // so again and upload it.
  panel->composedDirtySet(true);
  panel->opacitySet(0.5f);
  panel->tintSet(Base::cColour(10, 20, 30, 40));
  // The first pass composes, uploads and gets the material its effect; the
  // node is drawn from the next on.
  ASSERT_TRUE(pass(panel.get()));
  EXPECT_EQ(count("rectDraw((-1,1,1,-1), 0, 0)"), 0);
  ASSERT_TRUE(pass(panel.get()));
  // The texture is created once, in the size of the base image, and the second pass uses it again.
  EXPECT_EQ(count("textureCreate(5, 40, 20, 0x80)"), 1);
  EXPECT_EQ(panel->material()->layerMask(), 0x100u) << "Panel.layers names Front";
  EXPECT_EQ(count("rectDraw((-1,1,1,-1), 0, 0)"), 1);
  EXPECT_EQ(count("worldSet(1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1)"), 1);
  // The effect had the panel's opacity and tint for the first draw, not
  // the material's earlier values (blue, green, red, alpha).
  auto* effect = static_cast<Tarnwick::Test::cRecordingEffect*>(panel->material()->effect());
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect->value("opacity"), "0.5");
  EXPECT_EQ(effect->value("tint"), "(10,20,30,40)");
  const tRenderItem& item = view->context().items().back();
  EXPECT_EQ(item.distance, 1000.0f);
  EXPECT_EQ(item.node, panel.get());

  // A pick redraws the picture into the same texture.
  panel->pick(px(1), py(3), false, false, false);
  // The pick changed a button's state and made the picture dirty. This pass composes and uploads
  // it again, which also clears the flag.
  ASSERT_TRUE(pass(panel.get()));
  EXPECT_EQ(count("textureCreate(5, 40, 20, 0x80)"), 1);
  EXPECT_FALSE(panel->composedDirty());

  // Hidden: nothing is drawn; a scene from the host's resource follows the
  // view's "showPanel" instead.
  const int draws = count("rectDraw((-1,1,1,-1), 0, 0)");
  panel->interfacePanelvisibleSet(false);
  ASSERT_TRUE(pass(panel.get()));
  EXPECT_EQ(count("rectDraw((-1,1,1,-1), 0, 0)"), draws);
  services.fromResource = true;
  ASSERT_TRUE(pass(panel.get()));
  // The panel's own flag is still false, yet it is drawn: for such a scene the view's setting
  // replaces the flag.
  EXPECT_EQ(count("rectDraw((-1,1,1,-1), 0, 0)"), draws + 1);
  view->showPanelSet(false);
  ASSERT_TRUE(pass(panel.get()));
  EXPECT_EQ(count("rectDraw((-1,1,1,-1), 0, 0)"), draws + 1);
}

TEST(EventRoots, FoundInTheIndexFromLoad) {
  const std::vector<std::pair<const char*, Util::cEvent* (*)()>> roots = {
      {"Button", &buttonRootEvent},
      {"CollisionRoot", &collisionRootEvent},
      {"InstanceBlockRoot", &instanceBlockRootEvent},
      {"PickRoot", &pickRootEvent},
  };
  for (const auto& [name, function] : roots) {
    // The lookup comes before the accessor is called, so this loop does not depend on the accessor
    // to create the event.
    Util::cEvent* found = Util::cEvent::find(name);
    EXPECT_EQ(found->fullName(), name);
    EXPECT_EQ(function(), found) << name;
    EXPECT_EQ(function(), function()) << name;
  }
}

// ---- the support effect ----

TEST(PanelEffect, TranslatesForBothStages) { Tarnwick::Test::supportEffectTranslate("Panel"); }

}  // namespace
