// The console commands of the application. Each is a built-in command made
// on first call of its function; the module registers all of them while it
// loads, in the order of applicationCommands().
#pragma once

#include <string>
#include <vector>

#include "util/event/builtin.h"

namespace Tarnwick::Scene {

// The application's own:
//   apprendererload <name>   replaces the renderer
//   appload <file>           loads a scene file into the application
//   appsave <file>           saves the application to a scene file
//   appdiradd <folder>       adds a search path when the folder exists
Util::cActionBuiltin* commandAppRendererLoad();
Util::cActionBuiltin* commandAppLoad();
Util::cActionBuiltin* commandAppSave();
Util::cActionBuiltin* commandAppDirAdd();
// The four above, in that order.
void registerApplicationCommands();

// Scene content, debugging switches and snapshots.
Util::cActionBuiltin* commandDumpEffect();
Util::cActionBuiltin* commandViewVisibility();
Util::cActionBuiltin* commandSoundPlay();
Util::cActionBuiltin* commandSoundStop();
Util::cActionBuiltin* commandSceneAdd();
Util::cActionBuiltin* commandSceneRemove();
Util::cActionBuiltin* commandSceneProps();
Util::cActionBuiltin* commandSceneRestore();
Util::cActionBuiltin* commandSceneTextures();
Util::cActionBuiltin* commandSceneMaterials();
Util::cActionBuiltin* commandSceneMeshes();
Util::cActionBuiltin* commandSceneNodes();
Util::cActionBuiltin* commandSceneComponents();
Util::cActionBuiltin* commandFindSharedMeshes();
Util::cActionBuiltin* commandHighlight();
Util::cActionBuiltin* commandSnapCapture();
Util::cActionBuiltin* commandSnapRestore();
Util::cActionBuiltin* commandUpdateTraceOn();
Util::cActionBuiltin* commandUpdateTraceOff();

// Components, timelines, node transforms, the picture overlay and the
// background colour.
Util::cActionBuiltin* commandActionStartWorld();
Util::cActionBuiltin* commandActionEnable();
Util::cActionBuiltin* commandActionShow();
Util::cActionBuiltin* commandActionHide();
Util::cActionBuiltin* commandAnimSpeed();
Util::cActionBuiltin* commandActionStart();
Util::cActionBuiltin* commandAnimPlay();
Util::cActionBuiltin* commandAnimRewind();
Util::cActionBuiltin* commandAnimStop();
Util::cActionBuiltin* commandAnimGoto();
Util::cActionBuiltin* commandAnimReverse();
Util::cActionBuiltin* commandAnimJogForward();
Util::cActionBuiltin* commandAnimJogBackward();
Util::cActionBuiltin* commandMoveAbs();
Util::cActionBuiltin* commandMoveLocal();
Util::cActionBuiltin* commandActionTeleport();
Util::cActionBuiltin* commandActionPopup();
Util::cActionBuiltin* commandSceneBackground();

// Every command the application registers, in registration order; the
// first call registers them.
const std::vector<Util::cActionBuiltin*>& applicationCommands();

// The body of a boolean console variable command: with exactly one
// argument that reads as a bool the variable takes it; otherwise the
// variable is logged as "name = true" or "name = false".
void consoleVariableBool(Util::cContext& context, const char* name, bool* variable);
// The switch of "dumpeffect" (false at start).
bool dumpEffect();

// Product information of a product code, read from the text files beside
// the loaded scene ("../links/" from its folder): code.htm is the page,
// code.txt the description, and code_short.txt, code_manufacturer.txt,
// code_store.txt and code_link.txt the other fields. The record of the last
// code asked for is kept and answered again for that code without reading.
struct tProductInfo {
  std::string code;
  std::string page;
  std::string link;
  std::string description;
  std::string shortDescription;
  std::string manufacturer;
  std::string store;
};
const tProductInfo& productInfo(const std::string& code);

}  // namespace Tarnwick::Scene
