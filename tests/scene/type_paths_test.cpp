// Every type path that the scene graph, the materials and the geometry
// register, pinned in one table: scene and node files name their objects by
// these paths, and a path that differs from what other writers use loads
// as null without a word. Linked like the control library, every library
// whole, so the registry holds what libmobuControl.so's holds.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "scene/geometry/mesh.h"
#include "util/base/serializable.h"

namespace Tarnwick::Test {
namespace {

using Util::cSerializableDescription;
using Util::cSerializableRegistry;

struct tTypePath {
  std::string path;
  bool creatable;  // made by name by the object stream
};

constexpr const char* kScene = "Serializable.Component.SceneComponent";

// The op names in their catalogue order.
const char* const kOps[] = {
    "shade",     "mmul",      "sadd",    "ssub",      "smul",        "sdiv",       "sneg",     "lerp",
    "lerpMaterial", "luminance", "smoothstep", "normalize", "defaultDepth", "step",    "float2",   "float3",
    "float4",    "matrix3",   "pick1",   "pick2",     "pick3",       "pick4",      "faceColour", "frontColour",
    "backColour", "comp",     "dot",     "row",       "vmul",        "vadd",       "vsub",     "reflect",
    "abs",       "pow",       "smax",    "smin",      "transpose",   "twoSided",   "sin",      "cos",
    "tan",       "asin",      "acos",    "atan2",     "envExpand",   "textureKill", "saturate", "clamp",
    "select",    "sqrt",      "rsqrt",   "discardLE0", "tex2D",      "tex3D",      "texCUBE",
};

// The value type names of the constant leaves, Bool to Colour.
const char* const kConstantTypes[] = {
    "Bool",       "Char",        "Short",       "Int",        "Long",       "LongLong",   "UChar",
    "UShort",     "UInt",        "ULong",       "ULongLong",  "Float",      "Double",     "Time",
    "TimeDelta",  "String",      "Vector2i",    "Vector3i",   "Vector4i",   "Vector2s",   "Vector3s",
    "Vector4s",   "Vector2c",    "Vector3c",    "Vector4c",   "Vector2ui",  "Vector3ui",  "Vector4ui",
    "Vector2us",  "Vector3us",   "Vector4us",   "Vector2uc",  "Vector3uc",  "Vector4uc",  "Vector2f",
    "Vector3f",   "Vector4f",    "Matrix2f",    "Matrix3f",   "Matrix4f",   "Matrix32f",  "Quaternionf",
    "Bounds2i",   "Bounds2ui",   "Bounds2f",    "Bounds3i",   "Bounds3ui",  "Bounds3f",   "Intervali",
    "Intervalui", "Intervalf",   "Rayf",        "Spheref",    "Planef",     "Colour",
};

std::vector<tTypePath> typePaths() {
  // Below "SceneComponent"; each with whether it is made by name.
  const std::vector<std::pair<const char*, bool>> scene = {
      // The scene and its components
      {"", false},
      {".Scene", true},
      {".View", true},
      {".Layer", true},
      {".Timeline", true},
      {".Animation", false},
      {".Animation.Bool", true},
      {".Animation.Quaternion", true},
      {".Animation.Scalar", true},
      {".Animation.Vector3", true},
      {".Evaluator", false},
      {".Evaluator.Bool", true},
      {".Evaluator.PRS", true},
      {".Evaluator.Scalar", true},
      {".Evaluator.Trigger", true},
      {".Evaluator.Vector3", true},
      {".2Dsprite", true},
      {".Button", true},
      // Nodes
      {".Node", true},
      {".Node.Camera", true},
      {".Node.Collision", true},
      {".Node.Collision.NodePick", true},
      {".Node.Collision.Trigger", true},
      {".Node.Collision.NodeInstanceBlock", true},
      {".Node.ContactPoint", true},
      {".Node.Dummy", true},
      {".Node.Dummy.NodeEditable", true},
      {".Node.Dummy.NodeMergedScene", true},
      {".Node.Dummy.NodeRetained", true},
      {".Node.Dummy.NodeStartPoint", true},
      {".Node.Dummy.NodeSnapshot", true},
      {".Node.Emitter", true},
      {".Node.Reverb", true},
      {".Node.Light", true},
      {".Node.Popup", true},
      {".Node.Watermark", true},
      {".Node.RPC", true},
      {".Node.Environment", true},
      {".Node.UserInterface", true},
      {".Node.Panel", true},
      {".Node.Background", true},
      {".Node.Grid", true},
      {".Node.Label", true},
      {".Node.DebugPrims", true},
      {".Node.Handles", true},
      {".Node.Mesh", true},
      {".Node.ClipPlaneGuide", true},
      {".Node.MeasureGuide", true},
      {".Node.PickPoint", true},
      {".Node.Geometry", true},
      {".Node.Skin", true},
      // Materials, textures and shade trees
      {".Material", true},
      {".MaterialDefaults", false},
      {".Texture", true},
      {".Texture.Bitmap", true},
      {".Texture.Text", true},
      {".Texture.Video", false},
      {".Texture.Video.TextureQT", true},
      {".Shader", false},
      {".Shader.Stream", true},
      {".Shader.Param", true},
      {".Shader.Function", false},
      {".Shader.Function.Unknown", true},
      {".Shader.ConstantRef", false},
      // Geometry, navigation, clips, measures and indices. The instance
      // block is made by name here, so that a saved instance-block node
      // brings its block back.
      {".InstanceBlock", true},
      {".Controller", true},
      {".Clip", false},
      {".Clip.Box", true},
      {".Clip.Cylinder", true},
      {".Clip.Fog", true},
      {".Clip.Plane", true},
      {".Measure", false},
      {".Measure.Distance", true},
      {".Index", false},
      {".Index.Visibility", false},
      {".Index.Visibility.Simple", true},
      {".Index.Collision", false},
      {".Index.Collision.Simple", true},
      {".Index.Audio", false},
      {".Index.Audio.Simple", true},
  };
  std::vector<tTypePath> out;
  for (const auto& [tail, creatable] : scene) out.push_back({kScene + std::string(tail), creatable});
  for (const char* op : kOps) out.push_back({kScene + std::string(".Shader.Function.") + op, true});
  for (const char* type : kConstantTypes) out.push_back({kScene + std::string(".Shader.Constant") + type, true});
  out.push_back({"Serializable.Value.ParameterValue", false});
  for (const char* type : {"Bool", "UInt", "Float", "Vector3f", "Vector4f", "Matrix32f", "Matrix4f", "Colour",
                           "String", "Texture"})
    out.push_back({"Serializable.Value.ParameterValue." + std::string(type), true});
  return out;
}

TEST(TypePaths, EveryRegisteredPathOfTheSceneMaterialsAndGeometry) {
  const std::vector<tTypePath> table = typePaths();
  EXPECT_EQ(std::size(kOps), 55u);
  EXPECT_EQ(std::size(kConstantTypes), 55u);

  std::set<std::string> listed;
  cSerializableRegistry& registry = cSerializableRegistry::instance();
  for (const tTypePath& entry : table) {
    SCOPED_TRACE(entry.path);
    EXPECT_TRUE(listed.insert(entry.path).second) << "listed twice";
    cSerializableDescription* description = registry.find(entry.path);
    ASSERT_TRUE(description) << "not registered";
    EXPECT_EQ(description->fullName(), entry.path);
    EXPECT_EQ(description->createFunction() != nullptr, entry.creatable);
    if (entry.creatable) {
      EXPECT_TRUE(Util::cSerializable::create(entry.path));
    }
  }

  // Nothing else is registered there, but for the mesh's path of the first
  // releases (still read) and the application object of the host layer.
  const std::set<std::string> besides = {kScene + std::string(".Mesh"), kScene + std::string(".Application")};
  registry.dump([&](const std::string& path, cSerializableDescription*) {
    if (path.rfind(kScene, 0) != 0 && path.rfind("Serializable.Value.ParameterValue", 0) != 0) return;
    EXPECT_TRUE(listed.count(path) || besides.count(path)) << path << " is registered but not listed";
  });
}

// Both of the mesh's paths make a mesh; files get the current one.
TEST(TypePaths, MeshesLoadUnderEitherPath) {
  for (const char* path : {"Serializable.Component.SceneComponent.Node.Mesh",
                           "Serializable.Component.SceneComponent.Mesh"}) {
    Util::cRefPtr<Util::cSerializable> made = Util::cSerializable::create(path);
    auto* mesh = dynamic_cast<Scene::cMesh*>(made.get());
    ASSERT_TRUE(mesh) << path;
    EXPECT_EQ(mesh->serializableDescription()->fullName(), "Serializable.Component.SceneComponent.Node.Mesh");
  }
}

}  // namespace
}  // namespace Tarnwick::Test
