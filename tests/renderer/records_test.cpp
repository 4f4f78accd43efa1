// The records and tables of the renderer interface.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/vector_file.h"
#include "util/renderer/renderer.h"
#include "util/stream/stream.h"
#include "util/value/value_types.h"

using namespace Tarnwick;
using namespace Tarnwick::Renderer;
using Util::cStream;

namespace {

// Checks the free functions and tables of the renderer interface with plain input and output
// pairs: vertex sizes, component names, primitive counts, layer names and the stored form of two
// records. The tests need no renderer and share no state. Component codes are taken through both
// directions, from number to text and back, and the records are saved, compared byte by byte and
// loaded again.
TEST(RendererRecords, VertexTypeSizes) {
  const struct {
    int type;
    int bytes;
  } cases[] = {
      {Util::kValueVoid, 0},     {Util::kValueFloat, 4},     {Util::kValueVector2f, 8},
      {Util::kValueVector3f, 12}, {Util::kValueVector4f, 16}, {Util::kValueShort, 2},
      {Util::kValueVector2s, 4}, {Util::kValueVector3s, 6},  {Util::kValueVector4s, 8},
      {Util::kValueColour, 4},   {Util::kValueVector4uc, 4}, {Util::kValueInt, 0},
      {Util::kValueVector3i, 0}, {Util::kValueRef, 0},       {-1, 0},
      {57, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(vertexTypeSize(c.type), c.bytes) << "type " << c.type;
}

// A code is the kind times 256 plus the index, with the index written in decimal: 0x30a is kind 3,
// index 10. Kinds outside 1 to 9, bits above the two bytes and negative codes give an empty name.
TEST(RendererRecords, VertexComponentNames) {
  const struct {
    int code;
    const char* name;
  } cases[] = {
      {0x100, "Position0"}, {0x30a, "Texture10"}, {0x905, "Other5"}, {0x2ff, "Colour255"},
      {0x501, "BiNormal1"}, {0x800, "Bones0"},    {0xA00, ""},       {0, ""},
      {0x0ff, ""},          {0x10100, ""},        {-0x100, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(vertexComponentName(c.code), c.name) << std::hex << c.code;
}

TEST(RendererRecords, VertexComponentsParseBackInAnyCase) {
  // Leading zeros are accepted, so "tangent007" is index 7. An index above 255 would spill into
  // the kind byte and gives 0, as do an unknown kind, a missing kind and a null pointer.
  const struct {
    const char* name;
    int code;
  } cases[] = {
      {"Position0", 0x100}, {"texture1", 0x301}, {"NORMAL", 0x400}, {"Other5", 0x905},
      {"tangent007", 0x607}, {"Weights255", 0x7ff}, {"Texture256", 0}, {"Bogus3", 0},
      {"", 0},              {"7", 0},            {"Position-1", 0}, {nullptr, 0},
  };
  // Streaming a null char pointer is undefined, so the failure message needs its own text for that
  // case.
  for (const auto& c : cases) EXPECT_EQ(vertexComponentFromName(c.name), c.code) << (c.name ? c.name : "null");

  // Every code of the nine kinds survives its own text form.
  for (int kind = 1; kind <= 9; ++kind)
    for (int index = 0; index < 256; ++index) {
      const int code = kind << 8 | index;
      ASSERT_EQ(vertexComponentFromName(vertexComponentName(code).c_str()), code) << std::hex << code;
    }
}

TEST(RendererRecords, PrimitiveCounts) {
  // Leftover indices are dropped: 8 indices make 2 triangles. Strips and fans subtract from an
  // unsigned count, so too few indices must give 0 instead of wrapping round to a huge number.
  // Unknown primitives give 0.
  const struct {
    int primitive;
    uint32_t indices, primitives;
  } cases[] = {
      {kPrimitivePoints, 7, 7},        {kPrimitiveLines, 7, 3},         {kPrimitiveLineStrip, 7, 6},
      {kPrimitiveLineStrip, 0, 0},     {kPrimitiveTriangles, 8, 2},     {kPrimitiveTriangleStrip, 7, 5},
      {kPrimitiveTriangleFan, 7, 5},   {kPrimitiveTriangleStrip, 2, 0}, {kPrimitiveTriangleFan, 0, 0},
      {6, 9, 0},                       {-1, 9, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(primitiveCount(c.primitive, c.indices), c.primitives) << c.primitive << " " << c.indices;
}

TEST(RendererRecords, RenderLayersInMaskOrder) {
  // The position in this list is the layer's bit number, so inserting or moving a name changes the
  // masks of the layers after it.
  const std::vector<std::string> expected = {
      "Back",       "Environment", "Grid",      "DepthOnly", "DepthOnlyDefault", "FrontToBack", "BackToFront",
      "ClipFill",   "Front",       "Highlight", "Debug",     "Variable",         "Occlusion",   "Camera",
      "Light",      "Reverb",      "Emitter",   "Pick",      "Trigger",          "Collision",   "VisiblePick"};
  // Stops the test on a different count, since the loop would otherwise index past the end of the
  // expected names.
  ASSERT_EQ(int(expected.size()), kRenderLayerCount);
  for (int i = 0; i < kRenderLayerCount; ++i) EXPECT_EQ(kRenderLayerNames[i], expected[size_t(i)]) << i;
  // Masks the rest of the engine hard-codes.
  EXPECT_EQ(1 << kLayerClipFill, 0x80);
  // Highlight is entry 9, and 1 << 9 is 0x200.
  EXPECT_EQ(1 << kLayerHighlight, 0x200);
  EXPECT_EQ(1 << kLayerCollision, 0x80000);
  EXPECT_EQ((1 << kLayerReverb) | (1 << kLayerEmitter), 0x18000);
}

TEST(RendererRecords, StreamFormsAreLittleEndianFieldByField) {
  auto file = Util::cRefPtr<Tarnwick::Test::cTestFileVector>(new Tarnwick::Test::cTestFileVector);
  {
    // The inner scope destroys the saving stream before the bytes are compared.
    std::unique_ptr<cStream> save(cStream::create(cStream::eSave, file.get()));
    tVertexStream stream{Util::kValueVector3f, true, 0x301};
    tDrawRange range{kPrimitiveTriangleStrip, 0x01020304u, 5, 6, 0xfffffffeu};
    serializeVertexStream(*save, stream);
    serializeDrawRange(*save, range);
  }
  // The fields follow each other without padding: the flag takes one byte, so the code 0x301
  // starts at offset 5. The two records take 9 and 20 bytes.
  const std::vector<uint8_t> expected = {
      36, 0, 0, 0,  1,  0x01, 0x03, 0, 0,                               // type, flag, code
      4,  0, 0, 0,  4,  3,    2,    1, 5, 0, 0, 0, 6, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff,  // range
  };
  EXPECT_EQ(file->bytes_, expected);

  // Saving left the position at the end, so loading has to rewind. The same serialize functions
  // then read, because the stream decides the direction.
  file->seek(0, 0);
  std::unique_ptr<cStream> load(cStream::create(cStream::eLoad, file.get()));
  tVertexStream stream;
  tDrawRange range;
  serializeVertexStream(*load, stream);
  serializeDrawRange(*load, range);
  EXPECT_EQ(stream, (tVertexStream{Util::kValueVector3f, true, 0x301}));
  EXPECT_EQ(range, (tDrawRange{kPrimitiveTriangleStrip, 0x01020304u, 5, 6, 0xfffffffeu}));
}

}  // namespace
