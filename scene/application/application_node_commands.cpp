// Console commands on single components, timelines and nodes, and on the
// whole scene's transport:
//   actionstartworld                         starts the current scene
//   actionEnable <component>, <bool>         enables or disables
//   actionShow node=<c>, actionHide node=<c> enables, disables
//   actionAnimSpeed node=<timeline>, _, <f>  speed f, keeping the direction
//   actionstart <timeline>                   plays from the start
//   actionAnimPlay, actionAnimRewind, actionAnimStop [node=<timeline>]
//                                            one timeline, or the scene's
//   actionAnimGoto node=<timeline>, _, <p>   to p percent of its length
//   actionAnimReverse node=<timeline>        turns it round
//   actionAnimJogForward, actionAnimJogBackward [node=<timeline>]
//                                            one frame on or back
//   actionmoveabs <node>, <matrix>           local transform := matrix
//   actionmovelocal <node>, <matrix>         local transform := local x matrix
//   actionTeleport node=<node>               the viewer to a camera or start point
//   actionpopup <file>[, <bool>]             a picture over the view
//   scenebackground <r>, <g>, <b>            the sky colour
// A command that cannot read its arguments says so and changes nothing.
#include <algorithm>
#include <cstdint>
#include <string>

#include "scene/animation/timeline.h"
#include "scene/application/application.h"
#include "scene/application/application_commands.h"
#include "scene/application/command_define.h"
#include "scene/core/command_arguments.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/navigation/controller.h"
#include "scene/node/node_popup.h"
#include "scene/node/node_surroundings.h"
#include "util/system/stopwatch.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::tTime;

namespace {

// The timeline named "node", for commands that otherwise act on the whole
// scene: false, with the error set, when "node" is given but is no
// timeline; true with a null timeline when "node" is not given.
bool optionalTimeline(cContext& context, cRefPtr<cTimeline>& timeline) {
  if (argumentObject(context, "node", timeline) || !argumentGiven(context, "node")) return true;
  context.errorSet("Expected <Timeline>\n");
  return false;
}

// One frame of the current scene in milliseconds (1000 / fps, cut towards
// zero); 0 without a scene or at 0 frames a second.
int32_t frameStep() {
  const cScene* scene = cScene::current();
  return scene && scene->fps() != 0 ? int32_t(1000u / scene->fps()) : 0;
}

// The update clock's time moved back by `ms`: an update of a timeline
// from there advances it by `ms` of play (negative: back).
tTime clockTimeBefore(int32_t ms) { return tTime(uint32_t(updateClock().time()) - uint32_t(ms)); }

// The negation of a speed; the one speed without a negation stays at the
// other end of the range.
Base::tTimeDelta negated(Base::tTimeDelta speed) {
  return Base::tTimeDelta(int32_t(speed) == INT32_MIN ? INT32_MAX : -int32_t(speed));
}

void startWorldCommand(cRefPtr<cContext>&, cEvent*) {
  if (cScene* scene = cScene::current()) scene->start();
}

void enableCommand(cRefPtr<cContext>& context, cEvent*) {
  if (!context) return;
  cRefPtr<cSceneComponent> component;
  bool enabled = false;
  if (!argumentObject(*context, 0, component) || !argumentRead(*context, 1, enabled)) {
    context->errorSet("Expected <component>, <bool>\n");
    return;
  }
  component->enabledSet(enabled);
}

void showOrHide(cRefPtr<cContext>& context, bool show) {
  if (!context) return;
  cRefPtr<cSceneComponent> component;
  if (!argumentObject(*context, "node", component)) {
    context->errorSet("Expected <component>\n");
    return;
  }
  component->enabledSet(show);
}
void showCommand(cRefPtr<cContext>& context, cEvent*) { showOrHide(context, true); }
void hideCommand(cRefPtr<cContext>& context, cEvent*) { showOrHide(context, false); }

void animSpeedCommand(cRefPtr<cContext>& context, cEvent*) {
  if (!context) return;
  if (context->argumentCount() == 0) {
    context->errorSet("Expected <timeline>, <speed>\n");
    return;
  }
  cRefPtr<cTimeline> timeline;
  if (!argumentObject(*context, "node", timeline)) {
    context->errorSet("Expected <timeline>\n");
    return;
  }
  float speed = 0.0f;
  if (!argumentRead(*context, 2, speed)) {
    context->errorSet("Expected <speed>\n");
    return;
  }
  // Kept off INT32_MIN, so that the negation below always exists.
  const Base::tTimeDelta scaled(std::max(truncateToInt32(double(speed) * 1000.0), -INT32_MAX));
  // A timeline standing or running backwards keeps running backwards.
  timeline->speedSet(int32_t(timeline->speed()) <= 0 ? negated(scaled) : scaled);
}

void startCommand(cRefPtr<cContext>& context, cEvent*) {
  if (!context) return;
  cRefPtr<cTimeline> timeline;
  if (!argumentObject(*context, 0, timeline)) {
    context->errorSet("Expected <Timeline>\n");
    return;
  }
  timeline->inputSet(tTime(0));
  timeline->enabledSet(true);
}

void playCommand(cRefPtr<cContext>& context, cEvent*) {
  if (!context) return;
  cRefPtr<cTimeline> timeline;
  if (!optionalTimeline(*context, timeline)) return;
  if (timeline)
    timeline->start();
  else if (cScene* scene = cScene::current())
    scene->play();
}

void rewindCommand(cRefPtr<cContext>& context, cEvent*) {
  if (!context) return;
  cRefPtr<cTimeline> timeline;
  if (!optionalTimeline(*context, timeline)) return;
  if (!timeline) {
    if (cScene* scene = cScene::current()) scene->rewind();
    return;
  }
  timeline->enabledSet(true);
  timeline->inputSet(tTime(0));
  timeline->outputSet(timeline->in());
  timeline->updateSelf(updateClock().time());
  timeline->enabledSet(false);
}

void stopCommand(cRefPtr<cContext>& context, cEvent*) {
  if (!context) return;
  cRefPtr<cTimeline> timeline;
  if (!optionalTimeline(*context, timeline)) return;
  if (timeline)
    timeline->enabledSet(false);
  else if (cScene* scene = cScene::current())
    scene->stop();
}

void gotoCommand(cRefPtr<cContext>& context, cEvent*) {
  if (!context) return;
  cRefPtr<cTimeline> timeline;
  float percent = 0.0f;
  if (!argumentObject(*context, "node", timeline) || !argumentRead(*context, 2, percent)) {
    context->errorSet("Expected <Timeline>, <position>\n");
    return;
  }
  const bool playing = timeline->enabled();
  timeline->enabledSet(true);
  // Times compare as signed milliseconds.
  const int64_t length = int64_t(int32_t(uint32_t(timeline->out()))) - int64_t(int32_t(uint32_t(timeline->in())));
  const int32_t position = truncateToInt32(double(length) * double(percent)) / 100;
  timeline->inputSet(tTime(uint32_t(position)));
  timeline->outputSet(tTime(uint32_t(position)));
  timeline->updateSelf(updateClock().time());
  timeline->enabledSet(playing);
}

void reverseCommand(cRefPtr<cContext>& context, cEvent*) {
  if (!context) return;
  cRefPtr<cTimeline> timeline;
  if (!argumentObject(*context, "node", timeline)) {
    context->errorSet("Expected <Timeline>\n");
    return;
  }
  timeline->speedSet(negated(timeline->speed()));
}

// One frame on (direction 1) or back (-1): a timeline is played by that
// much and left stopped; without one, the whole scene steps.
void jog(cRefPtr<cContext>& context, int direction) {
  const int32_t step = direction * frameStep();
  cRefPtr<cTimeline> timeline;
  if (context && !optionalTimeline(*context, timeline)) timeline = nullptr;
  if (!timeline) {
    cScene* scene = cScene::current();
    if (scene && step != 0) scene->frameStep(step);
    return;
  }
  timeline->enabledSet(true);
  if (step != 0) timeline->updateSelf(clockTimeBefore(step));
  timeline->enabledSet(false);
}
void jogForwardCommand(cRefPtr<cContext>& context, cEvent*) { jog(context, 1); }
void jogBackwardCommand(cRefPtr<cContext>& context, cEvent*) { jog(context, -1); }

// The node and matrix of the transform commands; false, with the error set,
// when either cannot be read.
bool nodeAndMatrix(cRefPtr<cContext>& context, cRefPtr<cNode>& node, Base::cMatrix4<float>& matrix) {
  if (!context) return false;
  if (argumentObject(*context, 0, node) && argumentRead(*context, 1, matrix)) return true;
  context->errorSet("Expected <node>,<transform>\n");
  return false;
}

// transformSet stores only a changed matrix, and marks the world transform
// to be recomputed when it does.
void moveAbsCommand(cRefPtr<cContext>& context, cEvent*) {
  cRefPtr<cNode> node;
  Base::cMatrix4<float> matrix;
  if (nodeAndMatrix(context, node, matrix)) node->transformSet(matrix);
}

void moveLocalCommand(cRefPtr<cContext>& context, cEvent*) {
  cRefPtr<cNode> node;
  Base::cMatrix4<float> matrix;
  if (nodeAndMatrix(context, node, matrix)) node->transformSet(node->transform() * matrix);
}

// The viewer jumps to the camera "node" (or its first child camera), else
// to "node" as a start point.
void teleportCommand(cRefPtr<cContext>& context, cEvent*) {
  if (!context) return;
  cRefPtr<cNode> node;
  if (!argumentObject(*context, "node", node)) {
    context->errorSet("Expected <camera>,<target>\n");
    return;
  }
  if (cController* controller = cController::current()) controller->jumpTo(node);
}

void popupCommand(cRefPtr<cContext>& context, cEvent*) {
  if (!context) return;
  std::string file;
  if (!argumentRead(*context, 0, file)) {
    context->errorSet("Expected <image file>, <bool>\n");
    return;
  }
  bool flag = true;
  argumentRead(*context, 1, flag);
  const cRefPtr<cView> view = cApplication::instance().view();
  if (file.empty() || !view) return;
  view->overlaySet(cRefPtr<cNodePopup>(new cNodePopup(file, flag)));
}

void backgroundCommand(cRefPtr<cContext>& context, cEvent*) {
  if (!context) return;
  int32_t r = 0, g = 0, b = 0;
  if (!argumentRead(*context, 0, r) || !argumentRead(*context, 1, g) || !argumentRead(*context, 2, b)) {
    context->errorSet("Expected <r>,<g>,<b>");
    return;
  }
  if (const cRefPtr<cNodeBackground> background = cApplication::instance().background())
    background->skySet(Base::cColour(uint8_t(b & 0xFF), uint8_t(g & 0xFF), uint8_t(r & 0xFF), 0xFF));
}

}  // namespace

TW_APPLICATION_COMMAND(commandActionStartWorld, "actionstartworld", "restart world", startWorldCommand)
TW_APPLICATION_COMMAND(commandActionEnable, "actionEnable", "Enable/disable a component", enableCommand)
TW_APPLICATION_COMMAND(commandActionShow, "actionShow", "Show a component", showCommand)
TW_APPLICATION_COMMAND(commandActionHide, "actionHide", "Hide a component", hideCommand)
TW_APPLICATION_COMMAND(commandAnimSpeed, "actionAnimSpeed", "Set animation speed", animSpeedCommand)
TW_APPLICATION_COMMAND(commandActionStart, "actionstart", "restart object", startCommand)
TW_APPLICATION_COMMAND(commandAnimPlay, "actionAnimPlay", "Play animations", playCommand)
TW_APPLICATION_COMMAND(commandAnimRewind, "actionAnimRewind", "Rewind animations", rewindCommand)
TW_APPLICATION_COMMAND(commandAnimStop, "actionAnimStop", "Stop animations", stopCommand)
TW_APPLICATION_COMMAND(commandAnimGoto, "actionAnimGoto", "Set animation position", gotoCommand)
TW_APPLICATION_COMMAND(commandAnimReverse, "actionAnimReverse", "Reverse object direction", reverseCommand)
TW_APPLICATION_COMMAND(commandAnimJogForward, "actionAnimJogForward", "Jog animation forwards", jogForwardCommand)
TW_APPLICATION_COMMAND(commandAnimJogBackward, "actionAnimJogBackward", "Jog animation backwards", jogBackwardCommand)
TW_APPLICATION_COMMAND(commandMoveAbs, "actionmoveabs", "Set node transform", moveAbsCommand)
TW_APPLICATION_COMMAND(commandMoveLocal, "actionmovelocal", "Set node transform in local space", moveLocalCommand)
TW_APPLICATION_COMMAND(commandActionTeleport, "actionTeleport", "Jump viewer to camera or start position",
                       teleportCommand)
TW_APPLICATION_COMMAND(commandActionPopup, "actionpopup", "Show a picture from an image file", popupCommand)
TW_APPLICATION_COMMAND(commandSceneBackground, "scenebackground", "Set background colour", backgroundCommand)

}  // namespace Tarnwick::Scene
