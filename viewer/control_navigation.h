// What the control's menu asks of the current navigation controller: the
// camera it looks through, its mode, orbiting, the orbit marker, whether the
// timelines play, and jumps to start points.
#pragma once

namespace Tarnwick::Scene {
class cNodeCamera;
class cNodeStartPoint;
}  // namespace Tarnwick::Scene

namespace Tarnwick::Viewer {

// The controller's default camera; null without a controller.
Scene::cNodeCamera* navigationDefaultCamera();
void navigationCameraSwitch(Scene::cNodeCamera* camera);
// Walk 0, Fly 1, Orbit 2; observers of "mode" are told.
void navigationModeSet(int mode);
void navigationOrbitEnter();
void navigationOrbitLeave();
void navigationOrbitMarkerShow(bool show);
void navigationPlayStateSet(bool playing);
void navigationJumpTo(Scene::cNodeStartPoint* point);

}  // namespace Tarnwick::Viewer
