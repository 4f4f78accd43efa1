// Loads scene objects from arbitrary bytes in an object stream, as scene and
// node files hold them, then runs what was read: node trees are updated
// (whatever the file says, the result must be a tree that the update walks
// once and that goes away cleanly), timelines are played over long and
// short times, animations are read and reduced, evaluators updated.
#include <cstdint>
#include <vector>

#include "fuzz/support/object_read.h"
#include "scene/animation/evaluator.h"
#include "scene/animation/timeline.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "util/system/stopwatch.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;

namespace {

// Keeps every readable type of the library in the program.
[[maybe_unused]] const void* const types[] = {&Scene::cAnimationBool::description_,
                                              &Scene::cAnimationScalar::description_,
                                              &Scene::cAnimationVector3::description_,
                                              &Scene::cAnimationQuaternion::description_,
                                              &Scene::cEvaluatorBool::description_,
                                              &Scene::cEvaluatorPRS::description_,
                                              &Scene::cEvaluatorScalar::description_,
                                              &Scene::cEvaluatorTrigger::description_,
                                              &Scene::cEvaluatorVector3::description_};

void run(cSerializable* object) {
  const int32_t now = updateClock().nowMs();
  if (auto* timeline = dynamic_cast<Scene::cTimeline*>(object)) {
    timeline->start();
    for (int64_t elapsed : {1LL, -7LL, 33LL, 2400000LL, -2147483647LL})
      timeline->updateSelf(Base::tTime(uint32_t(int64_t(now) - elapsed)));
  } else if (auto* animation = dynamic_cast<Scene::cAnimation*>(object)) {
    animation->hasKeysBetween(-100, 100);
    animation->isConstant();
    if (auto* scalar = dynamic_cast<Scene::cAnimationScalar*>(object)) {
      for (int32_t t : {INT32_MIN, -1, 0, 250, INT32_MAX}) scalar->evaluate(t);
    }
    animation->keysReduce();
  } else if (auto* evaluator = dynamic_cast<Scene::cEvaluator*>(object)) {
    for (uint32_t t : {0u, 500u, 0x80000000u, 0xFFFFFFFFu}) {
      evaluator->evaluationTimeSet(Base::tTime(t));
      evaluator->updateSelf(Base::tTime(0));
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cRefPtr<Scene::cScene> scene(new Scene::cScene("Fuzz"));
  std::vector<cRefPtr<Scene::cNode>> roots;
  Fuzz::objectsRead(data, size, 4, [&](const cRefPtr<cSerializable>& object) {
    if (auto* node = dynamic_cast<Scene::cNode*>(object.get()))
      roots.emplace_back(node);
    else if (object)
      run(object.get());
  });
  for (auto& root : roots) {
    root->parentSet(scene->world());
    root->enabledSet(true);
  }
  scene->update();
  for (auto& root : roots) root->parentSet(nullptr);
  scene->update();
  return 0;
}
