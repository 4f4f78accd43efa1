// The recording renderer that later tests draw with: it must follow the
// interface's contracts, or those tests would check against a wrong model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/debug_capture.h"
#include "platform/system/debug_output.h"
#include "tests/support/recording_renderer.h"
#include "util/value/value_types.h"

using namespace Tarnwick;
using namespace Tarnwick::Base;
using namespace Tarnwick::Renderer;
using namespace Tarnwick::Test;
using Util::cRefPtr;

namespace {


// Feeds the recording renderer scripted effects, buffers, textures and matrices, then compares
// what it recorded or computed with values worked out by hand. twoPassScript() supplies the effect
// for the effect and draw tests: it is registered under a name with effectScriptSet, and effect()
// then builds effects from it. Draws have to fall between renderBegin and renderEnd, or go through
// renderAll, to be recorded. Where a test needs the stored contents, it casts the interface
// pointer to the recording class behind it.
tEffectScript twoPassScript() {
  tEffectScript s;
  s.passes = {{"DepthOnly", 1u << kLayerDepthOnly, {kVertexPosition}, {{"Layer", "DepthOnly"}}},
              {"FrontToBack_0", 1u << kLayerFrontToBack, {kVertexPosition, kVertexNormal, kVertexTexture + 1}, {}}};
  s.parameters = {{"World", "WORLD", Util::kValueMatrix4f, 0x3, {}},
                  {"DiffuseMap", "", Util::kValueRef, 0x2, {{"ResourceName", "wood.png"}}},
                  {"Shininess", "", Util::kValueFloat, 0x2, {}}};
  s.opaque = false;
  s.techniqueAnnotations = {{"Transparent", "yes"}};
  return s;
}

TEST(RecordingRenderer, ScriptedEffects) {
  cRefPtr<cRecordingRenderer> r(new cRecordingRenderer);
  r->effectScriptSet("Wood", twoPassScript());

  cRefPtr<cEffect> e, same, other, missing;
  // Effects are cached by name and defines together: the second request returns the first object,
  // and an empty define list makes another one. A name without a script leaves the pointer empty
  // and takes no id, so four requests give two ids.
  r->effect(e, "Wood", {"OPAQUE"});
  r->effect(same, "Wood", {"OPAQUE"});
  r->effect(other, "Wood", {});
  r->effect(missing, "Stone", {});
  ASSERT_TRUE(e && other);
  EXPECT_EQ(e.get(), same.get());
  EXPECT_NE(e.get(), other.get());
  EXPECT_FALSE(missing);
  EXPECT_EQ(r->effectIdCount(), 2);

  EXPECT_STREQ(e->name(), "Wood");
  EXPECT_FALSE(e->isOpaque());
  EXPECT_STREQ(e->techniqueAnnotation("Transparent"), "yes");
  EXPECT_EQ(e->techniqueAnnotation("Other"), nullptr);
  ASSERT_EQ(e->passCount(), 2);
  EXPECT_STREQ(e->passName(1), "FrontToBack_0");
  EXPECT_EQ(e->passLayer(0), 0x8u);
  EXPECT_EQ(e->passLayer(1), 0x20u);
  EXPECT_STREQ(e->passAnnotation(0, "Layer"), "DepthOnly");
  ASSERT_EQ(e->passStreamCount(1), 3);
  // The component holds its kind in the high byte and its index in the low one: kVertexTexture + 1
  // is 0x301.
  EXPECT_EQ(e->passStream(1, 2), 0x301);
  // Parameter names are matched ignoring case, and -1 stands for a name that is not there.
  EXPECT_EQ(e->parameterFind("diffusemap"), 1);
  EXPECT_EQ(e->parameterFind("Missing"), -1);
  EXPECT_EQ(e->parameterFindBySemantic("WORLD"), 0);
  EXPECT_EQ(e->parameterWord(2), 0x2u);
  EXPECT_STREQ(e->parameterAnnotation(1, "ResourceName"), "wood.png");

  e->parameterSet(2, 12.5f);
  e->parameterSet(0, cMatrix4<float>::translation(1, 2, 3));
  // The script has parameters 0 to 2. A set beyond them is still recorded, under its number, since
  // there is no name to file it under.
  e->parameterSet(7, true);
  auto* recorded = static_cast<cRecordingEffect*>(e.get());
  EXPECT_EQ(recorded->value("Shininess"), "12.5");
  EXPECT_EQ(recorded->sets().back(), "#7=true");
  // The translation sits in the last four of the sixteen numbers, so the matrix is written out
  // with the offset as its fourth group.
  EXPECT_EQ(recorded->value("World"), "(1,0,0,0,0,1,0,0,0,0,1,0,1,2,3,1)");

  // Generated text gets the default script and carries its own defines.
  r->effectScriptDefaultSet(tEffectScript{});
  cRefPtr<cEffect> generated, again;
  r->effect(generated, "//CGFX\nfloat4x4 World;", {"A"});
  // The defines differ but the object is the same, so for generated text the text alone is the
  // cache key.
  r->effect(again, "//CGFX\nfloat4x4 World;", {"B"});
  ASSERT_TRUE(generated);
  EXPECT_EQ(generated.get(), again.get());
  EXPECT_STREQ(generated->name(), "cgfx");
}

TEST(RecordingRenderer, DrawsAndCountsLikeARenderer) {
  cRefPtr<cRecordingRenderer> r(new cRecordingRenderer);
  r->effectScriptSet("Wood", twoPassScript());
  cRefPtr<cEffect> e;
  r->effect(e, "Wood", {});
  cRefPtr<cVertexBuffer> vb;
  r->vertexBufferCreate(vb, {{Util::kValueVector3f, false, kVertexPosition}}, 10);
  cRefPtr<cIndexBuffer> ib;
  r->indexBufferCreate(ib, 0, 12, false);
  const tDrawRange ranges[2] = {{kPrimitiveTriangles, 0, 6, 0, 9}, {kPrimitiveTriangleStrip, 6, 6, 0, 9}};

  Tarnwick::Test::cDebugCapture log;
  r->draw(vb, ib, ranges, 2, 0, 1);  // no effect begun
  EXPECT_EQ(r->renderBegin(nullptr), 0);
  EXPECT_FALSE(r->renderEnd());
  EXPECT_NE(log.text().find("renderBegin: effect == 0\nrenderEnd: effect == 0\n"), std::string::npos) << log.text();

  ASSERT_EQ(r->renderBegin(e), 2);
  // Neither this draw without vertices nor the next one with a repeat of 0 is recorded, although
  // an effect has begun.
  r->draw(nullptr, ib, ranges, 2, 0, 1);
  r->draw(vb, ib, ranges, 2, 0, 0);
  r->passBegin(1);
  r->draw(vb, ib, ranges, 2, 0, 2);  // inside pass 1
  r->passEnd(1);
  // Without an index buffer the range counts vertices directly. The draw is accepted between
  // renderBegin and renderEnd even though no pass is open.
  r->draw(vb, nullptr, ranges, 1, 0, 1);
  EXPECT_TRUE(r->renderEnd());
  // Bit n of the mask selects pass n, so 0x2 skips pass 0 and leaves one draw.
  EXPECT_TRUE(r->renderAll(e, vb, ib, ranges, 1, 0x2));  // pass 1 only

  ASSERT_EQ(r->draws().size(), 3u);
  EXPECT_EQ(r->draws()[0].pass, 1);
  EXPECT_EQ(r->draws()[0].repeat, 2);
  EXPECT_EQ(r->draws()[1].indices, nullptr);
  EXPECT_EQ(r->draws()[2].pass, 1);

  tRenderStatistics s;
  r->statisticsGet(s);
  // One material comes from renderBegin(e) and one from renderAll; the failed renderBegin(nullptr)
  // adds none. Draw calls are counted per range: 2 + 1 + 1 = 4.
  EXPECT_EQ(s.materials, 2);
  EXPECT_EQ(s.drawCalls, 4);
  // 12/3 + (12-2), then 6/3 twice.
  EXPECT_EQ(s.primitives, 4 + 10 + 2 + 2);
  // Each range adds the whole size of its buffers: 10 vertices of 12 bytes make 120, and 12
  // indices of 2 bytes make 24. One of the four ranges was drawn without indices, hence 3 * 24.
  EXPECT_EQ(s.vertexBytes, 4 * 120);
  EXPECT_EQ(s.indexBytes, 3 * 24);
  // Refused calls count here too: five calls above, plus the one renderAll makes, against three
  // recorded draws.
  EXPECT_EQ(r->callCount("draw"), 6);
}

TEST(RecordingRenderer, ClipPlanesBeyondSixAreRefused) {
  cRefPtr<cRecordingRenderer> r(new cRecordingRenderer);
  const cVector4<float> planes[7] = {{1, 0, 0, 1}, {0, 1, 0, 2}};
  r->clipPlanesSet(planes, 2);
  Tarnwick::Test::cDebugCapture log;
  // Too many planes refuse the whole call. The list is not cut to six, and the two planes set
  // before stay in force.
  r->clipPlanesSet(planes, 7);
  EXPECT_NE(log.text().find("Try to use 7 clip planes, only 6 supported\n"), std::string::npos) << log.text();
  EXPECT_EQ(r->clipPlanes().size(), 2u);
  r->clipPlanesSet(nullptr, 0);
  EXPECT_TRUE(r->clipPlanes().empty());
}

TEST(RecordingRenderer, VertexAndIndexBuffersKeepWhatIsFilled) {
  cRefPtr<cRecordingRenderer> r(new cRecordingRenderer);
  cRefPtr<cVertexBuffer> vb;
  r->vertexBufferCreate(vb,
                        {{Util::kValueVector3f, false, kVertexPosition}, {Util::kValueColour, false, kVertexColour}},
                        6);
  // The padding makes the source stride 16 bytes against an element of 12, so a fill that ignored
  // the stride would read wrong numbers.
  struct tSource {
    cVector3<float> p;
    float pad;
  } source[2] = {{{1, 2, 3}, 0}, {{4, 5, 6}, 0}};
  // Two source vertices repeated over vertices 1..5, read with a stride.
  EXPECT_EQ(vb->fill(kVertexPosition, &source[0].p, 1, -1, int(sizeof(tSource)), 2), 1);
  // A component that the buffer's format lacks gives -1, where a stored one gives 1.
  EXPECT_EQ(vb->fill(kVertexNormal, &source[0].p, 0, -1, 0, 0), -1);
  const cColour colours[1] = {cColour(1, 2, 3, 4)};
  // The two numbers are the first vertex and the one past the last, so 5 and 6 write vertex 5
  // alone. An end of -1, as above, means the end of the buffer.
  EXPECT_EQ(vb->fill(kVertexColour, static_cast<const void*>(colours), 5, 6, 0, 0), 1);
  EXPECT_FALSE(vb->fillStream(0, colours, 0, 1, 0, 0));  // wrong element type
  EXPECT_FALSE(vb->fillStream(0, &source[0].p, 0, 7, 0, 0));  // past the end

  auto* v = static_cast<cRecordingVertexBuffer*>(vb.get());
  // Vertex 0 is still zero: the first fill began at vertex 1, and the refused fill past the end
  // wrote nothing, not even the part that would have fitted.
  EXPECT_EQ(v->element<cVector3<float>>(0, 0), cVector3<float>(0, 0, 0));
  EXPECT_EQ(v->element<cVector3<float>>(0, 1), cVector3<float>(1, 2, 3));
  EXPECT_EQ(v->element<cVector3<float>>(0, 2), cVector3<float>(4, 5, 6));
  EXPECT_EQ(v->element<cVector3<float>>(0, 5), cVector3<float>(1, 2, 3));
  EXPECT_EQ(v->element<cColour>(1, 5), cColour(1, 2, 3, 4));
  EXPECT_EQ(vb->byteSize(), 6 * 16);

  cRefPtr<cIndexBuffer> ib;
  r->indexBufferCreate(ib, 0, 4, false);
  const uint32_t wide[2] = {0x10005, 7};
  // Starting at 2 with an open end fills indices 2 and 3 of the four.
  EXPECT_TRUE(ib->fill(wide, 2, -1, 0));
  auto* i = static_cast<cRecordingIndexBuffer*>(ib.get());
  EXPECT_EQ(i->index(2), 5u);  // cut to 16 bits
  EXPECT_EQ(i->index(3), 7u);
  EXPECT_FALSE(ib->fill(wide, 3, 5, 0));
  EXPECT_EQ(ib->byteSize(), 8);
}

TEST(RecordingRenderer, TexturesAndTheirTargets) {
  cRefPtr<cRecordingRenderer> r(new cRecordingRenderer);
  cRefPtr<cTextureBuffer> plain, target;
  r->textureCreate(plain, 5, 64, 32, kTextureMipmaps);
  r->textureCreateCube(target, 5, 16, 16, kTextureRenderTarget);
  EXPECT_FALSE(plain->image());
  // A texture hands out a target just when it was created as a render target, and the target
  // covers the texture's size.
  cRefPtr<cTarget> into = target->image();
  ASSERT_TRUE(into);
  EXPECT_EQ(into->rect(), cBounds2<int>({0, 0}, {16, 16}));
  plain->anisotropySet(0);
  EXPECT_EQ(plain->anisotropy(), 1);

  cRefPtr<cTextureBuffer> loaded;
  r->textureLoad(loaded, "sky.dds");
  EXPECT_FALSE(loaded);
  r->textureFileAdd("sky.dds");
  r->textureLoad(loaded, "sky.dds");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(static_cast<cRecordingTextureBuffer*>(loaded.get())->fileName(), "sky.dds");
}

TEST(RecordingRenderer, ProjectsThroughTheMatricesToTargetPixels) {
  cRefPtr<cRecordingRenderer> r(new cRecordingRenderer);
  cRefPtr<cTarget> t;
  r->targetCreate(t, nullptr, cBounds2<int>({0, 0}, {200, 100}), false);
  r->viewSet(cMatrix4<float>::translation(0.5f, 0, 0));
  r->worldSet(cMatrix4<float>::translation(0, 0.5f, 0), 0);
  cVector2<float> pixel;
  // The point moves to (0.5, 0.5) in a range of -1 to 1, so x is (0.5 + 1) / 2 * 200 = 150 and y
  // is 1.5 / 2 * 100 = 75. Creating the target was enough to make its size count; no targetBegin
  // is needed.
  r->projectObject(pixel, {0, 0, 0});
  EXPECT_EQ(pixel, cVector2<float>(150, 75));
  float depth = -1;
  // A world position skips the world matrix, so y stays 0 and lands at 50. Depth is mapped from
  // -1..1 to 0..1, which turns 0 into 0.5.
  r->projectWorld(pixel, {0, 0, 0}, &depth);
  EXPECT_EQ(pixel, cVector2<float>(150, 50));
  EXPECT_FLOAT_EQ(depth, 0.5f);
}

}  // namespace
