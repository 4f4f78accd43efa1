// The user-interface skin node: its run-length coded hit grid byte for
// byte, the kind numbers of the stream, records whose pictures ImageMagick
// makes (and whose expected pixels are ImageMagick's own reading of those
// files), the size rules, a pass through the recording renderer, damaged
// records, and the support effect through the CgFX translator.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cgfx/cgfx.h"
#include "scene/core/index.h"
#include "scene/core/scene.h"
#include "scene/material/material.h"
#include "scene/node/user_interface.h"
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
#include "util/store/file_manager.h"
#include "util/store/file_memory.h"
#include "util/store/store_zip.h"
#include "util/stream/stream.h"

// Array allocations that may fail (new (std::nothrow) T[n]) fail on request
// in this program: each of exactly `failNothrowArraysOf` bytes while that is
// not 0.
namespace {
std::atomic<size_t> failNothrowArraysOf{0};
}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (size != 0 && size == failNothrowArraysOf.load()) return nullptr;
  try {
    return ::operator new[](size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Tarnwick::Test::cListIndex;
using Tarnwick::Test::cRecordingRenderer;
using Tarnwick::Test::cRecordingTextureBuffer;
using Tarnwick::Test::cTestFileVector;
using Tarnwick::Test::bytesOf;
using Tarnwick::Test::hexOf;
using Tarnwick::Test::loaded;
using Tarnwick::Test::saved;
using Util::cRefPtr;
using Util::cStream;
namespace fs = std::filesystem;

namespace {

using tBytes = std::vector<uint8_t>;

// ---- the run-length coded grid ----

TEST(RunLengthGrid, WritesMaximalRuns) {
  struct tCase {
    const char* what;
    std::vector<int32_t> grid;
    int width, height;
    const char* hex;
  };
  const std::vector<tCase> cases = {
      {"300 cells of 7", std::vector<int32_t>(300, 7), 20, 15, "ff 2c010000 07000000 00"},
      {"254 equal cells", std::vector<int32_t>(254, 3), 254, 1, "fe 03000000 00"},
      {"a run of exactly 255", std::vector<int32_t>(255, 9), 15, 17, "ff ff000000 09000000 00"},
      {"1,1,2,2", {1, 1, 2, 2}, 2, 2, "02 01000000 02 02000000 00"},
      {"rows join into one run", {0, 0, 0, 0, 0, 0, 5}, 7, 1, "06 00000000 01 05000000 00"},
  };
  for (const tCase& c : cases) {
    std::vector<int32_t> grid = c.grid;
    const tBytes bytes = saved([&](cStream& s) { serializeRunLengthGrid(grid.data(), s, c.width, c.height); });
    EXPECT_EQ(bytes, bytesOf(c.hex)) << c.what << ": " << hexOf(bytes);
    std::vector<int32_t> back(grid.size(), -1);
    EXPECT_TRUE(loaded(bytes, [&](cStream& s) { serializeRunLengthGrid(back.data(), s, c.width, c.height); }));
    EXPECT_EQ(back, grid) << c.what;
  }
  const tBytes none = saved([](cStream& s) { serializeRunLengthGrid(nullptr, s, 800, 600); });
  EXPECT_EQ(hexOf(none), "00");
}

TEST(RunLengthGrid, ReadsRunsAndKeepsToTheGrid) {
  // Codes 3 (value 5), 255 (length 300, value 0), 0.
  std::vector<int32_t> grid(303, -1);
  EXPECT_TRUE(loaded(bytesOf("03 05000000 ff 2c010000 00000000 00"),
                     [&](cStream& s) { serializeRunLengthGrid(grid.data(), s, 303, 1); }));
  std::vector<int32_t> expected(303, 0);
  std::fill(expected.begin(), expected.begin() + 3, 5);
  EXPECT_EQ(grid, expected);

  struct tCase {
    const char* what;
    const char* hex;
    int valueMax;
    std::vector<int32_t> grid;  // of 2 x 2 cells
  };
  const std::vector<tCase> cases = {
      {"a run past the last cell ends the grid", "03 01000000 05 02000000 01 03000000 00", 9, {1, 1, 1, 2}},
      {"a broken length ends the grid", "01 01000000 ff ffffffff 02000000 01 03000000 00", 9, {1, 0, 0, 0}},
      {"values outside 0..regions read as 0", "01 03000000 01 ffffffff 02 02000000 00", 2, {0, 0, 2, 2}},
      {"a short stream leaves the rest", "01 04000000 00", 9, {4, 0, 0, 0}},
  };
  for (const tCase& c : cases) {
    std::vector<int32_t> cells(4, 0);
    // A byte behind the grid shows that reading stopped at the code 0.
    tBytes bytes = bytesOf(c.hex);
    bytes.push_back(0xab);
    uint8_t after = 0;
    loaded(bytes, [&](cStream& s) {
      serializeRunLengthGrid(cells.data(), s, 2, 2, c.valueMax);
      s.serialize(after);
    });
    EXPECT_EQ(cells, c.grid) << c.what;
    EXPECT_EQ(after, 0xab) << c.what;
  }

  // Without a grid the runs are read away.
  uint8_t after = 0;
  EXPECT_TRUE(loaded(bytesOf("02 05000000 ff 00010000 07000000 00 ab"), [&](cStream& s) {
    serializeRunLengthGrid(nullptr, s, 800, 600);
    s.serialize(after);
  }));
  EXPECT_EQ(after, 0xab);
}

TEST(UserInterfaceRegion, KindNumbersOfTheStream) {
  const std::vector<std::pair<int, int>> pairs = {{0, 0}, {1, 1}, {3, 3}, {4, 25}, {5, 4}, {16, 15}, {24, 23}, {25, 24}};
  for (auto [kind, stored] : pairs) {
    EXPECT_EQ(tUserInterfaceRegion::kindToStream(kind), stored) << kind;
    EXPECT_EQ(tUserInterfaceRegion::kindFromStream(stored), kind) << stored;
  }
  for (int bad : {-1, 26, INT32_MAX, INT32_MIN}) EXPECT_EQ(tUserInterfaceRegion::kindFromStream(bad), 24) << bad;
}

// ---- records and pictures ----

// Packs ImageMagick's 8-bit reading of a file the way the skin holds it
// (blue, green, red, alpha from the low byte up), with the skin's rule for
// pictures without alpha: black is see-through, other colours opaque.
std::vector<uint32_t> magickPixels(const fs::path& file) {
  const std::string command = "convert '" + file.string() + "' -auto-orient -depth 8 txt:-";
  std::string text;
  EXPECT_EQ(Tarnwick::Test::shellRun(command, &text), 0) << command;
  std::vector<uint32_t> out;
  std::istringstream lines(text);
  bool alpha = false;
  for (std::string row; std::getline(lines, row);) {
    const char* line = row.c_str();
    if (line[0] == '#') {
      alpha = std::string(line).find("srgba") != std::string::npos || std::string(line).find("rgba") != std::string::npos;
      continue;
    }
    unsigned x, y, r, g, b, a = 255;
    const int n = sscanf(line, "%u,%u: (%u,%u,%u,%u", &x, &y, &r, &g, &b, &a);
    if (n < 5) continue;
    if (!alpha) a = (r | g | b) ? 255 : 0;
    out.push_back(b | g << 8 | r << 16 | a << 24);
  }
  return out;
}

class UserInterface : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/tw_skin_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    folder = new fs::path(pattern);
    // 4 x 3 pictures with a black pixel; the PNG with its own alpha.
    const std::string base = "-size 4x3 gradient:red-blue -fill black -draw 'point 1,1' ";
    const std::vector<std::pair<std::string, std::string>> pictures = {
        {"Base.PNG", base + "-alpha set -channel A -fx '(i+j)/5' +channel -fill '#00ff0000' -draw 'point 2,2' "
                            "PNG32:"},
        {"region.bmp", base + "-type TrueColor BMP3:"},
        // Rows of 15 bytes, which the reader pads to 16.
        {"odd.bmp", "-size 5x3 gradient:red-blue -fill black -draw 'point 1,1' -type TrueColor BMP3:"},
        {"large.bmp", "-size 64x64 gradient:red-blue -fill black -draw 'rectangle 8,8 15,15' -type TrueColor BMP3:"},
        {"region.tga", "-size 4x3 gradient:green-yellow -fill black -draw 'point 0,0' -compress none TGA:"},
        {"plain.dds", base + "-define dds:compression=none -define dds:mipmaps=0 DDS:"},
        {"big.png", "-size 640x480 xc:gray50 PNG24:"},
        {"wide.png", "-size 800x600 xc:navy PNG24:"},
        {"wide2.png", "-size 800x600 xc:maroon PNG24:"},
        {"dot.png", "-size 1x1 xc:white PNG24:"},
    };
    for (const auto& [name, options] : pictures) {
      const std::string command = "convert " + options + "'" + (*folder / name).string() + "'";
      ASSERT_EQ(Tarnwick::Test::shellRun(command), 0) << command;
    }
    // The effect's files in an archive mounted as the application mounts
    // its support archive.
    const std::string zip = "cd '" + std::string(TW_SOURCE_ROOT) + "/support' && zip -q '" + (*folder / "support.zip").string() +
                            "' UserInterface.fx UserInterface.layers";
    ASSERT_EQ(Tarnwick::Test::shellRun(zip), 0) << zip;
    std::ifstream in(*folder / "support.zip", std::ios::binary);
    archive = new std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void TearDownTestSuite() {
    fs::remove_all(*folder);
    delete folder;
    delete archive;
  }

  void SetUp() override {
    scene = new cScene("Skin-Scene");
    support = Util::cStoreZip::create(
        "", cRefPtr<Util::cFile>(new Util::cFileMemory(archive->data(), unsigned(archive->size()))));
    ASSERT_TRUE(support);
    Util::cFileManager::instance()->storeAdd(support.get());
    Util::cFileManager::instance()->pathAdd("");
    Util::cFileManager::instance()->pathAdd(folder->c_str());
  }
  void TearDown() override {
    Util::cFileManager::instance()->pathRemove(folder->c_str());
    Util::cFileManager::instance()->pathRemove("");
    Util::cFileManager::instance()->storeRemove(support.get());
    scene.reset();
  }

  // A stored record, written item by item as a file holds it.
  struct tRecord {
    bool active = true;
    std::vector<tUserInterfaceRegion> regions;
    uint32_t width = 4, height = 3;
    std::array<std::string, 6> names;
    std::function<void(cStream&)> grid;  // the terminating 0 alone when unset
  };
  static tBytes recordBytes(tRecord& r) {
    return saved([&](cStream& s) {
      cRefPtr<cNode> node(new cNode("Skin"));
      node->serialize(s);
      s.serialize(r.active);
      serializeRegions(s, r.regions);
      Base::cBounds2<int> stored({1, 2}, {3, 4});
      s.serialize(stored);
      s.serialize(r.width).serialize(r.height);
      for (std::string& name : r.names) s.serialize(name);
      if (r.grid) {
        r.grid(s);
      } else {
        uint8_t end = 0;
        s.serialize(end);
      }
    });
  }
  static cRefPtr<cNodeUserInterface> load(const tBytes& bytes) {
    cRefPtr<cNodeUserInterface> node(new cNodeUserInterface("UI"));
    EXPECT_TRUE(loaded(bytes, [&](cStream& s) { node->serialize(s); }));
    return node;
  }
  static cRefPtr<cNodeUserInterface> load(tRecord& r) { return load(recordBytes(r)); }
  static std::vector<uint32_t> composed(const cNodeUserInterface& node) {
    const uint32_t* p = node.composed();
    return p ? std::vector<uint32_t>(p, p + size_t(node.width()) * node.height()) : std::vector<uint32_t>();
  }
  static std::vector<uint32_t> picture(const cNodeUserInterface& node, int slot) {
    const uint32_t* p = node.picture(slot);
    return p ? std::vector<uint32_t>(p, p + size_t(node.width()) * node.height()) : std::vector<uint32_t>();
  }
  static tRecord withBase(const std::string& name, uint32_t width = 4, uint32_t height = 3) {
    tRecord r;
    r.width = width;
    r.height = height;
    r.names[3] = name;
    return r;
  }

  static fs::path* folder;
  static std::string* archive;
  cRefPtr<cScene> scene;
  cRefPtr<Util::cStoreZip> support;
};

fs::path* UserInterface::folder = nullptr;
std::string* UserInterface::archive = nullptr;

TEST_F(UserInterface, NewNodeAndRegistration) {
  cRefPtr<cNodeUserInterface> node(new cNodeUserInterface("Skin"));
  EXPECT_TRUE(node->enabled());
  EXPECT_TRUE(node->flags() & cNode::eFlagBoundsChanged);
  EXPECT_EQ(node->layerMask(), 0x100u);
  EXPECT_EQ(node->material()->effectName(), "UserInterface");
  EXPECT_STREQ(node->material()->name(), "Skin");
  EXPECT_EQ(node->material()->layerMask(), 0x100u) << "UserInterface.layers names Front";
  const tUserInterfaceRegion region;
  EXPECT_EQ(region.kind, 24);
  EXPECT_EQ(region.pictureIndex, 3);
  EXPECT_STREQ(region.material->name(), "UI");
  EXPECT_EQ(region.material->effectName(), "UserInterface");
  EXPECT_TRUE(region.rect.isEmpty());

  // Made by its type path; the event the scene fires on play and stop
  // reaches it through the scene's queue.
  const tBytes bytes = saved([&](cStream& s) { Util::serializeObjectWrite(s, cRefPtr<Util::cSerializable>(node)); });
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("Serializable.Component.SceneComponent.Node.UserInterface"), std::string::npos);
  cRefPtr<Util::cSerializable> object;
  EXPECT_TRUE(loaded(bytes, [&](cStream& s) { Util::serializeObjectRead(s, object); }));
  EXPECT_TRUE(dynamic_cast<cNodeUserInterface*>(object.get()));
  const size_t before = scene->dispatcher()->pending();
  sceneUIChangeEvent()->fireEmpty();
  EXPECT_EQ(scene->dispatcher()->pending(), before + 2) << "both nodes listen";
  scene->dispatcher()->flush();
  object.reset();
  sceneUIChangeEvent()->fireEmpty();
  EXPECT_EQ(scene->dispatcher()->pending(), before + 1) << "a node that went stops listening";
  scene->dispatcher()->flush();
}

TEST_F(UserInterface, ComposesTheBasePictureOfEachFormat) {
  for (const char* file : {"Base.PNG", "region.bmp", "region.tga", "plain.dds"}) {
    tRecord r = withBase(std::string("skins\\panel\\") + file);
    cRefPtr<cNodeUserInterface> node = load(r);
    EXPECT_EQ(node->picturesLoaded(), 8) << file;
    EXPECT_EQ(node->pictureName(3), file);
    EXPECT_EQ(composed(*node), magickPixels(*folder / file)) << file;
    EXPECT_EQ(node->dirty(), Base::cBounds2<int>({0, 0}, {3, 2}));
  }
  tRecord odd = withBase("odd.bmp", 5, 3);
  EXPECT_EQ(composed(*load(odd)), magickPixels(*folder / "odd.bmp"));
  // The alpha rule, spelled out for the 24-bit BMP: its black pixel (1,1)
  // is see-through, the red corner opaque.
  tRecord r = withBase("region.bmp");
  cRefPtr<cNodeUserInterface> node = load(r);
  EXPECT_EQ(composed(*node)[5], 0u);
  EXPECT_EQ(composed(*node)[0], 0xffff0000u);
}

// A picture without alpha is widened straight into its slot: the skin takes
// it whole even where no second, 32-bit copy of it can be had.
TEST_F(UserInterface, APictureWithoutAlphaNeedsNoWiderCopy) {
  tRecord r = withBase("large.bmp", 64, 64);
  failNothrowArraysOf = 64 * 64 * 4;
  cRefPtr<cNodeUserInterface> node = load(r);
  failNothrowArraysOf = 0;
  EXPECT_EQ(node->picturesLoaded(), 8);
  EXPECT_EQ(picture(*node, 3), magickPixels(*folder / "large.bmp"));
}

TEST_F(UserInterface, RegionPicturesLoadButDoNotShow) {
  tRecord r = withBase("skins\\panel\\Base.PNG");
  r.names[0] = "skins/other/region.bmp";
  r.names[1] = "region.tga";
  r.names[2] = "missing.png";
  r.names[4] = "movie.avi";
  r.names[5] = "noextension";
  r.regions.resize(2);
  r.regions[0].kind = 4;
  r.regions[0].textA = "Play";
  r.regions[0].rect = Base::cBounds2<int>({0, 0}, {1, 2});
  r.regions[1].rect = Base::cBounds2<int>({2, 0}, {3, 2});
  std::vector<int32_t> grid = {1, 1, 2, 2, 1, 1, 2, 2, 1, 0, 0, 2};
  r.grid = [&](cStream& s) { serializeRunLengthGrid(grid.data(), s, 4, 3); };
  cRefPtr<cNodeUserInterface> node = load(r);

  EXPECT_EQ(node->picturesLoaded(), 0b1011);
  EXPECT_EQ(node->pictureName(3), "Base.PNG");
  EXPECT_EQ(node->pictureName(0), "region.bmp");
  EXPECT_EQ(node->pictureName(2), "missing.png");
  const std::vector<uint32_t> base = magickPixels(*folder / "Base.PNG");
  EXPECT_EQ(composed(*node), base);
  EXPECT_EQ(picture(*node, 0), magickPixels(*folder / "region.bmp"));
  EXPECT_EQ(picture(*node, 1), magickPixels(*folder / "region.tga"));
  ASSERT_EQ(node->regions().size(), 2u);
  EXPECT_EQ(node->regions()[0].kind, 4);
  EXPECT_EQ(node->regions()[0].textA, "Play");
  EXPECT_EQ(node->regions()[0].pictureIndex, 3);
  EXPECT_EQ(std::vector<int32_t>(node->hitGrid(), node->hitGrid() + 12), grid);

  // A region showing another picture takes it inside its own cells only.
  node->regionFill(1, 1, node->regions()[0].rect);
  const std::vector<uint32_t> tga = magickPixels(*folder / "region.tga");
  std::vector<uint32_t> expected = base;
  for (size_t i = 0; i < grid.size(); ++i)
    if (grid[i] == 1) expected[i] = tga[i];
  EXPECT_EQ(composed(*node), expected);

  // Saved again, the cut names, the regions and the grid read back alike.
  const tBytes again = saved([&](cStream& s) { node->serialize(s); });
  cRefPtr<cNodeUserInterface> copy = load(again);
  EXPECT_EQ(copy->pictureName(3), "Base.PNG");
  EXPECT_EQ(copy->pictureName(0), "region.bmp");
  EXPECT_EQ(copy->picturesLoaded(), 0b1011);
  ASSERT_EQ(copy->regions().size(), 2u);
  EXPECT_EQ(copy->regions()[0].kind, 4);
  EXPECT_EQ(copy->regions()[1].rect, r.regions[1].rect);
  EXPECT_EQ(std::vector<int32_t>(copy->hitGrid(), copy->hitGrid() + 12), grid);
  EXPECT_EQ(composed(*copy), base);
}

TEST_F(UserInterface, PictureSizeRules) {
  // A 640 x 480 picture does not fit an 800 x 600 skin...
  tRecord r = withBase("big.png", 800, 600);
  cRefPtr<cNodeUserInterface> node = load(r);
  EXPECT_EQ(node->picturesLoaded(), 0);
  EXPECT_EQ(node->width(), 800u);
  EXPECT_EQ(node->height(), 600u);
  EXPECT_EQ(composed(*node), std::vector<uint32_t>(800 * 600, 0u));
  // ...and gives a skin without a size its own.
  r = withBase("big.png", 0, 0);
  node = load(r);
  EXPECT_EQ(node->picturesLoaded(), 8);
  EXPECT_EQ(node->width(), 640u);
  EXPECT_EQ(node->height(), 480u);
  // One grey all over: ImageMagick's reading of one pixel stands for all.
  const std::vector<uint32_t> corner = magickPixels(folder->string() + "/big.png[1x1+0+0]");
  ASSERT_EQ(corner.size(), 1u);
  EXPECT_EQ(composed(*node), std::vector<uint32_t>(640 * 480, corner[0]));

  // The only picture of a skin without regions may change the size; a
  // resize drops everything else.
  std::string wide = "wide.png";
  EXPECT_TRUE(node->pictureLoad(3, wide));
  EXPECT_EQ(node->width(), 800u);
  EXPECT_EQ(node->picturesLoaded(), 8);
  std::string dot = "dot.png";
  EXPECT_FALSE(node->pictureLoad(0, dot));
  EXPECT_EQ(node->picturesLoaded(), 8);
  node->resize(2, 2);
  EXPECT_EQ(node->picturesLoaded(), 0);
  EXPECT_EQ(node->picture(3), nullptr);
  EXPECT_EQ(std::vector<int32_t>(node->hitGrid(), node->hitGrid() + 4), std::vector<int32_t>(4, 0));
  node->resize(0, 5);
  EXPECT_EQ(node->hitGrid(), nullptr);
  EXPECT_EQ(node->composed(), nullptr);
}

// ---- drawing ----

class UserInterfaceDrawing : public UserInterface {
 protected:
  void SetUp() override {
    UserInterface::SetUp();
    renderer = new cRecordingRenderer;
    Tarnwick::Test::tEffectScript script;
    script.passes.push_back({"Front", 0x100, {}, {}});
    script.parameters.push_back({"diffuseMap", "DiffuseMap", Util::kValueRef, 1, {}});
    script.parameters.push_back({"pictureSize", "PictureSize", Util::kValueVector4f, 1, {}});
    renderer->effectScriptSet("UserInterface", script);
    renderer->targetCreateOffscreen(target, Base::cBounds2<int>({0, 0}, {64, 64}), 0);
    camera = new cNodeCamera("Camera");
    index = new cListIndex;
    view = new cView("View");
    view->rendererSet(renderer);
    view->cameraSet(camera);
    view->visibilityIndexSet(index);
    view->layerMaskSet(0x100);
  }
  void TearDown() override {
    view.reset();
    index.reset();
    camera.reset();
    UserInterface::TearDown();
  }
  bool pass(cNodeUserInterface* node) {
    index->nodes = {node};
    return view->context().passRun(view.get(), camera.get(), target.get(), 0, nullptr, 0);
  }
  int count(const std::string& call) const {
    return int(std::count(renderer->calls().begin(), renderer->calls().end(), call));
  }

  cRefPtr<cRecordingRenderer> renderer;
  cRefPtr<Renderer::cTarget> target;
  cRefPtr<cNodeCamera> camera;
  cRefPtr<cListIndex> index;
  cRefPtr<cView> view;
};

TEST_F(UserInterfaceDrawing, OneQuadOverTheTarget) {
  tRecord r = withBase("wide.png", 800, 600);
  cRefPtr<cNodeUserInterface> node = load(r);
  ASSERT_TRUE(pass(node.get()));
  EXPECT_EQ(count("textureCreate(5, 1024, 1024, 0x81)"), 1);
  EXPECT_EQ(count("rectDraw((-1,-1,1,1), 0, 0)"), 1);
  ASSERT_TRUE(node->texture());
  auto* texture = static_cast<cRecordingTextureBuffer*>(node->texture().get());
  EXPECT_EQ(texture->lastImage()->raster(0, 0).data(), reinterpret_cast<const uint8_t*>(node->composed()));
  // The picture goes into the corner of the larger texture.
  EXPECT_EQ(texture->lastRect(), Base::cBounds2<int>({0, 0}, {800, 600}));
  const int fills = texture->fills();
  EXPECT_TRUE(node->dirty().isEmpty());
  auto* effect = static_cast<Tarnwick::Test::cRecordingEffect*>(node->material()->effect());
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect->texture("diffuseMap"), node->texture());
  // A rectangle texture is addressed in texels.
  EXPECT_EQ(effect->value("pictureSize"), "(800,600,0,0)");

  // Clean: drawn again without an upload; composed again: uploaded once.
  ASSERT_TRUE(pass(node.get()));
  EXPECT_EQ(texture->fills(), fills);
  EXPECT_EQ(count("rectDraw((-1,-1,1,1), 0, 0)"), 2);
  node->compose();
  ASSERT_TRUE(pass(node.get()));
  EXPECT_EQ(texture->fills(), fills + 1);
  EXPECT_EQ(texture->lastRect(), Base::cBounds2<int>({0, 0}, {800, 600}));

  // The base picture given again, update after update, is the one held:
  // nothing is read (the file may go) and nothing is uploaded again.
  const fs::path file = *folder / "wide.png", moved = *folder / "wide.moved";
  const uint32_t navy = magickPixels(folder->string() + "/wide.png[1x1+0+0]").at(0);
  fs::rename(file, moved);
  for (int update = 0; update < 3; ++update) {
    std::string name = "wide.png";
    EXPECT_TRUE(node->pictureLoad(3, name));
    ASSERT_TRUE(pass(node.get()));
  }
  fs::rename(moved, file);
  EXPECT_EQ(texture->fills(), fills + 1);
  EXPECT_EQ(node->picturesLoaded(), 8);
  EXPECT_TRUE(node->dirty().isEmpty());
  // Another picture replaces it, and the first must then be read again.
  std::string other = "wide2.png", again = "wide.png";
  fs::rename(file, moved);
  EXPECT_TRUE(node->pictureLoad(3, again)) << "still held";
  EXPECT_EQ(node->picture(3)[0], navy);
  EXPECT_TRUE(node->pictureLoad(3, other));
  EXPECT_EQ(node->picture(3)[0], magickPixels(folder->string() + "/wide2.png[1x1+0+0]").at(0));
  EXPECT_FALSE(node->pictureLoad(3, again)) << "no longer held, and the file is gone";
  fs::rename(moved, file);
  EXPECT_TRUE(node->pictureLoad(3, again));
  EXPECT_EQ(node->picture(3)[0], navy);

  // A renderer change drops the texture; the next pass makes one anew.
  node->invalidate(renderer.get());
  EXPECT_FALSE(node->texture());
  ASSERT_TRUE(pass(node.get()));
  EXPECT_EQ(count("textureCreate(5, 1024, 1024, 0x81)"), 2);
}

TEST_F(UserInterfaceDrawing, TextureSizesAndWhatIsNotDrawn) {
  tRecord r = withBase("dot.png", 1, 1);
  cRefPtr<cNodeUserInterface> node = load(r);
  node->restore(renderer.get());
  ASSERT_TRUE(node->texture());
  EXPECT_EQ(node->texture()->width(), 1);
  EXPECT_EQ(node->texture()->height(), 1);

  // A skin without pictures makes its texture but queues nothing.
  r = withBase("", 3, 5);
  node = load(r);
  ASSERT_TRUE(pass(node.get()));
  EXPECT_EQ(count("textureCreate(5, 4, 8, 0x81)"), 1);
  EXPECT_EQ(count("rectDraw((-1,-1,1,1), 0, 0)"), 0);

  // Without a skin nothing happens at all.
  r = withBase("wide.png", 800, 600);
  r.active = false;
  node = load(r);
  EXPECT_EQ(node->picturesLoaded(), 0);
  EXPECT_EQ(node->hitGrid(), nullptr);
  ASSERT_TRUE(pass(node.get()));
  EXPECT_EQ(count("textureCreate(5, 1024, 1024, 0x81)"), 0);
  EXPECT_EQ(count("rectDraw((-1,-1,1,1), 0, 0)"), 0);

  // A kind-16 region has its material validated on restore, once.
  r = withBase("dot.png", 1, 1);
  r.regions.resize(2);
  r.regions[0].kind = 16;
  node = load(r);
  node->restore(renderer.get());
  EXPECT_TRUE(node->regions()[0].materialRestored);
  EXPECT_TRUE(node->regions()[0].material->valid());
  EXPECT_FALSE(node->regions()[1].material->valid());
}

// ---- damaged records ----

TEST_F(UserInterface, DamagedRecordsStayInsideTheSkin) {
  // A run past the grid.
  tRecord r = withBase("Base.PNG");
  r.regions.resize(1);
  r.grid = [](cStream& s) {
    for (const char* hex : {"0b 01000000", "ff 00010000 01000000", "05 00000000", "00"})
      for (uint8_t byte : bytesOf(hex)) s.serialize(byte);
  };
  cRefPtr<cNodeUserInterface> node = load(r);
  EXPECT_EQ(std::vector<int32_t>(node->hitGrid(), node->hitGrid() + 12), std::vector<int32_t>(12, 1));

  // A region rectangle far outside the skin is walked only inside it.
  r = withBase("Base.PNG");
  r.names[0] = "region.bmp";
  r.regions.resize(1);
  r.regions[0].rect = Base::cBounds2<int>({-100000, -5}, {100000, INT32_MAX});
  std::vector<int32_t> grid(12, 1);
  r.grid = [&](cStream& s) { serializeRunLengthGrid(grid.data(), s, 4, 3); };
  node = load(r);
  node->regionFill(1, 0, node->regions()[0].rect);
  EXPECT_EQ(composed(*node), magickPixels(*folder / "region.bmp"));

  // Sizes that no picture can have load without a skin; the grid's runs
  // are read away.
  for (auto [width, height] : {std::pair<uint32_t, uint32_t>{100000, 2}, {32768, 32768}, {0xFFFFFFFF, 0xFFFFFFFF},
                               {16384, 8192}}) {
    r = withBase("Base.PNG", width, height);
    r.grid = [](cStream& s) {
      for (uint8_t byte : bytesOf("ff ffffff7f 01000000 00")) s.serialize(byte);
    };
    node = load(r);
    EXPECT_FALSE(node->skinActive()) << width;
    EXPECT_EQ(node->hitGrid(), nullptr);
    EXPECT_EQ(node->picturesLoaded(), 0);
  }
}

// Writes the seed corpus of the user-interface fuzz target, whose store
// serves "skin.bmp" (4 x 3) and "small.bmp" (2 x 2); run by hand with
// --gtest_also_run_disabled_tests --gtest_filter=*WriteFuzzSeeds.
TEST_F(UserInterface, DISABLED_WriteFuzzSeeds) {
  const fs::path corpus = fs::path(TW_SOURCE_ROOT) / "fuzz/user_interface/corpus";
  const auto write = [&](const char* name, tRecord r) {
    const tBytes bytes = recordBytes(r);
    std::ofstream(corpus / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  std::vector<int32_t> grid = {1, 1, 2, 2, 1, 1, 2, 2, 0, 0, 0, 2};
  tRecord r = withBase("skins\\panel\\skin.bmp");
  r.names[0] = "small.bmp";
  r.names[1] = "skin.bmp";
  r.regions.resize(2);
  r.regions[0].kind = 16;
  r.regions[0].textA = "Play";
  r.regions[0].rect = Base::cBounds2<int>({0, 0}, {1, 1});
  r.regions[1].kind = 4;
  r.regions[1].rect = Base::cBounds2<int>({2, 0}, {3, 2});
  r.grid = [&](cStream& s) { serializeRunLengthGrid(grid.data(), s, 4, 3); };
  write("skin", r);
  r.width = r.height = 0;
  r.grid = [](cStream& s) {
    for (uint8_t byte : bytesOf("ff 00010000 01000000 03 02000000 00")) s.serialize(byte);
  };
  write("sized_by_picture", r);
  r.active = false;
  write("inactive", r);
  r = withBase("skin.bmp", 100000, 3);
  write("too_large", r);
}

// ---- the support effect ----

TEST(UserInterfaceEffect, TranslatesForBothStages) {
  std::vector<std::string> compiled;
  Tarnwick::Test::supportEffectTranslate("UserInterface", &compiled);
  for (const std::string& text : compiled) EXPECT_EQ(text.rfind("#version 120\n", 0), 0u);
}

}  // namespace
