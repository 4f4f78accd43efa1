// Render and sampler states: the registered table, enumerant names,
// custom states with callbacks, and the values assignments carry.
#include <gtest/gtest.h>

#include "platform/cgfx/cgfx.h"

using namespace Tarnwick::Platform;

namespace {

// Checks how effects resolve state names and values, how custom states and their callbacks behave,
// and how annotations and type names are read. Tests that need a context make their own, and it
// starts without states: the GL table or a custom state has to be registered before an effect that
// uses it is created. The created effect is then walked from parameter or pass to its assignments,
// whose typed values are compared. A null effect means rejection, and the reason is read from the
// context's listing.
TEST(CgfxStates, TableNamesAndEnumerantsIgnoreCase) {
  cCgContext context;
  EXPECT_EQ(context.stateFind("DepthFunc"), nullptr);
  context.glStatesRegister();
  context.glStatesRegister();  // a second registration adds nothing
  for (const char* name : {"VertexProgram", "FragmentProgram", "DepthTestEnable", "DepthFunc", "DepthMask",
                           "CullFaceEnable", "CullFace", "FrontFace", "BlendEnable", "BlendFunc", "AlphaTestEnable",
                           "AlphaFunc", "ColorMask", "ClipPlaneEnable"})
    EXPECT_NE(context.stateFind(name), nullptr) << name;
  for (const char* name : {"WrapS", "WrapT", "WrapR", "MinFilter", "MagFilter", "Texture"})
    EXPECT_NE(context.samplerStateFind(name), nullptr) << name;
  EXPECT_EQ(context.stateFind("WrapS"), nullptr);  // sampler states stay in sampler blocks
  EXPECT_EQ(context.stateFind("depthfunc"), context.stateFind("DepthFunc"));
  EXPECT_EQ(context.stateFind("ClipPlaneEnable")->arraySize(), 6);

  // Names and values are written in mixed case on purpose, to show that lookup ignores case on
  // both sides of the assignment.
  cCgEffect* effect = context.effectCreate(
      "texture t;\n"
      "sampler2D s = sampler_state { wraps = clamptoedge; WRAPT = MirroredRepeat; minfilter = linearmipmaplinear;"
      " MagFilter = NEAREST; Texture = <t>; };\n"
      "technique x { pass { depthfunc = lessequal; CullFace = back; FrontFace = ccw; AlphaFunc = {gequal, 0.25}; } }");
  ASSERT_NE(effect, nullptr) << context.lastListing();
  const auto& sampler = effect->parameterFind("s")->samplerAssignments();
  // Assignments keep the order of the source, so the indexes below follow the text; the count is
  // asserted before they are used.
  ASSERT_EQ(sampler.size(), 5u);
  // Enumerant names become OpenGL's own numbers: clamptoedge is stored as 0x812F,
  // GL_CLAMP_TO_EDGE.
  EXPECT_EQ(sampler[0]->intValues(), std::vector<int>{0x812F});
  EXPECT_EQ(sampler[1]->intValues(), std::vector<int>{0x8370});
  EXPECT_EQ(sampler[2]->intValues(), std::vector<int>{0x2703});
  EXPECT_EQ(sampler[3]->intValues(), std::vector<int>{0x2600});
  // A texture assignment refers to the parameter itself, so the pointer is compared and not a
  // value.
  EXPECT_EQ(sampler[4]->parameterValue(), effect->parameterFind("t"));
  EXPECT_EQ(sampler[4]->dependentParameter(0), effect->parameterFind("t"));
  const auto& pass = effect->technique(0)->pass(0)->stateAssignments();
  EXPECT_EQ(pass[0]->intValues(), std::vector<int>{0x0203});
  EXPECT_EQ(pass[1]->intValues(), std::vector<int>{0x0405});
  EXPECT_EQ(pass[2]->intValues(), std::vector<int>{0x0901});
  // A list mixing an enumerant and a number is held as floats: gequal is 0x0206, stored as 518.0,
  // beside 0.25.
  EXPECT_EQ(pass[3]->floatValues(), (std::vector<float>{float(0x0206), 0.25f}));
  // The way back from number to name gives the table's spelling, "LEqual", although the effect
  // wrote "lessequal" for the same value.
  EXPECT_STREQ(context.stateFind("DepthFunc")->enumerantName(0x0203), "LEqual");
}

TEST(CgfxStates, CustomStateWithCallbacks) {
  cCgContext context;
  context.glStatesRegister();
  const char* effectText = "technique t { pass { VertexProgramTwoSideEnable = true; } pass { VertexProgramTwoSideEnable = false; } }";
  EXPECT_EQ(context.effectCreate(effectText), nullptr);  // not yet a state

  cCgState* state = context.stateCreate("VertexProgramTwoSideEnable", tCgType::scalar(eCgBase::boolean));
  ASSERT_NE(state, nullptr);
  // A name can be registered once per context; a second attempt returns null and leaves the first
  // state in use, as the later check on a.state() shows.
  EXPECT_EQ(context.stateCreate("VertexProgramTwoSideEnable", tCgType::scalar(eCgBase::boolean)), nullptr);
  std::vector<std::string> calls;
  // The order is set, reset, validate. The lambdas hold calls by reference, so it must still exist
  // whenever a callback runs.
  state->callbacksSet(
      [&](cCgStateAssignment& a) {
        // Checking the count first keeps the index below within range, and false reports the
        // assignment as not applied.
        if (a.boolValues().size() != 1) return false;
        calls.push_back(a.boolValues()[0] ? "set true" : "set false");
        return true;
      },
      [&](cCgStateAssignment&) { return calls.push_back("reset"), true; },
      [&](cCgStateAssignment&) { return true; });

  cCgEffect* effect = context.effectCreate(effectText);
  ASSERT_NE(effect, nullptr) << context.lastListing();
  for (int i = 0; i < 2; ++i) {
    cCgStateAssignment& a = *effect->technique(0)->pass(i)->stateAssignments()[0];
    EXPECT_EQ(a.state(), state);
    EXPECT_EQ(a.boolValues().size(), 1u);
    // The test calls the callbacks itself, in the way a renderer would when it enters and leaves a
    // pass.
    EXPECT_TRUE(a.state()->setCallback()(a));
    EXPECT_TRUE(a.state()->resetCallback()(a));
    EXPECT_TRUE(a.state()->validateCallback()(a));
  }
  // Exactly four entries also shows that creating the effect ran neither the set nor the reset
  // callback. Validate is not recorded, so nothing is shown about it.
  EXPECT_EQ(calls, (std::vector<std::string>{"set true", "reset", "set false", "reset"}));

  // A value of the wrong count or name fails the effect.
  EXPECT_EQ(context.effectCreate("technique t { pass { VertexProgramTwoSideEnable = {true, true}; } }"), nullptr);
  // An identifier that is neither true nor false is refused for a boolean state, and the listing
  // quotes it.
  EXPECT_EQ(context.effectCreate("technique t { pass { VertexProgramTwoSideEnable = Sometimes; } }"), nullptr);
  EXPECT_NE(context.lastListing().find("unknown value 'Sometimes'"), std::string::npos);
}

TEST(CgfxStates, AnnotationsKeepTypeAndCount) {
  cCgContext context;
  // After C++ unescaping, the effect text holds "a\"b", so the compiler still has one escape to
  // resolve and stores a"b.
  cCgEffect* effect = context.effectCreate(
      "float p < bool One = true; bool2 Two = {true, false}; int3 Ints = int3(1, -2, 3); float4 F = {1, 2, 3, 4};"
      " string S = \"a\\\"b\"; half H = 0.5; >;");
  ASSERT_NE(effect, nullptr) << context.lastListing();
  const auto& list = effect->parameterFind("p")->annotations();
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0]->boolValues(), std::vector<bool>{true});
  EXPECT_EQ(list[1]->boolValues(), (std::vector<bool>{true, false}));
  EXPECT_EQ(list[1]->type().name(), "bool2");
  EXPECT_EQ(list[2]->intValues(), (std::vector<int>{1, -2, 3}));
  // The typed getters do not convert: asking an int3 for booleans gives an empty list, not three
  // truth values.
  EXPECT_TRUE(list[2]->boolValues().empty());
  EXPECT_EQ(list[3]->floatValues(), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_STREQ(list[4]->stringValue(), "a\"b");
  EXPECT_EQ(list[5]->floatValues(), std::vector<float>{0.5f});
  // The value of a half comes back through floatValues, yet its type name stays half.
  EXPECT_EQ(list[5]->type().name(), "half");
}

TEST(CgfxStates, TypeNames) {
  // Pairs of text and the name it reads back as. float1 folds into float, while int1x4 keeps its
  // single row and remains a matrix. Sizes above 4 and words that name no type give void.
  const std::pair<const char*, const char*> cases[] = {
      {"float", "float"},       {"float1", "float"},      {"half3", "half3"},         {"fixed4x4", "fixed4x4"},
      {"float2x3", "float2x3"}, {"bool4", "bool4"},       {"int1x4", "int1x4"},       {"sampler2D", "sampler2D"},
      {"samplerRECT", "samplerRECT"}, {"texture", "texture"}, {"string", "string"}, {"float5", "void"},
      {"float4x5", "void"},     {"struct", "void"},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(tCgType::named(text).name(), name) << text;
  EXPECT_TRUE(tCgType::named("int1x4").isMatrix());
  // Rows come first in the name, so float2x3 has 2 rows and 3 columns.
  EXPECT_EQ(tCgType::named("float2x3").rows, 2);
  EXPECT_EQ(tCgType::named("float2x3").columns, 3);
  EXPECT_EQ(cgProfileFromName("fp30"), eCgProfile::fp30);
  EXPECT_TRUE(cgProfileIsVertex(eCgProfile::vp20));
  EXPECT_FALSE(cgProfileIsVertex(eCgProfile::arbfp1));
  EXPECT_STREQ(cgDirectionName(eCgDirection::inout), "CG_INOUT");
  EXPECT_STREQ(cgVariabilityName(eCgVariability::literal), "CG_LITERAL");
}

}  // namespace
