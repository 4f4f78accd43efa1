// Shade-tree nodes: the op catalogue and its overload tables, function
// nodes (type, frequency, two-sidedness, equality, clone, describe, stream
// form) and the three kinds of leaf.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "scene/shader/shader.h"
#include "scene/shader/shader_leaves.h"
#include "tests/shader/shade_test_support.h"
#include "util/value/value.h"

namespace Tarnwick::Test {
namespace {

using namespace Tarnwick::Scene;
using Util::cValue;

// The catalogue as its readers know it: op | overloads | kind (H header,
// Cg, S special). Parsed here independently of the table the code uses.
const char* const kCatalogueText = R"(
    shade        | (Vector4f, Vector4f, Float) → Void; (Vector4f, Vector3f, Float) → Void; (Vector4f, Vector4f) → Void; (Vector4f, Vector3f) → Void | S
    mmul         | (Matrix2f, Vector2f) → Vector2f; (Matrix3f, Vector3f) → Vector3f; (Matrix4f, Vector4f) → Vector4f; (Matrix4f, Vector3f) → Vector4f; (Matrix32f, Vector3f) → Vector2f; (Vector2f, Matrix2f) → Vector2f; (Vector3f, Matrix3f) → Vector3f; (Vector4f, Matrix4f) → Vector4f; (Vector3f, Matrix4f) → Vector4f; (Vector2f, Matrix32f) → Vector3f; (Matrix2f, Matrix2f) → Matrix2f; (Matrix3f, Matrix3f) → Matrix3f; (Matrix4f, Matrix4f) → Matrix4f | H
    sadd         | (Float, Float) → Float | H
    ssub         | (Float, Float) → Float | H
    smul         | (Float, Float) → Float | H
    sdiv         | (Float, Float) → Float | H
    sneg         | (Float) → Float | H
    lerp         | (Float, Float, Float) → Float; (Vector2f, Vector2f, Float) → Vector2f; (Vector3f, Vector3f, Float) → Vector3f; (Vector4f, Vector4f, Float) → Vector4f | Cg
    lerpMaterial | (Vector3f, Vector3f, Float) → Vector3f; (Vector3f, Vector4f, Float) → Vector4f; (Vector4f, Vector3f, Float) → Vector4f; (Vector4f, Vector4f, Float) → Vector4f | H
    luminance    | (Float) → Float; (Vector3f) → Float; (Vector4f) → Float | H
    smoothstep   | (Float, Float, Float) → Float | Cg
    normalize    | (Vector2f) → Vector2f; (Vector3f) → Vector3f; (Vector4f) → Vector4f | Cg
    defaultDepth | () → Float | S
    step         | (Float, Float) → Float | Cg
    float2       | (Float) → Vector2f; (Float, Float) → Vector2f | Cg
    float3       | (Float) → Vector3f; (Float, Float) → Vector3f; (Float, Float, Float) → Vector3f; (Vector2f, Float) → Vector3f | Cg
    float4       | (Float) → Vector4f; (Float, Float) → Vector4f; (Float, Float, Float) → Vector4f; (Float, Float, Float, Float) → Vector4f; (Vector2f, Float) → Vector4f; (Vector2f, Float, Float) → Vector4f; (Vector2f, Vector2f) → Vector4f; (Vector3f, Float) → Vector4f | Cg
    matrix3      | (Vector3f, Vector3f, Vector3f) → Matrix3f; (Matrix4f) → Matrix3f | H
    pick1        | (String, Vector2f) → Float; (String, Vector3f) → Float; (String, Vector4f) → Float | S
    pick2        | (String, Vector2f) → Vector2f; (String, Vector3f) → Vector2f; (String, Vector4f) → Vector2f | S
    pick3        | (String, Vector2f) → Vector3f; (String, Vector3f) → Vector3f; (String, Vector4f) → Vector3f | S
    pick4        | (String, Vector2f) → Vector4f; (String, Vector3f) → Vector4f; (String, Vector4f) → Vector4f | S
    faceColour   | (Float, Float) → Float; (Vector2f, Vector2f) → Vector2f; (Vector3f, Vector3f) → Vector3f; (Vector4f, Vector4f) → Vector4f | S
    frontColour  | (Float) → Float; (Vector2f) → Vector2f; (Vector3f) → Vector3f; (Vector4f) → Vector4f | H
    backColour   | (Float) → Float; (Vector2f) → Vector2f; (Vector3f) → Vector3f; (Vector4f) → Vector4f | H
    comp         | (Vector4f, Vector4f) → Vector4f | H
    dot          | (Vector2f, Vector2f) → Float; (Vector3f, Vector3f) → Float; (Vector4f, Vector4f) → Float | Cg
    row          | (Matrix2f, Int) → Vector2f; (Matrix3f, Int) → Vector3f; (Matrix4f, Int) → Vector4f | H
    vmul         | (Vector2f, Float) → Vector2f; (Vector3f, Float) → Vector3f; (Vector4f, Float) → Vector4f; (Vector2f, Vector2f) → Vector2f; (Vector3f, Vector3f) → Vector3f; (Vector4f, Vector4f) → Vector4f | H
    vadd         | (Vector2f, Vector2f) → Vector2f; (Vector3f, Vector3f) → Vector3f; (Vector4f, Vector4f) → Vector4f | H
    vsub         | (Vector2f, Vector2f) → Vector2f; (Vector3f, Vector3f) → Vector3f; (Vector4f, Vector4f) → Vector4f | H
    reflect      | (Vector3f, Vector3f) → Vector3f | Cg
    abs          | (Float) → Float | Cg
    pow          | (Float, Float) → Float; (Vector2f, Float) → Vector2f; (Vector3f, Float) → Vector3f; (Vector4f, Float) → Vector4f | Cg
    smax         | (Float, Float) → Float | H
    smin         | (Float, Float) → Float | H
    transpose    | (Matrix2f) → Matrix2f; (Matrix3f) → Matrix3f; (Matrix4f) → Matrix4f | Cg
    twoSided     | (Float) → Float; (Vector2f) → Vector2f; (Vector3f) → Vector3f; (Vector4f) → Vector4f | H
    sin          | (Float) → Float | Cg
    cos          | (Float) → Float | Cg
    tan          | (Float) → Float | Cg
    asin         | (Float) → Float | Cg
    acos         | (Float) → Float | Cg
    atan2        | (Float, Float) → Float | Cg
    envExpand    | (Float, Vector2f) → Vector2f | H
    textureKill  | (Vector2f, Bool, Bool) → Float | H
    saturate     | (Float) → Float | Cg
    clamp        | (Float, Float, Float) → Float | Cg
    select       | (Bool, Float, Float) → Float; (Bool, Vector2f, Vector2f) → Vector2f; (Bool, Vector3f, Vector3f) → Vector3f; (Bool, Vector4f, Vector4f) → Vector4f | H
    sqrt         | (Float) → Float | Cg
    rsqrt        | (Float) → Float | Cg
    discardLE0   | (Float, Float) → Float; (Vector2f, Float) → Vector2f; (Vector3f, Float) → Vector3f; (Vector4f, Float) → Vector4f | H
    tex2D        | (Ref, Vector2f) → Vector4f | Cg
    tex3D        | (Ref, Vector3f) → Vector4f | Cg
    texCUBE      | (Ref, Vector3f) → Vector4f | Cg
)";

// One parsed line of the catalogue. Each overload pairs its argument type ids, in order, with the
// id of its result; the argument list is empty for an op such as defaultDepth.
struct tRow {
  std::string op;
  std::vector<std::pair<std::vector<int>, int>> overloads;
  std::string kind;
};

// Finds the id by comparing with each type name in turn. An unknown name records a failure but
// does not stop the test, so parsing goes on with -1, which matches no type.
int typeIdOfName(const std::string& name) {
  for (int id = 0; id < Util::kValueTypeCount; ++id)
    if (name == cValue::typeName(id)) return id;
  ADD_FAILURE() << "no value type " << name;
  return -1;
}

// Strips spaces but no tabs or other white space. The test for npos is needed because substr would
// throw on a start past the end when the text is empty or all spaces.
std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  const size_t b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Splits each line at its bars, the middle field at semicolons, and each overload at its brackets
// and arrow. "sneg | (Float) → Float | H" becomes op sneg, one overload from Float to Float, and
// kind H.
std::vector<tRow> catalogueRows() {
  std::vector<tRow> rows;
  std::istringstream lines(kCatalogueText);
  std::string line;
  while (std::getline(lines, line)) {
    // The raw string starts with a line break, so the first line read is empty and must not become
    // a row.
    if (trim(line).empty()) continue;
    tRow row;
    // The first and the last bar are taken, so whatever lies between them is the overload list.
    const size_t bar1 = line.find('|'), bar2 = line.rfind('|');
    row.op = trim(line.substr(0, bar1));
    row.kind = trim(line.substr(bar2 + 1));
    std::istringstream entries(line.substr(bar1 + 1, bar2 - bar1 - 1));
    std::string entry;
    // Overloads are split at semicolons, since commas already separate the arguments inside the
    // brackets.
    while (std::getline(entries, entry, ';')) {
      // "(A, B) → R"
      const size_t open = entry.find('('), close = entry.find(')');
      const size_t arrow = entry.find("→");
      std::vector<int> args;
      std::istringstream list(entry.substr(open + 1, close - open - 1));
      std::string arg;
      // For "()" there is nothing to read, so the loop does not run and the overload has no
      // arguments.
      while (std::getline(list, arg, ','))
        if (!trim(arg).empty()) args.push_back(typeIdOfName(trim(arg)));
      // The arrow takes several bytes in UTF-8, so its length is measured from the same literal;
      // skipping one byte would leave part of it in front of the type name.
      row.overloads.emplace_back(args, typeIdOfName(trim(entry.substr(arrow + std::string("→").size()))));
    }
    rows.push_back(row);
  }
  return rows;
}

// Null when nothing can be created for the path, and also when the object made is not a shade
// node. The returned pointer takes its own reference before the local one is released.
cRefPtr<cShader> createByPath(const std::string& path) {
  cRefPtr<Util::cSerializable> object = Util::cSerializable::create(path);
  return cRefPtr<cShader>(dynamic_cast<cShader*>(object.get()));
}

// The final dot is part of the prefix, so an op name can be appended directly.
const std::string kFunctionPath = "Serializable.Component.SceneComponent.Shader.Function.";

// Builds a function node without a scene or factory. The op is created by its registered path;
// where that gives no function node, an unknown-op node carries the name. Frequency 0 leaves the
// frequency to be worked out from the children.
cRefPtr<cShaderFunction> makeOp(const std::string& op, std::vector<cRefPtr<cShader>> children, int frequency = 0) {
  cRefPtr<cShader> node = createByPath(kFunctionPath + op);
  cRefPtr<cShaderFunction> function(dynamic_cast<cShaderFunction*>(node.get()));
  if (!function) function = new cShaderFunctionUnknown(op.c_str());
  // A node fresh from its path has type Void and frequency 0. This step hands it the children and
  // settles type and frequency from them.
  function->complete(frequency, std::move(children));
  return function;
}

// Makes a new leaf for each id, so two leaves of the same type are still separate objects. That
// matters wherever children are compared by identity.
std::vector<cRefPtr<cShader>> leaves(std::initializer_list<int> types) {
  std::vector<cRefPtr<cShader>> out;
  for (int t : types) out.push_back(leafOfType(t));
  return out;
}

// Checks the table in both directions: each overload in the text must resolve to its result, and
// the number of overloads per op must match, so an extra one in the table would show as well.
TEST(ShadeCatalogue, EveryOverloadResolvesToItsResultAndNothingElseIsListed) {
  const std::vector<tRow> rows = catalogueRows();
  ASSERT_EQ(rows.size(), 55u);
  // This has to stop the test, because the loop indexes kShaderOps by row and would read past a
  // shorter table.
  ASSERT_EQ(size_t(kShaderOpCount), rows.size());
  std::map<std::string, int> kinds;
  size_t overloads = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const tRow& row = rows[i];
    SCOPED_TRACE(row.op);
    // Registration order and kind agree with the table the code uses.
    EXPECT_EQ(kShaderOps[i].name, row.op);
    const char* kind = kShaderOps[i].kind == eShaderOpKind::Header ? "H"
                       : kShaderOps[i].kind == eShaderOpKind::Cg   ? "Cg"
                                                                   : "S";
    EXPECT_EQ(kind, row.kind);
    ++kinds[row.kind];
    overloads += row.overloads.size();

    // Created by name alone, the node has no children yet, which is why Void and frequency 0 are
    // expected before any overload is tried.
    cRefPtr<cShader> made = createByPath(kFunctionPath + row.op);
    ASSERT_TRUE(made);
    auto* function = dynamic_cast<cShaderFunction*>(made.get());
    ASSERT_TRUE(function);
    EXPECT_TRUE(function->isFunction(row.op.c_str()));
    EXPECT_EQ(function->functionName(), row.op);
    EXPECT_EQ(function->type(), Util::kValueVoid);
    EXPECT_EQ(function->frequency(), 0);
    EXPECT_EQ(function->overloads().size(), row.overloads.size());
    for (const auto& [args, result] : row.overloads) {
      std::vector<cRefPtr<cShader>> children;
      for (int t : args) children.push_back(leafOfType(t));
      // The leaves carry just the right types; their values are defaults and do not affect which
      // overload is found.
      EXPECT_EQ(makeOp(row.op, children)->type(), result) << "overload " << testing::PrintToString(args);
    }
  }
  // The totals guard the text itself: a line lost or changed in both places at once would pass the
  // checks per row. The three kinds add up to the 55 ops.
  EXPECT_EQ(overloads, 136u);
  EXPECT_EQ(kinds["H"], 23);
  EXPECT_EQ(kinds["Cg"], 25);
  EXPECT_EQ(kinds["S"], 7);
}

TEST(ShadeCatalogue, ArgumentListsOutsideTheTableResolveToVoid) {
  using namespace ShaderOpTypes;
  // Near misses of listed overloads. Arguments are neither converted, reordered nor dropped: row
  // wants an Int and not a Float, float4 lists (Vector3f, Float) but not the reverse, and sadd
  // takes two Floats, not three.
  const struct {
    const char* op;
    std::initializer_list<int> args;
  } cases[] = {
      {"vadd", {Vector3f, Vector4f}},   {"float4", {Float, Vector3f}},  {"tex2D", {Ref, Vector3f}},
      {"row", {Matrix4f, Float}},       {"mmul", {Matrix32f, Vector2f}}, {"pick2", {Float, Vector4f}},
      {"shade", {Vector2f, Vector4f}},  {"shade", {Vector4f, Float}},    {"sneg", {}},
      {"sadd", {Float, Float, Float}},
  };
  for (const auto& c : cases) EXPECT_EQ(makeOp(c.op, leaves(c.args))->type(), Void) << c.op;
  // Null children (an unreadable node of a file) count as Void.
  EXPECT_EQ(makeOp("sneg", {nullptr})->type(), Void);
  // A valid call as a counterpart, so that a lookup that returned Void for everything would not
  // pass.
  EXPECT_EQ(makeOp("vadd", {leafOfType(Vector3f), leafOfType(Vector3f)})->type(), Vector3f);
}

// The highest frequency among the children wins, in the order constant, uniform, vertex. Without
// children the result is constant.
TEST(ShadeFunction, FrequencyComesFromTheChildrenUnlessRequested) {
  cRefPtr<cShader> uniform = new cShaderParam("p", Util::cValueOf<Util::kValueFloat>::create(1.0f));
  cRefPtr<cShader> vertex = new cShaderStream(0x100);
  EXPECT_EQ(makeOp("defaultDepth", {})->frequency(), kShadeFrequencyConstant);
  EXPECT_EQ(makeOp("sadd", leaves({Util::kValueFloat, Util::kValueFloat}))->frequency(), kShadeFrequencyConstant);
  EXPECT_EQ(makeOp("dot", {uniform, vertex})->frequency(), kShadeFrequencyVertex);  // Void, frequency still computed
  // The vertex frequency climbs two levels: from the stream through pick1, whose mask is a mere
  // constant, to the sum, where it beats the uniform child.
  EXPECT_EQ(makeOp("sadd", {uniform, makeOp("pick1", {new cShaderConstant<std::string>("x"), vertex})})->frequency(),
            kShadeFrequencyVertex);
  // A requested frequency replaces the computed one, which would be constant here.
  EXPECT_EQ(makeOp("sadd", leaves({Util::kValueFloat, Util::kValueFloat}), 5)->frequency(), 5);
  // A null child adds nothing, so the uniform child decides.
  EXPECT_EQ(makeOp("sadd", {uniform, nullptr})->frequency(), kShadeFrequencyUniform);
}

// A node is two-sided when its own op is, as with faceColour and twoSided, or when a child is.
TEST(ShadeFunction, TwoSidednessRisesFromFaceColourAndTwoSided) {
  // A function and not a fixed list, so each node gets leaves of its own.
  const auto colour = [] { return leaves({Util::kValueVector4f, Util::kValueVector4f}); };
  cRefPtr<cShaderFunction> face = makeOp("faceColour", colour());
  EXPECT_TRUE(face->isTwoSided());
  EXPECT_FALSE(face->twoSidedCompute());  // its own flag comes from its children only
  // The flag travels from faceColour through vmul to vadd, although neither of these sets it.
  cRefPtr<cShaderFunction> grandparent =
      makeOp("vadd", {makeOp("vmul", {face, leafOfType(Util::kValueVector4f)}), leafOfType(Util::kValueVector4f)});
  EXPECT_TRUE(grandparent->isTwoSided());
  EXPECT_TRUE(makeOp("twoSided", leaves({Util::kValueFloat}))->isTwoSided());
  EXPECT_FALSE(makeOp("frontColour", leaves({Util::kValueVector4f}))->isTwoSided());
  EXPECT_FALSE(makeOp("backColour", leaves({Util::kValueVector4f}))->isTwoSided());
  // The null child also shows that the search through the children passes over gaps.
  EXPECT_FALSE(makeOp("vadd", {makeOp("frontColour", leaves({Util::kValueVector4f})), nullptr})->isTwoSided());
}

// Equality looks one level deep: same class, same fields, and the very same child objects in the
// same order. Two trees with equal content therefore differ until interning has made their equal
// children one node.
TEST(ShadeFunction, EqualityIsClassFieldsAndChildIdentity) {
  const cRefPtr<cShader> a = leafOfType(Util::kValueVector3f), b = leafOfType(Util::kValueVector3f);
  // Equal constants but two objects, so swapping them or replacing one by a new leaf makes a
  // difference.
  cRefPtr<cShaderFunction> v1 = makeOp("vadd", {a, b});
  EXPECT_TRUE(v1->isEqual(makeOp("vadd", {a, b})));
  EXPECT_FALSE(v1->isEqual(makeOp("vadd", {a, leafOfType(Util::kValueVector3f)})));  // equal, not the same
  EXPECT_FALSE(v1->isEqual(makeOp("vsub", {a, b})));
  EXPECT_FALSE(v1->isEqual(makeOp("vadd", {a, b}, 5)));
  EXPECT_FALSE(v1->isEqual(makeOp("vadd", {b, a})));
  EXPECT_FALSE(v1->isEqual(nullptr));
  EXPECT_FALSE(v1->isEqual(a));

  cRefPtr<cShaderFunction> cross = makeOp("cross", {a, b});
  EXPECT_TRUE(dynamic_cast<cShaderFunctionUnknown*>(cross.get()));
  // Both are nodes of the unknown-op class with the same children, so the op name has to be part
  // of the comparison.
  EXPECT_FALSE(cross->isEqual(makeOp("wedge", {a, b})));
  EXPECT_TRUE(cross->isEqual(makeOp("cross", {a, b})));
  cRefPtr<cShader> copy = cross->clone();
  EXPECT_TRUE(cross->isEqual(copy));
  EXPECT_NE(copy.get(), cross.get());
  // The clone is shallow: it refers to the same children and does not copy the tree below.
  EXPECT_EQ(copy->child(1).get(), b.get());
  EXPECT_EQ(static_cast<cShaderFunction&>(*copy).functionName(), "cross");

  // A clone is of the op's own class and forgets the number.
  v1->numberSet(7);
  cRefPtr<cShader> vclone = v1->clone();
  // The original has number 7 and the clone 0, yet they are equal, so the number is no part of
  // equality.
  EXPECT_TRUE(v1->isEqual(vclone));
  EXPECT_TRUE(vclone->isFunction("vadd"));
  EXPECT_EQ(vclone->number(), 0u);
}

TEST(ShadeFunction, IsFunctionComparesTheRegisteredName) {
  cRefPtr<cShaderFunction> vadd = makeOp("vadd", {});
  EXPECT_TRUE(vadd->isFunction("vadd"));
  EXPECT_FALSE(vadd->isFunction("Vadd"));
  EXPECT_FALSE(vadd->isFunction(nullptr));
  cRefPtr<cShaderFunction> cross = makeOp("cross", {});
  // An unknown op answers to its class's registered name "Unknown" and not to the op name it
  // carries. Code that needs the carried name has to ask functionName.
  EXPECT_FALSE(cross->isFunction("cross"));
  EXPECT_TRUE(cross->isFunction("Unknown"));
  EXPECT_EQ(cross->type(), Util::kValueVoid);
  // The registered "Unknown" type makes one with an empty op name.
  cRefPtr<cShader> unknown = createByPath(kFunctionPath + "Unknown");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(static_cast<cShaderFunction&>(*unknown).functionName(), "");
  for (const char* abstract : {"Serializable.Component.SceneComponent.Shader",
                               "Serializable.Component.SceneComponent.Shader.Function",
                               "Serializable.Component.SceneComponent.Shader.ConstantRef"})
    EXPECT_FALSE(createByPath(abstract)) << abstract;
}

// The texts are fixed to the character: the number padded to two places, a frequency letter, the
// name and type, and for functions a last column that shows 2 when two-sided and a space
// otherwise.
TEST(ShadeDescribe, TextsOfEveryKind) {
  cRefPtr<cShaderFunction> vadd = makeOp("vadd", {new cShaderStream(0x400), new cShaderStream(0x401)});
  vadd->numberSet(3);
  EXPECT_EQ(vadd->describe(), " 3 V vadd : Vector3f  ");
  cRefPtr<cShaderFunction> face = makeOp("faceColour", leaves({Util::kValueVector4f, Util::kValueVector4f}), 5);
  face->numberSet(12);
  EXPECT_EQ(face->describe(), "12 F faceColour : Vector4f 2");
  // Two places are a minimum width. A number of three digits widens the text and is not cut.
  face->numberSet(123);
  EXPECT_EQ(face->describe(), "123 F faceColour : Vector4f 2");
  // A null child must not disturb the description. It also adds no frequency, so the letter is C
  // for constant.
  cRefPtr<cShader> unresolved = makeOp("cross", {nullptr});
  EXPECT_EQ(unresolved->describe(), " 0 C cross : Void  ");

  cRefPtr<cShader> half = new cShaderConstant<float>(1.5f);
  half->numberSet(3);
  EXPECT_EQ(half->describe(), " 3 C ConstantFloat(1.5)");
  EXPECT_EQ(cRefPtr<cShader>(new cShaderConstant<std::string>("xyz"))->describe(), " 0 C ConstantString(xyz)");
  // An Int is shown twice, as eight hexadecimal digits and then in decimal.
  EXPECT_EQ(cRefPtr<cShader>(new cShaderConstant<int32_t>(5))->describe(), " 0 C ConstantInt(0x00000005 (5))");
  EXPECT_EQ(cRefPtr<cShader>(new cShaderConstant<Base::cVector3<float>>({1, 0, 1}))->describe(),
            " 0 C ConstantVector3f((1,0,1))");

  cRefPtr<cShader> position = new cShaderStream(0x100);
  position->numberSet(2);
  EXPECT_EQ(position->describe(), " 2 V Stream(Position0) : Vector4f");
  // 0x301 splits into 0x300 for the texture streams and index 1, hence Texture1.
  const std::string texture = cRefPtr<cShader>(new cShaderStream(0x301))->describe();
  EXPECT_TRUE(texture.ends_with("Stream(Texture1) : Vector2f")) << texture;
  EXPECT_EQ(cRefPtr<cShader>(new cShaderStream(0x700))->describe(), " 0 V Stream(Weights0) : Void");
  // This code has no stream name, so the brackets stay empty and the type is Void.
  EXPECT_EQ(cRefPtr<cShader>(new cShaderStream(0xA00))->describe(), " 0 V Stream() : Void");

  EXPECT_EQ(cRefPtr<cShader>(new cShaderParam("wire"))->describe(), " 0 U Param(\"wire\", null)");
  EXPECT_EQ(cRefPtr<cShader>(new cShaderParam("wire", Util::cValueOf<Util::kValueVector3f>::create(
                                                           Base::cVector3<float>(1, 0, 1))))
                ->describe(),
            " 0 U Param(\"wire\", Vector3f((1,0,1)))");
}

TEST(ShadeLeaves, TypesFrequenciesAndKinds) {
  // The part above the low byte selects the type and the low byte is an index, so 0x203 has the
  // same type as any other 0x2xx listed use would: Vector4f. Codes such as 0x0 and 0x1000 have no
  // type and give Void.
  const struct {
    int code;
    int type;
  } streams[] = {{0x100, Util::kValueVector4f}, {0x203, Util::kValueVector4f}, {0x301, Util::kValueVector2f},
                 {0x400, Util::kValueVector3f}, {0x501, Util::kValueVector3f}, {0x602, Util::kValueVector3f},
                 {0x700, Util::kValueVoid},     {0x800, Util::kValueVoid},     {0x900, Util::kValueVoid},
                 {0x0, Util::kValueVoid},       {0x1000, Util::kValueVoid}};
  for (const auto& s : streams) EXPECT_EQ(cRefPtr<cShader>(new cShaderStream(s.code))->type(), s.type) << s.code;

  // Every constant type from Bool to Colour has its class, registered
  // under "Constant" + the type name.
  for (int id = Util::kValueBool; id < Util::kValueRef; ++id) {
    // Ref is where the loop ends because a Ref has no constant class that can be created; textures
    // come in as params.
    cRefPtr<cShader> c = createByPath(std::string("Serializable.Component.SceneComponent.Shader.Constant") +
                                      cValue::typeName(id));
    ASSERT_TRUE(c) << id;
    EXPECT_EQ(c->type(), id);
    EXPECT_TRUE(c->isConstant());
    EXPECT_EQ(c->frequency(), kShadeFrequencyConstant);
    EXPECT_EQ(c->childCount(), 0u);
  }
  EXPECT_EQ(linkShaderConstants(), 56);
  // Made by name, numbers start at zero and extents empty.
  const std::string constant = "Serializable.Component.SceneComponent.Shader.Constant";
  using V4 = Base::cVector4<float>;
  using M4 = Base::cMatrix4<float>;
  using B3 = Base::cBounds3<float>;
  // The casts and dereferences here are unchecked and rely on the loop above, which leaves the
  // test if a class cannot be created. The temporary node lives to the end of the statement, long
  // enough for the reference from value().
  EXPECT_EQ(static_cast<cShaderConstant<V4>&>(*createByPath(constant + "Vector4f")).value(), V4(0, 0, 0, 0));
  EXPECT_TRUE(static_cast<cShaderConstant<M4>&>(*createByPath(constant + "Matrix4f")).value() == M4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_TRUE(static_cast<cShaderConstant<B3>&>(*createByPath(constant + "Bounds3f")).value() == B3());
  EXPECT_EQ(static_cast<cShaderConstant<float>&>(*createByPath(constant + "Float")).value(), 0.0f);

  cRefPtr<cShader> param = new cShaderParam("p");
  EXPECT_EQ(param->type(), Util::kValueVoid);
  EXPECT_EQ(param->frequency(), kShadeFrequencyUniform);
  // The four kinds exclude each other: a param answers yes to its own question and no to the other
  // three.
  EXPECT_TRUE(param->isParam() && !param->isConstant() && !param->isStream() && !param->isFunction());
  EXPECT_EQ(param->nameString(), "p");
  cRefPtr<cShader> stream = new cShaderStream(0x100);
  EXPECT_TRUE(stream->isStream() && !stream->isParam());
  EXPECT_TRUE(stream->hasAlpha());
  EXPECT_FALSE(stream->isLuminance());
  // Alpha and luminance do not exclude each other: a Vector2f texture stream has both, while the
  // Vector4f position stream has alpha alone.
  EXPECT_TRUE(cRefPtr<cShader>(new cShaderStream(0x300))->hasAlpha());
  EXPECT_TRUE(cRefPtr<cShader>(new cShaderStream(0x300))->isLuminance());
  EXPECT_TRUE(leafOfType(Util::kValueFloat)->isLuminance());
  // Asking a leaf for a child gives null, so callers may probe child 0 without looking at the
  // count first.
  EXPECT_FALSE(stream->child(0));
}

// Constants compare by type and then by value, so Float 1 and Double 1 differ, as do Int 5 and an
// unsigned 5. A NaN anywhere makes the result false, even for a node compared with itself. Params
// compare by exact name and ignore their value: "colour" with 1 equals "colour" with 2, but not
// "Colour".
TEST(ShadeLeaves, EqualityIsExactAndNeverAcrossTypes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto f = [](float v) { return cRefPtr<cShader>(new cShaderConstant<float>(v)); };
  const auto s = [](const char* v) { return cRefPtr<cShader>(new cShaderConstant<std::string>(v)); };
  const auto p = [](const char* name, float v) {
    return cRefPtr<cShader>(new cShaderParam(name, Util::cValueOf<Util::kValueFloat>::create(v)));
  };
  cRefPtr<cShader> nanConstant = f(nan);
  const struct {
    cRefPtr<cShader> a, b;
    bool equal;
  } cases[] = {
      {f(0.0f), f(-0.0f), true},
      {nanConstant, nanConstant, false},
      {f(1.0f), new cShaderConstant<double>(1.0), false},
      {new cShaderConstant<int32_t>(5), new cShaderConstant<uint32_t>(5), false},
      {new cShaderConstant<int32_t>(5), new cShaderConstant<int32_t>(5), true},
      {s("xyz"), s("xyz"), true},
      {s("xyz"), s("xyw"), false},
      {s("xyz"), s("xy"), false},
      {new cShaderConstant<Base::cVector3<float>>({1, 0, -0.0f}), new cShaderConstant<Base::cVector3<float>>({1, 0, 0}),
       true},
      {new cShaderConstant<Base::cVector3<float>>({1, 0, nan}), new cShaderConstant<Base::cVector3<float>>({1, 0, nan}),
       false},
      {p("colour", 1), p("colour", 2), true},
      {p("colour", 1), p("Colour", 1), false},
      {p("colour", 1), s("colour"), false},
      {new cShaderStream(0x301), new cShaderStream(0x301), true},
      {new cShaderStream(0x301), new cShaderStream(0x300), false},
      {f(1), nullptr, false},
      {new cShaderStream(0x301), nullptr, false},
      {p("c", 1), nullptr, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].a->isEqual(cases[i].b), cases[i].equal) << "case " << i;
    // Equality must hold both ways round, but a null second node has no method to call.
    if (cases[i].b) {
      EXPECT_EQ(cases[i].b->isEqual(cases[i].a), cases[i].equal) << "case " << i;
    }
  }
  // Clones are equal but new.
  for (const cRefPtr<cShader>& leaf : {f(2), s("a"), p("q", 1), cRefPtr<cShader>(new cShaderStream(0x200))}) {
    cRefPtr<cShader> copy = leaf->clone();
    EXPECT_NE(copy.get(), leaf.get());
    EXPECT_TRUE(copy->isEqual(leaf));
  }

  // This asks for a Float constant of that value. Other number types are not converted, a param's
  // bound value is not looked at, and a sum of two ones is not worked out to 2.
  EXPECT_TRUE(f(1)->isConstantFloat(1.0f));
  EXPECT_FALSE(f(1)->isConstantFloat(2.0f));
  EXPECT_FALSE(cRefPtr<cShader>(new cShaderConstant<double>(1.0))->isConstantFloat(1.0f));
  EXPECT_FALSE(cRefPtr<cShader>(new cShaderConstant<int32_t>(1))->isConstantFloat(1.0f));
  EXPECT_FALSE(p("one", 1)->isConstantFloat(1.0f));
  EXPECT_FALSE(makeOp("sadd", {f(1), f(1)})->isConstantFloat(2.0f));
  EXPECT_FALSE(f(1)->isConstantValueA(1) || f(1)->isConstantValueB(1));
}

// Builds a tree with one of each difficulty: a bound value, sampler fields, unknown ops, a node
// used twice and a requested frequency. Two walks then number it and compare it with its loaded
// copy.
TEST(ShadeStream, TreeSurvivesSaveAndLoad) {
  cRefPtr<cShader> colour = new cShaderParam("wireColour", Util::cValueOf<Util::kValueVector3f>::create(
                                                                Base::cVector3<float>(1, 0, 1)));
  // Kept as a plain pointer because the setters belong to the param class. The counted pointer
  // below takes ownership, so nothing may delete it by hand.
  auto* sampler = new cShaderParam("map", Util::cValueOf<Util::kValueRef>::create());
  sampler->fileSet("building_dif.dds");
  sampler->samplerTypeSet("CUBE");
  cRefPtr<cShader> texture(sampler);
  cRefPtr<cShader> shared = new cShaderConstant<float>(0.5f);
  // Frequency 3 differs from the uniform one its children would give, so the loaded node can match
  // only if the frequency itself was stored.
  cRefPtr<cShader> mystery = makeOp("cross", {colour, new cShaderConstant<int32_t>(-3)}, 3);
  // The same node stands in both places, so that loading can be checked for keeping one object
  // instead of making two.
  cRefPtr<cShader> face = makeOp("faceColour", {shared, shared});
  cRefPtr<cShaderFunction> root =
      makeOp("shade", {new cShaderStream(0x100), makeOp("warp", {mystery, face, texture, new cShaderConstant<std::string>("rgb")}),
                       new cShaderConstant<Base::cMatrix4<float>>()},
             5);
  // Numbers in pre-order, as the generator leaves them.
  uint32_t n = 0;
  // A std::function, because the lambda has to call itself by name. The shared constant is reached
  // twice and keeps the later number: root 0, stream 1, warp 2, cross 3, colour 4, Int 5,
  // faceColour 6, then shared 7 and finally 8.
  std::function<void(const cRefPtr<cShader>&)> number = [&](const cRefPtr<cShader>& node) {
    node->numberSet(n++);
    for (unsigned i = 0; i < node->childCount(); ++i) number(node->child(i));
  };
  number(root);

  std::vector<uint8_t> bytes;
  cRefPtr<cShaderFunction> loaded = saveAndLoad(root, &bytes);
  ASSERT_TRUE(loaded);
  // Structure, numbers, frequencies, types, flags and op names, node by node.
  std::function<void(const cRefPtr<cShader>&, const cRefPtr<cShader>&)> same = [&](const cRefPtr<cShader>& a,
                                                                                   const cRefPtr<cShader>& b) {
    // A failed assertion leaves just this call of the lambda; the callers go on to the remaining
    // children.
    ASSERT_TRUE(b);
    SCOPED_TRACE(a->describe());
    EXPECT_EQ(a->describe(), b->describe());
    EXPECT_EQ(a->componentDescription(), b->componentDescription());
    EXPECT_EQ(a->number(), b->number());
    EXPECT_EQ(a->frequency(), b->frequency());
    EXPECT_EQ(a->type(), b->type());
    EXPECT_EQ(a->isTwoSided(), b->isTwoSided());
    ASSERT_EQ(a->childCount(), b->childCount());
    // Functions are left out because their equality needs the very same child objects, which a
    // loaded copy cannot have. The checks above and the walk below cover them instead.
    if (!a->isFunction()) {
      EXPECT_TRUE(a->isEqual(b));
    }
    for (unsigned i = 0; i < a->childCount(); ++i) same(a->child(i), b->child(i));
  };
  same(root, loaded);
  const auto* warp = dynamic_cast<cShaderFunctionUnknown*>(loaded->child(1).get());
  ASSERT_TRUE(warp);
  // The name of an unknown op must come from the stream, since the class alone does not tell it.
  EXPECT_EQ(warp->functionName(), "warp");
  EXPECT_EQ(static_cast<cShaderFunction&>(*warp->child(0)).functionName(), "cross");
  // Shared nodes stay shared; the bound value and sampler fields come back.
  EXPECT_EQ(warp->child(1)->child(0).get(), warp->child(1)->child(1).get());
  const auto* map = dynamic_cast<cShaderParam*>(warp->child(2).get());
  ASSERT_TRUE(map);
  EXPECT_EQ(map->file(), "building_dif.dds");
  EXPECT_EQ(map->samplerType(), "CUBE");
  EXPECT_EQ(map->nameString(), "map");
  const auto* wire = dynamic_cast<cShaderParam*>(warp->child(0)->child(0).get());
  ASSERT_TRUE(wire && wire->value());
  // Compared by content, because loading creates a new value object.
  EXPECT_TRUE(wire->value()->equals(static_cast<cShaderParam&>(*colour).value()));

  // Loading takes what was stored: a node saved with a type its children
  // do not give keeps it.
  cRefPtr<cShaderFunction> odd = makeOp("sadd", leaves({Util::kValueFloat, Util::kValueFloat}));
  // The temporary returned by clone lives until the end of this statement, so the new pointer has
  // taken its reference before the temporary lets go.
  cRefPtr<cShaderFunction> clone = static_cast<cShaderFunction*>(odd->clone().get());
  // Replacing a child does not settle the type again. The node stays Float although (Float,
  // Vector3f) fits no sadd overload, and that mismatch is what goes through the stream.
  clone->childSet(1, leafOfType(Util::kValueVector3f));
  cRefPtr<cShaderFunction> back = saveAndLoad(clone);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->type(), Util::kValueFloat);
  // Working the type out afresh gives Void, which shows that the Float above was read and not
  // recomputed.
  EXPECT_EQ(back->typeResolve(), Util::kValueVoid);
}

TEST(ShadeStream, ChildrenOfUnknownTypesLoadAsNullAndAreSkipped) {
  // Save a tree, then rename the type of its second child in the bytes to
  // one that cannot be created ("ConstantRef") and one that is unknown.
  cRefPtr<cShaderFunction> root = makeOp("sadd", {new cShaderConstant<float>(1), new cShaderConstant<int32_t>(2)});
  std::vector<uint8_t> bytes;
  // The undamaged bytes must load first; otherwise a failure below would say nothing about the
  // damage.
  ASSERT_TRUE(saveAndLoad(root, &bytes));
  std::string text(bytes.begin(), bytes.end());
  for (const char* replacement : {"Serializable.Component.SceneComponent.Shader.ConstantRef",
                                  "Serializable.Component.SceneComponent.Shader.ConstantXyz"}) {
    std::string damaged = text;
    const std::string from = "Serializable.Component.SceneComponent.Shader.ConstantInt";
    const size_t at = damaged.find(from);
    ASSERT_NE(at, std::string::npos);
    // Both replacements are exactly as long as the name they replace, so the bytes that follow
    // keep their places and a stored length would still fit.
    damaged.replace(at, from.size(), replacement);
    cTestFileVector file(damaged);
    std::unique_ptr<Util::cStream> load{Util::cStream::create(Util::cStream::eLoad, &file)};
    cRefPtr<Util::cSerializable> read;
    try {
      Util::serializeObjectRead(*load, read);
    } catch (const Util::cFileException&) {
      // The unknown object's contents cannot be skipped; what was read stays.
    }
    auto* function = dynamic_cast<cShaderFunction*>(read.get());
    // Even after an exception the outer node must be there, because it was created before its
    // second child was read.
    ASSERT_TRUE(function) << replacement;
    // When reading stopped early the child list may be shorter, and the checks below need the
    // second place to exist.
    if (function->childCount() < 2) continue;
    EXPECT_FALSE(function->child(1));
    // A null child counts as Void, so (Float, Void) matches no sadd overload.
    EXPECT_EQ(function->typeResolve(), Util::kValueVoid);
    // The lost child was a constant, so leaving it out does not change the frequency that was
    // stored.
    EXPECT_EQ(function->frequencyCompute(), function->frequency());
    EXPECT_FALSE(function->twoSidedCompute());
    EXPECT_FALSE(function->describe().empty());
    // The clone takes over the null child, and two null children count as the same. The counted
    // pointer made here shares its count with the one in read, so the node is not freed when it
    // goes.
    EXPECT_TRUE(function->clone()->isEqual(cRefPtr<cShader>(function)));
  }
}

}  // namespace
}  // namespace Tarnwick::Test
