// Loading a compressed scene file of 100,000 named nodes with transforms
// (under 300 parents, placed from a seeded generator) from memory into the
// application, beside zlib's inflate of the same compressed bytes into a
// buffer: the file's decompression alone, which bounds what a load can cost.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/system/debug_output.h"
#include "scene/application/application.h"
#include "scene/core/node_dummy.h"
#include "tests/support/vector_file.h"

namespace {

using namespace Tarnwick;
using Util::cRefPtr;

constexpr int kNodes = 100000;
constexpr int kParents = 300;

void quiet(const char*, void*) {}

struct tWork {
  std::vector<uint8_t> file;  // the compressed scene file
  size_t payload = 0;         // its object stream's size
};

// The default scene with the nodes under "Content-Root", saved compressed.
const tWork& work() {
  static const tWork made = [] {
    Platform::debugOutputHookSet(&quiet);
    Scene::cApplication& app = Scene::cApplication::instance();
    app.defaultSceneCreate(1.0f);
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> where(-500.0f, 500.0f), turn(-3.14f, 3.14f);
    std::vector<cRefPtr<Scene::cNode>> parents;
    for (int i = 0; i < kParents; ++i) {
      parents.emplace_back(new Scene::cNodeDummy(("Group-" + std::to_string(i)).c_str()));
      parents.back()->parentSet(app.contentRoot());
    }
    for (int i = 0; i < kNodes; ++i) {
      cRefPtr<Scene::cNode> node(new Scene::cNodeDummy(("Part-" + std::to_string(i)).c_str()));
      Base::cMatrix4<float> m = Base::matrixFromAxisAngle(turn(random), Base::cVector3<float>(0, 1, 0));
      m.m[12] = where(random), m.m[13] = where(random), m.m[14] = where(random);
      node->transformSet(m);
      node->parentSet(parents[size_t(random()) % parents.size()]);
    }
    app.publishFileCompressedSet(true);
    cRefPtr<Test::cTestFileVector> file(new Test::cTestFileVector);
    tWork out;
    if (!app.sceneWrite(cRefPtr<Util::cFile>(file), nullptr)) std::abort();
    out.file = file->bytes_;
    out.payload = 64u << 20;
    std::vector<uint8_t> plain(out.payload);
    // The stream has no final block: inflate stops where the data does.
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(out.file.data() + 8);
    z.avail_in = uInt(out.file.size() - 8);
    z.next_out = plain.data();
    z.avail_out = uInt(plain.size());
    inflate(&z, Z_SYNC_FLUSH);
    out.payload = z.total_out;
    inflateEnd(&z);
    std::printf("scene file: %zu bytes compressed, %zu bytes of stream\n", out.file.size(), out.payload);
    // The scene goes before the process-wide pools its objects give their
    // ids back to, which were made after the application.
    static const struct tCleanup {
      ~tCleanup() { Scene::cApplication::instance().sceneDestroy(); }
    } cleanup;
    return out;
  }();
  return made;
}

void oursLoadFromMemory(benchmark::State& state) {
  const tWork& w = work();
  Scene::cApplication& app = Scene::cApplication::instance();
  for (auto _ : state) {
    if (!app.sceneLoadMemory(w.file.data(), w.file.size(), nullptr)) state.SkipWithError("load failed");
  }
}

void peerInflate(benchmark::State& state) {
  const tWork& w = work();
  std::vector<uint8_t> plain(w.payload + 1024);
  for (auto _ : state) {
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(w.file.data() + 8);
    z.avail_in = uInt(w.file.size() - 8);
    z.next_out = plain.data();
    z.avail_out = uInt(plain.size());
    inflate(&z, Z_SYNC_FLUSH);
    if (z.total_out != w.payload) state.SkipWithError("inflate came up short");
    inflateEnd(&z);
    benchmark::DoNotOptimize(plain.data());
  }
}

BENCHMARK(oursLoadFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(peerInflate)->Unit(benchmark::kMillisecond);

}  // namespace
