// A program that makes and drops a node while its static objects are still
// being made, before those of the engine's types (the program's own come
// first), run by the suite as a process of its own. The node holds a loop:
// an action connection whose action binds a value naming the connection.
// Letting go of the node reads nothing that is not made yet, and the loop
// goes with it.
//
// Exit status 0 when the loop went with the node; 1 when it was kept.
#include <cstdio>

#include "scene/core/node_dummy.h"
#include "util/event/action.h"
#include "util/object/connection.h"
#include "util/value/value.h"

namespace {

using namespace Tarnwick;
using Util::cRefPtr;

int gone = 0;

class cProbe final : public Util::cAction {
 public:
  ~cProbe() override { ++gone; }
  void execute(cRefPtr<Util::cContext>&, Util::cEvent*) override {}
};

const bool dropped = [] {
  cRefPtr<Scene::cNode> node(new Scene::cNodeDummy("Early"));
  cRefPtr<Util::cConnectionAction> connection(new Util::cConnectionAction);
  cRefPtr<Util::cValue> names = Util::cValueOf<Util::kValueRef>::create(cRefPtr<Util::cSerializable>(connection));
  connection->actionSet(cRefPtr<Util::cAction>(new Util::cActionWithArguments(new cProbe, {names})));
  node->connectionList().push_back(connection);
  return true;
}();

}  // namespace

int main() {
  if (gone == 1) return 0;
  std::fprintf(stderr, "the loop the node held before main was kept\n");
  return 1;
}
