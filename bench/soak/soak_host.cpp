// A long-lived host built against an installed control (see soak.py): one
// control in a 320 x 240 window repeats one operation at a time, three
// frames each, after 20 repetitions to warm up, and the heap in use
// (mallinfo2 after malloc_trim) is read before and after the measured
// repetitions. heap_per_rep is the growth in bytes per repetition;
// fds_gained the descriptors open afterwards beyond those before; x_queued
// the events waiting on the host's X connection afterwards, which only
// windows alive may ever take.
//
// replace_100000_meshes stands apart: a scene of 100,000 meshes, loaded and
// drawn once untimed (every mesh makes its buffers), replaced by the demo
// through LoadSceneFromFile; the load and the frame after it are timed, a
// few times whatever --reps says.
//
// So do the rows of scenes with effects of their own (EFFECTS, written by
// tw_effect_scenes, each scene's materials drawing with effects no other
// scene has): distinct_scenes loads 40 of them in turn, three frames each,
// and reads the heap and the resident size after the first half and after
// the second, which stay flat when the renderer lets go of the effects of
// the scenes before; load_again loads each of 20 others twice in a row
// and times each load with the frame after it (the first compiles the
// scene's effects, the second finds them compiled) in this thread's CPU
// time. The last line, "ratio R", is the second load's time over the
// first's.
//
//   soak_host DEMO CAPTURE MESHES EFFECTS [--reps=N] [benchmark flags]
//     DEMO      a scene to load over and over
//     CAPTURE   a scene whose timeline records snapshots and makes a movie
//               of them ("snapcapture", "snaprestore")
//     MESHES    a scene of 100,000 meshes
//     EFFECTS   a folder of scenes scene-0.vexa to scene-59.vexa
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/embed.h"
#include "triangle.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>

using namespace Tarnwick::Platform;
using namespace Tarnwick::Viewer;
using Tarnwick::Host::cContainer;

namespace {

constexpr int kWarmUp = 20;
std::string demoScene, captureScene, meshesScene, effectScenes;
constexpr int kDistinctScenes = 40, kScenesLoadedAgain = 20;
// The second load's time over the first's in load_again; 0 until it ran.
double loadAgainRatio = 0;
int repetitions = 200;
cWindow* window = nullptr;
std::unique_ptr<cContainer> container;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "soak_host: %s\n", what.c_str());
  std::exit(1);
}

void check(HRESULT hr, const char* what) {
  if (failed(hr)) fail(std::string(what) + " failed with " + std::to_string(unsigned(hr)));
}

// Heap in use: the arena's blocks and the mapped ones, after the arena gave
// back what it could.
long long heapInUse() {
  malloc_trim(0);
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long long>(info.uordblks + info.hblkhd);
}

// Resident pages in bytes, read after heapInUse has trimmed the heap.
long long residentBytes() {
  long long size = 0, pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lld %lld", &size, &pages) != 2) pages = 0;
    std::fclose(statm);
  }
  return pages * sysconf(_SC_PAGESIZE);
}

void frames(cContainer& on, int count) {
  if (on.framesRun(count, 60000) != cContainer::eFramesEnd::Drawn) fail("no frames");
}

cContainer& control() {
  if (!container) {
    container = std::make_unique<cContainer>(window);
    check(container->create(), "create");
    check(container->load(nullptr), "load");
    check(container->activate(), "activate");
    frames(*container, 3);
  }
  return *container;
}

cComPtr<ITarnwickCtl> viewer() {
  cComPtr<ITarnwickCtl> out;
  check(queryInterface(control().object(), out.out()), "ITarnwickCtl");
  return out;
}

// Runs `once` warmUp times, then once per iteration of the benchmark, and
// reports the heap's growth per measured repetition.
// Descriptors the process has open.
int descriptorsOpen() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

template <typename F>
void soak(benchmark::State& state, int warmUp, F once) {
  for (int i = 0; i < warmUp; ++i) once();
  const long long before = heapInUse();
  const int descriptors = descriptorsOpen();
  for (auto _ : state) once();
  const long long after = heapInUse();
  state.counters["fds_gained"] = descriptorsOpen() - descriptors;
  state.counters["heap_per_rep"] = double(after - before) / double(state.iterations());
  state.counters["heap_MB"] = double(after) / 1e6;
  state.counters["x_queued"] = double(XEventsQueued(windowDisplay(), QueuedAfterFlush));
}

// The demo scene loaded over and over through one of the control's calls
// (LoadSceneFromFile, put_URL).
void sceneRepeat(benchmark::State& state, HRESULT (ITarnwickCtl::*load)(BSTR), const char* what) {
  const cComPtr<ITarnwickCtl> ctl = viewer();
  const cBstr file(demoScene.c_str());
  soak(state, kWarmUp, [&] {
    check((ctl.get()->*load)(file.get()), what);
    frames(*container, 3);
  });
}

// A mesh of one triangle, a material and a geometry node under the world,
// drawn, then let go (the automation has no call that removes a node: it
// moves below a dummy outside the world).
void automationMesh(benchmark::State& state) {
  const cComPtr<ITarnwickCtl> ctl = viewer();
  check(ctl->LoadSceneFromFile(cBstr(demoScene.c_str()).get()), "LoadSceneFromFile");
  cComPtr<IqoScene> scene;
  check(ctl->get_Scene(scene.out()), "get_Scene");
  cComPtr<IqoNode> world;
  check(scene->get_World(world.out()), "get_World");
  soak(state, kWarmUp, [&] {
    cBstr position(kBindingPosition0);
    BSTR bindings[] = {position.get()};
    TqoStream streams[] = {{EqoStreamVector3f, 0, &bindings[0], 1}};
    cComPtr<IqoMesh> mesh;
    check(scene->CreateMesh(cBstr("Soak-Mesh").get(), streams, 1, 3, 1, mesh.out()), "CreateMesh");
    const TqoVector3f corners[] = {{-1, -1, -5}, {1, -1, -5}, {0, 1, -5}};
    for (uint32_t v = 0; v < 3; ++v) mesh->SetVertexVector3f(v, 0, corners[v]);
    mesh->SetFace(0, TqoFace{{0, 1, 2}, 0});
    check(mesh->Optimize(EqoOQHigh), "Optimize");
    cComPtr<IqoMaterial> material;
    check(scene->CreateMaterial(cBstr("Soak-Paint").get(), cBstr("Standard").get(), material.out()),
          "CreateMaterial");
    cComPtr<IqoNodeGeometry> node;
    check(scene->CreateNodeGeometry(cBstr("Soak-Node").get(), node.out()), "CreateNodeGeometry");
    TqoPart part{mesh.get(), material.get()};
    node->SetParts(&part, 1);
    check(node->put_Parent(world.get()), "put_Parent");
    frames(*container, 3);
    // Out of the world, below a dummy that nothing holds: with the last
    // proxies both go.
    cComPtr<IqoNodeDummy> away;
    check(scene->CreateNodeDummy(cBstr("Soak-Away").get(), away.out()), "CreateNodeDummy");
    check(node->put_Parent(away.get()), "put_Parent(away)");
  });
}

void hideShow(benchmark::State& state) {
  cContainer& on = control();
  soak(state, kWarmUp, [&] {
    check(on.show(false), "hide");
    check(on.show(true), "show");
    frames(on, 3);
  });
}

void movieCapture(benchmark::State& state) {
  const cComPtr<ITarnwickCtl> ctl = viewer();
  const cBstr file(captureScene.c_str());
  // The timeline records from 20 ms on and makes the movie at 100 ms.
  soak(state, kWarmUp / 4, [&] {
    check(ctl->LoadSceneFromFile(file.get()), "LoadSceneFromFile");
    frames(*container, 8);
  });
}

// The scene of 100,000 meshes replaced by the demo: the load lets go of a
// vertex and an index buffer per mesh between frames, and the frame after
// it is the first activation that follows.
void meshesReplaced(benchmark::State& state) {
  const cComPtr<ITarnwickCtl> ctl = viewer();
  const cBstr meshes(meshesScene.c_str()), demo(demoScene.c_str());
  for (auto _ : state) {
    state.PauseTiming();
    check(ctl->LoadSceneFromFile(meshes.get()), "LoadSceneFromFile(meshes)");
    frames(*container, 1);
    state.ResumeTiming();
    check(ctl->LoadSceneFromFile(demo.get()), "LoadSceneFromFile");
    frames(*container, 1);
  }
}

std::string effectScene(int number) { return effectScenes + "/scene-" + std::to_string(number) + ".vexa"; }

// CPU time of the calling thread.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void distinctScenes(benchmark::State& state) {
  const cComPtr<ITarnwickCtl> ctl = viewer();
  int loaded = 0;
  long long half = 0, residentHalf = 0;
  for (auto _ : state) {
    check(ctl->LoadSceneFromFile(cBstr(effectScene(loaded).c_str()).get()), "LoadSceneFromFile");
    frames(*container, 3);
    if (++loaded == kDistinctScenes / 2) {
      state.PauseTiming();
      half = heapInUse();
      residentHalf = residentBytes();
      state.ResumeTiming();
    }
  }
  const long long end = heapInUse(), residentEnd = residentBytes();
  state.counters["heap_MB_half"] = double(half) / 1e6;
  state.counters["heap_MB_end"] = double(end) / 1e6;
  state.counters["heap_per_load_2nd_half"] = double(end - half) / double(loaded - kDistinctScenes / 2);
  state.counters["resident_MB_half"] = double(residentHalf) / 1e6;
  state.counters["resident_MB_end"] = double(residentEnd) / 1e6;
}

void loadAgain(benchmark::State& state) {
  const cComPtr<ITarnwickCtl> ctl = viewer();
  int next = kDistinctScenes;
  double first = 0, second = 0;
  for (auto _ : state) {
    const cBstr file(effectScene(next++).c_str());
    for (double* total : {&first, &second}) {
      const double start = threadCpuMs();
      check(ctl->LoadSceneFromFile(file.get()), "LoadSceneFromFile");
      frames(*container, 1);
      *total += threadCpuMs() - start;
    }
  }
  const double loads = double(state.iterations());
  state.counters["first_cpu_ms"] = first / loads;
  state.counters["second_cpu_ms"] = second / loads;
  loadAgainRatio = second / first;
}

// A whole control made, shown, drawn and released; the library stays
// loaded in between only while another control holds it, and none does.
void createRelease(benchmark::State& state) {
  if (container) fail("createRelease must run first");
  soak(state, kWarmUp / 2, [&] {
    cContainer one(window);
    check(one.create(), "create");
    check(one.load(nullptr), "load");
    check(one.activate(), "activate");
    frames(one, 3);
    one.show(false);
    if (!one.release(5000)) fail("the control library stayed loaded");
  });
}

// The two libraries loaded and unloaded with nothing made: what the C
// library keeps of each loading, the floor under create_release.
void librariesAlone(benchmark::State& state) {
  soak(state, kWarmUp, [&] {
    for (const char* name : {"libmobuControl.so", "mobuRendererGL.so"}) {
      void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (!library) fail(dlerror());
      dlclose(library);
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = {argv[0]};
  std::vector<std::string> scenes;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--reps=", 7) == 0)
      repetitions = std::atoi(argv[i] + 7);
    else if (argv[i][0] == '-')
      args.push_back(argv[i]);
    else
      scenes.push_back(argv[i]);
  }
  if (scenes.size() != 4 || repetitions <= 0)
    fail("usage: soak_host DEMO CAPTURE MESHES EFFECTS [--reps=N] [benchmark flags]");
  demoScene = scenes[0];
  captureScene = scenes[1];
  meshesScene = scenes[2];
  effectScenes = scenes[3];
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());

  window = TriangleHost::hostWindowOpen("Soak-Host", "soak_host", &cWindow::procedureDefault);
  if (!window) return 1;

  const int reps = repetitions;
  const auto unit = benchmark::kMillisecond;
  benchmark::RegisterBenchmark("soak/create_release", createRelease)->Iterations(std::max(reps / 2, 10))->Unit(unit);
  benchmark::RegisterBenchmark("soak/libraries_alone", librariesAlone)->Iterations(reps)->Unit(unit);
  benchmark::RegisterBenchmark("soak/LoadSceneFromFile", sceneRepeat, &ITarnwickCtl::LoadSceneFromFile,
                               "LoadSceneFromFile")->Iterations(reps)->Unit(unit);
  benchmark::RegisterBenchmark("soak/put_URL", sceneRepeat, &ITarnwickCtl::put_URL, "put_URL")->Iterations(reps)->Unit(unit);
  benchmark::RegisterBenchmark("soak/automation_mesh", automationMesh)->Iterations(reps)->Unit(unit);
  benchmark::RegisterBenchmark("soak/hide_show", hideShow)->Iterations(reps)->Unit(unit);
  benchmark::RegisterBenchmark("soak/movie_capture", movieCapture)->Iterations(reps / 4)->Unit(unit);
  benchmark::RegisterBenchmark("soak/replace_100000_meshes", meshesReplaced)->Iterations(3)->Unit(unit);
  benchmark::RegisterBenchmark("soak/distinct_scenes", distinctScenes)->Iterations(kDistinctScenes)->Unit(unit);
  benchmark::RegisterBenchmark("soak/load_again", loadAgain)->Iterations(kScenesLoadedAgain)->Unit(unit);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  if (container) {
    container->show(false);
    container->release(5000);
    container.reset();
  }
  window->destroy();
  windowsPump(0);
  windowDisplayClose();
  // A filter that leaves load_again out has no ratio to give.
  if (loadAgainRatio > 0)
    std::printf("ratio %.3f\n", loadAgainRatio);
  else
    std::printf("ratio n/a\n");
  return 0;
}
