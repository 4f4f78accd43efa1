// The root events under which node families hang their named events:
// buttons under "Button", collision nodes under "CollisionRoot", the
// navigation controllers' drag events under "DragRoot", instance blocks
// under "InstanceBlockRoot", pick nodes under "PickRoot".
//
// Each function returns the event of that name registered in the global
// event index, else a top-level event of its own made on the first call;
// never null. All five are fetched when the module loads, so the roots are
// in the index before any scene is read.
#pragma once

namespace Tarnwick::Util {
class cEvent;
}

namespace Tarnwick::Scene {

Util::cEvent* buttonRootEvent();
Util::cEvent* collisionRootEvent();
Util::cEvent* dragRootEvent();
Util::cEvent* instanceBlockRootEvent();
Util::cEvent* pickRootEvent();

}  // namespace Tarnwick::Scene
