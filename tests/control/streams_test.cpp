// The names and colour words a host writes into a mesh through the
// automation objects (viewer/automation_streams.h), as the engine reads
// them: each binding names its component, and a colour word lands in the
// mesh as the colour it spells.
#include <gtest/gtest.h>

#include <cstring>

#include "util/math/colour.h"
#include "util/renderer/renderer.h"
#include "viewer/automation_streams.h"

namespace Tarnwick::Test {
namespace {

using namespace Viewer;

TEST(PublicStreams, EachBindingNamesItsComponent) {
  const struct {
    const char* name;
    int component;
  } cases[] = {
      {kBindingPosition0, Renderer::kVertexPosition}, {kBindingColour0, Renderer::kVertexColour},
      {kBindingTexture0, Renderer::kVertexTexture},   {kBindingTexture1, Renderer::kVertexTexture + 1},
      {kBindingNormal0, Renderer::kVertexNormal},     {kBindingTangent0, Renderer::kVertexTangent},
      {kBindingBiNormal0, Renderer::kVertexBiNormal}, {kBindingWeights0, Renderer::kVertexWeights},
      {kBindingBones0, Renderer::kVertexBones},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Renderer::vertexComponentFromName(c.name), c.component) << c.name;
    EXPECT_EQ(Renderer::vertexComponentName(c.component), c.name);
  }
}

TEST(PublicStreams, AColourWordIsTheEnginesColourInMemory) {
  const uint32_t word = colourWord(0x12, 0x34, 0x56, 0x78);
  Base::cColour colour;
  static_assert(sizeof colour == sizeof word);
  std::memcpy(static_cast<void*>(&colour), &word, sizeof word);
  EXPECT_EQ(colour, Base::cColour(0x56, 0x34, 0x12, 0x78));
  EXPECT_EQ(colourRed(word), 0x12);
  EXPECT_EQ(colourGreen(word), 0x34);
  EXPECT_EQ(colourBlue(word), 0x56);
  EXPECT_EQ(colourAlpha(word), 0x78);
  EXPECT_EQ(colourWord(255, 128, 0), 0xFFFF8000u);
}

}  // namespace
}  // namespace Tarnwick::Test
