// The move gizmo: the handles an editor shows on the selected node to move
// or turn it. The viewer makes none of its own; the application only keeps
// the two its "gizmoTranslate" and "gizmoRotate" name, and takes an edit
// mode only while both are there.
#pragma once

#include "scene/core/node.h"

namespace Tarnwick::Scene {

class cNodeGizmoMove : public cNode {
 public:
  using cNode::cNode;
};

}  // namespace Tarnwick::Scene
