// A material whose effect cannot be made for want of memory: std::bad_alloc
// thrown from any allocation of its restore (the style and view wraps, the
// effect text's generation, the request, the binding of its values) refuses
// it its effect with a log line, it draws with "Standard", and it asks
// again later. This program replaces the global allocation functions with
// ones that can fail one chosen allocation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "scene/material/material.h"
#include "tests/material/material_fixture.h"

namespace {

// Counts down the allocations while armed; the one that reaches zero
// throws, and the count disarms.
thread_local long failIn = 0;

void* allocate(std::size_t size) {
  if (failIn > 0 && --failIn == 0) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace Tarnwick::Test {
namespace {

using Scene::cMaterial;

class MaterialMemory : public cMaterialTest {};

// Every allocation of a restore in turn fails once: the restore never
// throws, and the material ends with its own effect (the failure fell
// after it was made) or with "Standard", said in the log and waiting to
// ask again; the first restore with nothing failing gives its own effect.
TEST_F(MaterialMemory, AnAllocationThatFailsInARestoreRefusesTheEffectAndTheFrameGoesOn) {
  tEffectScript script;
  script.passes = {{"FrontToBack", 1u << Renderer::kLayerFrontToBack, {Renderer::kVertexPosition}, {}}};
  script.parameters = {{"World", "World", Util::kValueMatrix4f, 1, {}}};
  renderer->effectScriptDefaultSet(script);
  cRefPtr<cMaterial> material(new cMaterial("Wire", "WireColour"));
  int refusedSeen = 0;
  bool completed = false;
  for (long n = 1; n < 100000 && !completed; ++n) {
    cLogLines log;
    material->invalidate(renderer.get());
    failIn = n;
    ASSERT_NO_THROW(material->validate(renderer.get())) << n;
    completed = failIn > 0;
    failIn = 0;
    ASSERT_TRUE(material->effect()) << n;
    const std::string name = material->effect()->name();
    if (name == "Standard") {
      ++refusedSeen;
      EXPECT_TRUE(material->effectWaiting()) << n;
      bool said = false;
      for (const cLogLines::tLine& line : log.lines)
        said |= line.text.find("Effect of material \"Wire\" not made: out of memory; it draws with Standard") == 0;
      EXPECT_TRUE(said || (refusedSeen & (refusedSeen - 1)) != 0) << n;
    } else {
      EXPECT_EQ(name, "cgfx") << n;
    }
  }
  EXPECT_TRUE(completed);
  std::printf("%d of the restore's allocations refused its effect\n", refusedSeen);
  EXPECT_GT(refusedSeen, 10) << "the generation allocates: some of its allocations failed";
  EXPECT_STREQ(material->effect()->name(), "cgfx");
  EXPECT_FALSE(material->effectWaiting());
}

}  // namespace
}  // namespace Tarnwick::Test
