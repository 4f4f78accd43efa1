// Meshes as data: streams and their arrays, bounds and memory, vertex
// comparison and blending, equality, and the stored record, byte for byte
// against an encoder written apart in Python, with damaged records refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>

#include "scene/geometry/mesh.h"
#include "tests/geometry/mesh_fixture.h"
#include "tests/support/vector_file.h"
#include "util/stream/stream.h"

namespace Tarnwick::Test {
namespace {

using Base::cColour;
using Base::cVector4;
using Scene::tFace;
using Scene::tMorphChannel;
using Util::cStream;
using namespace Renderer;
using namespace Util;

using tV4uc = cVector4<unsigned char>;

// ---- the data model ----

TEST_F(MeshTest, NewMeshFindsItsStreamsAndJoinsTheRegistry) {
  cRefPtr<cMesh> mesh(new cMesh("Body",
                                {streamOf(kValueVector2f, kVertexTexture), streamOf(kValueVector3f, kVertexPosition),
                                 streamOf(kValueVector3f, kVertexNormal, true), streamOf(kValueVector3f, kVertexNormal)},
                                5, 2));
  EXPECT_EQ(mesh->positionStream(), 1u);
  EXPECT_EQ(mesh->normalStream(), 2u);  // the first Normal0, dynamic or not
  // A search that finds nothing answers with the number of streams, here 4.
  EXPECT_EQ(mesh->streamFind(kVertexColour), 4u);
  EXPECT_TRUE(mesh->enabled());
  EXPECT_EQ(mesh->faces(), std::vector<tFace>(2));
  EXPECT_EQ(mesh->streamData(2), nullptr);
  // 8 + 12 + 12 bytes for each of 5 vertices, 16 per face; the dynamic
  // stream takes nothing.
  EXPECT_EQ(mesh->memorySize(), 32u * 5 + 16 * 2);
  // Construction alone registers the mesh; no test adds it by hand.
  EXPECT_EQ(scene->meshes(), std::vector<cRefPtr<cMesh>>{mesh});
  EXPECT_EQ(mesh->normals(), nullptr);  // a dynamic Normal0 has no array to read

  cRefPtr<cMesh> plain(new cMesh);
  // With no streams the "not found" answer is 0, so 0 has to be read against the stream count
  // before it is used as an index.
  EXPECT_EQ(plain->positionStream(), 0u);
  EXPECT_EQ(plain->normalStream(), 0u);
  plain.reset();
  // Both meshes have to be let go before the check. The registry empties with them, so it does not
  // keep meshes alive by itself.
  mesh.reset();
  EXPECT_TRUE(scene->meshesRegistry().empty());
}

TEST_F(MeshTest, BoundsAreThePositionsBoxOrAllZero) {
  const Base::cBounds3<float> zero({0, 0, 0}, {0, 0, 0});
  // Three ways to have no positions to read: no vertices, no streams, and a position stream that
  // is dynamic and so has no array. Each gives a box at the origin instead of an inverted one.
  cRefPtr<cMesh> noVertices(new cMesh("A", {streamOf(kValueVector3f, kVertexPosition)}, 0));
  cRefPtr<cMesh> noStreams(new cMesh("B", {}, 4));
  cRefPtr<cMesh> dynamicPositions(new cMesh("C", {streamOf(kValueVector3f, kVertexPosition, true)}, 4));
  EXPECT_EQ(noVertices->bounds(), zero);
  EXPECT_EQ(noStreams->bounds(), zero);
  EXPECT_EQ(dynamicPositions->bounds(), zero);

  // The position is stream 1 here, so bounds that simply read stream 0 would fail.
  cRefPtr<cMesh> mesh(new cMesh("D", {streamOf(kValueFloat, kVertexOther), streamOf(kValueVector3f, kVertexPosition)}, 3));
  *mesh->vertex<cVector3<float>>(1, 0) = {1, -2, 3};
  *mesh->vertex<cVector3<float>>(1, 1) = {-4, 5, 0.5f};
  *mesh->vertex<cVector3<float>>(1, 2) = {2, 2, 2};
  // The ends come from different vertices: the smallest x and z from vertex 1 and the smallest y
  // from vertex 0, the largest x, y and z from vertices 2, 1 and 0.
  EXPECT_EQ(mesh->bounds(), Base::cBounds3<float>({-4, -2, 0.5f}, {2, 5, 3}));
}

TEST_F(MeshTest, ResizingKeepsElementsAndZeroesNewOnes) {
  cRefPtr<cMesh> mesh(new cMesh("M", {streamOf(kValueVector4s, kVertexOther), streamOf(kValueColour, kVertexColour, true)}, 2));
  *mesh->vertex<cVector4<short>>(0, 1) = {1, -2, 3, -4};
  // Growing keeps vertex 1 as it was and adds vertices 2 and 3 as zeros; the dynamic stream still
  // gets no array.
  mesh->vertexCountSet(4);
  EXPECT_EQ(*mesh->vertex<cVector4<short>>(0, 1), cVector4<short>(1, -2, 3, -4));
  EXPECT_EQ(*mesh->vertex<cVector4<short>>(0, 2), cVector4<short>(0, 0, 0, 0));
  EXPECT_EQ(*mesh->vertex<cVector4<short>>(0, 3), cVector4<short>(0, 0, 0, 0));
  EXPECT_EQ(mesh->streamData(1), nullptr);
  mesh->vertexCountSet(2);
  // Two elements of four shorts, 2 * 8 bytes: shrinking cuts the array itself and not just the
  // count.
  EXPECT_EQ(mesh->streamArrays()[0].size(), 16u);
  mesh->faceCountSet(3);
  mesh->faces()[2].faceFlags = 7;
  // The flagged face is cut off here, and the face added by the next call has to be a default one.
  mesh->faceCountSet(1);
  mesh->faceCountSet(2);
  EXPECT_EQ(mesh->faces()[1], tFace());
}

// Two vertices that hold `a` and `b` in one stream of the type, and vertex 2
// in a dynamic stream that differs; equality and order of vertices 0 and 1.
struct tCompareCase {
  const char* what;
  int type;
  // Raw bytes of one element each, so a single table can hold values of any stream type.
  std::vector<uint8_t> a, b;
  // `less` is the order of vertex 0 before 1, `greater` that of 1 before 0. Where `equal` is set,
  // both are false.
  bool equal, less, greater;
};

// Copies the object's memory as it lies, so it suits plain value types without pointers.
template <class T>
std::vector<uint8_t> bytesOf(const T& value) {
  std::vector<uint8_t> out(sizeof(T));
  std::memcpy(out.data(), &value, sizeof(T));
  return out;
}

TEST_F(MeshTest, VerticesCompareExactlyStreamByStream) {
  // Comparison goes by value and type, not by bytes: -0 equals 0 although the bits differ, and
  // 1.0000001f, the next float above 1, is already different. The four-byte types compare as one
  // word whose top byte is the last component, so a 9 there outweighs a 255 in the first.
  const tCompareCase cases[] = {
      {"short is signed", kValueShort, bytesOf(int16_t(-1)), bytesOf(int16_t(1)), false, true, false},
      {"vector of shorts, y decides", kValueVector3s, bytesOf(cVector3<short>(1, 2, 9)),
       bytesOf(cVector3<short>(1, 3, 0)), false, true, false},
      {"floats exactly", kValueVector2f, bytesOf(Base::cVector2<float>(1, 1)),
       bytesOf(Base::cVector2<float>(1, 1.0000001f)), false, true, false},
      {"minus zero equals zero", kValueFloat, bytesOf(-0.0f), bytesOf(0.0f), true, false, false},
      {"colour as its word: alpha counts most", kValueColour, bytesOf(cColour(255, 0, 0, 1)),
       bytesOf(cColour(0, 0, 0, 2)), false, true, false},
      {"vector4uc as its word", kValueVector4uc, bytesOf(tV4uc(0, 0, 0, 9)), bytesOf(tV4uc(255, 0, 0, 0)), false,
       false, true},
      {"other types are not compared", kValueVector3i, bytesOf(cVector3<int>(1, 2, 3)),
       bytesOf(cVector3<int>(4, 5, 6)), true, false, false},
  };
  for (const tCompareCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The second stream is dynamic and has no array, so it must be passed over in the comparison.
    cRefPtr<cMesh> mesh(new cMesh("M", {streamOf(c.type, kVertexOther), streamOf(kValueVector3f, kVertexPosition, true)}, 2));
    // Guards the copies below: a value larger than the element would be written past the end of
    // the array.
    if (!c.a.empty() && mesh->elementSize(0) == c.a.size()) {
      std::memcpy(mesh->streamData(0), c.a.data(), c.a.size());
      // Elements are packed without gaps, so vertex 1 starts one element after vertex 0.
      std::memcpy(mesh->streamData(0) + c.a.size(), c.b.data(), c.b.size());
    }
    EXPECT_EQ(mesh->vertexEqual(0, 1), c.equal);
    EXPECT_EQ(mesh->vertexLess(0, 1), c.less);
    EXPECT_EQ(mesh->vertexLess(1, 0), c.greater);
    // A vertex equals itself and is never less than itself, as sorting and ordered containers
    // require.
    EXPECT_TRUE(mesh->vertexEqual(1, 1));
    EXPECT_FALSE(mesh->vertexLess(1, 1));
  }
  // The first stream that differs decides the order.
  cRefPtr<cMesh> mesh(new cMesh("M", {streamOf(kValueFloat, kVertexOther), streamOf(kValueShort, kVertexOther + 1)}, 2));
  *mesh->streamFloat(0, 0) = 1;
  *mesh->streamShort(1, 1) = -5;
  EXPECT_FALSE(mesh->vertexLess(0, 1));
  EXPECT_TRUE(mesh->vertexLess(1, 0));
}

TEST_F(MeshTest, InterpolationBlendsFloatsAndColoursAndRepeatsIntegers) {
  cRefPtr<cMesh> mesh(new cMesh("M",
                                {streamOf(kValueVector3f, kVertexPosition), streamOf(kValueColour, kVertexColour),
                                 streamOf(kValueVector2s, kVertexOther), streamOf(kValueVector4uc, kVertexBones),
                                 streamOf(kValueFloat, kVertexOther + 1, true)},
                                2));
  *mesh->vertex<cVector3<float>>(0, 0) = {0, 10, -4};
  *mesh->vertex<cVector3<float>>(0, 1) = {1, 20, 4};
  *mesh->vertex<cColour>(1, 0) = cColour(0, 0, 0, 255);
  *mesh->vertex<cColour>(1, 1) = cColour(255, 255, 255, 255);
  *mesh->vertex<Base::cVector2<short>>(2, 0) = {7, -7};
  *mesh->vertex<Base::cVector2<short>>(2, 1) = {9, 9};
  *mesh->vertex<tV4uc>(3, 0) = {1, 2, 3, 4};
  // The blend is appended as a new vertex and its number returned; the two sources stay as they
  // are.
  EXPECT_EQ(mesh->vertexInterpolate(0, 1, 0.25f), 2u);
  EXPECT_EQ(mesh->vertexCount(), 3u);
  // A quarter of the way from vertex 0 to vertex 1: 0 + 0.25 * 1, 10 + 0.25 * 10 and -4 + 0.25 *
  // 8.
  EXPECT_EQ(*mesh->vertex<cVector3<float>>(0, 2), cVector3<float>(0.25f, 12.5f, -2));
  EXPECT_EQ(*mesh->vertex<cColour>(1, 2), lerp(cColour(0, 0, 0, 255), cColour(255, 255, 255, 255), 0.25f));
  // Integer streams repeat the first vertex. A blend would give 7.5 and -3 here, and for bone
  // indices it would name bones that neither vertex uses.
  EXPECT_EQ(*mesh->vertex<Base::cVector2<short>>(2, 2), Base::cVector2<short>(7, -7));
  EXPECT_EQ(*mesh->vertex<tV4uc>(3, 2), tV4uc(1, 2, 3, 4));
  EXPECT_EQ(mesh->streamData(4), nullptr);
}

// ---- the stored record ----

// The fixture of the record tests: Short, Vector4uc, Colour and Vector3f
// streams, a dynamic Normal0 that a skin writes from a Vector3f source, a
// morph channel into it, a face, its indices and range, a reference box.
cRefPtr<cMesh> recordMesh(const char* name = "Mesh") {
  // Later tests and the golden text go by these stream numbers: 0 position, 1 shorts, 2 bone
  // indices, 3 colours, 4 the dynamic normal, 5 its source, 6 the weights.
  cRefPtr<cMesh> mesh(new cMesh(name,
                                {streamOf(kValueVector3f, kVertexPosition), streamOf(kValueShort, kVertexOther),
                                 streamOf(kValueVector4uc, kVertexBones), streamOf(kValueColour, kVertexColour),
                                 streamOf(kValueVector3f, kVertexNormal, true),
                                 streamOf(kValueVector3f, kVertexOther + 1), streamOf(kValueVector4f, kVertexWeights)},
                                3, 1));
  // The values differ from vertex to vertex and include negative shorts, shorts wider than a byte
  // and bytes above 127, so a wrong sign, width or order shows up in the record.
  for (uint32_t i = 0; i < 3; ++i) {
    const float f = float(i);
    *mesh->vertex<cVector3<float>>(0, i) = {f, -f * 0.5f, 1.25f + f};
    *mesh->streamShort(1, i) = int16_t(-300 + 1000 * int(i));
    *mesh->vertex<tV4uc>(2, i) = tV4uc(uint8_t(i), 1, 250, uint8_t(128 + i));
    *mesh->vertex<cColour>(3, i) = cColour(10, 20, uint8_t(30 + i), 255);
    *mesh->vertex<cVector3<float>>(5, i) = {0, 1, -f};
    *mesh->vertex<cVector4<float>>(6, i) = {0.75f, 0.25f, 0, 0};
  }
  mesh->faces()[0] = tFace{{0, 1, 2}, 5};
  mesh->indices() = {0, 1, 2};
  mesh->drawRanges() = {{kPrimitiveTriangles, 0, 3, 0, 2}};
  // The channel writes stream 4 from streams 5 and 0, all three of them Vector3f. The last list
  // holds weight slots, which are not stream numbers.
  mesh->morphChannels() = {tMorphChannel{4, {5, 0}, {0, 7}}};
  mesh->skinBinding().weightStream = 6;
  mesh->skinBinding().boneIndexStream = 2;
  mesh->skinBinding().influenceCount = 2;
  // A pair holds the target first and the source second, so the skin writes stream 4 from stream
  // 5.
  mesh->skinBinding().normalPairs = {{4, 5}};
  mesh->referenceBoundsSet({{-1, -2, -3}, {4, 5, 6}});
  return mesh;
}

// The mesh as the golden script reads it.
std::string describe(cMesh& mesh) {
  // Several tests edit this text by searching for exact pieces such as "normal 4" before it goes
  // to the encoder, so a change of wording here breaks them as well as the script.
  std::ostringstream out;
  // Nine significant digits let the script recover the same float.
  out.precision(9);
  out << "name " << mesh.nameString() << "\nenabled " << mesh.enabled() << "\ntime " << mesh.animationTime()
      << "\nvertices " << mesh.vertexCount() << "\n";
  for (const tVertexStream& s : mesh.streams()) out << "stream " << s.type << " " << s.dynamic << " " << s.component << "\n";
  out << "position " << mesh.positionStream() << "\nnormal " << mesh.normalStream() << "\n";
  for (const tFace& f : mesh.faces())
    out << "face " << f.indices[0] << " " << f.indices[1] << " " << f.indices[2] << " " << f.faceFlags << "\n";
  for (uint16_t i : mesh.indices()) out << "index " << i << "\n";
  for (const tDrawRange& r : mesh.drawRanges())
    out << "range " << r.primitive << " " << r.first << " " << r.count << " " << r.vertexMin << " " << r.vertexMax << "\n";
  // Lists carry a comma at both ends, so {5, 0} becomes ",5,0," and an empty list ",". The line
  // keeps its number of words even when a list is empty.
  auto list = [](const std::vector<uint32_t>& v) {
    std::string s = ",";
    for (uint32_t x : v) s += std::to_string(x) + ",";
    return s;
  };
  for (const tMorphChannel& m : mesh.morphChannels())
    out << "morph " << m.target << " " << list(m.sources) << " " << list(m.weightSlots) << "\n";
  const Scene::tSkinBinding& skin = mesh.skinBinding();
  out << "skin " << skin.weightStream << " " << skin.boneIndexStream << " " << skin.influenceCount << "\n";
  for (const auto& p : skin.positionPairs) out << "ppair " << p.first << " " << p.second << "\n";
  for (const auto& p : skin.normalPairs) out << "npair " << p.first << " " << p.second << "\n";
  const auto& b = mesh.referenceBounds();
  out << "bounds " << b.min.x << " " << b.min.y << " " << b.min.z << " " << b.max.x << " " << b.max.y << " " << b.max.z
      << "\n";
  for (uint32_t s = 0; s < mesh.streamCount(); ++s) {
    // A dynamic stream has no array, so there is nothing to write and nothing to read from.
    if (mesh.streams()[s].dynamic) continue;
    for (uint32_t i = 0; i < mesh.vertexCount(); ++i) {
      out << "element " << s << " " << i;
      switch (mesh.streams()[s].type) {
        case kValueShort: out << " " << *mesh.streamShort(s, i); break;
        case kValueVector4uc: {
          const tV4uc v = *mesh.vertex<tV4uc>(s, i);
          // Widened to int, since a stream prints an unsigned char as a character and not as a
          // number.
          out << " " << int(v.x) << " " << int(v.y) << " " << int(v.z) << " " << int(v.w);
          break;
        }
        case kValueColour: {
          const cColour c = *mesh.vertex<cColour>(s, i);
          // Written blue, green, red, alpha, which is not the order of the constructor's
          // arguments.
          out << " " << int(c.blue) << " " << int(c.green) << " " << int(c.red) << " " << int(c.alpha);
          break;
        }
        default:
          // The remaining types of the fixture are made of floats, so the element size over 4 is
          // their number. The forced decimal point writes 1 as 1.00000000, which marks it as a
          // float, and is switched off again for the integers that follow.
          for (size_t c = 0; c < mesh.elementSize(s) / 4; ++c) out << " " << std::showpoint << mesh.streamFloat(s, 0)[i * (mesh.elementSize(s) / 4) + c] << std::noshowpoint;
      }
      out << "\n";
    }
  }
  return out.str();
}

std::vector<uint8_t> saved(cMesh* mesh) {
  cTestFileVector file;
  {
    // The stream lives in its own scope, so it is finished and destroyed before the bytes are
    // taken from the file.
    std::unique_ptr<cStream> stream(cStream::create(cStream::eSave, &file));
    // The temporary reference is one more on the same object; the caller has to hold its own while
    // this runs.
    serializeObjectWrite(*stream, cRefPtr<cSerializable>(mesh));
  }
  return file.bytes();
}

std::string hex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    // The high half of the byte comes first, so 0xA5 becomes "a5".
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Loads one object from the bytes into `target` (a new object when null);
// false when the stream gave up on the damage.
bool loadInto(const std::vector<uint8_t>& bytes, cRefPtr<cSerializable>& target) {
  cTestFileVector file(bytes);
  // Declared after the file, so the stream is destroyed while the file it reads from still exists.
  std::unique_ptr<cStream> stream(cStream::create(cStream::eLoad, &file));
  try {
    serializeObjectRead(*stream, target);
  } catch (const cFileException&) {
    return false;
  }
  return true;
}

cRefPtr<cMesh> loaded(const std::vector<uint8_t>& bytes) {
  cRefPtr<cSerializable> object;
  // Null means the stream gave up, or that the object is no mesh. A record that can be read but
  // contradicts itself comes back as an empty mesh instead, so tests can tell the two apart.
  if (!loadInto(bytes, object)) return nullptr;
  return cRefPtr<cMesh>(dynamic_cast<cMesh*>(object.get()));
}

TEST_F(MeshTest, RecordMatchesAnEncoderWrittenApartAndLoadsBack) {
  cRefPtr<cMesh> mesh = recordMesh();
  const std::vector<uint8_t> bytes = saved(mesh.get());
  const std::string expected = golden("record", describe(*mesh));
  // An empty answer from the encoder stops the test before the bytes are compared.
  ASSERT_FALSE(expected.empty());
  // The encoder ends its line with a newline, which the hex text lacks.
  EXPECT_EQ(hex(bytes) + "\n", expected);

  cRefPtr<cMesh> back = loaded(bytes);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->isEqual(*mesh));
  // isEqual leaves out the normal stream, the skin and the reference box, so these are checked one
  // by one.
  EXPECT_EQ(back->normalStream(), 4u);
  EXPECT_EQ(back->skinBinding().normalPairs, mesh->skinBinding().normalPairs);
  EXPECT_EQ(back->skinBinding().influenceCount, 2u);
  EXPECT_EQ(back->referenceBounds(), mesh->referenceBounds());
  // Loading does not make the mesh ready for a renderer; it still has to be validated.
  EXPECT_FALSE(back->valid());
  // The arrays come back byte for byte: 2, 4 and 4 bytes per element.
  for (uint32_t s : {1u, 2u, 3u}) EXPECT_EQ(back->streamArrays()[s], mesh->streamArrays()[s]);
  // Saving the loaded mesh gives the same bytes, so nothing in the record is lost or reordered on
  // the way.
  EXPECT_EQ(saved(back.get()), bytes);
}

TEST_F(MeshTest, LoadingIntoAMeshThatHoldsDataReplacesEveryList) {
  const std::vector<uint8_t> bytes = saved(recordMesh().get());
  // Larger than the record in vertices, faces, indices, ranges and channels, so anything left over
  // from before would show.
  cRefPtr<cMesh> full(new cMesh("Full", {streamOf(kValueFloat, kVertexOther)}, 10, 4));
  full->indices().assign(12, 1);
  full->drawRanges().resize(3);
  full->morphChannels().resize(2);
  // The record holds no position pairs, so loading has to clear these and not just overwrite them.
  full->skinBinding().positionPairs = {{1, 2}, {3, 4}};
  cRefPtr<cSerializable> target(full.get());
  ASSERT_TRUE(loadInto(bytes, target));
  // A target that is not null is filled in place: the same object comes back with new contents.
  EXPECT_EQ(target.get(), full.get());
  // The comparison mesh has another name on purpose, since names take no part in equality; the
  // name is checked separately below.
  EXPECT_TRUE(full->isEqual(*recordMesh("Other")));
  EXPECT_TRUE(full->skinBinding().positionPairs.empty());
  EXPECT_EQ(full->nameString(), "Mesh");
}

TEST_F(MeshTest, NormalStreamAndSkinTakeNoPartInEquality) {
  cRefPtr<cMesh> mesh = recordMesh();
  cRefPtr<cMesh> other = recordMesh();
  other->skinBinding().influenceCount = 1;
  other->skinBinding().normalPairs.clear();
  other->referenceBoundsSet({});
  EXPECT_TRUE(mesh->isEqual(*other));
  // The normal stream only changes through a record.
  std::string text = describe(*mesh);
  // 7 is the number of streams and so means "none", which a record may hold.
  text.replace(text.find("normal 4"), 8, "normal 7");
  const std::string record = golden("record", text);
  std::vector<uint8_t> bytes;
  // The test on i + 1 drops the newline at the end, which has no second digit to form a byte.
  for (size_t i = 0; i + 1 < record.size(); i += 2) bytes.push_back(uint8_t(std::stoi(record.substr(i, 2), nullptr, 16)));
  cRefPtr<cMesh> renumbered = loaded(bytes);
  ASSERT_TRUE(renumbered);
  EXPECT_EQ(renumbered->normalStream(), 7u);
  EXPECT_TRUE(renumbered->isEqual(*mesh));

  *other->vertex<cColour>(3, 2) = cColour(1, 2, 3, 4);
  EXPECT_FALSE(mesh->isEqual(*other));
  // A new copy for each check, so that exactly one difference is tested at a time.
  other = recordMesh();
  // The fixture's face has flags 5, so one changed bit is enough to make the meshes differ.
  other->faces()[0].faceFlags = 4;
  EXPECT_FALSE(mesh->isEqual(*other));
  other = recordMesh();
  other->morphChannels()[0].weightSlots = {0};
  EXPECT_FALSE(mesh->isEqual(*other));
}

TEST_F(MeshTest, TruncatedRecordsAreRefusedAtEveryLength) {
  const std::vector<uint8_t> bytes = saved(recordMesh().get());
  cErrorLines errors;
  // Starts with an empty file and stops one byte short of the full record, which must not be
  // refused.
  for (size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE(length);
    cRefPtr<cSerializable> object;
    const bool read = loadInto(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length)), object);
    // A cut record may end in an exception or in no object, but must never hand out a mesh that
    // was read in part.
    EXPECT_TRUE(!read || !object);
  }
}

TEST_F(MeshTest, RecordsThatDoNotHoldTogetherLoadEmpty) {
  // Each case breaks one rule. A first index of 1 with count 3 needs 4 indices where there are 3,
  // and 0xFFFFFFFF + 2 wraps to 1 in 32 bits, so a check on the plain sum would let it through.
  // Stream 6 has four floats where the morph target has three, and stream 0 is no Vector4f for
  // weights.
  const struct {
    const char* what;
    std::function<void(cMesh&)> damage;
  } cases[] = {
      {"face corner past the vertices", [](cMesh& m) { m.faces()[0].indices[2] = 3; }},
      {"index past the vertices", [](cMesh& m) { m.indices()[1] = 3; }},
      {"draw range past the indices", [](cMesh& m) { m.drawRanges()[0].first = 1; }},
      {"draw range wrapping around", [](cMesh& m) { m.drawRanges()[0] = {3, 0xFFFFFFFFu, 2, 0, 0}; }},
      {"morph target with data", [](cMesh& m) { m.morphChannels()[0].target = 5; }},
      {"morph source of another type", [](cMesh& m) { m.morphChannels()[0].sources = {6}; }},
      {"morph source past the streams", [](cMesh& m) { m.morphChannels()[0].sources = {7}; }},
      {"five influences", [](cMesh& m) { m.skinBinding().influenceCount = 5; }},
      {"weights of the wrong type", [](cMesh& m) { m.skinBinding().weightStream = 0; }},
      {"skin target with data", [](cMesh& m) { m.skinBinding().normalPairs = {{5, 0}}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cRefPtr<cMesh> mesh = recordMesh();
    c.damage(*mesh);
    const std::string text = describe(*mesh);
    std::vector<uint8_t> bytes;
    // The damaged mesh is written by the separate encoder from its description, so the case does
    // not depend on what the mesh's own writer does with such data.
    const std::string record = golden("record", text);
    for (size_t i = 0; i + 1 < record.size(); i += 2)
      bytes.push_back(uint8_t(std::stoi(record.substr(i, 2), nullptr, 16)));
    cErrorLines errors;
    cRefPtr<cMesh> back = loaded(bytes);
    // Unlike a truncated record, this one can be read to its end, so a mesh is returned, but with
    // nothing in it.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->vertexCount(), 0u);
    EXPECT_EQ(back->streamCount(), 0u);
    EXPECT_TRUE(back->faces().empty() && back->indices().empty() && back->drawRanges().empty());
    EXPECT_EQ(back->bounds(), Base::cBounds3<float>({0, 0, 0}, {0, 0, 0}));
    ASSERT_EQ(errors.lines.size(), 1u);
    // A search backwards from position 0 can match only at the start, so the line has to begin
    // with the mesh's type and name.
    EXPECT_EQ(errors.lines[0].rfind("Mesh 'Mesh': ", 0), 0u) << errors.lines[0];
  }
}

TEST_F(MeshTest, AVertexCountPastTheDataIsRefusedBeforeAllocating) {
  std::vector<uint8_t> bytes = saved(recordMesh().get());
  // The vertex count follows the animation time (unset: all ones).
  const uint8_t time[] = {0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0};
  // The unset time followed by a count of 3 makes a pattern of eight bytes to search for, so the
  // test needs no fixed offset into the record.
  auto at = std::search(bytes.begin(), bytes.end(), std::begin(time), std::end(time));
  ASSERT_NE(at, bytes.end());
  // One vertex more than the data holds, about a million, and the largest number there is.
  for (uint32_t count : {4u, 0x00100000u, 0xFFFFFFFFu}) {
    // Skips the four bytes of the time and overwrites the count alone. The same bytes are used
    // again each round, which is fine because the next count replaces this one.
    std::memcpy(&*(at + 4), &count, 4);
    cErrorLines errors;
    cRefPtr<cSerializable> object;
    EXPECT_FALSE(loadInto(bytes, object));
    EXPECT_FALSE(errors.lines.empty());
  }
}

// The reverse of hex. For a string this overload is chosen over the template above, which would
// copy the string object itself and not the bytes its text spells.
std::vector<uint8_t> bytesOf(const std::string& hexText) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hexText.size(); i += 2)
    bytes.push_back(uint8_t(std::stoi(hexText.substr(i, 2), nullptr, 16)));
  return bytes;
}

// A stream of a type that holds no vertex data (no such type, or a value
// type that is no vertex element) stores nothing: it is dropped with one
// line, and the rest of the mesh loads with its stream numbers closed up.
TEST_F(MeshTest, StreamsOfTypesWithoutVertexDataAreDropped) {
  cRefPtr<cMesh> mesh = recordMesh();
  const std::string text = describe(*mesh);
  for (const char* type : {"99", "4", "-1"}) {
    SCOPED_TRACE(type);
    // Stream 1 (Shorts, Other0) becomes the odd one; such a stream stores
    // no elements.
    std::string odd = text;
    // Exchanges the type number; the dynamic flag 0 and the component 2304 stay.
    odd.replace(odd.find("stream 3 0 2304"), 15, std::string("stream ") + type + " 0 2304");
    // From the first element line of stream 1 up to the first of stream 2, which covers all three
    // vertices.
    const size_t first = odd.find("element 1 0"), last = odd.find("element 2 0");
    odd.erase(first, last - first);
    cErrorLines errors;
    cRefPtr<cMesh> back = loaded(bytesOf(golden("record", odd)));
    ASSERT_TRUE(back);
    ASSERT_EQ(errors.lines.size(), 1u);
    EXPECT_NE(errors.lines[0].find("Mesh 'Mesh': 1 streams of types that hold no vertex data are dropped (stream 1 is "
                                   "of type " + std::string(type) + ")"),
              std::string::npos)
        << errors.lines[0];
    ASSERT_EQ(back->streamCount(), 6u);
    EXPECT_EQ(back->vertexCount(), 3u);
    EXPECT_EQ(back->streams()[1].type, kValueVector4uc);
    // Stream s of the loaded mesh was stream s + 1 before the drop; stream 0 lies below the gap
    // and keeps its number.
    for (uint32_t s = 1; s < 6; ++s) EXPECT_EQ(back->streams()[s], mesh->streams()[s + 1]) << s;
    EXPECT_EQ(back->streamArrays()[0], mesh->streamArrays()[0]);
    // Stream 3 is left out because it is the dynamic normal, which has no array to compare.
    for (uint32_t s : {1u, 2u, 4u, 5u}) EXPECT_EQ(back->streamArrays()[s], mesh->streamArrays()[s + 1]) << s;
    // What names streams follows them down by one.
    EXPECT_EQ(back->positionStream(), 0u);
    EXPECT_EQ(back->normalStream(), 3u);
    ASSERT_EQ(back->morphChannels().size(), 1u);
    // Target 4 and source 5 move down by one and source 0 stays. The weight slots 0 and 7 are not
    // stream numbers and must not be touched.
    EXPECT_EQ(back->morphChannels()[0], (Scene::tMorphChannel{3, {4, 0}, {0, 7}}));
    EXPECT_EQ(back->skinBinding().weightStream, 5u);
    EXPECT_EQ(back->skinBinding().boneIndexStream, 1u);
    // Both ends of the pair lie above the gap, so {4, 5} becomes {3, 4}.
    EXPECT_EQ(back->skinBinding().normalPairs, (std::vector<Scene::tSkinBinding::tPair>{{3, 4}}));
    EXPECT_EQ(back->faces(), mesh->faces());
    // New vertices come only from the streams that are left.
    EXPECT_EQ(back->vertexInterpolate(0, 2, 0.5f), 3u);
    // Halfway between (0, 0, 1.25) and (2, -1, 3.25).
    EXPECT_EQ(*back->vertex<cVector3<float>>(0, 3), (cVector3<float>(1, -0.5f, 2.25f)));
  }
  // A morph channel that blends a dropped stream goes with it.
  std::string odd = text;
  // This time stream 5 is the odd one, which is a source of the morph channel.
  odd.replace(odd.find("stream 36 0 2305"), 16, "stream 4 0 2305");
  // The skin's pair also reads stream 5, so it is pointed at stream 0 first; then the channel
  // alone depends on the dropped stream.
  odd.replace(odd.find("npair 4 5"), 9, "npair 4 0");
  const size_t first = odd.find("element 5 0"), last = odd.find("element 6 0");
  odd.erase(first, last - first);
  cErrorLines errors;
  cRefPtr<cMesh> back = loaded(bytesOf(golden("record", odd)));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->streamCount(), 6u);
  EXPECT_TRUE(back->morphChannels().empty());
  // Both numbers lie below the dropped stream 5, so the pair comes through unchanged.
  EXPECT_EQ(back->skinBinding().normalPairs, (std::vector<Scene::tSkinBinding::tPair>{{4, 0}}));
}

// A Position0 or Normal0 stream that is not three floats loads and is kept
// (it saves again as it came), but counts as absent: no bounds, no
// position-based build steps, no normals.
TEST_F(MeshTest, PositionsAndNormalsOfOtherTypesCountAsAbsent) {
  cRefPtr<cMesh> mesh = recordMesh();
  std::string text = describe(*mesh);
  // Position0 on the Shorts, Normal0 on the Colours.
  text.replace(text.find("position 0"), 10, "position 1");
  text.replace(text.find("normal 4"), 8, "normal 3");
  const std::vector<uint8_t> bytes = bytesOf(golden("record", text));
  cErrorLines errors;
  cRefPtr<cMesh> back = loaded(bytes);
  ASSERT_TRUE(back);
  // Such a mesh is accepted without a message. The first error line is read only if the check
  // fails, when there is one.
  EXPECT_TRUE(errors.lines.empty()) << errors.lines[0];
  EXPECT_EQ(back->streamCount(), 7u);
  EXPECT_EQ(back->vertexCount(), 3u);
  // The stream numbers are kept as the record gave them, while the accessors below answer null
  // because the types do not fit.
  EXPECT_EQ(back->positionStream(), 1u);
  EXPECT_EQ(back->normalStream(), 3u);
  EXPECT_EQ(back->positions(), nullptr);
  EXPECT_EQ(back->normals(), nullptr);
  EXPECT_EQ(back->bounds(), Base::cBounds3<float>({0, 0, 0}, {0, 0, 0}));
  for (uint32_t s = 0; s < 7; ++s) EXPECT_EQ(back->streamArrays()[s], mesh->streamArrays()[s]) << s;
  // The unusual numbers are written out again, so loading and saving does not quietly repair or
  // lose them.
  EXPECT_EQ(saved(back.get()), bytes);
  // The build runs without the position steps; nothing here repeats.
  back->optimize(0);
  EXPECT_EQ(back->vertexCount(), 3u);
  EXPECT_EQ(back->faceCount(), 1u);
  EXPECT_EQ(back->indices().size(), 3u);

  // Past the streams is still no record.
  text.replace(text.find("position 1"), 10, "position 8");
  back = loaded(bytesOf(golden("record", text)));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->streamCount(), 0u);
  // The same collector was still empty after the first load, so this one line belongs to the
  // second.
  ASSERT_EQ(errors.lines.size(), 1u);
  EXPECT_EQ(errors.lines[0], "Mesh 'Mesh': position or normal stream 8 past the 7 streams\n");
}

// Files name a mesh "Mesh" under "Node"; those written under
// "SceneComponent" load as well. A mesh is no node to code that walks its
// description: it has a scene component's attributes and no more.
TEST_F(MeshTest, TypePathsOfFilesOldAndNew) {
  cRefPtr<cMesh> mesh = recordMesh();
  EXPECT_EQ(mesh->serializableDescription()->fullName(), "Serializable.Component.SceneComponent.Node.Mesh");
  const std::string text = describe(*mesh);
  // Without a path line the encoder writes the current path; the second entry makes it write the
  // older one, which has no "Node" in it.
  for (const char* path : {"", "path Serializable.Component.SceneComponent.Mesh\n"}) {
    SCOPED_TRACE(path);
    cRefPtr<cMesh> back = loaded(bytesOf(golden("record", text + path)));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(*mesh));
    // Saved again, it takes the current path.
    EXPECT_EQ(saved(back.get()), saved(mesh.get()));
  }
  // The mesh carries two descriptions: the one used for files runs through "Node", while the one
  // for attributes goes straight back to the scene component.
  const Util::cComponentDescription* attributes = mesh->componentDescription();
  EXPECT_EQ(attributes->componentBase(), &Scene::cSceneComponent::description_);
  // Equal counts mean the mesh adds no attributes of its own.
  EXPECT_EQ(mesh->attributeCount(), Scene::cSceneComponent::description_.attributeDescriptionCount());
  // "transform" finds nothing here, while "enabled" comes from the scene component.
  EXPECT_FALSE(mesh->attributeValue("transform"));
  EXPECT_TRUE(mesh->attributeValue("enabled"));
}

}  // namespace
}  // namespace Tarnwick::Test
