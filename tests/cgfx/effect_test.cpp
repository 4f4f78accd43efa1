// The effect model: what an effect made from text holds, and how bad text
// fails.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/cgfx/cgfx.h"
#include "tests/cgfx/cgfx_fixtures.h"

using namespace Tarnwick::Platform;
using Tarnwick::Test::cgfxFixture;
using Tarnwick::Test::cgfxPreprocessed;

namespace {

// Each test gets a fresh context, so effects, the last error and the last listing do not carry
// over from one test to the next.
class CgfxEffect : public ::testing::Test {
 protected:
  // States have to be registered before any text is read, because a state name the context does
  // not know makes effectCreate fail.
  void SetUp() override { context_.glStatesRegister(); }

  cCgEffect* create(const std::string& text) {
    cCgEffect* effect = context_.effectCreate(text);
    // On failure the listing is printed, but the null is still returned. Callers that go on to use
    // the effect check it with ASSERT_NE.
    EXPECT_NE(effect, nullptr) << context_.lastListing();
    return effect;
  }

  static std::vector<std::string> names(const std::vector<cCgParameter*>& list) {
    std::vector<std::string> out;
    for (auto* p : list) out.push_back(p->name());
    return out;
  }

  cCgContext context_;
};

// The form the material generator writes, with stub header and footer.
TEST_F(CgfxEffect, GeneratedEffectInventory) {
  // The mode must be set before the effect is created. By default programs are compiled at
  // creation, and the checks below that nothing is compiled yet would fail.
  context_.autoCompileSet(eCgCompileMode::lazy);
  cCgEffect* effect = create(cgfxPreprocessed("wire_colour.fx"));
  ASSERT_NE(effect, nullptr);

  // Parameters with types, semantics and annotations.
  ASSERT_EQ(effect->parameterCount(), 3);
  cCgParameter* wvp = effect->parameterFind("u002");
  cCgParameter* env = effect->parameterFind("u009");
  cCgParameter* diffuse = effect->parameterFind("u006");
  ASSERT_TRUE(wvp && env && diffuse);
  EXPECT_EQ(wvp->typeName(), "float4x4");
  EXPECT_EQ(wvp->baseTypeName(), "float");
  EXPECT_EQ(wvp->rows(), 4);
  EXPECT_EQ(wvp->columns(), 4);
  EXPECT_EQ(wvp->semantic(), "WorldViewProjection");
  EXPECT_EQ(wvp->variability(), eCgVariability::uniform);
  EXPECT_EQ(env->typeName(), "samplerCUBE");
  EXPECT_EQ(env->semantic(), "EnvironmentMap");
  ASSERT_NE(env->annotation("File"), nullptr);
  EXPECT_STREQ(env->annotation("File")->stringValue(), "building_env");
  EXPECT_EQ(diffuse->typeName(), "float3");
  EXPECT_EQ(diffuse->semantic(), "DiffuseColour");
  // The order is part of the check: u009 comes before u006, so the list is not sorted by name.
  EXPECT_EQ(names(effect->leafParameters()), (std::vector<std::string>{"u002", "u009", "u006"}));

  // The sampler's four states, their values the GL enumerants.
  const auto& samplerStates = env->samplerAssignments();
  ASSERT_EQ(samplerStates.size(), 4u);
  const std::pair<const char*, int> expected[] = {
      {"WrapS", 0x812F}, {"WrapT", 0x812F}, {"MinFilter", 0x2703}, {"MagFilter", 0x2601}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(samplerStates[i]->state()->name(), expected[i].first);
    EXPECT_TRUE(samplerStates[i]->state()->isSampler());
    EXPECT_EQ(samplerStates[i]->intValues(), std::vector<int>{expected[i].second});
    // Each assignment leads back to the sampler it was written for, which lets code that holds
    // just the assignment find the parameter.
    EXPECT_EQ(samplerStates[i]->samplerParameter(), env);
  }

  // The technique and its passes with annotations and counts.
  ASSERT_EQ(effect->techniqueCount(), 1);
  cCgTechnique* technique = effect->technique(0);
  EXPECT_EQ(technique->name(), "Main");
  ASSERT_NE(technique->annotation("Opaque"), nullptr);
  EXPECT_EQ(technique->annotation("Opaque")->boolValues(), std::vector<bool>{true});
  ASSERT_EQ(technique->passCount(), 2);
  cCgPass* first = technique->pass(0);
  cCgPass* second = technique->pass(1);
  EXPECT_EQ(first->name(), "FrontToBack");
  EXPECT_STREQ(first->annotation("Layer")->stringValue(), "FrontToBack");
  EXPECT_EQ(second->annotation("Ignore")->boolValues(), std::vector<bool>{false});
  // Ignore holds a bool, so asking for its string gives null and not a converted text such as
  // "false".
  EXPECT_EQ(second->annotation("Ignore")->stringValue(), nullptr);
  EXPECT_EQ(second->annotation("Parameters")->boolValues().size(), 0u);

  // State assignments with their programs.
  const auto& states = first->stateAssignments();
  ASSERT_EQ(states.size(), 5u);
  EXPECT_EQ(states[0]->state()->name(), "VertexProgram");
  EXPECT_EQ(states[0]->state()->type().typeName(), "program");
  cCgProgram* vertex = states[0]->programValue();
  cCgProgram* fragment = states[1]->programValue();
  ASSERT_TRUE(vertex && fragment);
  EXPECT_EQ(vertex->entry(), "pass1_vertexShader");
  EXPECT_EQ(vertex->profile(), eCgProfile::arbvp1);
  EXPECT_EQ(int(vertex->profile()), 0x1806);
  EXPECT_STREQ(vertex->profileName(), "arbvp1");
  EXPECT_EQ(fragment->entry(), "pass1_fragmentShader");
  EXPECT_EQ(int(fragment->profile()), 0x1B58);
  EXPECT_EQ(states[2]->state()->name(), "DepthTestEnable");
  EXPECT_EQ(states[2]->boolValues(), std::vector<bool>{true});
  EXPECT_EQ(states[3]->intValues(), std::vector<int>{0x0203});
  // An assignment that holds a bool has no program, so the program value is null and callers can
  // use that to tell the kinds apart.
  EXPECT_EQ(states[2]->programValue(), nullptr);
  // A state with two values keeps both in one assignment, in the order they were written.
  EXPECT_EQ(second->stateAssignments()[3]->intValues(), (std::vector<int>{0x0302, 0x0303}));
  EXPECT_EQ(effect->programCount(), 4);

  // Lazy compiling: nothing is compiled until a program is asked.
  EXPECT_FALSE(vertex->isCompiled());
  // Both of these checks must stay ahead of the leafParameters call below, since that call
  // compiles the vertex program and marks what it reads.
  EXPECT_FALSE(wvp->isReferenced());

  // Program and global leaf parameters of the vertex program.
  std::vector<cCgParameter*> own = vertex->leafParameters(eCgNamespace::program);
  EXPECT_TRUE(vertex->isCompiled());
  ASSERT_EQ(names(own), (std::vector<std::string>{"in_Position", "in_Normal", "out_n001", "out_n010"}));
  EXPECT_EQ(own[0]->semantic(), "POSITION");
  EXPECT_EQ(own[0]->direction(), eCgDirection::in);
  EXPECT_EQ(own[0]->variability(), eCgVariability::varying);
  EXPECT_STREQ(own[0]->annotation("Bind")->stringValue(), "Position");
  EXPECT_STREQ(own[1]->annotation("Bind")->stringValue(), "Normal");
  EXPECT_EQ(own[2]->direction(), eCgDirection::out);
  EXPECT_EQ(own[3]->semantic(), "TEXCOORD0");
  for (auto* p : own) EXPECT_TRUE(p->isReferenced()) << p->name();

  // Every effect parameter is listed here, even those the program does not read. isReferenced()
  // tells them apart: the vertex program reads u002 alone.
  std::vector<cCgParameter*> globals = vertex->leafParameters(eCgNamespace::global);
  ASSERT_EQ(names(globals), (std::vector<std::string>{"u002", "u009", "u006"}));
  EXPECT_TRUE(globals[0]->isReferenced());
  EXPECT_FALSE(globals[1]->isReferenced());
  EXPECT_FALSE(globals[2]->isReferenced());
  // globals[0] is the program's own copy and wvp is the effect's parameter. They are two objects
  // joined by a connection, which is how a value set on the effect finds its way to the program.
  EXPECT_EQ(globals[0]->connectedSource(), wvp);
  EXPECT_EQ(globals[0]->nameSpace(), eCgNamespace::global);
  EXPECT_EQ(globals[0]->program(), vertex);
  EXPECT_TRUE(wvp->isReferenced());
  // diffuse is read by the fragment program alone, which is not compiled yet. Asking for the
  // fragment program's leaves first would turn this result around.
  EXPECT_FALSE(diffuse->isReferenced());

  // The fragment program reads the other two.
  std::vector<cCgParameter*> fragmentGlobals = fragment->leafParameters(eCgNamespace::global);
  EXPECT_FALSE(fragmentGlobals[0]->isReferenced());
  EXPECT_TRUE(fragmentGlobals[1]->isReferenced());
  EXPECT_TRUE(fragmentGlobals[2]->isReferenced());
  EXPECT_TRUE(env->isReferenced() && diffuse->isReferenced());
  EXPECT_EQ(names(fragment->leafParameters(eCgNamespace::program)), (std::vector<std::string>{"in_n010", "colour"}));
  // Each program's copy is connected to the one effect parameter.
  EXPECT_GE(wvp->connectedToCount(), 2);

  // The parameters, passes and programs fetched above are reached through the effect, so none of
  // those pointers is used after this call.
  context_.effectDestroy(effect);
  EXPECT_EQ(context_.effectCount(), 0);
}

TEST_F(CgfxEffect, StatementsParametersAndCompileArguments) {
  cCgEffect* effect = create(cgfxFixture("statements.fx"));
  ASSERT_NE(effect, nullptr);
  // Static constants are not parameters; arrays and initialisers are.
  EXPECT_EQ(effect->parameterFind("kScale"), nullptr);
  cCgParameter* lights = effect->parameterFind("Lights");
  ASSERT_NE(lights, nullptr);
  EXPECT_EQ(lights->typeName(), "array");
  // typeName() says only that this is an array, while namedTypeName() gives the element type and
  // the size.
  EXPECT_EQ(lights->namedTypeName(), "float3[2]");
  EXPECT_EQ(lights->arrayDimension(), 1);
  EXPECT_EQ(lights->arraySize(0), 2);
  ASSERT_EQ(lights->childCount(), 2);
  EXPECT_EQ(lights->child(1)->name(), "Lights[1]");
  // An element can be looked up by its indexed name, and the lookup returns the same object as
  // child(1), not a copy.
  EXPECT_EQ(effect->parameterFind("Lights[1]"), lights->child(1));
  // The initialiser is shared out over the elements, three floats to each float3, and this is the
  // second group.
  EXPECT_EQ(lights->child(1)->values(), (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(effect->parameterFind("Tint")->values(), (std::vector<float>{1, 0.5f, 0.25f, 1}));
  EXPECT_EQ(effect->parameterFind("Cutoff")->values(), std::vector<float>{1e-05f});
  EXPECT_EQ(effect->parameterFind("Cutoff")->annotation("UIMax")->floatValues(), std::vector<float>{1});
  // Values are kept as floats whatever the declared type is, so a true bool reads back as 1.
  EXPECT_EQ(effect->parameterFind("Enabled")->values(), std::vector<float>{1});

  cCgPass* pass = effect->technique(0)->pass(0);
  const auto& states = pass->stateAssignments();
  cCgProgram* vertex = states[0]->programValue();
  ASSERT_TRUE(vertex->isCompiled());  // compiled at creation by default
  // The count covers parameters named in the compile arguments. The literal 0.25 given for bias
  // adds nothing to it.
  EXPECT_EQ(states[0]->dependentParameterCount(), 1);
  EXPECT_EQ(states[0]->dependentParameter(0), effect->parameterFind("WorldViewProj"));
  EXPECT_EQ(states[2]->index(), 3);
  EXPECT_EQ(states[3]->boolValues(), (std::vector<bool>{true, true, true, false}));
  // A float state holds its enumerant in the same list as its other value, so 0x0204 is stored as
  // 516.0 beside 0.5.
  EXPECT_EQ(states[4]->floatValues(), (std::vector<float>{float(0x0204), 0.5f}));
  // The value is given by a parameter and not by a constant, so the assignment records Enabled as
  // the parameter it depends on.
  EXPECT_EQ(states[5]->dependentParameter(0), effect->parameterFind("Enabled"));

  // Struct inputs expand to members with their semantics; compile
  // arguments bind uniforms to a parameter and to a literal.
  std::vector<cCgParameter*> own = vertex->leafParameters(eCgNamespace::program);
  ASSERT_EQ(names(own), (std::vector<std::string>{"IN.position", "IN.normal", "IN.uv", "mvp", "bias"}));
  EXPECT_EQ(own[2]->semantic(), "TEXCOORD0");
  EXPECT_EQ(own[3]->connectedSource(), effect->parameterFind("WorldViewProj"));
  EXPECT_EQ(own[3]->variability(), eCgVariability::uniform);
  // A literal argument makes the uniform itself literal, with the value 0.25 and no connected
  // source needed. mvp was given a parameter and stays uniform.
  EXPECT_EQ(own[4]->variability(), eCgVariability::literal);
  EXPECT_EQ(own[4]->values(), std::vector<float>{0.25f});
  // The leaf list holds just the members, but the struct can still be found under its own name.
  EXPECT_EQ(vertex->parameterFind("IN")->typeName(), "struct");
  EXPECT_EQ(vertex->parameterFind("IN")->namedTypeName(), "VertexIn");
  EXPECT_TRUE(effect->parameterFind("WorldViewProj")->isReferenced());
  EXPECT_TRUE(effect->parameterFind("Lights")->child(0)->isReferenced());

  cCgProgram* fragment = states[1]->programValue();
  std::vector<cCgParameter*> fragmentOwn = fragment->leafParameters(eCgNamespace::program);
  EXPECT_EQ(names(fragmentOwn), (std::vector<std::string>{"colour", "uv"}));
  EXPECT_TRUE(effect->parameterFind("Base")->isReferenced());
  EXPECT_TRUE(effect->parameterFind("Cutoff")->isReferenced());
}

TEST_F(CgfxEffect, VariabilityAndConnections) {
  cCgEffect* effect = create("float a; float b; float c; float4 d;");
  cCgParameter* a = effect->parameterFind("a");
  cCgParameter* b = effect->parameterFind("b");
  cCgParameter* c = effect->parameterFind("c");
  // The first argument is the source and the second the target, so these two calls build the chain
  // a to b to c.
  EXPECT_TRUE(cCgParameter::connect(a, b));
  EXPECT_TRUE(cCgParameter::connect(b, c));
  EXPECT_FALSE(cCgParameter::connect(c, a));  // a cycle
  // A target takes one source and c is already fed by b. A source may feed several targets, which
  // is why connectedTo() needs an index.
  EXPECT_FALSE(cCgParameter::connect(a, c));  // c has a source
  EXPECT_FALSE(cCgParameter::connect(effect->parameterFind("d"), a));  // types differ
  EXPECT_EQ(b->connectedSource(), a);
  ASSERT_EQ(a->connectedToCount(), 1);
  EXPECT_EQ(a->connectedTo(0), b);
  // disconnect() takes the target end. Both sides must forget the link, so the source's list and
  // the target's source are checked.
  cCgParameter::disconnect(b);
  EXPECT_EQ(a->connectedToCount(), 0);
  EXPECT_EQ(b->connectedSource(), nullptr);

  EXPECT_TRUE(a->variabilitySet(eCgVariability::literal));
  EXPECT_EQ(a->variability(), eCgVariability::literal);
  EXPECT_FALSE(a->variabilitySet(eCgVariability::varying));
  // Reading the error also clears it, so the same call gives none the second time.
  EXPECT_EQ(context_.lastError(), eCgError::invalidValue);
  EXPECT_EQ(context_.lastError(), eCgError::none);

  // Destroying an effect whose parameters feed another's leaves no link.
  cCgEffect* other = create("float e;");
  EXPECT_TRUE(cCgParameter::connect(c, other->parameterFind("e")));
  // c feeds e in the other effect. The link has to be cut from this side too, or e would keep a
  // pointer to a destroyed parameter.
  context_.effectDestroy(effect);
  EXPECT_EQ(other->parameterFind("e")->connectedSource(), nullptr);
}

// One failing text. The listing is matched as a part of the whole, so an entry that starts with
// "(1)" fits whatever source name is printed before it.
struct tBadText {
  const char* name;
  std::string text;
  const char* listing;  // expected in the listing
};

// Builds a function with its argument wrapped in depth pairs of brackets: nested(2) gives "float
// f(float x) { return ((x)); }".
std::string nested(int depth) {
  std::string text = "float f(float x) { return ";
  text += std::string(size_t(depth), '(');
  text += "x";
  text += std::string(size_t(depth), ')');
  return text + "; }";
}

TEST_F(CgfxEffect, MalformedTextFailsWithPositionedListing) {
  const tBadText cases[] = {
      {"unterminated annotation", "#line 40 \"effect.fx\"\nfloat a < string s = \"x\";\n", "effect.fx(40) : error: unterminated annotation list"},
      {"unknown state", "#line 7 \"effect.fx\"\ntechnique t {\n pass p {\n  NoSuchState = true;\n }\n}\n", "effect.fx(9) : error: unknown state 'NoSuchState'"},
      {"unknown state value", "technique t { pass p { DepthFunc = Sometimes; } }", "(1) : error: unknown value 'Sometimes' for state 'DepthFunc'"},
      {"unknown type", "# 3 \"gen.fx\"\n\nfloat5 x;", "gen.fx(4) : error: unknown type 'float5'"},
      {"duplicate name", "float a;\nfloat4 a;", "(2) : error: duplicate name 'a'"},
      {"missing ;", "float a\nfloat b;", "(2) : error: expected ';' before 'float'"},
      {"nesting 10,000 deep", nested(10000), "(1) : error: nesting deeper than 64"},
      {"5 MB", std::string(5u << 20, ' '), "(1) : error: effect text larger than 4194304 bytes"},
      {"unknown profile", "void f() {}\ntechnique t { pass p { VertexProgram = compile vp99 f(); } }", "(2) : error: unknown profile 'vp99'"},
      {"missing entry", "technique t { pass p { VertexProgram = compile arbvp1 main(); } }", "(1) : error: entry function 'main' not found"},
      {"unterminated comment", "float a; /* no end", "(1) : error: unterminated comment"},
      {"not preprocessed", "#define X 1\nfloat a;", "(1) : error: unsupported preprocessor directive '#define'"},
      {"annotation count", "float a < bool Ignore = {true, false}; >;", "(1) : error: annotation 'Ignore' needs 1 values, has 2"},
      {"state value count", "technique t { pass p { BlendFunc = One; } }", "(1) : error: state 'BlendFunc' needs 2 values, has 1"},
      {"state index", "technique t { pass p { ClipPlaneEnable[6] = true; } }", "(1) : error: bad index for state 'ClipPlaneEnable'"},
      {"huge array", "float a[100][100];", "(1) : error: array larger than 4096 elements"},
      {"initialiser count", "float3 a = {1, 2};", "(1) : error: initialiser of 'a' has 2 values"},
      {"long identifier", "float " + std::string(300, 'a') + ";", "(1) : error: identifier too long"},
      {"inf in code", "float f() { return inf; }", "(1) : error: unknown name 'inf'"},
      {"nan in code", "float f() { return -nan; }", "(1) : error: unknown name 'nan'"},
      {"string in code", "float f() { return \"x\"; }", "(1) : error: strings are not allowed in program code"},
      {"unknown function", "float f() { return fancy(1); }", "(1) : error: unknown function 'fancy'"},
      {"argument types", "float f(float3 v) { return dot(v, float2x2(1, 2, 3, 4)); }", "(1) : error: argument 2 of 'dot' must be a scalar or vector"},
      {"assign to uniform", "float u;\nvoid f() { u = 1; }", "(2) : error: cannot assign to this expression"},
      {"mul mismatch", "float4 f(float4x4 m, float3 v) { return mul(m, v); }", "(1) : error: 'mul' of float4x4 and float3 does not match"},
      {"bad swizzle", "float f(float2 v) { return v.z; }", "(1) : error: bad swizzle 'z' of float2"},
      {"long expression", "float f(float x) { return x" + [] { std::string s; for (int i = 0; i < 1000; ++i) s += "+x"; return s; }() + "; }", "(1) : error: expression nested too deeply"},
  };
  // Several cases go past a fixed limit: 5 MB is 5242880 bytes against 4194304, and float
  // a[100][100] has 10000 elements against 4096. The sum of 1000 additions has no brackets but
  // still counts as nested, because each addition takes the one before it as an operand.
  for (const auto& c : cases) {
    EXPECT_EQ(context_.effectCreate(c.text), nullptr) << c.name;
    EXPECT_NE(context_.lastListing().find(c.listing), std::string::npos)
        << c.name << "\nlisting: " << context_.lastListing();
    // As reading clears the error, a pass here proves that this text raised it and that it was not
    // left over from an earlier case.
    EXPECT_EQ(context_.lastError(), eCgError::compiler) << c.name;
  }
  // A failed creation must leave no half-made effect in the context.
  EXPECT_EQ(context_.effectCount(), 0);
}

TEST_F(CgfxEffect, LiteralsAsPrintfWritesThem) {
  // The sign inside 2.5e+10 belongs to the number, while the '+' signs in g are operators. Both
  // forms stand in one expression to check that the reader keeps them apart.
  cCgEffect* effect = create(
      "float a = 1e-05; float b = -0; float c = 3; float d = 2.5e+10; float e = .5f; int f = 0x10;\n"
      "float g(float x) { return x * 1e-05 + -0 + 1.5e+10; }");
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->parameterFind("a")->values()[0], 1e-05f);
  // -0 compares equal to 0, so only the sign bit can show that the minus was kept.
  EXPECT_TRUE(std::signbit(effect->parameterFind("b")->values()[0]));
  EXPECT_EQ(effect->parameterFind("d")->values()[0], 2.5e10f);
  EXPECT_EQ(effect->parameterFind("e")->values()[0], 0.5f);
  // Hexadecimal 0x10 is 16, and an int parameter also reads back as a float.
  EXPECT_EQ(effect->parameterFind("f")->values()[0], 16.0f);
}

}  // namespace
