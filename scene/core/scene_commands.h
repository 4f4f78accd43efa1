// The console commands on the nodes of the current scene:
//   nodesave <node>,<file>          the node and its subtree to a node file
//   nodeload <parent>,<file>        a node file's subtree under a parent
//   actionmoveworld <node>,<matrix> moves a node by a world transform
//   sceneworld                      lists the tree under World
//   sceneload <file>                loads a scene file into the application
// They register with the application's other commands, in its order;
// failures set the call's error.
#pragma once

#include "util/event/builtin.h"

namespace Tarnwick::Scene {

Util::cActionBuiltin* commandNodeSave();
Util::cActionBuiltin* commandNodeLoad();
Util::cActionBuiltin* commandActionMoveWorld();
Util::cActionBuiltin* commandSceneWorld();
Util::cActionBuiltin* commandSceneLoad();
// All of the above, in that order.
void registerSceneCommands();

}  // namespace Tarnwick::Scene
