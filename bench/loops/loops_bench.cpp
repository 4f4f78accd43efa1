// Letting go of large structures with the collection of loops on releases
// switched on, beside the same release with it switched off, in one run:
//   clear      clearing 1,000 events, each listing an action whose bound
//              Ref value names the root of a world of dummies (100 and
//              100,000 of them): a release that leaves the world held must
//              not trace it, so the cost is the same for both worlds;
//   timeline   a timeline with 100,000 and with 1,000,000 time events, one
//              print action each;
//   animation  a scalar animation with 1,000,000 keys;
//   meshes     a scene of 100,000 geometry nodes with a small mesh each;
//   picks      a scene of 100,000 pick nodes with a print listener each.
// Only the letting go is timed; each case builds its structure anew,
// untimed, before every iteration, and once more before the first. The
// work is the same with the collection on and off unless a release leaves
// an action, a value or a connection held: none does here, so a ratio
// away from 1 is the noise of the machine. A ratio line per case (on over off),
// one for the clear over the two worlds (with the collection on), and the
// last line over all cases.
//
// Beside them, GL objects let go of: 4,000 textures and 4,000 index buffers
// of the OpenGL plug-in's renderer on an X11 window (GLX, on $DISPLAY or a
// private Xvfb), released inside a frame (the renderer current) and outside
// one (no context current, as a scene replaced by a load lets go of them),
// each followed by the next activation and its end, where deletes put off
// are done. Its ratio line is outside over inside; it does not enter the
// last line.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/ratio.h"
#include "platform/system/debug_output.h"
#include "platform/window/window_x11.h"
#include "scene/animation/animation.h"
#include "scene/animation/timeline.h"
#include "scene/core/node_dummy.h"
#include "scene/core/scene.h"
#include "scene/geometry/node_collision.h"
#include "scene/geometry/node_geometry.h"
#include "util/event/action.h"
#include "tests/support/xvfb.h"
#include "util/event/event.h"
#include "util/image/pixel_format.h"
#include "util/renderer/loader.h"
#include "util/renderer/renderer.h"
#include "util/system/log.h"
#include "util/value/value.h"

namespace {

using namespace Tarnwick;
using Util::cRefPtr;

void quiet(const char*, void*) {}

// Runs `build` untimed and `letGo` timed in every iteration, with the
// collection of loops on releases as `on` says.
template <class Build, class LetGo>
void timeLettingGo(benchmark::State& state, bool on, Build build, LetGo letGo) {
  Platform::debugOutputHookSet(&quiet);
  // Once untimed, so that the heap is as the timed runs leave it for each
  // other, whichever case ran before.
  {
    auto built = build();
    letGo(built);
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto built = build();
    Util::cRefCount::loopsCollectSet(on);
    state.ResumeTiming();
    letGo(built);
    state.PauseTiming();
    Util::cRefCount::loopsCollectSet(true);
    state.ResumeTiming();
  }
}

// A root with `dummies` children, and 1,000 events each listing an action
// whose bound value names the root.
struct tNamedWorld {
  cRefPtr<Scene::cNode> world;
  std::vector<Util::cEventNamed> events = std::vector<Util::cEventNamed>(1000);
};

void clear(benchmark::State& state, bool on, int dummies) {
  tNamedWorld named;
  named.world = new Scene::cNodeDummy("World");
  for (int i = 0; i < dummies; ++i) (new Scene::cNodeDummy("Dummy"))->parentSet(named.world);
  timeLettingGo(
      state, on,
      [&named] {
        for (Util::cEventNamed& event : named.events) {
          cRefPtr<Util::cAction> action(new Util::cActionWithArguments(
              new Util::cActionPrint("named"),
              {Util::cValueOf<Util::kValueRef>::create(cRefPtr<Util::cSerializable>(named.world))}));
          event.add(action, nullptr);
        }
        return &named;
      },
      [](tNamedWorld* n) {
        for (Util::cEventNamed& event : n->events) event.clear();
      });
}

void timeline(benchmark::State& state, bool on, int events) {
  timeLettingGo(
      state, on,
      [events] {
        cRefPtr<Scene::cTimeline> t(new Scene::cTimeline("Times"));
        for (int i = 0; i < events; ++i) {
          cRefPtr<Util::cAction> action(new Util::cActionPrint("time"));
          t->timeEvent(0, i)->add(action, nullptr);
        }
        return t;
      },
      [](cRefPtr<Scene::cTimeline>& t) { t = nullptr; });
}

void animation(benchmark::State& state, bool on) {
  timeLettingGo(
      state, on,
      [] {
        cRefPtr<Scene::cAnimationScalar> a(new Scene::cAnimationScalar);
        for (int i = 0; i < 1000000; ++i) a->keySet(i, float(i));
        return a;
      },
      [](cRefPtr<Scene::cAnimationScalar>& a) { a = nullptr; });
}

void meshes(benchmark::State& state, bool on) {
  const std::vector<Renderer::tVertexStream> streams = {
      {Util::kValueVector3f, false, Renderer::kVertexPosition}};
  timeLettingGo(
      state, on,
      [&streams] {
        cRefPtr<Scene::cScene> scene(new Scene::cScene("Meshes"));
        for (int i = 0; i < 100000; ++i) {
          cRefPtr<Scene::cNodeGeometry> node(new Scene::cNodeGeometry("Shape"));
          node->partsSet({{cRefPtr<Scene::cMesh>(new Scene::cMesh("Small", streams, 3, 1)), nullptr}});
          node->parentSet(scene->world());
        }
        return scene;
      },
      [](cRefPtr<Scene::cScene>& scene) { scene = nullptr; });
}

void picks(benchmark::State& state, bool on) {
  timeLettingGo(
      state, on,
      [] {
        cRefPtr<Scene::cScene> scene(new Scene::cScene("Picks"));
        for (int i = 0; i < 100000; ++i) {
          cRefPtr<Scene::cNodePick> pick(new Scene::cNodePick("Pick"));
          cRefPtr<Util::cAction> listener(new Util::cActionPrint("picked"));
          pick->eventPickOff()->add(listener, nullptr);
          pick->parentSet(scene->world());
        }
        return scene;
      },
      [](cRefPtr<Scene::cScene>& scene) { scene = nullptr; });
}

// The OpenGL plug-in's renderer on an X11 window of its own; null (with
// the reason on standard error) when there is no X server or no GLX.
Renderer::cRenderer* glRenderer() {
  // Kept to the end: the plug-in stays loaded, as Mesa keeps what it
  // registered.
  static Renderer::cRenderer* renderer = [] {
    cRefPtr<Renderer::cRenderer> made;
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    static Test::cXvfb server;  // stopped when the program ends
    std::string error;
    if (display.empty() && server.start(error)) display = server.display();
    // Kept to the end, as the renderer drawing on it is.
    Platform::cWindowX11* window =
        display.empty() ? nullptr
                        : Platform::cWindowX11::create(nullptr, display.c_str(), 0, 0, 0, 64, 64, "loops").release();
    Util::cLogManager::instance();  // the process table exists before the plug-in adopts it
    void* plugin = window ? dlopen(TW_RENDERER_GL_PLUGIN, RTLD_NOW | RTLD_LOCAL) : nullptr;
    auto create = plugin ? reinterpret_cast<Renderer::tRendererCreateFunction>(
                               dlsym(plugin, "Tarnwick_RendererCreate"))
                         : nullptr;
    if (create) made = create(Renderer::kRenderLayerCount, Renderer::kRenderLayerNames, 0, 0);
    if (made && made->init(const_cast<Platform::tWindowDrawable*>(window->drawable()), 0x23)) {
      made->activeSet(false);
      return made.detach();
    }
    std::fprintf(stderr, "bench_loops: no GL renderer on an X11 window (%s)\n",
                 window ? "the plug-in" : error.empty() ? "no window" : error.c_str());
    return static_cast<Renderer::cRenderer*>(nullptr);
  }();
  return renderer;
}

// 4,000 textures and 4,000 index buffers, made inside a frame, let go of
// inside one (`inside`) or with no context current; the next activation
// and its end are timed with them.
void glObjects(benchmark::State& state, bool inside) {
  Renderer::cRenderer* renderer = glRenderer();
  if (!renderer) {
    state.SkipWithError("no GL renderer on an X11 window");
    return;
  }
  constexpr int kCount = 4000;
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  std::vector<cRefPtr<Renderer::cTextureBuffer>> textures(kCount);
  std::vector<cRefPtr<Renderer::cIndexBuffer>> buffers(kCount);
  const auto make = [&] {
    renderer->activeSet(true);
    for (int i = 0; i < kCount; ++i) {
      renderer->textureCreate(textures[size_t(i)], Util::ePixelFormatB8G8R8A8, 4, 4, 0);
      renderer->indexBufferCreate(buffers[size_t(i)], 0, 6, false);
      buffers[size_t(i)]->fill(indices, 0, -1, 0);
    }
    renderer->activeSet(false);
  };
  const auto letGo = [&] {
    if (inside) renderer->activeSet(true);
    textures.assign(kCount, nullptr);
    buffers.assign(kCount, nullptr);
    if (!inside) renderer->activeSet(true);
    renderer->activeSet(false);
  };
  make();
  letGo();
  for (auto _ : state) {
    state.PauseTiming();
    make();
    state.ResumeTiming();
    letGo();
  }
}

const bool registered = [] {
  struct tCase {
    std::string name, label;
    std::function<void(benchmark::State&, bool)> run;
    int iterations;
  };
  const tCase cases[] = {
      {"clear/small_world/100", "clear, a world of 100", [](benchmark::State& s, bool on) { clear(s, on, 100); },
       50},
      {"clear/large_world/100000", "clear, a world of 100,000",
       [](benchmark::State& s, bool on) { clear(s, on, 100000); }, 50},
      {"timeline/short/100000", "a timeline of 100,000 time events",
       [](benchmark::State& s, bool on) { timeline(s, on, 100000); }, 5},
      {"timeline/long/1000000", "a timeline of 1,000,000 time events",
       [](benchmark::State& s, bool on) { timeline(s, on, 1000000); }, 1},
      {"animation/1000000", "a scalar animation of 1,000,000 keys", &animation, 2},
      {"meshes/100000", "a scene of 100,000 small meshes", &meshes, 2},
      {"picks/100000", "a scene of 100,000 pick nodes with a listener each", &picks, 2},
  };
  for (const tCase& c : cases) {
    for (const bool on : {true, false}) {
      benchmark::RegisterBenchmark((std::string(on ? "on/" : "off/") + c.name).c_str(),
                                   [run = c.run, on](benchmark::State& s) { run(s, on); })
          ->Iterations(c.iterations)
          ->Unit(benchmark::kMillisecond);
    }
    Bench::ratioLine(c.label + ", on over off", "on/" + c.name, "off/" + c.name);
  }
  Bench::ratioLine("clear with the collection on, a world of 100,000 over one of 100", "on/clear/large_world",
                   "on/clear/small_world");
  for (const bool inside : {false, true})
    benchmark::RegisterBenchmark(inside ? "gl/inside_a_frame/4000+4000" : "gl/outside_a_frame/4000+4000",
                                 [inside](benchmark::State& s) { glObjects(s, inside); })
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
  Bench::ratioLine("4,000 textures and 4,000 index buffers let go of outside a frame over inside",
                   "gl/outside_a_frame", "gl/inside_a_frame");
  Bench::ratioLast("on/", "off/");
  return true;
}();

}  // namespace
