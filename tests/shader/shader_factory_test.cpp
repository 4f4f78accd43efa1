// The shade-node factory, interning and the builders.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "scene/core/scene.h"
#include "scene/shader/shader_builders.h"
#include "scene/shader/shader_factory.h"
#include "tests/shader/shade_test_support.h"

namespace Tarnwick::Test {
namespace {

using namespace Tarnwick::Scene;

// Exercises shade nodes end to end: names and nodes from a scene's factory, the make* builders on
// top of it, and the interning that merges equal nodes. Each fixture test gets a new scene, so the
// name counter starts afresh. The builders take no scene and give null when none is current, so a
// scene has to stand before the first node is built. Checks mostly compare node addresses, because
// interning and child order are about which object is used, not about equal content. Interning
// tests pass a pool that gathers the nodes kept, children before their parents.
class cFactoryTest : public testing::Test {
 protected:
  void SetUp() override { scene = new cScene("Factory"); }
  // The scene must go here, since the ShadeBuilders test asserts that none is current before it
  // calls the builders.
  void TearDown() override { scene.reset(); }
  cShaderFactory& factory() { return scene->shaderFactory(); }

  cRefPtr<cScene> scene;
};

// The value is bound so that the node has type Float. It plays no part in equality, which goes by
// the parameter's name, so distinct names are what keep two of these apart.
tShade floatParam(const char* name) {
  return new cShaderParam(name, Util::cValueOf<Util::kValueFloat>::create(0.0f));
}

// A leading underscore or an empty name asks for a number, placed in front as an underscore and
// eight digits. Any other name comes back unchanged and uses up no number.
TEST_F(cFactoryTest, UniqueNamesDrawOnTheSceneCounter) {
  EXPECT_EQ(factory().uniqueName(""), "_00000001");
  EXPECT_EQ(factory().uniqueName("_x"), "_00000002_x");
  EXPECT_EQ(factory().uniqueName("x"), "x");
  // Two of the three calls drew a number, so the counter stands at 3: it holds the next number to
  // give out, which the following paramCreate then takes.
  EXPECT_EQ(factory().nameCounter(), 3u);
  EXPECT_EQ(factory().paramCreate("_fog")->paramName(), "_00000003_fog");
  EXPECT_EQ(factory().paramCreate("_fog")->paramName(), "_00000004_fog");
  EXPECT_EQ(factory().paramCreate("_fog")->nameString(), "_00000005_fog");
  // Each scene counts for itself.
  cRefPtr<cScene> other = new cScene("Other");
  EXPECT_EQ(other->shaderFactory().uniqueName(""), "_00000001");
}

TEST_F(cFactoryTest, FunctionsAreCompletedFromTheirChildren) {
  tShade one = factory().constantCreate(1.0f);
  // The requested frequency 5 wins over the constant frequency that the two children would give.
  // The type still comes from the overload table: (Float, Float) gives Float.
  cRefPtr<cShaderFunction> kept = factory().functionCreate(5, "sadd", one, one);
  EXPECT_EQ(kept->frequency(), 5);
  EXPECT_EQ(kept->type(), Util::kValueFloat);
  EXPECT_TRUE(kept->isFunction("sadd"));
  EXPECT_EQ(factory().functionCreate("sadd", one, one)->frequency(), kShadeFrequencyConstant);
  // Stream 0x100 is a Vector4f and sneg takes one Float, so no overload fits. The node is still
  // made, with type Void.
  EXPECT_EQ(factory().functionCreate("sneg", factory().streamCreate(0x100))->type(), Util::kValueVoid);
  EXPECT_EQ(factory().functionCreate("lerp", one, one, one)->type(), Util::kValueFloat);
  EXPECT_EQ(factory().functionCreate(3, "sqrt", one)->frequency(), 3);
  // Frequency 0 means that none is requested, so it is worked out from the children. Four Floats
  // select the overload that gives Vector4f.
  EXPECT_EQ(factory().functionCreate(0, "float4", {one, one, one, one})->type(), Util::kValueVector4f);
  EXPECT_TRUE(factory().functionCreate("twoSided", one)->isTwoSided());
  // The flag passes upwards: sneg does not set it by itself but takes it over from its twoSided
  // child.
  EXPECT_TRUE(factory().functionCreate("sneg", factory().functionCreate("twoSided", one))->isTwoSided());

  // An op outside the catalogue still gives a node. It keeps the op name and both children, so a
  // tree that holds it loses nothing.
  cRefPtr<cShaderFunction> cross = factory().functionCreate("cross", one, one);
  ASSERT_TRUE(dynamic_cast<cShaderFunctionUnknown*>(cross.get()));
  EXPECT_EQ(cross->functionName(), "cross");
  EXPECT_EQ(cross->childCount(), 2u);
  // "Unknown" is itself the registered name of the unknown-op class, so the lookup succeeds and
  // the node has an empty op name, unlike "cross" above, which is kept as text.
  cRefPtr<cShaderFunction> unknown = factory().functionCreate("Unknown", one);
  ASSERT_TRUE(dynamic_cast<cShaderFunctionUnknown*>(unknown.get()));
  EXPECT_EQ(unknown->functionName(), "");
  // Names that are no op of the catalogue, whatever registry path they
  // would spell, make unknown-op nodes.
  for (const char* op : {"", "Function", "..Param", "vadd.x", "VADD"})
    EXPECT_TRUE(dynamic_cast<cShaderFunctionUnknown*>(factory().functionCreate(op, one).get())) << op;

  EXPECT_EQ(factory().streamCreate(0x301)->code(), 0x301);
  EXPECT_EQ(factory().constantCreate(int32_t(7))->type(), Util::kValueInt);
  EXPECT_EQ(factory().constantCreate(Base::cVector3<float>(1, 2, 3))->type(), Util::kValueVector3f);
  EXPECT_EQ(factory().constantCreate(Base::cVector4<float>(1, 2, 3, 4))->type(), Util::kValueVector4f);
  // The cast is unchecked, so the line relies on a literal choosing the String constant and not
  // converting to another constant type.
  EXPECT_EQ(static_cast<cShaderConstant<std::string>&>(*factory().constantCreate("rgb")).value(), "rgb");
}

// A bound param shares the owner's value object instead of copying it. An attribute that exists
// keeps its value, and the initial value is used just when the attribute has to be created.
TEST_F(cFactoryTest, BoundParamsReadTheOwnersAttributeLive) {
  cRefPtr<cValueOwner> owner = new cValueOwner;
  const Base::cVector4<float> kept(0.25f, 0.5f, 0.75f, 1), initial(1, 0, 1, 1);
  owner->attributeCreate("tint", Util::kValueVector4f)->set(kept);

  cRefPtr<cShaderParam> existing = makeParamVector4f(owner, "tint", initial);
  ASSERT_TRUE(existing->value());
  // The same address proves the sharing; equal contents would also pass for a copy.
  EXPECT_EQ(existing->value().get(), owner->attributeValue("tint").get());
  Base::cVector4<float> read;
  ASSERT_TRUE(existing->value()->get(read));
  // The owner's value survives: the initial colour passed to the builder must not overwrite an
  // attribute that was already there.
  EXPECT_EQ(read, kept);

  cRefPtr<cShaderParam> created = makeParamVector4f(owner, "glow", initial);
  ASSERT_TRUE(owner->attributeValue("glow"));
  EXPECT_EQ(created->value().get(), owner->attributeValue("glow").get());
  ASSERT_TRUE(owner->attributeValue("glow")->get(read));
  EXPECT_EQ(read, initial);
  EXPECT_EQ(created->type(), Util::kValueVector4f);
  // Later changes of the owner's value are what the param reads.
  owner->attributeValue("glow")->set(kept);
  ASSERT_TRUE(created->value()->get(read));
  EXPECT_EQ(read, kept);

  // Each typed builder asks the owner for an attribute of its own type, so the param's type shows
  // which type was requested.
  EXPECT_EQ(makeParamBool(owner, "on", true)->type(), Util::kValueBool);
  EXPECT_EQ(makeParamFloat(owner, "f", 2.0f)->type(), Util::kValueFloat);
  EXPECT_EQ(makeParamVector3f(owner, "v", {})->type(), Util::kValueVector3f);
  EXPECT_EQ(makeParamMatrix4f(owner, "m", {})->type(), Util::kValueMatrix4f);
  EXPECT_EQ(makeParamRef(owner, "map", nullptr)->type(), Util::kValueRef);
  // Seven are tint, glow, on, f, v, m and map. Binding to the existing tint added no second entry.
  EXPECT_EQ(owner->values.size(), 7u);

  // No owner, or one that neither has nor makes the attribute: unbound.
  EXPECT_FALSE(makeParamVector4f(nullptr, "tint", initial)->value());
  cRefPtr<Util::cComponent> plain = new Util::cComponent;
  EXPECT_FALSE(makeParamVector4f(plain, "tint", initial)->value());
  // The unbound builder ignores its owner.
  cRefPtr<cShaderParam> free = makeParam(owner, "tint");
  EXPECT_FALSE(free->value());
  EXPECT_EQ(free->paramName(), "tint");
  const std::string a = makeParam(owner, "_t")->paramName(), b = makeParam(owner, "_t")->paramName();
  EXPECT_NE(a, b);
  // The size 11 is one underscore, eight digits and the two characters of "_t".
  EXPECT_TRUE(a.starts_with("_") && a.ends_with("_t") && a.size() == 11) << a;
}

TEST_F(cFactoryTest, BuildersMakeTheirOpWithChildrenInOrder) {
  // Three separate nodes, so that a swapped or repeated child shows up when addresses are compared
  // below.
  const tShade a = makeConstantFloat(1), b = makeConstantFloat(2), c = makeConstantFloat(3);
  // Frequency 1 is what constant children give; the other numbers are those passed to the builder.
  // The type is left out because calls such as makeVadd with two Floats match no overload and are
  // Void, which does not hinder building.
  const struct {
    std::function<tShade()> build;
    const char* op;
    std::vector<tShade> children;
    int frequency;
  } cases[] = {
      {[&] { return makeShade(5, a, b); }, "shade", {a, b}, 5},
      {[&] { return makeVadd(a, b); }, "vadd", {a, b}, 1},
      {[&] { return makeVsub(a, b); }, "vsub", {a, b}, 1},
      {[&] { return makeVmul(a, b); }, "vmul", {a, b}, 1},
      {[&] { return makeMmul(a, b); }, "mmul", {a, b}, 1},
      {[&] { return makeSadd(a, b); }, "sadd", {a, b}, 1},
      {[&] { return makeSsub(a, b); }, "ssub", {a, b}, 1},
      {[&] { return makeSmul(a, b); }, "smul", {a, b}, 1},
      {[&] { return makeSdiv(a, b); }, "sdiv", {a, b}, 1},
      {[&] { return makeSneg(a); }, "sneg", {a}, 1},
      {[&] { return makeLerp(a, b, c); }, "lerp", {a, b, c}, 1},
      {[&] { return makeFloat3(a, b); }, "float3", {a, b}, 1},
      {[&] { return makeFloat3(a, b, c); }, "float3", {a, b, c}, 1},
      {[&] { return makeFloat4(a); }, "float4", {a}, 1},
      {[&] { return makeFloat4(a, b); }, "float4", {a, b}, 1},
      {[&] { return makePick2(c, b); }, "pick2", {c, b}, 1},
      {[&] { return makeDot(a, b); }, "dot", {a, b}, 1},
      {[&] { return makeDot(3, a, b); }, "dot", {a, b}, 3},
      {[&] { return makeRow(a, b); }, "row", {a, b}, 1},
      {[&] { return makeTex2D(5, a, b); }, "tex2D", {a, b}, 5},
      {[&] { return makeTexCube(5, a, b); }, "texCUBE", {a, b}, 5},
      {[&] { return makeSaturate(a); }, "saturate", {a}, 1},
      {[&] { return makeSelect(a, b, c); }, "select", {a, b, c}, 1},
      {[&] { return makeSqrt(5, a); }, "sqrt", {a}, 5},
      {[&] { return makeDiscardLE0(a, b); }, "discardLE0", {a, b}, 1},
      {[&] { return makeDiscardLE0(4, a, b); }, "discardLE0", {a, b}, 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.op);
    tShade node = k.build();
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->isFunction(k.op));
    EXPECT_EQ(node->frequency(), k.frequency);
    ASSERT_EQ(node->childCount(), k.children.size());
    for (unsigned i = 0; i < node->childCount(); ++i) EXPECT_EQ(node->child(i).get(), k.children[i].get());
  }

  // Swizzles: a String constant mask, then the vector.
  const tShade colour = makeConstantVector4f({1, 0, 0, 1});
  // The mask comes first because the pick overloads are (String, vector). The letters z, a, xyz
  // and rgb must reach the node as written, since rgb is not turned into xyz.
  const struct {
    tShade node;
    const char* op;
    const char* mask;
    int type;
  } swizzles[] = {{makePick1Z(colour), "pick1", "z", Util::kValueFloat},
                  {makePick3Xyz(colour), "pick3", "xyz", Util::kValueVector3f},
                  {makePick3Rgb(colour), "pick3", "rgb", Util::kValueVector3f},
                  {makePick1A(colour), "pick1", "a", Util::kValueFloat}};
  for (const auto& s : swizzles) {
    ASSERT_EQ(s.node->childCount(), 2u);
    EXPECT_TRUE(s.node->isFunction(s.op));
    const auto* mask = dynamic_cast<cShaderConstant<std::string>*>(s.node->child(0).get());
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->value(), s.mask);
    EXPECT_EQ(s.node->child(1).get(), colour.get());
    EXPECT_EQ(s.node->type(), s.type);
  }

  EXPECT_EQ(makeConstantString("z")->type(), Util::kValueString);
  EXPECT_EQ(makeConstantInt(2)->type(), Util::kValueInt);
  EXPECT_EQ(makeConstantVector3f({})->type(), Util::kValueVector3f);
  // 768 is 0x300, the first texture stream, whose type is Vector2f.
  EXPECT_EQ(makeStream(768)->type(), Util::kValueVector2f);
  EXPECT_EQ(linkShaderConstants(), 56);
}

// This is a plain TEST without the fixture, so no scene is created. The first check is a
// precondition: with a scene left over, the builders would make nodes and the expectations below
// would mean nothing.
TEST(ShadeBuilders, WithoutACurrentSceneGiveNull) {
  ASSERT_EQ(cScene::current(), nullptr);
  EXPECT_FALSE(makeConstantFloat(1));
  EXPECT_FALSE(makeVadd(nullptr, nullptr));
  EXPECT_FALSE(makePick3Rgb(nullptr));
  EXPECT_FALSE(makeParamFloat(nullptr, "f", 1));
  EXPECT_FALSE(makeStream(256));
}

// ---- interning ----

std::vector<const cShader*> raw(const std::vector<tShade>& nodes) {
  std::vector<const cShader*> out;
  for (const tShade& n : nodes) out.push_back(n.get());
  return out;
}

// The tree is (k1 + x) - (k2 * y) with k1 equal to k2. Replacing k2 by k1 changes a child of the
// product, so the product is copied, and then the root too. The left branch has nothing to replace
// and stays the same object.
TEST_F(cFactoryTest, InterningSharesALaterEqualConstant) {
  const tShade k1 = makeConstantFloat(1), k2 = makeConstantFloat(1), x = floatParam("x"), y = floatParam("y");
  const tShade left = makeSadd(k1, x), right = makeSmul(k2, y), root = makeSsub(left, right);
  std::vector<tShade> pool;
  const tShade result = shaderIntern(pool, root);
  ASSERT_NE(result.get(), root.get());
  EXPECT_TRUE(result->isFunction("ssub"));
  EXPECT_EQ(result->child(0).get(), left.get());  // the first occurrence stays
  const tShade copied = result->child(1);
  EXPECT_NE(copied.get(), right.get());
  EXPECT_TRUE(copied->isFunction("smul"));
  EXPECT_EQ(copied->child(0).get(), k1.get());
  EXPECT_EQ(copied->child(1).get(), y.get());
  // The given tree is as it was.
  EXPECT_EQ(root->child(1).get(), right.get());
  EXPECT_EQ(right->child(0).get(), k2.get());
  // Children stand before their parents, and k2 is absent because k1 took its place. The copies
  // are pooled, not the nodes they replace.
  EXPECT_EQ(raw(pool), (std::vector<const cShader*>{k1.get(), x.get(), left.get(), y.get(), copied.get(), result.get()}));

  // Interning the result again with the same pool changes nothing.
  const size_t size = pool.size();
  // The nodes of the result are in the pool already, so they are found there and nothing is copied
  // or added.
  EXPECT_EQ(shaderIntern(pool, result).get(), result.get());
  EXPECT_EQ(pool.size(), size);
}

TEST_F(cFactoryTest, InterningMergesEqualSubtreesAndKeepsATreeWithoutRepeats) {
  const tShade s = makeStream(0x400), c = makeConstantVector3f({1, 2, 3});
  // Both products have the same two child nodes, so the second equals the first and is dropped.
  // The root then needs a copy whose children are one node.
  const tShade root = makeVadd(makeVmul(s, c), makeVmul(s, c));
  std::vector<tShade> pool;
  const tShade result = shaderIntern(pool, root);
  EXPECT_NE(result.get(), root.get());
  EXPECT_EQ(result->child(0).get(), root->child(0).get());
  EXPECT_EQ(result->child(1).get(), result->child(0).get());
  // The four are the stream, the constant, one product and the copied root.
  EXPECT_EQ(pool.size(), 4u);

  const tShade p = floatParam("p"), q = floatParam("q");
  const tShade inner = makeSadd(p, q), plain = makeSmul(inner, makeConstantFloat(2));
  std::vector<tShade> fresh;
  // Without a repeat no child changes, so no node is copied and the given root itself comes back.
  EXPECT_EQ(shaderIntern(fresh, plain).get(), plain.get());
  EXPECT_EQ(raw(fresh), (std::vector<const cShader*>{p.get(), q.get(), inner.get(), plain->child(1).get(), plain.get()}));
}

TEST_F(cFactoryTest, InterningNeverMergesWhatIsNotEqual) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each pair differs in one respect that must block merging. The equal constants below the ops do
  // merge, so for the square roots just the frequency 3 against 5 keeps them apart, and for the
  // unknown ops just the name.
  const struct {
    const char* title;
    tShade a, b;
  } cases[] = {
      {"NaN constants", makeConstantFloat(nan), makeConstantFloat(nan)},
      {"Float and Double", makeConstantFloat(1), new cShaderConstant<double>(1.0)},
      {"unknown ops", factory().functionCreate("cross", makeConstantFloat(1)),
       factory().functionCreate("wedge", makeConstantFloat(1))},
      {"params of other case", floatParam("Tint"), floatParam("tint")},
      {"frequencies", makeSqrt(3, makeConstantFloat(4)), makeSqrt(5, makeConstantFloat(4))},
  };
  for (const auto& c : cases) {
    std::vector<tShade> pool;
    const tShade root = makeFloat3(c.a, c.b);
    const tShade result = shaderIntern(pool, root);
    EXPECT_NE(result->child(0).get(), result->child(1).get()) << c.title;
  }
  // One NaN node used twice stays that one node.
  const tShade n = makeConstantFloat(nan);
  std::vector<tShade> pool;
  // A NaN constant is not equal even to itself, so this holds only if a node already seen is
  // recognised by its address.
  const tShade twice = makeSadd(n, n);
  EXPECT_EQ(shaderIntern(pool, twice).get(), twice.get());
  // -0 and 0 are one constant.
  pool.clear();
  // The sign of zero is lost here: whichever zero is met first stands for both.
  const tShade zeros = shaderIntern(pool, makeSadd(makeConstantFloat(0.0f), makeConstantFloat(-0.0f)));
  EXPECT_EQ(zeros->child(0).get(), zeros->child(1).get());
}

// Interning checks the tree first. One that is not well formed comes back untouched and the pool
// stays empty, so a caller sees the refusal by the same pointer and must not take it as proof of
// an interned tree.
TEST_F(cFactoryTest, CyclicAndOverDeepTreesAreRefused) {
  const tShade one = makeConstantFloat(1);
  cRefPtr<cShaderFunction> loop = factory().functionCreate("sneg", one);
  loop->childSet(0, loop);
  std::vector<tShade> pool;
  EXPECT_FALSE(shadeTreeWellFormed(loop));
  EXPECT_EQ(shaderIntern(pool, loop).get(), loop.get());
  EXPECT_TRUE(pool.empty());
  // The node holds a counted reference to itself, so without this its count would never reach zero
  // and it would not be freed.
  loop->childSet(0, nullptr);

  tShade chain = one;
  // One constant plus kShadeTreeDepthMax - 1 negations makes a chain of exactly kShadeTreeDepthMax
  // nodes, the deepest still accepted. The next negation goes over the limit.
  for (int i = 0; i < kShadeTreeDepthMax - 1; ++i) chain = makeSneg(chain);
  EXPECT_TRUE(shadeTreeWellFormed(chain));
  EXPECT_EQ(shaderIntern(pool, chain).get(), chain.get());
  tShade deeper = makeSneg(chain);
  EXPECT_FALSE(shadeTreeWellFormed(deeper));
  // A long chain goes without exhausting the stack.
  for (int i = 0; i < 15000; ++i) deeper = makeSneg(deeper);
  // Frees the 15001 negations above the chain, each held by the one above it. The chain itself
  // lives on through its own variable.
  deeper.reset();
  pool.clear();
}

}  // namespace
}  // namespace Tarnwick::Test
