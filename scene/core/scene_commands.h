// The console commands on the nodes of the current scene:
//   nodesave <node>,<file>          the node and its subtree to a node file
//   nodeload <parent>,<file>        a node file's subtree under a parent
//   actionmoveworld <node>,<matrix> moves a node by a world transform
//   sceneworld                      lists the tree under World
//   sceneload <file>                loads a scene file into the application
// They register with the application's other commands, in its order;
// failures set the call's error.
#pragma once

#include <string>

#include "util/event/builtin.h"
#include "util/event/context.h"
#include "util/file/file.h"

namespace Tarnwick::Scene {

Util::cActionBuiltin* commandNodeSave();
Util::cActionBuiltin* commandNodeLoad();
Util::cActionBuiltin* commandActionMoveWorld();
Util::cActionBuiltin* commandSceneWorld();
Util::cActionBuiltin* commandSceneLoad();
// All of the above, in that order.
void registerSceneCommands();

// The scene file named by a command's first argument, opened for reading;
// null, with the call's error set ("expected <scenefile>", "No scene name",
// "Could not open file"), when there is none.
Util::cRefPtr<Util::cFile> sceneFileArgumentOpen(Util::cContext& context, std::string& fileName);

}  // namespace Tarnwick::Scene
