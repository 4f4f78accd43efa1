// Loading scene files that hold one chain of nested nodes, 8,000 and 32,000
// levels deep, from memory into the application, one thread, in two forms.
// plain: the chain hangs under the content root and is read from its top
// down. link: a pick point under the content root, before the chain, names
// the chain's deepest node, so that the chain is first reached there and
// read upwards through the parent links. Each load replaces, and so
// destroys, the scene the previous one made. A load in time linear in the
// depth takes four times as long for the deeper chain; each ratio line
// divides the deeper chain's time by the shallower's, and the last line does
// so over both forms. Times are those of the whole process: the deepest
// levels are read on threads with stacks of their own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/ratio.h"
#include "platform/system/debug_output.h"
#include "scene/application/application.h"
#include "scene/core/node_dummy.h"
#include "scene/navigation/node_pick_point.h"
#include "tests/support/vector_file.h"

namespace {

using namespace Tarnwick;
using Util::cRefPtr;

constexpr int kShallow = 8000;
constexpr int kDeep = 32000;

void quiet(const char*, void*) {}

void fail(const char* what) {
  std::fprintf(stderr, "deep_chain: %s\n", what);
  std::exit(1);
}

// A plain scene file of the default scene with a chain of `depth` dummies
// under the content root, and before it, when `link`, a pick point that
// names the chain's deepest node.
std::vector<uint8_t> chainFile(int depth, bool link) {
  Scene::cApplication& app = Scene::cApplication::instance();
  app.defaultSceneCreate(1.0f);
  {
    cRefPtr<Scene::cNodePickPoint> pick;
    if (link) {
      pick = new Scene::cNodePickPoint("Marker");
      pick->parentSet(app.contentRoot());
    }
    cRefPtr<Scene::cNode> at = app.contentRoot();
    for (int i = 0; i < depth; ++i) {
      cRefPtr<Scene::cNode> next(new Scene::cNodeDummy(("Link" + std::to_string(i)).c_str()));
      next->parentSet(at);
      at = next;
    }
    if (pick) pick->pickedNodeSet(at);
  }
  app.publishFileCompressedSet(false);
  cRefPtr<Test::cTestFileVector> file(new Test::cTestFileVector);
  if (!app.sceneWrite(cRefPtr<Util::cFile>(file), nullptr)) fail("saving failed");
  return file->bytes_;
}

// The depth of the chain under the content root of the loaded scene.
int chainDepth(Scene::cApplication& app) {
  cRefPtr<Scene::cNode> at;
  for (const cRefPtr<Scene::cNode>& child : app.contentRoot()->children())
    if (std::string(child->name()) == "Link0") at = child;
  int depth = 0;
  while (at) {
    ++depth;
    const std::vector<cRefPtr<Scene::cNode>> children = at->children();
    at = children.empty() ? nullptr : children.front();
  }
  return depth;
}

struct tWork {
  std::vector<uint8_t> files[2][2];  // [link][deep]
};

const tWork& work() {
  static const tWork made = [] {
    Platform::debugOutputHookSet(&quiet);
    tWork out;
    Scene::cApplication& app = Scene::cApplication::instance();
    for (const bool link : {false, true}) {
      for (const bool deep : {false, true}) {
        const int depth = deep ? kDeep : kShallow;
        out.files[link][deep] = chainFile(depth, link);
        // Read back whole before anything is timed.
        const std::vector<uint8_t>& bytes = out.files[link][deep];
        if (!app.sceneLoadMemory(bytes.data(), bytes.size(), nullptr)) fail("the load failed");
        if (chainDepth(app) != depth) fail("the load did not give the chain saved");
        std::printf("%s %d levels: %zu bytes\n", link ? "link" : "plain", depth, bytes.size());
      }
    }
    // The scene goes before the process-wide pools its objects give their
    // ids back to, which were made after the application.
    static const struct tCleanup {
      ~tCleanup() { Scene::cApplication::instance().sceneDestroy(); }
    } cleanup;
    return out;
  }();
  return made;
}

void load(benchmark::State& state, bool link, bool deep) {
  const std::vector<uint8_t>& bytes = work().files[link][deep];
  Scene::cApplication& app = Scene::cApplication::instance();
  // Untimed: the first load replaces the scene of another case.
  if (!app.sceneLoadMemory(bytes.data(), bytes.size(), nullptr)) state.SkipWithError("load failed");
  for (auto _ : state)
    if (!app.sceneLoadMemory(bytes.data(), bytes.size(), nullptr)) state.SkipWithError("load failed");
}

const bool registered = [] {
  auto add = [](const char* name, bool link, bool deep) {
    // Deep levels are read on stacks of their own, on threads of their
    // own: the process's time counts them.
    benchmark::RegisterBenchmark(name, [link, deep](benchmark::State& s) { load(s, link, deep); })
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);
  };
  add("shallow/plain/8000", false, false);
  add("deep/plain/32000", false, true);
  add("shallow/link/8000", true, false);
  add("deep/link/32000", true, true);
  Bench::ratioLine("plain: 32,000 levels against 8,000", "deep/plain", "shallow/plain");
  Bench::ratioLine("reached through a link: 32,000 levels against 8,000", "deep/link", "shallow/link");
  Bench::ratioLast("deep/", "shallow/");
  return true;
}();

}  // namespace
