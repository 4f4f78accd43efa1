// Writes the scene of the soak's movie-capture row: the default scene whose
// world timeline runs "snapcapture" at 20 ms and "snaprestore" at 100 ms,
// so that each load records a few frames and captures them as a movie.
//
//   soak_capture_scene FILE
#include <cstdio>

#include "scene/animation/timeline.h"
#include "scene/application/application.h"
#include "scene/application/application_commands.h"
#include "util/event/builtin.h"
#include "util/event/event.h"

namespace {

using namespace Tarnwick;

bool commandAt(Scene::cTimeline& timeline, int32_t ms, const char* name) {
  Util::cRefPtr<Util::cAction> command(Util::cActionBuiltin::find(name).get());
  if (!command) return false;
  timeline.timeEvent(0, ms)->add(command, nullptr);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: soak_capture_scene FILE\n");
    return 2;
  }
  Scene::cApplication& app = Scene::cApplication::instance();
  app.defaultSceneCreate(1.0f);
  Scene::registerApplicationCommands();
  Scene::cTimeline& timeline = *app.scene()->timeline();
  const bool made = commandAt(timeline, 20, "snapcapture") && commandAt(timeline, 100, "snaprestore");
  const bool saved = made && app.sceneSave(argv[1], nullptr);
  app.sceneDestroy();
  return saved ? 0 : 1;
}
