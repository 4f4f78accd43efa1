// The application's own console commands, and the order in which the
// module registers every command of the application.
#include "scene/application/application_commands.h"

#include <string>

#include "scene/application/application.h"
#include "scene/core/command_arguments.h"
#include "scene/core/scene_commands.h"
#include "scene/core/stored_actions.h"
#include "scene/material/material_defaults.h"
#include "scene/navigation/controller.h"
#include "scene/node/node_environment.h"
#include "scene/render/view.h"
#include "util/event/action_origin.h"
#include "util/event/context.h"
#include "util/value/value.h"

namespace Tarnwick::Scene {

using namespace Util;

namespace {

// Argument 0 as text; false when it is missing or does not convert. What
// the operations find wrong they report in their own log lines.
bool firstArgument(const cRefPtr<cContext>& context, std::string& text) {
  return context && argumentRead(*context, 0, text);
}

// The renderer is the user's and the host's: a scene's action may not
// change it (each change loads the plug-in again). Asked for inside a frame
// or a firing, the change waits for the frame's end.
void rendererLoadCommand(cRefPtr<cContext>& context, cEvent*) {
  std::string name;
  if (!firstArgument(context, name) || storedRefused("apprendererload")) return;
  cApplication::instance().changeRun(cApplication::eChange::Renderer, name,
                                     [name] { cApplication::instance().rendererLoad(name, false); });
}

void loadCommand(cRefPtr<cContext>& context, cEvent*) {
  std::string file;
  if (firstArgument(context, file)) cApplication::instance().sceneLoadFile(file.c_str(), nullptr);
}

void saveCommand(cRefPtr<cContext>& context, cEvent*) {
  std::string file;
  if (firstArgument(context, file)) cApplication::instance().sceneSave(file.c_str(), nullptr);
}

void directoryAddCommand(cRefPtr<cContext>& context, cEvent*) {
  std::string folder;
  if (!firstArgument(context, folder)) return;
  // A scene's action widens the search path within its own file's folder,
  // and for as long as the scene is open.
  const bool byScene = cActionOrigin::current();
  if (std::string inside; byScene) {
    if (!storedFolderAllowed(folder, inside)) return;
    folder = std::move(inside);
  }
  cApplication::instance().searchPathAdd(folder, byScene);
}

}  // namespace

cActionBuiltin* commandAppRendererLoad() {
  static cActionBuiltin command("apprendererload", "Reload renderer", &rendererLoadCommand);
  return &command;
}
cActionBuiltin* commandAppLoad() {
  static cActionBuiltin command("appload", "Load application state", &loadCommand);
  return &command;
}
cActionBuiltin* commandAppSave() {
  static cActionBuiltin command("appsave", "Save application state", &saveCommand);
  return &command;
}
cActionBuiltin* commandAppDirAdd() {
  static cActionBuiltin command("appdiradd", "Add a directory to search path", &directoryAddCommand);
  return &command;
}

void registerApplicationCommands() {
  commandAppRendererLoad();
  commandAppLoad();
  commandAppSave();
  commandAppDirAdd();
}

const std::vector<cActionBuiltin*>& applicationCommands() {
  // Made in this order, so registered in this order: the first
  // registration of a name wins, in this module and against a plug-in's.
  static const std::vector<cActionBuiltin*> commands = {
      commandAppRendererLoad(),
      commandAppLoad(),
      commandAppSave(),
      commandAppDirAdd(),
      commandShowBoxes(),
      commandDumpEffect(),
      commandSceneEnvironment(),
      commandViewVisibility(),
      commandViewStats(),
      commandActionStartWorld(),
      commandActionWalk(),
      commandActionFly(),
      commandActionOrbit(),
      commandActionEnable(),
      commandActionShow(),
      commandActionHide(),
      commandAnimSpeed(),
      commandActionStart(),
      commandAnimPlay(),
      commandAnimRewind(),
      commandAnimStop(),
      commandAnimGoto(),
      commandAnimReverse(),
      commandAnimJogForward(),
      commandAnimJogBackward(),
      commandMoveAbs(),
      commandMoveLocal(),
      commandActionMoveWorld(),
      commandActionTeleport(),
      commandActionLookAhead(),
      commandActionPopup(),
      commandSoundPlay(),
      commandSoundStop(),
      commandSceneBackground(),
      commandNodeSave(),
      commandNodeLoad(),
      commandSceneAdd(),
      commandSceneRemove(),
      commandSceneLoad(),
      commandSceneProps(),
      commandSceneRestore(),
      commandEffectsDump(),
      commandEffectsRestore(),
      commandSceneWorld(),
      commandSceneTextures(),
      commandSceneMaterials(),
      commandSceneMeshes(),
      commandSceneNodes(),
      commandSceneComponents(),
      commandFindSharedMeshes(),
      commandHighlight(),
      commandSnapCapture(),
      commandSnapRestore(),
      commandUpdateTraceOn(),
      commandUpdateTraceOff(),
  };
  return commands;
}

namespace {
[[maybe_unused]] const bool registered = (applicationCommands(), true);
}  // namespace

}  // namespace Tarnwick::Scene
