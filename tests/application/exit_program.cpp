// A program that ends as a host may end, run by the suite as a process of
// its own, so that the sanitizers see the whole of its end: the statics of
// the modules going after the application singleton and whatever it still
// holds. It also writes the scenes the host's runs are given.
//
//   exit_program destroy            every reference set and a recording
//                                   running; sceneDestroy must let all of
//                                   it go, then the end
//   exit_program hold               the same, and the end with the scene
//                                   still held; a node that a static made
//                                   before any node holds goes after the
//                                   numbering of nodes would have
//   exit_program scene FILE         writes the default scene with its
//                                   "captureMovieCamera" set, whose world
//                                   timeline runs "snapcapture" at 50 ms
//
// Exit status 0 when the program ended as it should; 1 when sceneDestroy
// left a reference or the scene could not be written; 2 on a usage error.
#include <cstdio>
#include <string>

#include "scene/animation/timeline.h"
#include "scene/application/application.h"
#include "scene/application/application_commands.h"
#include "tests/application/held_references.h"
#include "util/event/builtin.h"
#include "util/event/event.h"

namespace {

using namespace Tarnwick;

// The command of that name as a listener of the world timeline's time.
bool commandAt(Scene::cTimeline& timeline, int32_t ms, const char* name) {
  Util::cRefPtr<Util::cAction> command(Util::cActionBuiltin::find(name).get());
  if (!command) return false;
  timeline.timeEvent(0, ms)->add(command, nullptr);
  return true;
}

int sceneWrite(Scene::cApplication& app, const char* file) {
  Scene::registerApplicationCommands();
  app.captureMovieCameraSet(app.camera());
  Scene::cTimeline& timeline = *app.scene()->timeline();
  if (!commandAt(timeline, 50, "snapcapture")) return 1;
  const bool saved = app.sceneSave(file, nullptr);
  app.sceneDestroy();
  return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 2 ? argv[1] : "";
  const bool scene = mode == "scene" && argc == 3;
  if (!scene && !(argc == 2 && (mode == "destroy" || mode == "hold"))) {
    std::fprintf(stderr, "usage: exit_program destroy | hold | scene FILE\n");
    return 2;
  }
  // Made before the first node, so ended after whatever the first node
  // makes: the ids its node gives back must still find their pool.
  static Util::cRefPtr<Scene::cNode> outliving;
  if (mode == "hold") outliving = new Scene::cNodeDummy("Outliving");
  Scene::cApplication& app = Scene::cApplication::instance();
  app.defaultSceneCreate(1.0f);
  if (scene) return sceneWrite(app, argv[2]);
  Test::holdEverything(app, 3);
  if (mode == "hold") return app.holdsScene() ? 0 : 1;

  app.sceneDestroy();
  app.supportUnmount();
  for (const std::string& name : Test::heldReferences(app)) std::fprintf(stderr, "still held: %s\n", name.c_str());
  if (!Test::heldReferences(app).empty() || app.holdsScene() || app.snapshotRecording()) return 1;
  return 0;
}
