// Saving and loading one graph of 1,000,000 values and object references in
// memory: our object streams against Boost.Serialization's binary archives
// on the same graph (100,000 nodes of eight values, an owner link and a
// shared material each, under one scene).
#include <benchmark/benchmark.h>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "tests/support/vector_file.h"
#include "util/store/file_memory.h"
#include "util/stream/stream.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;

namespace {

// Builds the same graph twice, once from our serializable classes and once from plain structs for
// Boost, and times saving and loading each in memory. Nodes share materials through counted
// references and point back at their scene with a plain pointer, so both sides have to restore
// shared objects and a cycle to the root. The graphs, and for loading the saved bytes, are
// prepared before the timed loops. A field or value changed on one side needs the same change on
// the other, or the ratio compares unequal work.
constexpr int kNodes = 100000;
constexpr int kMaterials = 1000;
constexpr int kNames = 64;

// Names repeat every kNames nodes: 1 and 65 both give "node-name-1".
std::string nameOf(int i) { return "node-name-" + std::to_string(i % kNames); }

// ---- ours ----

class cBenchMaterial : public cSerializable {
  TW_SERIALIZABLE(cBenchMaterial)
 public:
  // One method serves both directions, so the order of the calls is the stored layout: a field
  // moved or added here changes saving and loading together.
  cStream& serialize(cStream& stream) override {
    return stream.serialize(name_).serialize(colour_).serialize(shininess_);
  }
  std::string name_;
  Base::cColour colour_;
  float shininess_ = 0;
};
cSerializableDescription cBenchMaterial::description_("BenchMaterial", &cSerializable::description_,
                                                      createInstance<cBenchMaterial>);

class cBenchScene;

class cBenchNode : public cSerializable {
  TW_SERIALIZABLE(cBenchNode)
 public:
  cStream& serialize(cStream& stream) override {
    stream.serialize(id_).serialize(weight_).serialize(mass_).serialize(name_);
    stream.serialize(position_).serialize(colour_).serialize(flags_).serialize(time_);
    // The owner link is a plain pointer because the scene already holds its nodes by counted
    // reference; a counted link back would form a cycle that never frees.
    serializePointer(stream, scene_);
    return serializeRef(stream, material_);
  }
  int32_t id_ = 0;
  float weight_ = 0;
  double mass_ = 0;
  std::string name_;
  Base::cVector3<float> position_;
  Base::cColour colour_;
  uint16_t flags_ = 0;
  Base::tTime time_;
  cBenchScene* scene_ = nullptr;
  cRefPtr<cBenchMaterial> material_;
};
cSerializableDescription cBenchNode::description_("BenchNode", &cSerializable::description_,
                                                  createInstance<cBenchNode>);

class cBenchScene : public cSerializable {
  TW_SERIALIZABLE(cBenchScene)
 public:
  cStream& serialize(cStream& stream) override {
    // The count comes first, since loading must size the vector before the shared loop below can
    // fill it. Loading starts from null references and drops whatever nodes_ held.
    if (stream.isLoading()) nodes_.assign(size_t(stream.countRead()), nullptr);
    else stream.countWrite(int(nodes_.size()));
    for (auto& node : nodes_) serializeRef(stream, node);
    stream.blockEnd();
    return stream;
  }
  std::vector<cRefPtr<cBenchNode>> nodes_;
};
cSerializableDescription cBenchScene::description_("BenchScene", &cSerializable::description_,
                                                   createInstance<cBenchScene>);

cRefPtr<cBenchScene> oursGraph() {
  std::vector<cRefPtr<cBenchMaterial>> materials;
  for (int i = 0; i < kMaterials; ++i) {
    materials.emplace_back(new cBenchMaterial);
    materials.back()->name_ = "material-" + std::to_string(i);
    materials.back()->colour_ = Base::cColour(uint8_t(i), 2, 3, 255);
    materials.back()->shininess_ = float(i) * 0.5f;
  }
  cRefPtr<cBenchScene> scene(new cBenchScene);
  for (int i = 0; i < kNodes; ++i) {
    cRefPtr<cBenchNode> n(new cBenchNode);
    n->id_ = i;
    n->weight_ = float(i) * 0.25f;
    n->mass_ = double(i) * 1.5;
    n->name_ = nameOf(i);
    n->position_ = Base::cVector3<float>(float(i), 1.0f, -float(i));
    n->colour_ = Base::cColour(1, 2, uint8_t(i), 4);
    n->flags_ = uint16_t(i);
    n->time_ = uint32_t(i * 3);
    // Not counted: valid only while the scene lives, which the returned reference ensures.
    n->scene_ = scene.get();
    // Spreads the materials out instead of handing them out in runs: nodes 0, 1 and 2 take 0, 919
    // and 838. As 7919 and 1000 share no factor, each material serves exactly 100 nodes. The
    // largest product, 99,999 * 7919 = 791,892,081, still fits an int.
    n->material_ = materials[size_t(i * 7919) % kMaterials];
    scene->nodes_.push_back(n);
  }
  return scene;
}

std::vector<uint8_t> oursSave(const cRefPtr<cBenchScene>& scene) {
  Test::cTestFileVector file;
  file.bytes_.reserve(8u << 20);
  std::unique_ptr<cStream> stream(cStream::create(cStream::eSave, &file));
  serializeObjectWrite(*stream, scene);
  // The stream writes into file, so it is destroyed before the bytes are moved out; anything it
  // writes while closing still reaches them.
  stream.reset();
  return std::move(file.bytes_);
}

cRefPtr<cSerializable> oursLoad(const std::vector<uint8_t>& bytes) {
  cFileMemory file(bytes.data(), unsigned(bytes.size()));
  // Declared after file, so it is destroyed before the file it reads from.
  std::unique_ptr<cStream> stream(cStream::create(cStream::eLoad, &file));
  cRefPtr<cSerializable> root;
  serializeObjectRead(*stream, root);
  return root;
}

// ---- Boost.Serialization, the same graph ----

struct tPeerColour {
  uint8_t b, g, r, a;
  template <class A>
  void serialize(A& ar, unsigned) { ar & b & g & r & a; }
};
struct tPeerVector3 {
  float x, y, z;
  template <class A>
  void serialize(A& ar, unsigned) { ar & x & y & z; }
};
struct tPeerMaterial {
  std::string name;
  tPeerColour colour;
  float shininess = 0;
  template <class A>
  void serialize(A& ar, unsigned) { ar & name & colour & shininess; }
};
struct tPeerScene;
struct tPeerNode {
  int32_t id = 0;
  float weight = 0;
  double mass = 0;
  std::string name;
  tPeerVector3 position;
  tPeerColour colour;
  uint16_t flags = 0;
  uint32_t time = 0;
  tPeerScene* scene = nullptr;
  std::shared_ptr<tPeerMaterial> material;
  template <class A>
  void serialize(A& ar, unsigned) {
    // Boost tracks objects saved through pointers: the scene is already known when its nodes are
    // written, so this link becomes a reference to it and the recursion ends. A material shared by
    // 100 nodes is likewise stored once and shared again after loading.
    ar & id & weight & mass & name & position & colour & flags & time & scene & material;
  }
};
struct tPeerScene {
  std::vector<std::shared_ptr<tPeerNode>> nodes;
  template <class A>
  void serialize(A& ar, unsigned) { ar & nodes; }
};

std::shared_ptr<tPeerScene> peerGraph() {
  std::vector<std::shared_ptr<tPeerMaterial>> materials;
  for (int i = 0; i < kMaterials; ++i) {
    auto m = std::make_shared<tPeerMaterial>();
    m->name = "material-" + std::to_string(i);
    // Braces fill in declaration order, so the varying byte goes to b. It wraps at 256: material
    // 256 gets 0 again.
    m->colour = {uint8_t(i), 2, 3, 255};
    m->shininess = float(i) * 0.5f;
    materials.push_back(m);
  }
  auto scene = std::make_shared<tPeerScene>();
  for (int i = 0; i < kNodes; ++i) {
    auto n = std::make_shared<tPeerNode>();
    n->id = i;
    n->weight = float(i) * 0.25f;
    n->mass = double(i) * 1.5;
    n->name = nameOf(i);
    n->position = {float(i), 1.0f, -float(i)};
    n->colour = {1, 2, uint8_t(i), 4};
    n->flags = uint16_t(i);
    n->time = uint32_t(i * 3);
    n->scene = scene.get();
    n->material = materials[size_t(i * 7919) % kMaterials];
    scene->nodes.push_back(n);
  }
  return scene;
}

// Memory stream buffers: growing for saving, over fixed bytes for loading.
class cSaveBuffer : public std::streambuf {
 public:
  cSaveBuffer() { bytes_.reserve(8u << 20); }
  std::vector<char> bytes_;

 protected:
  // No put area is ever set, so blocks arrive here and single characters go through overflow; both
  // append to bytes_.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    bytes_.insert(bytes_.end(), s, s + n);
    return n;
  }
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) bytes_.push_back(char(c));
    return c;
  }
};
class cLoadBuffer : public std::streambuf {
 public:
  explicit cLoadBuffer(const std::vector<char>& bytes) {
    // setg takes non-const pointers, but this buffer is only read. It refers to the caller's
    // bytes, which must outlive it; past their end the default underflow reports end of file.
    char* p = const_cast<char*>(bytes.data());
    setg(p, p, p + bytes.size());
  }
};

std::vector<char> peerSave(const std::shared_ptr<tPeerScene>& scene) {
  cSaveBuffer buffer;
  {
    // The inner scope ends the archive before the buffer's bytes are moved out.
    boost::archive::binary_oarchive archive(buffer);
    archive << scene;
  }
  return std::move(buffer.bytes_);
}

std::shared_ptr<tPeerScene> peerLoad(const std::vector<char>& bytes) {
  cLoadBuffer buffer(bytes);
  boost::archive::binary_iarchive archive(buffer);
  std::shared_ptr<tPeerScene> scene;
  archive >> scene;
  return scene;
}

// ---- benchmarks ----

void oursSaveBench(benchmark::State& state) {
  auto scene = oursGraph();
  size_t bytes = 0;
  for (auto _ : state) bytes = oursSave(scene).size();
  state.counters["bytes"] = double(bytes);
}

void oursLoadBench(benchmark::State& state) {
  // The source graph is a temporary, freed before timing starts. Each timed iteration covers the
  // load, the check and the release of the loaded graph, as in peerLoadBench.
  auto bytes = oursSave(oursGraph());
  for (auto _ : state) {
    auto root = oursLoad(bytes);
    auto* scene = dynamic_cast<cBenchScene*>(root.get());
    // Catches a wrong or empty root, a wrong node count and an owner link that does not lead to
    // the newly loaded scene.
    if (!scene || scene->nodes_.size() != size_t(kNodes) || scene->nodes_[5]->scene_ != scene)
      state.SkipWithError("our load lost the graph");
    benchmark::DoNotOptimize(root);
  }
  state.counters["bytes"] = double(bytes.size());
}

void peerSaveBench(benchmark::State& state) {
  auto scene = peerGraph();
  size_t bytes = 0;
  for (auto _ : state) bytes = peerSave(scene).size();
  state.counters["bytes"] = double(bytes);
}

void peerLoadBench(benchmark::State& state) {
  auto bytes = peerSave(peerGraph());
  for (auto _ : state) {
    auto scene = peerLoad(bytes);
    if (!scene || scene->nodes.size() != size_t(kNodes) || scene->nodes[5]->scene != scene.get())
      state.SkipWithError("Boost's load lost the graph");
    benchmark::DoNotOptimize(scene);
  }
  state.counters["bytes"] = double(bytes.size());
}

}  // namespace

// The prefixes matter: ratio.cpp sums the cases starting with "ours" and divides by those starting
// with "peer". With 40 and 60 ms against 80 and 120 ms it prints 0.500, so below 1 means our
// streams are faster overall.
BENCHMARK(oursSaveBench)->Name("ours/save")->Unit(benchmark::kMillisecond);
BENCHMARK(peerSaveBench)->Name("peer/save")->Unit(benchmark::kMillisecond);
BENCHMARK(oursLoadBench)->Name("ours/load")->Unit(benchmark::kMillisecond);
BENCHMARK(peerLoadBench)->Name("peer/load")->Unit(benchmark::kMillisecond);
