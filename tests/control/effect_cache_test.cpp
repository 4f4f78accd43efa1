// A host that opens scene after scene, each with effects of its own: the
// viewer control linked into the test, embedded by the container in a
// headless window, with the GL plug-in of this build (found in the install
// folder of a temporary registry) drawing on Mesa's llvmpipe. The scenes
// come from tw_effect_scenes, written with the engine's own calls.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

// Under AddressSanitizer malloc is the sanitizer's, which answers for the
// heap itself.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define TW_HEAP_OF_SANITIZER 1
#endif
#endif

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/container/container.h"
#include "platform/com/bstr.h"
#include "platform/com/client.h"
#include "platform/window/window_headless.h"
#include "scene/application/application.h"
#include "scene/core/scene.h"
#include "scene/material/material.h"
#include "tests/support/debug_capture.h"
#include "tests/support/shell.h"
#include "tests/support/temp_registry.h"
#include "util/event/action.h"
#include "util/event/context.h"
#include "viewer/control.h"

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;
using namespace Platform;
using Scene::cApplication;
using Util::cRefPtr;
using tEffects = std::map<std::string, cRefPtr<Renderer::cEffect>>;

constexpr int kScenes = 10;
constexpr int kMaterials = 10;

// The heap in use (malloc's arenas and mapped blocks, after they gave back
// what they could) and the pages resident, in bytes.
struct tMemory {
  long long heap = 0, resident = 0;
};

tMemory memoryNow() {
  tMemory now;
#ifdef TW_HEAP_OF_SANITIZER
  now.heap = static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
  malloc_trim(0);
  const struct mallinfo2 info = mallinfo2();
  now.heap = static_cast<long long>(info.uordblks + info.hblkhd);
#endif
  long long size = 0, pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lld %lld", &size, &pages) != 2) pages = 0;
    std::fclose(statm);
  }
  now.resident = pages * ::sysconf(_SC_PAGESIZE);
  return now;
}

class ControlEffects : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(registry_.make("tw_control_effects", fs::path(TW_RENDERER_GL_PLUGIN).parent_path().c_str()));
    dir_ = registry_.dir();
    ASSERT_EQ(shellRun(std::string("'") + TW_EFFECT_SCENES + "' '" + dir_ + "' " + std::to_string(kScenes) + " " +
                       std::to_string(kMaterials)),
              0);
    cComPtr<IUnknown> control;
    ASSERT_EQ(Viewer::CTarnwickCtl::create(IUnknown::iid, control.outVoid()), S_OK);
    ASSERT_EQ(container_.attach(control.get()), S_OK);
    ASSERT_EQ(container_.load(nullptr), S_OK);
    ASSERT_EQ(container_.activate(), S_OK);
    ASSERT_EQ(queryInterface(container_.object(), viewer_.out()), S_OK);
  }
  void TearDown() override {
    viewer_ = nullptr;
    container_.release(5000);
    windowsPump(0);
    registry_.release();
  }

  // The scene file loaded through the control, as a host loads it, and
  // drawn for two frames.
  void open(const std::string& name) {
    const std::string file = dir_ + "/" + name + ".vexa";
    ASSERT_EQ(viewer_->LoadSceneFromFile(cBstr(file.c_str()).get()), S_OK);
    ASSERT_EQ(app_.loadedFile(), file);
    ASSERT_EQ(container_.framesRun(2, 60000), Host::cContainer::eFramesEnd::Drawn) << name;
  }

  // The effect cache as the console command "gleffects" lists it: each key
  // with the references held on its effect outside the cache.
  std::map<std::string, int> effectCache() {
    const cRefPtr<Util::cActionBuiltin> command = Util::cActionBuiltin::find("gleffects");
    if (!command) return ADD_FAILURE() << "no command gleffects", std::map<std::string, int>{};
    cDebugCapture log;
    cRefPtr<Util::cContext> context(new Util::cContext(Util::cContext::tArguments{}));
    command->execute(context, nullptr);
    std::map<std::string, int> cache;
    for (const std::string& line : log.texts()) {
      int index = 0, users = 0, read = 0;
      if (std::sscanf(line.c_str(), "%d: %d %n", &index, &users, &read) != 2 || index != int(cache.size()))
        return ADD_FAILURE() << "not a line of the list: " << line, cache;
      cache[line.substr(size_t(read), line.size() - size_t(read) - 1)] = users;
    }
    return cache;
  }

  // The effects the materials of the open scene draw with, by material.
  tEffects sceneEffects() {
    tEffects effects;
    for (const cRefPtr<Scene::cMaterial>& material : app_.scene()->materials<Scene::cMaterial>())
      if (material->nameString().starts_with("Paint-")) effects[material->nameString()] = material->effect();
    return effects;
  }

  cApplication& app_ = cApplication::instance();
  cTempRegistry registry_;
  std::string dir_;
  cWindowHeadless host_{320, 240};
  Host::cContainer container_{&host_};
  cComPtr<Viewer::ITarnwickCtl> viewer_;
};

// Ten scenes of ten effects each (compiling one takes about 12 ms on
// llvmpipe, and several times that under the sanitizers: this is as many
// as keeps the test to a few seconds), every scene opened twice in a row,
// then the empty scene again: the second opening of a scene draws with the
// very effects of the first (the test holds them meanwhile, so that no
// effect compiled again could take the place of one let go of), and in the
// end the cache holds what the empty scene holds, no more, and the memory
// of the hundred effects is given back.
//
// Memory is the heap in use: each effect held about 2.7 MB of it on
// llvmpipe (its programs and their shader variants), and it came back to
// within 0.1 MB of the first empty scene, with glibc's allocator as with
// the sanitizer's. The margin, 4 MB, is less than two effects, and well
// above what a run may keep of its own: allocator bookkeeping and tables
// first grown in a later scene. The resident size came back as well (to
// within 3 MB; pages of code first touched in later scenes stay), but not
// under the sanitizers, whose allocator keeps what is freed for a while,
// and it moves with what the system does with pages: it is printed, not
// checked.
TEST_F(ControlEffects, ScenesOpenedInTurnLeaveOnlyTheEffectsOfTheSceneOpenNow) {
  open("empty");
  const std::map<std::string, int> emptyCache = effectCache();
  ASSERT_FALSE(emptyCache.empty()) << "the default nodes draw with effects";
  for (const auto& [key, users] : emptyCache) EXPECT_GT(users, 0) << key;
  const tMemory before = memoryNow();

  tMemory peak;
  for (int s = 0; s < kScenes; ++s) {
    const std::string name = "scene-" + std::to_string(s);
    open(name);
    const tEffects first = sceneEffects();
    ASSERT_EQ(first.size(), size_t(kMaterials)) << name;
    open(name);
    const tEffects again = sceneEffects();
    ASSERT_EQ(again.size(), first.size()) << name;
    for (const auto& [material, effect] : again) {
      ASSERT_TRUE(effect) << material;
      EXPECT_EQ(effect, first.at(material)) << name << ": " << material << " has an effect compiled again";
    }
    const tMemory now = memoryNow();
    if (now.heap > peak.heap) peak = now;
  }

  open("empty");
  std::map<std::string, int> left = effectCache();
  for (const auto& [key, users] : emptyCache) {
    EXPECT_EQ(left[key], users) << key;
    left.erase(key);
  }
  EXPECT_TRUE(left.empty()) << left.size() << " effects of the scenes before are still cached";
  const tMemory after = memoryNow();
  std::printf("heap %.1f MB after the first empty scene, %.1f MB at most with the scenes, %.1f MB after the last;"
              " resident %.1f, %.1f and %.1f MB\n",
              double(before.heap) / 1e6, double(peak.heap) / 1e6, double(after.heap) / 1e6,
              double(before.resident) / 1e6, double(peak.resident) / 1e6, double(after.resident) / 1e6);
  EXPECT_LT(after.heap - before.heap, 4'000'000);
}

}  // namespace
}  // namespace Tarnwick::Test
