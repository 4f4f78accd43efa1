// A program that keeps an evaluator in a static reference, set once main
// runs, and ends through exit, run by the suite as a process of its own so
// that the sanitizers see the whole of its end. A timeline drives the
// evaluator and the evaluator a node, through copy connections, and the
// evaluator also holds a loop: an action connection whose action binds a
// value naming the connection. The scene goes before exit; the evaluator is
// let go of while the statics go, after the attribute tables made since
// main began: letting go of it reads none of them, and the loop goes with
// it (the leak checker says so).
#include <cstdlib>

#include "scene/animation/evaluator.h"
#include "scene/animation/timeline.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "util/event/action.h"
#include "util/object/connection.h"
#include "util/value/value.h"

namespace {

using namespace Tarnwick;
using Util::cRefPtr;

// Set once the program runs, so ended before what was made meanwhile.
cRefPtr<Scene::cEvaluatorPRS> motion;

void motionMake() {
  cRefPtr<Scene::cTimeline> timeline(new Scene::cTimeline);
  cRefPtr<Scene::cNode> node(new Scene::cNode("Moving"));
  motion = new Scene::cEvaluatorPRS("Motion");
  new Util::cConnectionCopy(motion->attributeValue("animationTime"), timeline->attributeValue("output"));
  new Util::cConnectionCopy(node->attributeValue("transform"), motion->attributeValue("output"));
  cRefPtr<Util::cConnectionAction> loop(new Util::cConnectionAction);
  cRefPtr<Util::cValue> names = Util::cValueOf<Util::kValueRef>::create(cRefPtr<Util::cSerializable>(loop));
  loop->actionSet(cRefPtr<Util::cAction>(new Util::cActionWithArguments(new Util::cActionPrint("loop"), {names})));
  motion->connectionList().push_back(loop);
}

}  // namespace

int main() {
  {
    // Current from its making until it goes.
    cRefPtr<Scene::cScene> scene(new Scene::cScene("Exit"));
    motionMake();
    motion->update();
  }
  std::exit(0);
}
