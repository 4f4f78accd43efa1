// Loading compressed scene files from memory into the application, one
// thread, in two cases. nodes: 100,000 named nodes with transforms (placed
// from a seeded generator) under 300 named parents, beside zlib's inflate
// of the same compressed bytes into a buffer (the decompression alone,
// which bounds what a load can cost) and beside OpenSceneGraph reading the
// same scene (osg::MatrixTransform nodes under osg::Group parents) from an
// in-memory .osgb stream that osgDB wrote with Compressor=zlib, through
// ReaderWriter::readNode on an std::istringstream; and, as the floor of
// any load, inflate followed by making as many nodes and dropping those of
// the round before. meshes: 200 geometry
// nodes, each with its own mesh of 5,000 triangles (position, normal, one
// texture coordinate, seeded), beside inflate of its bytes. Each load
// replaces, and so destroys, the scene the previous one made; OpenSceneGraph
// drops its scene at the end of each read. The last line is the ratio
// against OpenSceneGraph.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/NodeVisitor>
#include <osgDB/ReaderWriter>
#include <osgDB/Registry>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/ratio.h"
#include "platform/system/debug_output.h"
#include "scene/application/application.h"
#include "scene/core/node_dummy.h"
#include "scene/geometry/mesh.h"
#include "scene/geometry/node_geometry.h"
#include "tests/support/vector_file.h"
#include "util/value/value_types.h"

namespace {

using namespace Tarnwick;
using Base::cMatrix4;
using Base::cVector2;
using Base::cVector3;
using Util::cRefPtr;

constexpr int kNodes = 100000;
constexpr int kParents = 300;
constexpr int kMeshes = 200;
constexpr uint32_t kGrid = 50;  // 50 x 50 quads: 5,000 triangles a mesh

void quiet(const char*, void*) {}

void fail(const char* what) {
  std::fprintf(stderr, "scene_file: %s\n", what);
  std::exit(1);
}

// ---- the work ----

// The node scene: each node's transform and parent.
struct tPlacement {
  cMatrix4<float> transform;
  int parent;
};

const std::vector<tPlacement>& placements() {
  static const std::vector<tPlacement> made = [] {
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> where(-500.0f, 500.0f), turn(-3.14f, 3.14f);
    std::vector<tPlacement> out(kNodes);
    for (tPlacement& p : out) {
      p.transform = Base::matrixFromAxisAngle(turn(random), cVector3<float>(0, 1, 0));
      p.transform.m[12] = where(random), p.transform.m[13] = where(random), p.transform.m[14] = where(random);
      p.parent = int(size_t(random()) % kParents);
    }
    return out;
  }();
  return made;
}

// A compressed scene file and the size of its object stream.
struct tSceneBytes {
  std::vector<uint8_t> file;
  size_t payload = 0;
};

// zlib's inflate of everything after the tag and version. The stream has
// no final block: inflate stops where the data does.
size_t inflateAll(const std::vector<uint8_t>& file, uint8_t* out, size_t room) {
  z_stream z{};
  inflateInit(&z);
  z.next_in = const_cast<Bytef*>(file.data() + 8);
  z.avail_in = uInt(file.size() - 8);
  z.next_out = out;
  z.avail_out = uInt(room);
  inflate(&z, Z_SYNC_FLUSH);
  const size_t produced = z.total_out;
  inflateEnd(&z);
  return produced;
}

tSceneBytes sceneWrite(Scene::cApplication& app) {
  app.publishFileCompressedSet(true);
  cRefPtr<Test::cTestFileVector> file(new Test::cTestFileVector);
  if (!app.sceneWrite(cRefPtr<Util::cFile>(file), nullptr)) fail("saving failed");
  tSceneBytes out;
  out.file = file->bytes_;
  std::vector<uint8_t> plain(size_t(256) << 20);
  out.payload = inflateAll(out.file, plain.data(), plain.size());
  return out;
}

// Seeded meshes on a 51 x 51 vertex grid: heights, normals and texture
// coordinates, every triangle its own face, optimised as a tool saves them.
cRefPtr<Scene::cMesh> gridMesh(const std::string& name, std::mt19937& random) {
  constexpr uint32_t side = kGrid + 1;
  std::uniform_real_distribution<float> height(-2.0f, 2.0f), tilt(-0.3f, 0.3f);
  cRefPtr<Scene::cMesh> mesh(new Scene::cMesh(name.c_str(),
                                              {{Util::kValueVector3f, false, Renderer::kVertexPosition},
                                               {Util::kValueVector3f, false, Renderer::kVertexNormal},
                                               {Util::kValueVector2f, false, Renderer::kVertexTexture}},
                                              side * side, 2 * kGrid * kGrid));
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      const uint32_t v = y * side + x;
      *mesh->vertex<cVector3<float>>(0, v) = {float(x), height(random), float(y)};
      cVector3<float> n(tilt(random), 1.0f, tilt(random));
      *mesh->vertex<cVector3<float>>(1, v) = n * (1.0f / std::sqrt(dot(n, n)));
      *mesh->vertex<cVector2<float>>(2, v) = {float(x) / kGrid, float(y) / kGrid};
    }
  }
  uint32_t f = 0;
  for (uint32_t y = 0; y < kGrid; ++y) {
    for (uint32_t x = 0; x < kGrid; ++x) {
      const uint32_t a = y * side + x;
      mesh->faces()[f++] = {{a, a + side, a + side + 1}, 7};
      mesh->faces()[f++] = {{a, a + side + 1, a + 1}, 7};
    }
  }
  mesh->optimize(0);
  return mesh;
}

struct tWork {
  tSceneBytes nodes, meshes;
  std::string osgb;  // the node scene as OpenSceneGraph stores it
};

osgDB::ReaderWriter* osgbReaderWriter() {
  osgDB::ReaderWriter* rw = osgDB::Registry::instance()->getReaderWriterForExtension("osgb");
  if (!rw) fail("OpenSceneGraph has no reader for .osgb (osgdb_osg plug-in)");
  return rw;
}

std::string osgbWrite() {
  osg::ref_ptr<osg::Group> root = new osg::Group;
  root->setName("Content-Root");
  std::vector<osg::ref_ptr<osg::Group>> parents;
  for (int i = 0; i < kParents; ++i) {
    parents.push_back(new osg::Group);
    parents.back()->setName("Group-" + std::to_string(i));
    root->addChild(parents.back());
  }
  for (int i = 0; i < kNodes; ++i) {
    const tPlacement& p = placements()[size_t(i)];
    osg::ref_ptr<osg::MatrixTransform> node = new osg::MatrixTransform(osg::Matrixf(p.transform.m));
    node->setName("Part-" + std::to_string(i));
    parents[size_t(p.parent)]->addChild(node);
  }
  osg::ref_ptr<osgDB::Options> options = new osgDB::Options("Compressor=zlib");
  std::ostringstream out(std::ios::out | std::ios::binary);
  const osgDB::ReaderWriter::WriteResult written = osgbReaderWriter()->writeNode(*root, out, options.get());
  if (!written.success()) fail("OpenSceneGraph could not write the .osgb stream");
  return out.str();
}

osg::ref_ptr<osg::Node> osgbRead(const std::string& bytes) {
  std::istringstream in(bytes, std::ios::in | std::ios::binary);
  osgDB::ReaderWriter::ReadResult read = osgbReaderWriter()->readNode(in, nullptr);
  return read.getNode();
}

// Counts what a read gave: the transforms, and those whose name and
// matrix are the ones placed.
struct cCheckVisitor : osg::NodeVisitor {
  cCheckVisitor() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
  void apply(osg::MatrixTransform& node) override {
    ++transforms;
    const std::string& name = node.getName();
    if (name.rfind("Part-", 0) == 0) {
      const int i = std::atoi(name.c_str() + 5);
      if (i >= 0 && i < kNodes && osg::Matrixf(node.getMatrix()) == osg::Matrixf(placements()[size_t(i)].transform.m))
        ++matching;
    }
    traverse(node);
  }
  int transforms = 0, matching = 0;
};

// The nodes under the parents of the content root, and those whose name
// and transform are the ones placed.
void nodesCheck(Scene::cApplication& app) {
  int nodes = 0, matching = 0;
  for (const cRefPtr<Scene::cNode>& parent : app.contentRoot()->children()) {
    for (const cRefPtr<Scene::cNode>& node : parent->children()) {
      ++nodes;
      const char* name = node->name();
      if (std::strncmp(name, "Part-", 5) != 0) continue;
      const int i = std::atoi(name + 5);
      const tPlacement& p = placements()[size_t(i)];
      matching += i >= 0 && i < kNodes && node->transform() == p.transform &&
                  std::strcmp(parent->name(), ("Group-" + std::to_string(p.parent)).c_str()) == 0;
    }
  }
  if (nodes != kNodes || matching != kNodes) fail("our load did not give the nodes saved");
}

const tWork& work() {
  static const tWork made = [] {
    Platform::debugOutputHookSet(&quiet);
    tWork out;
    Scene::cApplication& app = Scene::cApplication::instance();

    // The node scene under "Content-Root".
    app.defaultSceneCreate(1.0f);
    {
      std::vector<cRefPtr<Scene::cNode>> parents;
      for (int i = 0; i < kParents; ++i) {
        parents.emplace_back(new Scene::cNodeDummy(("Group-" + std::to_string(i)).c_str()));
        parents.back()->parentSet(app.contentRoot());
      }
      for (int i = 0; i < kNodes; ++i) {
        const tPlacement& p = placements()[size_t(i)];
        cRefPtr<Scene::cNode> node(new Scene::cNodeDummy(("Part-" + std::to_string(i)).c_str()));
        node->transformSet(p.transform);
        node->parentSet(parents[size_t(p.parent)]);
      }
    }
    out.nodes = sceneWrite(app);

    // The mesh scene.
    app.defaultSceneCreate(1.0f);
    {
      std::mt19937 random(2025);
      for (int i = 0; i < kMeshes; ++i) {
        const std::string name = "Mesh-" + std::to_string(i);
        cRefPtr<Scene::cNodeGeometry> node(new Scene::cNodeGeometry(name.c_str()));
        node->partsSet({{gridMesh(name, random), nullptr}});
        cMatrix4<float> m;
        m.m[12] = float(i % 20) * 60.0f, m.m[14] = float(i / 20) * 60.0f;
        node->transformSet(m);
        node->parentSet(app.contentRoot());
      }
    }
    out.meshes = sceneWrite(app);

    out.osgb = osgbWrite();
    std::printf("nodes: %zu bytes compressed, %zu bytes of stream; .osgb %zu bytes\n", out.nodes.file.size(),
                out.nodes.payload, out.osgb.size());
    std::printf("meshes: %zu bytes compressed, %zu bytes of stream\n", out.meshes.file.size(), out.meshes.payload);

    // Both sides read back what was saved before anything is timed.
    if (!app.sceneLoadMemory(out.nodes.file.data(), out.nodes.file.size(), nullptr)) fail("our load failed");
    nodesCheck(app);
    cCheckVisitor check;
    osg::ref_ptr<osg::Node> read = osgbRead(out.osgb);
    if (!read) fail("OpenSceneGraph could not read the .osgb stream");
    read->accept(check);
    if (check.transforms != kNodes || check.matching != kNodes) fail("OpenSceneGraph did not read the nodes written");
    std::printf("both read back %d nodes with their names and transforms\n", kNodes);

    // The scene goes before the process-wide pools its objects give their
    // ids back to, which were made after the application.
    static const struct tCleanup {
      ~tCleanup() { Scene::cApplication::instance().sceneDestroy(); }
    } cleanup;
    return out;
  }();
  return made;
}

// ---- the cases ----

void oursLoad(benchmark::State& state, const tSceneBytes& bytes) {
  Scene::cApplication& app = Scene::cApplication::instance();
  // The first load of a case also drops the other case's scene: it runs
  // untimed, so that each timed load replaces a scene of its own case.
  static const tSceneBytes* loaded = nullptr;
  if (loaded != &bytes) {
    if (!app.sceneLoadMemory(bytes.file.data(), bytes.file.size(), nullptr)) state.SkipWithError("load failed");
    loaded = &bytes;
  }
  for (auto _ : state) {
    if (!app.sceneLoadMemory(bytes.file.data(), bytes.file.size(), nullptr)) state.SkipWithError("load failed");
  }
}

void peerInflate(benchmark::State& state, const tSceneBytes& bytes) {
  std::vector<uint8_t> plain(bytes.payload + 1024);
  for (auto _ : state) {
    if (inflateAll(bytes.file, plain.data(), plain.size()) != bytes.payload)
      state.SkipWithError("inflate came up short");
    benchmark::DoNotOptimize(plain.data());
  }
}

// What every load must do at least: inflate the bytes, make the nodes as
// the type registry makes them (no name, no place yet), and drop those of
// the round before.
struct tFloor {
  std::vector<uint8_t> plain;
  std::vector<cRefPtr<Scene::cNode>> previous;
};

[[gnu::noinline]] bool floorOnce(const tSceneBytes& bytes, tFloor& f) {
  if (inflateAll(bytes.file, f.plain.data(), f.plain.size()) != bytes.payload) return false;
  std::vector<cRefPtr<Scene::cNode>> nodes;
  nodes.reserve(kParents + kNodes);
  for (int i = 0; i < kParents + kNodes; ++i) nodes.emplace_back(new Scene::cNodeDummy);
  f.previous = std::move(nodes);
  return true;
}

void floorNodes(benchmark::State& state) {
  const tSceneBytes& bytes = work().nodes;
  tFloor f;
  f.plain.resize(bytes.payload + 1024);
  for (auto _ : state)
    if (!floorOnce(bytes, f)) state.SkipWithError("inflate came up short");
}

void peerOsgb(benchmark::State& state) {
  const std::string& bytes = work().osgb;
  for (auto _ : state) {
    osg::ref_ptr<osg::Node> node = osgbRead(bytes);
    if (!node) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(node.get());
  }
}

const bool registered = [] {
  auto add = [](const char* name, auto&& run) {
    benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMillisecond);
  };
  add("ours/nodes", [](benchmark::State& s) { oursLoad(s, work().nodes); });
  add("peer/nodes/inflate", [](benchmark::State& s) { peerInflate(s, work().nodes); });
  add("peer/nodes/osgb", peerOsgb);
  add("floor/nodes", floorNodes);
  add("ours/meshes", [](benchmark::State& s) { oursLoad(s, work().meshes); });
  add("peer/meshes/inflate", [](benchmark::State& s) { peerInflate(s, work().meshes); });
  Bench::ratioLine("nodes against inflate", "ours/nodes", "peer/nodes/inflate");
  Bench::ratioLine("floor of nodes (inflate, make and drop them) against inflate", "floor/nodes",
                   "peer/nodes/inflate");
  Bench::ratioLine("meshes against inflate", "ours/meshes", "peer/meshes/inflate");
  Bench::ratioLine("nodes against OpenSceneGraph", "ours/nodes", "peer/nodes/osgb");
  Bench::ratioLast("ours/nodes", "peer/nodes/osgb");
  return true;
}();

}  // namespace
