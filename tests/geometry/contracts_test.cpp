// What navigation, geometry and the application rely on of the services
// below them, one test for each service layer: math, text and clocks;
// reference counts, enumerations and stream helpers; the renderer records;
// the scene's helpers and settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "scene/core/node_retained.h"
#include "scene/core/scene.h"
#include "tests/support/comma_locale.h"
#include "tests/support/vector_file.h"
#include "util/base/format.h"
#include "util/base/unit_converter.h"
#include "util/math/bounds.h"
#include "util/math/geometry.h"
#include "util/math/matrix.h"
#include "util/math/vector.h"
#include "util/object/enumerations.h"
#include "util/renderer/renderer.h"
#include "util/stream/stream.h"
#include "util/system/stopwatch.h"
#include "util/value/value_text.h"

namespace Tarnwick::Test {
namespace {

using Base::cVector3;

TEST(Contracts, ValuesAndFoundation) {
  // A default four-vector is filled with 0xCDCDCDCD converted to its type.
  const Base::cVector4<float> v;
  for (float c : {v.x, v.y, v.z, v.w}) {
    uint32_t bits;
    std::memcpy(&bits, &c, 4);
    EXPECT_EQ(bits, 0x4f4dcdceu);
  }
  EXPECT_EQ(Base::cVector4<unsigned char>().x, 0xCD);

  // Rotation about y for row vectors, against GLM's column-vector rotation.
  for (float angle : {0.3f, 1.0f, -2.2f}) {
    const Base::cMatrix4<float> m = Base::matrixFromAxisAngle(angle, cVector3<float>(0, 2, 0));
    const cVector3<float> p = Base::transformPoint(cVector3<float>(1, 0, 0), m);
    const glm::vec4 g = glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0, 1, 0)) * glm::vec4(1, 0, 0, 1);
    EXPECT_NEAR(p.x, std::cos(angle), 1e-6);
    EXPECT_NEAR(p.z, -std::sin(angle), 1e-6);
    EXPECT_NEAR(p.x, g.x, 1e-6);
    EXPECT_NEAR(p.y, g.y, 1e-6);
    EXPECT_NEAR(p.z, g.z, 1e-6);
  }

  // The plane's normal is (p2 - p0) x (p1 - p0), normalised.
  const Base::cPlane<float> plane =
      Base::planeFromPoints(cVector3<float>(0, 0, 5), cVector3<float>(2, 0, 5), cVector3<float>(0, 3, 5));
  EXPECT_FLOAT_EQ(plane.a, 0);
  EXPECT_FLOAT_EQ(plane.b, 0);
  EXPECT_FLOAT_EQ(plane.c, -1);
  EXPECT_FLOAT_EQ(plane.d, 5);

  // Boxes hold their lower bound and not their upper one.
  const Base::cBounds3<float> box(cVector3<float>(0, 0, 0), cVector3<float>(1, 1, 1));
  EXPECT_TRUE(box.contains(cVector3<float>(0, 0, 0)));
  EXPECT_TRUE(box.contains(cVector3<float>(0.5f, 0.999f, 0)));
  EXPECT_FALSE(box.contains(cVector3<float>(1, 0.5f, 0.5f)));
  EXPECT_TRUE(box.intersectsSphere(cVector3<float>(-1, 0.5f, 0.5f), 1.0f));
  EXPECT_FALSE(box.intersectsSphere(cVector3<float>(2, 0.5f, 0.5f), 1.0f));

  // A cut text keeps no terminator; the length is the whole text's.
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(Util::formatBuffer(buffer, 4, "%s-%d", "abc", 42), 6);
  EXPECT_EQ(std::string(buffer, 8), "abc-####");

  // Text forms ignore the locale.
  {
    cCommaLocale comma;
    ASSERT_TRUE(comma.active()) << cCommaLocale::kMissing;
    EXPECT_EQ(Util::toString(1.5f), "1.5");
    EXPECT_FLOAT_EQ(Util::fromString<float>("2.25"), 2.25f);
  }
  for (const char* no : {"false", "FALSE", "f", "F", "0"}) EXPECT_FALSE(Util::fromString<bool>(no)) << no;
  EXPECT_FALSE(Util::fromString<bool>(nullptr));
  for (const char* yes : {"true", "no", "", "00"}) EXPECT_TRUE(Util::fromString<bool>(yes)) << yes;

  // Names match in any ASCII case; the first match wins.
  const Util::tNameValue table[] = {{"Walk", 0}, {"Fly", 1}, {"fly", 2}, {nullptr, 0}};
  EXPECT_EQ(Util::valueFromName("FLY", table, -1), 1);
  EXPECT_EQ(Util::valueFromName("walk", table, -1), 0);
  EXPECT_EQ(Util::valueFromName("Orbit", table, -1), -1);

  // The fine counter keeps its last reading.
  Util::cStopwatch clock;
  const double reading = clock.cycleMs();
  EXPECT_EQ(clock.lastCycleMs(), reading);

  // Unit converters are deleted through their base.
  struct cMetres : Util::cUnitConverter {
    explicit cMetres(bool& gone) : gone_(gone) {}
    ~cMetres() override { gone_ = true; }
    bool& gone_;
  };
  bool gone = false;
  std::unique_ptr<Util::cUnitConverter> converter(new cMetres(gone));
  converter.reset();
  EXPECT_TRUE(gone);
}

TEST(Contracts, ObjectModelAndStreams) {
  // A constructor's reference on itself ends without destroying it.
  struct cCounted : Util::cRefCount {
    void destroy() override { ADD_FAILURE() << "destroyed"; }
  } counted;
  counted.addRef();
  counted.releaseNoDestroy();
  EXPECT_EQ(counted.count(), 0);

  // The navigation modes with their flags.
  const Util::cEnumTraits<Util::eNavigationMode> modes;
  ASSERT_EQ(modes.count(), 5);
  const char* names[] = {"Walk", "Fly", "Orbit", "LookAround", "None"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(modes.value(i), i);
    EXPECT_EQ(modes.name(i), names[i]);
    EXPECT_EQ(modes.flag(i), i >= 3);
  }
  EXPECT_EQ(modes.valueFromName("orbit"), 2);

  // Enumerations travel as one Int, text lists as a count and the texts;
  // loading replaces what the list held.
  cTestFileVector file;
  {
    std::unique_ptr<Util::cStream> save(Util::cStream::create(Util::cStream::eSave, &file));
    Util::eEditMode mode = Util::eEditMode::Rotate;
    std::vector<std::string> list = {"Camera-1", "Camera-2", "Camera-1"};
    Util::serializeEnum(*save, mode);
    Scene::serializeStringVector(*save, list);
  }
  file.seek(0, SEEK_SET);
  std::unique_ptr<Util::cStream> load(Util::cStream::create(Util::cStream::eLoad, &file));
  Util::eEditMode mode = Util::eEditMode::None;
  std::vector<std::string> list = {"stale"};
  Util::serializeEnum(*load, mode);
  Scene::serializeStringVector(*load, list);
  EXPECT_EQ(mode, Util::eEditMode::Rotate);
  EXPECT_EQ(list, (std::vector<std::string>{"Camera-1", "Camera-2", "Camera-1"}));
}

TEST(Contracts, RendererRecordsAndLayers) {
  static_assert(sizeof(Renderer::tDrawRange) == 20);
  static_assert(sizeof(Renderer::tVertexStream) == 12);
  const std::pair<int, int> sizes[] = {{12, 4}, {35, 8}, {36, 12}, {37, 16}, {3, 2}, {20, 4}, {21, 6},
                                       {22, 8}, {55, 4}, {34, 4}, {0, 0},  {4, 0},  {40, 0}};
  for (auto [type, size] : sizes) EXPECT_EQ(Renderer::vertexTypeSize(type), size) << type;
  const char* layers[] = {"Back",      "Environment", "Grid",     "DepthOnly", "DepthOnlyDefault", "FrontToBack",
                          "BackToFront", "ClipFill",  "Front",    "Highlight", "Debug",            "Variable",
                          "Occlusion", "Camera",      "Light",    "Reverb",    "Emitter",          "Pick",
                          "Trigger",   "Collision",   "VisiblePick"};
  ASSERT_EQ(Renderer::kRenderLayerCount, 21);
  for (int i = 0; i < 21; ++i) EXPECT_STREQ(Renderer::kRenderLayerNames[i], layers[i]);
}

TEST(Contracts, SceneHelpersAndSettings) {
  EXPECT_TRUE(Scene::hasPrefix("", "anything"));
  EXPECT_TRUE(Scene::hasPrefix("Node", "NodeDummy"));
  EXPECT_FALSE(Scene::hasPrefix("NodeDummy", "Node"));
  EXPECT_EQ(Scene::stripSceneComponentPrefix("Serializable.Component.SceneComponent.Node.Dummy"), "Node.Dummy");
  EXPECT_EQ(Scene::stripSceneComponentPrefix("Serializable.Action"), "Serializable.Action");

  // The frame steps read "fps" (own attribute 12, beside "metre" at 11).
  const Util::cComponentDescription& scene = Scene::cScene::description_;
  const int base = scene.baseAttributeCount();
  EXPECT_STREQ(scene.attributeDescriptionAt(base + 11)->name(), "metre");
  EXPECT_STREQ(scene.attributeDescriptionAt(base + 12)->name(), "fps");
  ASSERT_EQ(Scene::cScene::current(), nullptr);
  Util::cRefPtr<Scene::cScene> s(new Scene::cScene("Contracts"));
  EXPECT_EQ(s->fps(), 30u);
  s = nullptr;
}

}  // namespace
}  // namespace Tarnwick::Test
