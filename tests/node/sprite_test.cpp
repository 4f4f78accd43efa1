// Sprites, popups and watermarks through the recording renderer: the phase
// by time and by distance, view angles and columns against Python's
// math.atan2, the camera-facing matrix, ragged and empty tables, the sprite
// materials' effect text, drawing, streams; popups with a picture that
// ImageMagick makes; the "SolidTexture" support effect through the CgFX
// translator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cgfx/cgfx.h"
#include "scene/core/scene.h"
#include "scene/core/scene_ledger.h"
#include "scene/material/material.h"
#include "scene/material/texture.h"
#include "scene/node/node_popup.h"
#include "scene/node/sprite.h"
#include "scene/render/camera.h"
#include "scene/render/render_context.h"
#include "scene/render/view.h"
#include "scene/shader/cgfx_generator.h"
#include "tests/node/support_effects.h"
#include "tests/support/debug_capture.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/shell.h"
#include "tests/support/vector_file.h"
#include "util/store/file_manager.h"
#include "util/stream/stream.h"
#include "util/value/value.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Base::cMatrix4;
using Base::cVector3;
using Tarnwick::Test::cRecordingRenderer;
using Tarnwick::Test::shellOutput;
using Tarnwick::Test::tEffectScript;
using Util::cRefPtr;
namespace fs = std::filesystem;

namespace {

// Keeps the world matrix and the box of every quad drawn.
class cQuadRenderer : public cRecordingRenderer {
 public:
  // The override calls the recorder first and then stores its own copy, so the base class's call
  // list and this list both gain an entry. Dropping the base call would break tests that read
  // calls().
  void worldSet(const cMatrix4<float>& world, int unused) override {
    cRecordingRenderer::worldSet(world, unused);
    worlds.push_back(world);
  }
  void boxDraw(const Base::cBounds3<float>& box, int pass) override {
    cRecordingRenderer::boxDraw(box, pass);
    boxes.push_back(box);
  }
  // Both lists grow across draws and are not reset here; a test that counts one draw must clear
  // them first.
  std::vector<cMatrix4<float>> worlds;
  std::vector<Base::cBounds3<float>> boxes;
};

// A scene with a camera at the origin, a view drawing through it, and the
// support files "HEADER\n" and "FOOTER\n" for the sprite materials' effect
// text.
class Sprites : public testing::Test {
 protected:
  void SetUp() override {
    // A current scene left behind by an earlier test would mix into this one, so the setup stops
    // here instead.
    ASSERT_EQ(cScene::current(), nullptr);
    scene = new cScene("Sprite-Scene");
    renderer = new cQuadRenderer;
    renderer->effectScriptDefaultSet(tEffectScript{});
    camera = new cNodeCamera("Eye");
    view = new cView("View");
    view->rendererSet(renderer);
    // mkdtemp writes the final name into this buffer, so it has to be a writable array ending in
    // six X characters, not a pointer to a literal.
    char pattern[] = "/tmp/tw_sprites_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    folder = pattern;
    std::ofstream(folder / "shaderheader.fx") << "HEADER\n";
    std::ofstream(folder / "shaderfooter.fx") << "FOOTER\n";
    Util::cFileManager::instance()->pathAdd((folder.string() + "/").c_str());
    // The reset comes after the path is mounted, and is repeated in TearDown after it is removed,
    // so that support text from one folder is not carried into another test.
    cCgfxGenerator::supportFilesReset();
  }
  void TearDown() override {
    // The string must match the one given to pathAdd, closing slash included. The path is taken
    // out before the folder it names is deleted.
    Util::cFileManager::instance()->pathRemove((folder.string() + "/").c_str());
    cCgfxGenerator::supportFilesReset();
    fs::remove_all(folder);
    // The view goes first, then the camera it looks through, and the scene last.
    view.reset();
    camera.reset();
    scene.reset();
  }

  // A table of rows x columns bitmap textures (a row of 0 columns is empty).
  static cRefPtr<c2Dsprite> sprite(const std::vector<int>& columns) {
    cRefPtr<c2Dsprite> s(new c2Dsprite("Walker"));
    std::vector<c2Dsprite::tRow> frames;
    for (size_t r = 0; r < columns.size(); ++r) {
      // This reference is good until the next emplace_back, which may move the rows; it is used
      // within its own pass only.
      c2Dsprite::tRow& row = frames.emplace_back();
      for (int c = 0; c < columns[r]; ++c) {
        // The name is "t", the row and the column, so row 1, column 0 is "t10". The stream test
        // identifies a texture by that name.
        cRefPtr<cTextureBitmap> texture(new cTextureBitmap(("t" + std::to_string(r) + std::to_string(c)).c_str()));
        texture->formatSet(cTexture::eKind2D, 5, 4, 4, 0);
        row.push_back(texture);
      }
    }
    s->framesSet(std::move(frames));
    return s;
  }

  cRefPtr<cNodeRPC> node(const cRefPtr<c2Dsprite>& s, const cVector3<float>& at) {
    cRefPtr<cNodeRPC> n(new cNodeRPC("Sprite"));
    n->spriteSet(s);
    n->transformSet(cMatrix4<float>::translation(at.x, at.y, at.z));
    // Brings the world matrix up to date with the new transform. The same call also recomputes the
    // phase, so tests that want a certain phase set it after node() returns.
    n->worldTransformUpdate(Base::tTime(0));
    return n;
  }

  // The items the node queues in a fresh pass.
  std::vector<tRenderItem> queued(cNodeRPC* n) {
    // Setting up the context again for every call keeps items of earlier nodes out of the result.
    // The mask ~0u lets every layer through.
    context.setup(view.get(), camera.get(), nullptr, nullptr, ~0u);
    n->render(&context, true);
    return context.items();
  }

  cRefPtr<cScene> scene;
  cRefPtr<cQuadRenderer> renderer;
  cRefPtr<cNodeCamera> camera;
  cRefPtr<cView> view;
  cRenderContext context;
  fs::path folder;
};

TEST_F(Sprites, PhaseRunsByTimeOrByDistance) {
  // By time: 1500 ms at 0.001 cycles per ms, offset 0.25.
  cRefPtr<c2Dsprite> s = sprite({1});
  s->cycleRateSet(0.001f);
  cRefPtr<cNodeRPC> n = node(s, {0, 0, 0});
  n->animOffsetSet(0.25f);
  n->animationTimeSet(Base::tTime(1500));
  n->worldTransformUpdate(Base::tTime(0));
  // 1500 x 0.001 = 1.5 cycles, plus 0.25 is 1.75; the whole cycle is dropped and 0.75 stays.
  EXPECT_FLOAT_EQ(n->animPos(), 0.75f);
  // A negative phase keeps its sign.
  n->animOffsetSet(-2.0f);
  n->worldTransformUpdate(Base::tTime(0));
  // 1.5 - 2 = -0.5, which is not wrapped round to 0.5.
  EXPECT_FLOAT_EQ(n->animPos(), -0.5f);

  // By distance: 3 units a frame with aspect 1, size 2 and stride 1.5 is
  // one whole cycle, so the phase stays put.
  s->strideLengthSet(1.5f);
  n->sizeSet(2.0f);
  // Distance adds to the phase already stored, so both the starting phase and the starting
  // position are fixed here. The cycle rate and the animation time are still set from above, yet
  // no longer count once there is a stride length.
  n->animPosSet(0.25f);
  n->oldPosSet({0, 0, 0});
  for (int frame = 1; frame <= 3; ++frame) {
    n->transformSet(cMatrix4<float>::translation(3.0f * float(frame), 0, 0));
    n->worldTransformUpdate(Base::tTime(0));
    EXPECT_FLOAT_EQ(n->animPos(), 0.25f) << frame;
    // The old position has to follow each update. The phase alone would not show it: measured from
    // the origin, the second frame would be 6 units, two whole cycles, and leave 0.25 as well.
    EXPECT_EQ(n->oldPos(), cVector3<float>(3.0f * float(frame), 0, 0));
  }
  // Half a stride is half a cycle.
  n->transformSet(cMatrix4<float>::translation(9.0f, 0, 1.5f));
  // From (9, 0, 0) the move is 1.5 along z, and 1.5 / (1 x 2 x 1.5) = 0.5 cycle, so 0.25 becomes
  // 0.75. A move along z counts like one along x.
  n->worldTransformUpdate(Base::tTime(0));
  EXPECT_FLOAT_EQ(n->animPos(), 0.75f);
}

TEST_F(Sprites, ViewAnglesAndColumnsFollowAtan2) {
  // The four axes come first, then one point in each of several directions; the last lies a hair
  // short of the half turn, where 8 x angle / full turn is just under 4 and the column is still 3.
  const std::vector<std::pair<float, float>> offsets = {{0, 5},  {5, 0},   {0, -5}, {-5, 0}, {3, 4},
                                                        {-3, 4}, {3, -4}, {-1, -7}, {0.01f, -9}};
  std::string script = "import math\n";
  for (const auto& [x, z] : offsets) {
    // The brackets around the numbers matter: in Python ** binds tighter than a minus sign, so
    // -5**2 would be -25 and the square root would fail.
    script += "h = math.sqrt((" + std::to_string(x) + ")**2 + (" + std::to_string(z) + ")**2)\n";
    script += "a = math.atan2(" + std::to_string(x) + " / h, " + std::to_string(z) + " / h)\n";
    script += "a = a + 6.283185 if a < 0 else a\n";
    // The shortened full turn 6.283185 decides the cases on a boundary: (0, -5) gives slightly
    // more than 4 and column 4, while (-5, 0) gives slightly less than 6 and column 5. The min
    // keeps an angle of a full turn in column 7 instead of 8.
    script += "print('%.6f %d' % (a, min(int(math.floor(8 * a / 6.283185)), 7)))\n";
  }
  // The whole script travels inside double quotes on one shell command, so it may hold single
  // quotes but no double quotes, dollar signs or backquotes. It prints one line per offset, read
  // back below in the same order.
  std::istringstream python(shellOutput("python3 -c \"" + script + "\""));
  cRefPtr<c2Dsprite> s = sprite({8});
  for (const auto& [x, z] : offsets) {
    SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(z));
    double angle = -1;
    int column = -1;
    ASSERT_TRUE(python >> angle >> column);
    // The camera is at the origin, so the node's position is the offset itself. The height of 1
    // does not enter the angle, which the script takes from x and z alone.
    cRefPtr<cNodeRPC> n = node(s, {x, 1, z});
    // Rendering is what computes the angle and picks the frame, so it must precede the checks. The
    // angle is kept on the node, the row and column on the sprite, where the next node sharing it
    // overwrites them.
    ASSERT_EQ(queued(n.get()).size(), 1u);
    EXPECT_NEAR(n->viewAngle(), angle, 1e-5);
    EXPECT_EQ(s->frameColumn(), column);
    EXPECT_EQ(s->frameRow(), 0);
  }
  // The cases spelled out: +z is column 0, +x (a quarter turn) column 2.
  node(s, {0, 0, 5})->render(&context, true);
  EXPECT_EQ(s->frameColumn(), 0);
  // The node is a temporary that is gone after this statement; its choice can still be read
  // because the sprite holds it.
  node(s, {5, 0, 0})->render(&context, true);
  EXPECT_EQ(s->frameColumn(), 2);
  // A billboard always shows the first column.
  cRefPtr<cNodeRPC> b = node(s, {5, 0, 0});
  // The same position gave column 2 just above, so column 0 here comes from the billboard flag.
  b->billboardSet(true);
  queued(b.get());
  EXPECT_EQ(b->viewAngle(), 0.0f);
  EXPECT_EQ(s->frameColumn(), 0);
}

TEST_F(Sprites, MatrixTurnsTheQuadAcrossTheLineOfSight) {
  cRefPtr<c2Dsprite> s = sprite({1});
  s->aspectSet(0.5f);
  // On the ground plane the node is 5 from the camera, as 3, 4, 5 is a right triangle. The quad's
  // x axis becomes (0.8, 0, -0.6), at right angles to the line of sight: 3 x 0.8 - 4 x 0.6 = 0.
  // The height of 2 shows up in the translation only.
  cRefPtr<cNodeRPC> n = node(s, {3, 2, 4});
  n->sizeSet(2.0f);
  queued(n.get());
  // a = 3/5, b = 4/5, m = aspect x size = 1.
  const cMatrix4<float> expected(0.8f, 0, -0.6f, 0, 0, 2, 0, 0, 0, 0, 2, 0, 3, 2, 4, 1);
  // The first row has length 1 (aspect x size), the second and third are scaled by the size 2, and
  // the z axis is not turned with the quad.
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(n->billboardMatrix().m[i], expected.m[i]) << i;
  // Straight above the camera: angle 0, facing +z, no NaN.
  cRefPtr<cNodeRPC> above = node(s, {0, 10, 0});
  // The horizontal distance is 0 here, so normalising x and z by it would be 0 / 0. The node must
  // still queue its quad.
  ASSERT_EQ(queued(above.get()).size(), 1u);
  EXPECT_EQ(above->viewAngle(), 0.0f);
  // This node keeps the size 1, so the width is the sprite's aspect, 0.5, and the height 1.
  const cMatrix4<float> facing(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 10, 0, 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(above->billboardMatrix().m[i], facing.m[i]) << i;
}

TEST_F(Sprites, RowsFollowThePhaseAndBadTablesQueueNothing) {
  // The row is phase x rows cut towards zero, with negatives counted from the end: -0.25 x 4 = -1
  // gives row 3, but -0.2 x 4 = -0.8 is cut to row 0. A phase of 1 would give row 4 and is held at
  // the last row, as is NaN.
  struct tCase {
    std::vector<int> columns;
    float phase;
    size_t items;
    // The row chosen, even if it has no picture to queue. It is -1 where none was chosen: for an
    // empty table, or when the first row is empty, although 0.75 x 2 would point at a filled
    // second row.
    int row;
  } cases[] = {
      {{1, 1, 1, 1}, 0.0f, 1, 0},    {{1, 1, 1, 1}, 0.5f, 1, 2},    {{1, 1, 1, 1}, 0.99f, 1, 3},
      {{1, 1, 1, 1}, -0.25f, 1, 3},  {{1, 1, 1, 1}, -0.2f, 1, 0},   {{1, 1, 1, 1}, 1.0f, 1, 3},
      {{1, 1, 1, 1}, NAN, 1, 3},     {{1, 0, 1, 1}, 0.25f, 0, 1},   {{}, 0.0f, 0, -1},
      {{0, 1}, 0.75f, 0, -1},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.columns.size() << " rows, phase " << c.phase);
    // A new sprite for each case starts with row -1, so a row chosen by an earlier case cannot
    // pass for this one's.
    cRefPtr<c2Dsprite> s = sprite(c.columns);
    cRefPtr<cNodeRPC> n = node(s, {0, 0, 5});
    n->animPosSet(c.phase);
    EXPECT_EQ(queued(n.get()).size(), c.items);
    EXPECT_EQ(s->frameRow(), c.row);
  }
  // A ragged table: seen from -z (column 2), the second row has no picture.
  cRefPtr<c2Dsprite> ragged = sprite({4, 2});
  // The first row sets the number of columns: half a turn of 4 is column 2. Phase 0.5 of 2 rows
  // picks the second row, which ends at column 1, so nothing is queued; at phase 0 the first row
  // has the picture.
  cRefPtr<cNodeRPC> n = node(ragged, {0, 0, -5});
  n->animPosSet(0.5f);
  EXPECT_TRUE(queued(n.get()).empty());
  n->animPosSet(0.0f);
  EXPECT_EQ(queued(n.get()).size(), 1u);
  // No sprite, nothing.
  cRefPtr<cNodeRPC> bare(new cNodeRPC);
  EXPECT_TRUE(bare->enabled());
  EXPECT_EQ(bare->layerMask(), 64u);
  EXPECT_TRUE(queued(bare.get()).empty());
}

TEST_F(Sprites, MaterialsGenerateEffectsWithAlpha) {
  const auto& materials = spriteMaterials();
  ASSERT_TRUE(materials[0] && materials[1]);
  EXPECT_STREQ(materials[0]->name(), "Billboard");
  EXPECT_STREQ(materials[1]->name(), "BlendBillboard");
  // Comparing addresses shows that both calls return the same array. The materials are therefore
  // shared between sprites and between tests.
  EXPECT_EQ(&spriteMaterials(), &materials) << "built once";
  for (const cRefPtr<cMaterial>& material : materials) {
    SCOPED_TRACE(material->name());
    // 0x6E0 includes the bit 64, which is the default layer mask of cNodeRPC.
    EXPECT_EQ(material->layerMask(), 0x6E0u);
    // As the materials are shared, they may still hold an effect from before; letting go of it
    // first makes validate request a new one, which is then the last in the list.
    material->invalidate(renderer.get());
    material->validate(renderer.get());
    const std::string text = renderer->effectRequests().back().nameOrSource;
    // rfind with position 0 tests only the start of the text, so this means "begins with".
    EXPECT_EQ(text.rfind("//CGFX", 0), 0u);
    EXPECT_EQ(text.find('?'), std::string::npos) << text;
    EXPECT_NE(text.find("sampler2D"), std::string::npos) << text;
    ASSERT_TRUE(material->effect());
    // A renderer going away takes the effect.
    renderer->invalidate();
    EXPECT_FALSE(material->effect());
  }
  // The drawing test looks the same parameters up with other capitals ("Billboard", "BillboardA"),
  // and both spellings have to be found.
  EXPECT_TRUE(materials[0]->parameterFind("billBoard"));
  EXPECT_TRUE(materials[1]->parameterFind("BillBoardA"));
  EXPECT_TRUE(materials[1]->parameterFind("BillBoardB"));
}

TEST_F(Sprites, DrawBindsTheChosenTextureAndDrawsTheQuad) {
  cRefPtr<c2Dsprite> s = sprite({8, 8});
  for (bool blend : {false, true}) {
    SCOPED_TRACE(blend ? "blend" : "plain");
    // At +x the angle is a quarter turn, column 2 of 8, and phase 0.5 of 2 rows is row 1; that is
    // why frames()[1][2] is expected below.
    cRefPtr<cNodeRPC> n = node(s, {5, 0, 0});
    n->blendSet(blend);
    n->animPosSet(0.5f);
    std::vector<tRenderItem> items = queued(n.get());
    ASSERT_EQ(items.size(), 1u);
    cMaterial* material = items[0].material;
    EXPECT_EQ(material, spriteMaterials()[blend ? 1 : 0].get());
    // Nothing in this test validates the material, so queueing the node must have done it.
    EXPECT_TRUE(material->effect());
    const cTextureBitmap* chosen = s->frames()[1][2].get();
    EXPECT_TRUE(chosen->valid()) << "restored when queued";
    // Clears what the pass before left, so that the counts of 1 below stand for this draw alone.
    renderer->worlds.clear();
    renderer->boxes.clear();
    // The last argument is the pass, which comes out again as the 3 in "boxDraw(3)".
    n->draw(&context, &items[0], 64, 3);
    // The blend material has two texture slots, and both are expected to hold the same chosen
    // picture.
    for (const char* name : blend ? std::vector<const char*>{"BillboardA", "BillboardB"}
                                  : std::vector<const char*>{"Billboard"}) {
      cRefPtr<Util::cRefCount> bound;
      ASSERT_TRUE(material->parameterFind(name)->get(bound));
      EXPECT_EQ(bound.get(), chosen) << name;
    }
    ASSERT_EQ(renderer->worlds.size(), 1u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(renderer->worlds[0].m[i], n->billboardMatrix().m[i]);
    ASSERT_EQ(renderer->boxes.size(), 1u);
    // The box reaches from -1 to 1, so the scale in the billboard matrix is half the drawn width
    // and height.
    EXPECT_EQ(renderer->boxes[0].min, cVector3<float>(-1, -1, -1));
    EXPECT_EQ(renderer->boxes[0].max, cVector3<float>(1, 1, 1));
    EXPECT_EQ(renderer->calls().back(), "boxDraw(3)");
  }
}

// Writes an object to a file in memory and reads it back as a new one. The result is null when
// nothing was read or when what was read is not a T, so callers assert on it first.
template <class T>
cRefPtr<T> saveAndLoad(const cRefPtr<T>& object) {
  Tarnwick::Test::cTestFileVector file;
  {
    // The save stream is destroyed at the end of this block, before the file is rewound and a
    // second stream reads it.
    std::unique_ptr<Util::cStream> save{Util::cStream::create(Util::cStream::eSave, &file)};
    Util::serializeObjectWrite(*save, cRefPtr<Util::cSerializable>(object));
  }
  file.position_ = 0;
  std::unique_ptr<Util::cStream> load{Util::cStream::create(Util::cStream::eLoad, &file)};
  cRefPtr<Util::cSerializable> read;
  Util::serializeObjectRead(*load, read);
  // The new reference is taken while `read` still holds the object, so the count does not drop to
  // zero in between.
  return cRefPtr<T>(dynamic_cast<T*>(read.get()));
}

TEST_F(Sprites, StreamsKeepTablesAndSettings) {
  cRefPtr<c2Dsprite> s = sprite({2, 1});
  s->aspectSet(0.5f);
  s->cycleRateSet(0.002f);
  s->strideLengthSet(1.25f);
  cRefPtr<cNodeRPC> n = node(s, {5, 0, 0});
  n->sizeSet(3);
  n->billboardSet(true);
  n->blendSet(true);
  n->animPosSet(0.5f);
  n->animOffsetSet(0.125f);
  n->oldPosSet({7, 8, 9});
  // Rendering makes the original's frame row 1 (0.5 x 2), so the -1 of the loaded sprite below
  // shows that the row was left out of the stream.
  queued(n.get());
  cRefPtr<cNodeRPC> loaded = saveAndLoad(n);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->size(), 3.0f);
  EXPECT_TRUE(loaded->billboard());
  EXPECT_TRUE(loaded->blend());
  EXPECT_EQ(loaded->animPos(), 0.5f);
  EXPECT_EQ(loaded->animOffset(), 0.125f);
  EXPECT_EQ(loaded->drawArgument(), 0xFFFFFFFFu);
  EXPECT_EQ(loaded->oldPos(), cVector3<float>(0, 0, 0)) << "not streamed";
  const cRefPtr<c2Dsprite> t = loaded->sprite();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->aspect(), 0.5f);
  EXPECT_EQ(t->cycleRate(), 0.002f);
  EXPECT_EQ(t->strideLength(), 1.25f);
  ASSERT_EQ(t->frames().size(), 2u);
  EXPECT_EQ(t->frames()[0].size(), 2u);
  EXPECT_EQ(t->frames()[1].size(), 1u);
  EXPECT_STREQ(t->frames()[1][0]->name(), "t10");
  EXPECT_EQ(t->frameRow(), -1) << "not streamed";
  // Loading must enter the sprite in the scene's registry exactly once; 0 would mean it was
  // missed, 2 that it was entered twice.
  const auto sprites = scene->spritesRegistry();
  EXPECT_EQ(std::count(sprites.begin(), sprites.end(), t.get()), 1);
  // Snapshots record the last six attributes.
  EXPECT_FALSE(n->attributeInSnapshot("sprite"));
  // "oldPos" is recorded by snapshots although the stream above leaves it out, so the two sets of
  // attributes differ.
  for (const char* name : {"oldPos", "animPos", "size", "billboard", "blend", "animOffset"})
    EXPECT_TRUE(n->attributeInSnapshot(name)) << name;
  EXPECT_EQ(cNodeRPC::description_.fullName(), "Serializable.Component.SceneComponent.Node.RPC");
  EXPECT_EQ(c2Dsprite::description_.fullName(), "Serializable.Component.SceneComponent.2Dsprite");
}

TEST_F(Sprites, InvalidatingTheSpriteInvalidatesItsTextures) {
  cRefPtr<c2Dsprite> s = sprite({2});
  cRefPtr<cNodeRPC> n = node(s, {0, 0, 5});
  queued(n.get());
  // Queueing restored the chosen texture, row 0, column 0. Without this check the missing buffer
  // below could simply never have been there.
  ASSERT_TRUE(s->frames()[0][0]->buffer());
  // Set by hand, so that the last check sees the flag being cleared.
  s->validSet(true);
  s->invalidate(renderer.get());
  EXPECT_FALSE(s->frames()[0][0]->buffer());
  EXPECT_FALSE(s->frames()[0][0]->valid());
  EXPECT_FALSE(s->valid());
}

// Writes the seed corpus of the sprite fuzz target; run by hand with
// --gtest_also_run_disabled_tests --gtest_filter=*WriteFuzzSeeds.
TEST_F(Sprites, DISABLED_WriteFuzzSeeds) {
  const fs::path corpus = fs::path(TW_SOURCE_ROOT) / "fuzz/sprite/corpus";
  // Writes one sprite's stream to a file of the corpus and returns the number of bytes written. A
  // `keep` of 0 writes all of them; another value cuts the copy to that length.
  const auto save = [&](const char* name, const cRefPtr<c2Dsprite>& s, size_t keep = 0) {
    Tarnwick::Test::cTestFileVector file;
    {
      std::unique_ptr<Util::cStream> stream{Util::cStream::create(Util::cStream::eSave, &file)};
      Util::serializeObjectWrite(*stream, cRefPtr<Util::cSerializable>(s));
    }
    std::vector<uint8_t> bytes = file.bytes_;
    if (keep) bytes.resize(keep);
    std::ofstream(corpus / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return bytes.size();
  };
  cRefPtr<c2Dsprite> walker = sprite({4, 4, 4});
  walker->cycleRateSet(0.001f);
  const size_t size = save("walker", walker);
  // The cut seed needs the full size, so the whole walker is saved first; half of it ends in the
  // middle of the stream.
  save("walker_cut", walker, size / 2);
  cRefPtr<c2Dsprite> strider = sprite({2, 1});
  strider->strideLengthSet(1.5f);
  save("ragged_strider", strider);
  save("empty", sprite({}));
}

// ---- popups and watermarks ----

TEST_F(Sprites, PopupShowsItsPictureThroughTBAS) {
  char pattern[] = "/tmp/tw_popup_XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const fs::path folder = pattern;
  // The single quotes keep the shell from reading the brackets of rgba(), and PNG32 forces four
  // 8-bit channels, so the alpha survives.
  const std::string convert = "convert -size 3x2 xc:'rgba(255,0,0,0.5)' PNG32:'" + (folder / "map.png").string() + "'";
  ASSERT_EQ(Tarnwick::Test::shellRun(convert), 0) << convert;
  Util::cFileManager::instance()->pathAdd((folder.string() + "/").c_str());

  // With true, the folder part is dropped for the search: the name stays "dir/map.png", but
  // "map.png" is looked up and found in the folder just mounted, which has no "dir".
  cRefPtr<cNodePopup> popup(new cNodePopup("dir/map.png", true));
  EXPECT_STREQ(popup->name(), "dir/map.png");
  EXPECT_EQ(popup->picture(), "map.png");
  EXPECT_TRUE(popup->enabled());
  EXPECT_EQ(popup->layerMask(), 256u);
  // The bounds run to the largest finite float.
  EXPECT_EQ(popup->bounds().max.x, 3.4028235e38f);
  EXPECT_EQ(popup->bounds().min.y, -3.4028235e38f);
  ASSERT_TRUE(popup->material());
  EXPECT_EQ(popup->material()->effectName(), "SolidTexture");
  cRefPtr<Util::cRefCount> bound;
  ASSERT_TRUE(popup->material()->parameterFind("tBAS")->get(bound));
  auto* texture = dynamic_cast<cTextureBitmap*>(bound.get());
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width(), 3u);
  EXPECT_EQ(texture->height(), 2u);
  uint8_t pixel[4] = {};
  // The box from (0, 0) to (1, 1) is a single pixel, which is what the four bytes of `pixel` can
  // take.
  texture->bitmap()->raster(0, 0).rowsRead(Util::ePixelFormatR8G8B8A8, pixel,
                                            Base::cBounds2<int>({0, 0}, {1, 1}), 0);
  EXPECT_EQ(pixel[0], 255);
  EXPECT_EQ(pixel[1], 0);
  // Half of 255 is 127.5, so either way of rounding is accepted.
  EXPECT_NEAR(pixel[3], 128, 1);
  // Restored, the material binds the picture to the effect.
  tEffectScript script;
  script.parameters = {{"picture", "tBAS", Util::kValueRef, 1, {}}};
  // The script must be in place before validate, which is when the material asks the renderer for
  // its effect.
  renderer->effectScriptSet("SolidTexture", script);
  popup->validate(renderer.get());
  ASSERT_TRUE(popup->material()->effect());
  EXPECT_TRUE(texture->buffer());
  // It queues nothing.
  context.setup(view.get(), camera.get(), nullptr, nullptr, ~0u);
  popup->render(&context, true);
  EXPECT_TRUE(context.items().empty());

  Util::cFileManager::instance()->pathRemove((folder.string() + "/").c_str());
  fs::remove_all(folder);
}

// The decoded picture a popup shows is charged while the popup holds it,
// as its texture is; a texture refused lets the picture go, and nothing is
// shown.
TEST_F(Sprites, APopupsPictureIsChargedAndLetGoWhenItsTextureIsRefused) {
  char pattern[] = "/tmp/tw_popup_XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const fs::path folder = pattern;
  const std::string picture = (folder / "big.png").string();
  const std::string convert = "convert -size 64x64 xc:red PNG32:'" + picture + "'";
  ASSERT_EQ(Tarnwick::Test::shellRun(convert), 0) << convert;
  constexpr uint64_t kPicture = 64 * 64 * 4;
  // Other objects may already be charged, so the ceiling and the sums below are all relative to
  // this figure.
  const uint64_t before = sceneLedger()->held();
  struct tCase {
    uint64_t room;  // what the ceiling leaves
    bool shown;
  };
  // A picture is 64 x 64 x 4 = 16384 bytes. Room for one and a half (24576) takes the decoded
  // picture but not the texture of equal size; room for four holds both, 32768 bytes.
  for (const tCase c : {tCase{kPicture + kPicture / 2, false}, tCase{4 * kPicture, true}}) {
    SCOPED_TRACE(c.room);
    sceneCeilingSet(before + c.room);
    Tarnwick::Test::cDebugCapture log;
    cRefPtr<cNodePopup> popup(new cNodePopup(picture, false));
    {
      // These references end with the inner block. Held any longer, they would keep the texture
      // alive past the popup, and the last check of the ledger would fail.
      cRefPtr<Util::cRefCount> bound;
      const cRefPtr<Util::cValue> tBAS = popup->material()->parameterFind("tBAS");
      EXPECT_EQ(tBAS && tBAS->get(bound) && bound, c.shown);
    }
    // A refused texture must leave a charge of 0, not one picture, since the picture is let go
    // along with it.
    EXPECT_EQ(sceneLedger()->held() - before, c.shown ? 2 * kPicture : 0);
    EXPECT_EQ(log.has("Popup: cannot show the picture"), !c.shown) << log.text();
    popup = nullptr;
    EXPECT_EQ(sceneLedger()->held(), before);
  }
  // The ceiling outlives the popups and the test, so it is set back for the tests that follow.
  sceneCeilingSet(0);
  fs::remove_all(folder);
}

TEST_F(Sprites, PopupsAndWatermarksStreamOnlyTheNode) {
  cRefPtr<cNodePopup> popup(new cNodePopup("missing.png", false));
  // A picture that cannot be found still leaves the popup with a material.
  EXPECT_TRUE(popup->material());
  cRefPtr<cNodePopup> loadedPopup = saveAndLoad(popup);
  ASSERT_TRUE(loadedPopup);
  EXPECT_STREQ(loadedPopup->name(), "missing.png");
  EXPECT_FALSE(loadedPopup->material());
  loadedPopup->validate(renderer.get());  // nothing to restore

  cRefPtr<cNodeWatermark> mark(new cNodeWatermark("Mark"));
  EXPECT_TRUE(mark->enabled());
  EXPECT_EQ(mark->layerMask(), 256u);
  cRefPtr<cNodeWatermark> loadedMark = saveAndLoad(mark);
  ASSERT_TRUE(loadedMark);
  // A loaded watermark has its material again, unlike the loaded popup above, which comes back
  // with its name but no material.
  ASSERT_TRUE(loadedMark->material());
  EXPECT_STREQ(loadedMark->material()->name(), "Overlay");
  EXPECT_EQ(loadedMark->material()->effectName(), "UserInterface");
  loadedMark->validate(renderer.get());
  EXPECT_TRUE(loadedMark->material()->valid());
  context.setup(view.get(), camera.get(), nullptr, nullptr, ~0u);
  mark->render(&context, true);
  EXPECT_TRUE(context.items().empty());
}

// Needs neither scene nor renderer, hence no fixture. The effect is read below the folder named by
// the environment variable TW_SOURCE_DIR, which must be set when the test runs.
TEST(SolidTextureEffect, TranslatesForBothStages) { Tarnwick::Test::supportEffectTranslate("SolidTexture"); }

}  // namespace
