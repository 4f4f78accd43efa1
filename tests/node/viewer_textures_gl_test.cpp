// The viewer's own textures as a user sees them: skins, panels, labels,
// sprites, popups and environment maps drawn through the GL plug-in on
// Mesa, their pixels read back, and the log holding no GL error (each
// texture bound to a sampler of its own kind, each upload of a size its
// texture takes). The pictures are files ImageMagick makes.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "scene/core/node_dummy.h"
#include "scene/node/node_debug.h"
#include "scene/node/node_environment.h"
#include "scene/node/node_label.h"
#include "scene/node/node_popup.h"
#include "scene/node/panel.h"
#include "scene/node/sprite.h"
#include "scene/node/user_interface.h"
#include "tests/support/error_capture.h"
#include "tests/support/scene_gl_look.h"
#include "tests/support/shell.h"
#include "tests/support/stream_bytes.h"
#include "util/store/file_manager.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;
namespace fs = std::filesystem;

const std::vector<int> kRed = {255, 0, 0}, kBlue = {0, 0, 255}, kGreen = {0, 200, 0},
                       kMagenta = {255, 0, 255};

std::string text(const std::vector<int>& c) {
  return c.size() == 3 ? std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) : "none";
}

// A node a metre wide: a label hangs from its middle.
class cCube : public cNodeDummy {
 public:
  explicit cCube(const char* name) : cNodeDummy(name) {
    bounds_ = Base::cBounds3<float>({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
  }
};

class ViewerTextures : public SceneGlLook {
 protected:
  void SetUp() override {
    SceneGlLook::SetUp();
    if (HasFatalFailure()) return;
    char pattern[] = "/tmp/tw_viewer_textures_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    folder_ = pattern;
    Util::cFileManager::instance()->pathAdd(folder_.c_str());
  }
  void TearDown() override {
    if (!folder_.empty()) {
      Util::cFileManager::instance()->pathRemove(folder_.c_str());
      fs::remove_all(folder_);
    }
    SceneGlLook::TearDown();
  }

  // A picture file made by ImageMagick from `options`, in the folder the
  // file manager searches.
  std::string picture(const std::string& name, const std::string& options) {
    const std::string command = "convert " + options + "'" + folder_ + "/" + name + "'";
    EXPECT_EQ(shellRun(command), 0) << command;
    return name;
  }

  // A skin node as a scene file holds it: active, without regions, of
  // width x height, its base picture read from `base`.
  static cRefPtr<cNodeUserInterface> skin(const std::string& base, uint32_t width, uint32_t height) {
    std::vector<tUserInterfaceRegion> regions;
    const std::vector<uint8_t> bytes = saved([&](Util::cStream& s) {
      cRefPtr<cNode> part(new cNode("Skin"));
      part->enabledSet(true);
      part->serialize(s);
      bool active = true;
      s.serialize(active);
      serializeRegions(s, regions);
      Base::cBounds2<int> stored;
      s.serialize(stored).serialize(width).serialize(height);
      for (int slot = 0; slot < cNodeUserInterface::kPictureSlots; ++slot) {
        std::string name = slot == cNodeUserInterface::kBaseSlot ? base : "";
        s.serialize(name);
      }
      uint8_t end = 0;
      s.serialize(end);
    });
    cRefPtr<cNodeUserInterface> node(new cNodeUserInterface("Skin"));
    EXPECT_TRUE(loaded(bytes, [&](Util::cStream& s) { node->serialize(s); }));
    return node;
  }

  // A green wall that fills the view.
  cRefPtr<cNodeGeometry> wall() { return show("Wall", rectangle(-40, -40, 40, 40, rgb(0, 200, 0)), standard("Wall"), 10); }

  void hang(const cRefPtr<cNode>& node, float x, float y, float z) {
    node->transformSet(Base::cMatrix4<float>::translation(x, y, z));
    node->parentSet(cRefPtr<cNode>(app.camera().get()));
  }

  std::string folder_;
};

// A skin of each kind of size over a scene: its opaque pixels show the
// picture's colours where the picture has them, its black pixels show the
// scene. The picture's left half is red above and blue below, its right
// half black. The texture is a power of two on each side: the picture
// fills its corner, whatever size it has.
TEST_F(ViewerTextures, ASkinShowsItsPictureOverTheScene) {
  const cRefPtr<cNodeGeometry> backdrop = wall();
  cErrorCapture errors;
  const int w = tPicture::kWidth, h = tPicture::kHeight;
  for (auto [width, height] : {std::pair<int, int>{256, 256}, {1024, 512}, {800, 600}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string file =
        picture("skin" + size + ".png",
                "-size " + size + " xc:black -fill red -draw 'rectangle 0,0 " + std::to_string(width / 2 - 1) + "," +
                    std::to_string(height / 2 - 1) + "' -fill blue -draw 'rectangle 0," + std::to_string(height / 2) +
                    " " + std::to_string(width / 2 - 1) + "," + std::to_string(height - 1) + "' PNG24:");
    const cRefPtr<cNodeUserInterface> node = skin(file, uint32_t(width), uint32_t(height));
    ASSERT_EQ(node->picturesLoaded(), 1 << cNodeUserInterface::kBaseSlot);
    hang(node, 0, 0, -1);
    frame();
    const tPicture shown = frame();
    ASSERT_FALSE(shown.bytes.empty());
    ASSERT_TRUE(node->texture()) << errors.text();
    EXPECT_EQ(node->texture()->width(), node->textureWidth());
    const struct {
      int x, y;
      const std::vector<int>& colour;
    } spots[] = {{w / 4, h / 4, kRed},           {2, 2, kRed},           {w / 2 - 3, 2, kRed},
                 {w / 4, h * 3 / 4, kBlue},      {2, h - 3, kBlue},      {w / 2 - 3, h - 3, kBlue},
                 {w * 3 / 4, h / 4, kGreen},     {w * 3 / 4, h * 3 / 4, kGreen},
                 {w - 3, h - 3, kGreen},         {w / 2 + 3, h / 2, kGreen}};
    for (const auto& spot : spots)
      EXPECT_TRUE(near(shown.rgb(spot.x, spot.y), spot.colour))
          << "(" << spot.x << ", " << spot.y << ") is " << text(shown.rgb(spot.x, spot.y)) << ", not "
          << text(spot.colour);
    node->parentSet(nullptr);
  }
  EXPECT_EQ(errors.text(), "");
}


// A B8G8R8A8 picture of width x height, clear, with one opaque block from
// (x0, y0) to (x1, y1) (half-open, rows from the top).
cRefPtr<Util::cImage> blockImage(int width, int height, int x0, int y0, int x1, int y1, const std::vector<int>& rgb) {
  cRefPtr<Util::cImage> image;
  Util::cImageMemory::create(image, Util::ePixelFormatB8G8R8A8, Base::cBounds2<int>({0, 0}, {width, height}));
  Util::cImageRaster& raster = image->raster(0, 0);
  raster.clear();
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      uint8_t* p = raster.data() + size_t(y) * size_t(raster.pitch()) + size_t(x) * 4;
      p[0] = uint8_t(rgb[2]), p[1] = uint8_t(rgb[1]), p[2] = uint8_t(rgb[0]), p[3] = 255;
    }
  return image;
}

// One of each node that makes a texture of its own, in one scene, each
// showing its picture in its own part of the view: the skin red at the top
// left, the panel blue at the top right, a sprite in the middle (its
// picture yellow, of which the billboard material keeps red and blue), the
// popup's material magenta at the bottom right, a label's grey box, and
// the environment map, captured while a green wall stood before the
// camera, green where the wall was. Watermarks and handles (never drawn)
// have their materials made alike. Nothing is logged.
TEST_F(ViewerTextures, EachViewerTextureShowsItsPicture) {
  cErrorCapture errors;
  const int w = tPicture::kWidth, h = tPicture::kHeight;
  Renderer::cRenderer* renderer = app.view()->renderer();
  ASSERT_TRUE(renderer);

  // The environment first, so that it holds nothing but the wall.
  const cRefPtr<cNodeGeometry> backdrop = wall();
  const cRefPtr<cNodeEnvironment> environment(new cNodeEnvironment("Environment"));
  environment->parentSet(cScene::current()->world());
  frame();
  {
    Util::cGateLock lock(*app.rendererGate());
    environment->centreSet(cRefPtr<cNode>(app.camera().get()));
    environment->activeSet(true);
  }
  backdrop->enabledSet(false);

  const cRefPtr<cNodeUserInterface> ui =
      skin(picture("corner.png", "-size 64x48 xc:black -fill red -draw 'rectangle 0,0 15,11' PNG24:"), 64, 48);
  hang(ui, 0, 0, -1);

  const cRefPtr<cNodePanel> panel(new cNodePanel("Panel"));
  panel->baseImageSet(blockImage(64, 48, 48, 0, 64, 12, kBlue));
  panel->opacitySet(0.0f);
  panel->parentSet(cScene::current()->world());

  const cRefPtr<cTextureBitmap> yellow = plainTexture("Yellow", rgb(255, 255, 0));
  const cRefPtr<c2Dsprite> frames(new c2Dsprite("Frames"));
  frames->framesSet({{yellow}});
  const cRefPtr<cNodeRPC> sprite(new cNodeRPC("Sprite"));
  sprite->spriteSet(frames);
  sprite->sizeSet(0.4f);
  sprite->billboardSet(true);
  hang(sprite, 0, 0, -5);

  // The popup's material draws a rectangle that already lies in device
  // coordinates: the popup itself draws nothing.
  const cRefPtr<cNodePopup> popup(new cNodePopup(picture("popup.png", "-size 4x4 xc:magenta PNG24:"), false));
  ASSERT_TRUE(popup->material());
  const cRefPtr<cNodeGeometry> popupShown = show("PopupShown", rectangle(0.5f, -0.9f, 0.9f, -0.5f, rgb(0, 0, 0)),
                                                 popup->material(), 5);

  const cRefPtr<cNode> chair(new cCube("Chair"));
  hang(chair, -1.5f, -1.0f, -5);
  const cRefPtr<cNodeLabel> label(new cNodeLabel("ChairLabel"));
  label->parentSet(cScene::current()->world());
  label->enabledSet(true);
  label->labelSet("Chair");

  const cRefPtr<cNodeWatermark> watermark(new cNodeWatermark("Watermark"));
  watermark->parentSet(cScene::current()->world());
  const cRefPtr<cNodeHandles> handles(new cNodeHandles("Handles"));
  handles->parentSet(cScene::current()->world());
  {
    Util::cGateLock lock(*app.rendererGate());
    popup->restore(renderer);
    watermark->restore(renderer);
    if (handles->handleMaterial()) handles->handleMaterial()->validate(renderer);
  }

  frame();
  label->targetsSet({chair});
  frame();
  const tPicture shown = frame();
  ASSERT_FALSE(shown.bytes.empty());
  const struct {
    const char* what;
    int x, y;
    const std::vector<int>& colour;
  } spots[] = {{"skin", w / 8, h / 8, kRed},
               {"panel", w * 7 / 8, h / 8, kBlue},
               {"sprite", w / 2, h / 2, kRed},
               {"popup", w * 17 / 20, h * 17 / 20, kMagenta},
               {"environment map", w / 2, h / 8, kGreen}};
  for (const auto& spot : spots)
    EXPECT_TRUE(near(shown.rgb(spot.x, spot.y), spot.colour))
        << spot.what << ": (" << spot.x << ", " << spot.y << ") is " << text(shown.rgb(spot.x, spot.y)) << ", not "
        << text(spot.colour);
  int box = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (near(shown.rgb(x, y), {220, 220, 220})) ++box;
  // A box of one short word, about 18 by 10 pixels.
  EXPECT_GT(box, 20) << "the label's box shows";
  EXPECT_EQ(errors.text(), "");

  // The green was the map's: without it the wall is not there.
  {
    Util::cGateLock lock(*app.rendererGate());
    environment->activeSet(false);
  }
  EXPECT_FALSE(near(frame().rgb(w / 2, h / 8), kGreen));

  label->targetsSet({});
  for (const cRefPtr<cNode>& node : std::vector<cRefPtr<cNode>>{ui, panel, sprite, popupShown, chair, label, watermark,
                                                              handles, environment})
    node->parentSet(nullptr);
}

}  // namespace
}  // namespace Tarnwick::Test
