// The controller's frame: the reader's input turned into turns of the
// camera's angles and moves of the body, walking with gravity and ground
// following, flying where the view points, orbiting the orbit target, and
// the movement of the body's collision sphere against the collision index
// with its collision and trigger events.
#include <algorithm>
#include <cmath>

#include "scene/animation/timeline.h"
#include "scene/core/application_services.h"
#include "scene/core/scene.h"
#include "scene/geometry/index_simple.h"
#include "scene/geometry/node_collision.h"
#include "scene/navigation/control_reader.h"
#include "scene/navigation/controller.h"
#include "scene/node/node_debug.h"
#include "scene/render/camera.h"
#include "scene/render/view.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cMatrix4;
using Base::cRay;
using tVector = cController::tVector;

namespace {

constexpr float kPi = 3.1415925f;
constexpr float kTwoPi = 6.283185f;
constexpr float kHalfPi = 1.5707963f;
constexpr float kEighthTurn = 0.7853981f;
// The turn rate at normal speed, in radians per second, and how fast the
// smoothed rate builds up and dies away.
constexpr float kTurnRate = 1.6f;
constexpr float kTurnAcceleration = 5.0f;
constexpr float kTurnDeceleration = 2.0f;
// Ray parameters of the obstacle probe's rays, which are 100 probe radii
// long: an obstacle nearer than 2 radii blocks, one nearer than 8 radii
// sends the side probes.
constexpr float kProbeLength = 100.0f;
constexpr float kBlockedBelow = 0.02f;
constexpr float kSideProbesBelow = 0.08f;
// The most pieces one frame's move is probed in.
constexpr int kMovePiecesMax = 256;

bool movementFrozen_ = false;

cMatrix4<float> rotationX(float angle) { return Base::matrixFromAxisAngle(angle, tVector(1, 0, 0)); }
cMatrix4<float> rotationY(float angle) { return Base::matrixFromAxisAngle(angle, tVector(0, 1, 0)); }

// A direction through the rotation part of a transform.
tVector turned(const tVector& v, const cMatrix4<float>& m) {
  const float* e = m.m;
  return tVector(v.x * e[0] + v.y * e[4] + v.z * e[8], v.x * e[1] + v.y * e[5] + v.z * e[9],
                 v.x * e[2] + v.y * e[6] + v.z * e[10]);
}

cMatrix4<float> withTranslation(cMatrix4<float> m, const tVector& p) {
  m.m[12] = p.x;
  m.m[13] = p.y;
  m.m[14] = p.z;
  return m;
}

cMatrix4<float> rotationPart(const cMatrix4<float>& m) { return withTranslation(m, tVector(0, 0, 0)); }

// The angle brought back once into [-pi, pi].
float wrappedOnce(float angle) {
  if (angle > kPi) return angle - kTwoPi;
  if (angle < -kPi) return angle + kTwoPi;
  return angle;
}

void fireIfHeard(cEvent* event) {
  if (event && event->hasListeners(true)) event->fireEmpty();
}

// The Off event of what was touched and the On event of what is touched
// now, when they differ.
template <class T>
void touchedChange(cRefPtr<T>& touched, T* now) {
  if (touched.get() == now) return;
  const cRefPtr<T> before = touched;
  const cRefPtr<T> after(now);
  if (before) fireIfHeard(before->eventCollisionOff());
  if (after) fireIfHeard(after->eventCollisionOn());
  touched = after;
}

// The Collision-layer index of the current controller, through which the
// movement of every controller collides.
cIndexCollisionSimple* currentCollisionIndex() {
  cController* current = cController::current();
  return current ? current->indexCollision() : nullptr;
}

}  // namespace

// The reader's input of one frame, scaled to this frame's distances and
// angles.
struct cController::tFrameInput {
  tVector move{0, 0, 0};
  tVector rotate{0, 0, 0};
  tVector look{0, 0, 0};
  float gravityDrop = 0.0f;
};

bool cController::movementFrozen() noexcept { return movementFrozen_; }
void cController::movementFrozenSet(bool frozen) noexcept { movementFrozen_ = frozen; }

cController::tFrameInput cController::inputStep(float dt, bool gravity, bool pitchLimit, float limitUp,
                                                float limitDown) {
  tFrameInput input;
  int speed = 1;
  if (reader_) {
    input.move = reader_->translationInput();
    input.rotate = reader_->rotationInput();
    input.look = reader_->lookInput();
    speed = reader_->speedMode();
  }
  const float velocity = speed == 0 ? velocitySlow_ : speed == 2 ? velocityFast_ : velocityNormal_;
  input.move = input.move * velocity;
  // The turn rate scales with the speed relative to normal; a normal speed
  // of 0 would divide by zero, and then every speed turns at the normal
  // rate.
  float turnRate = kTurnRate;
  if (speed != 1 && velocityNormal_ != 0.0f) turnRate = kTurnRate * velocity / velocityNormal_;

  if (pitchLimit && camera_) {
    const float pitch = camera_->currentRotationX();
    const float clamped = std::min(std::max(pitch, -limitDown), limitUp);
    if (clamped != pitch) camera_->currentRotationXSet(clamped);
  }

  input.rotate = input.rotate * turnRate;
  input.move = input.move * dt;

  // The yaw rate builds up while a turn key is held and dies away after.
  if (input.rotate.y > 0) {
    turnRate_ = std::min(turnRate_ + kTurnAcceleration * dt, turnRate);
  } else if (input.rotate.y < 0) {
    turnRate_ = std::max(turnRate_ - kTurnAcceleration * dt, -turnRate);
  } else if (turnRate_ > 0) {
    turnRate_ = std::max(turnRate_ - kTurnDeceleration * dt, 0.0f);
  } else if (turnRate_ < 0) {
    turnRate_ = std::min(turnRate_ + kTurnDeceleration * dt, 0.0f);
  }
  input.rotate.y = turnRate_ * dt;

  if (gravity) input.gravityDrop = -walkGravity_ * dt;
  return input;
}

void cController::updateLocal(float dt) {
  if (!reader_) return;
  orbitMarkerShow(crosshairShown_);

  cView* view = cApplicationServices::instance().currentView();
  if (camera_ && view) {
    // Projection and notification follow only a real change.
    if (const cRefPtr<cNodeCamera> viewCamera = view->camera()) camera_->aspectSet(viewCamera->aspect());
  }

  const bool looking = reader_->isLooking();
  if (camera_) {
    const float pitch = camera_->currentRotationX();
    const float yaw = camera_->currentRotationY();
    if (wrappedOnce(pitch) != pitch) camera_->currentRotationXSet(wrappedOnce(pitch));
    if (wrappedOnce(yaw) != yaw) camera_->currentRotationYSet(wrappedOnce(yaw));

    if (looking && navigationAutoHorizon_ && levelPending_) {
      levelPending_ = false;
      camera_->currentRotationXSet(0.0f);
    }
    // A camera the controller took over, or one an animation moves, turns
    // as its body does.
    if (!looking && (camera_ != defaultCamera_ || isAnimating_) && body_) {
      anglesFromMatrix(*camera_, body_->transform());
      levelPending_ = true;
    }
  }

  const cTimeline* timeline = scene() ? scene()->timeline().get() : nullptr;
  isAnimatingSet(timeline && timeline->enabled() && camera_ != defaultCamera_);

  // A step command moves one level faster than the keys.
  reader_->stepUpdate();
  const float stepSpeed = reader_->speedMode() == 0 ? velocityNormal_ : velocityFast_;
  const tVector step = turned(reader_->stepMove(), rotationY(reader_->stepRotation().y * kEighthTurn)) * stepSpeed;

  switch (mode_) {
    case eNavigationMode::Walk:
      walkOrFly(dt, true, step);
      break;
    case eNavigationMode::Fly:
    case eNavigationMode::LookAround:
      walkOrFly(dt, false, step);
      break;
    case eNavigationMode::Orbit:
      if (!isAnimating_) orbitStep(dt);
      break;
    default:
      break;
  }

  if (crosshair_ && !crosshair_->points().empty()) crosshair_->points()[0] = orbitTarget_;
  if (gravityPaused_) {
    walkGravityEnabledSet(true);
    gravityPausedSet(false);
  }
}

void cController::walkOrFly(float dt, bool walk, const tVector& step) {
  if (!body_ || !camera_) return;
  const float heightBefore = body_->transform().m[13];
  tFrameInput input;
  if (walk) {
    input = inputStep(dt, walkGravityEnabled_, walkLookLimitEnabled_, walkLookLimitUp_, walkLookLimitDown_);
    // Walking stays level: the turned move loses its height, and only the
    // up and down keys or gravity move the body vertically.
    tVector horizontal = turned(tVector(input.move.x, 0, input.move.z), body_->transform());
    horizontal.y = 0;
    const tVector vertical(0, input.move.y != 0 ? input.move.y : input.gravityDrop, 0);
    moveWithCollision(horizontal, vertical, walkGroundEnabled_ && !fixCamEnabled_, walkGroundHeight_);
  } else {
    input = inputStep(dt, false, flyPitchLimitEnabled_, flyPitchLimitUp_, flyPitchLimitDown_);
    const tVector move = turned(turned(input.move, camera_->transform()), body_->transform());
    moveWithCollision(move, tVector(0, 0, 0), flyGroundEnabled_ && !fixCamEnabled_, flyGroundHeight_);
  }

  // The point orbitOffset.z ahead along the view, so that orbiting starts
  // around what was looked at.
  const float eye = eyeHeightCurrent();
  const tVector ahead = turned(turned(tVector(0, 0, orbitOffset_.z), camera_->transform()), body_->transform());
  orbitTargetSet(body_->position() - ahead + tVector(0, walk ? eye : 0.0f, 0));

  bool snapped = false;
  if (fixCamEnabled_) {
    const float m = scene() ? scene()->metre() : 1.0f;
    const cRay<float> down(body_->worldPosition() + tVector(0, 3 * m, 0), tVector(0, -100 * m, 0));
    tRayHit hit;
    hit.t = 1.0f;
    if (indexCollision() && indexCollision()->pick(down, hit)) {
      body_->transformSet(withTranslation(body_->transform(), down.pointAt(hit.t)));
      snapped = true;
    }
  }
  tVector p = body_->position() + step;
  if (snapped) p.y = heightBefore;

  const float pitch = camera_->currentRotationX() + input.look.x;
  const float yaw = camera_->currentRotationY() + input.look.y + input.rotate.y;
  camera_->currentRotationXSet(pitch);
  camera_->currentRotationYSet(yaw);
  const cMatrix4<float> rc = rotationX(pitch) * rotationY(yaw);
  // One mouse movement is applied over several frames, twice over in all.
  reader_->lookInputSet(tVector(input.look.x * 0.5f, input.look.y * 0.5f, input.look.z));

  const bool looking = reader_->isLooking();
  const bool ownCamera = camera_ == defaultCamera_;
  // The eye straight above the feet of a turned body.
  const tVector lift = turned(tVector(0, eye, 0), rc.transpose());
  const cMatrix4<float> eyeAbove = cMatrix4<float>::translation(lift.x, lift.y, lift.z);
  if (looking && (isAnimating_ || !ownCamera)) {
    const float h = fixCamEnabled_ ? fixCamHeight_ : 0.0f;
    camera_->transformSet(rc * rotationPart(body_->worldTransform()).transpose() *
                          cMatrix4<float>::translation(0, h, 0));
  } else if (looking) {
    body_->transformSet(withTranslation(rc, p));
    camera_->transformSet(eyeAbove);
  } else if (isAnimating_) {
    orbitTargetSet(body_->position());
    camera_->transformSet(cMatrix4<float>());
  } else if (reader_->stepModeEnabled()) {
    // The step heading comes from the step rotation, not from the yaw.
    body_->transformSet(withTranslation(rotationX(pitch), p));
    camera_->transformSet(eyeAbove);
  } else {
    body_->transformSet(withTranslation(rc, p));
    camera_->transformSet(eyeAbove);
  }
}

void cController::orbitStep(float dt) {
  if (!body_ || !camera_) return;
  const tFrameInput input = inputStep(dt, false, orbitPitchLimitEnabled_, orbitPitchLimitUp_, orbitPitchLimitDown_);
  float pitch = camera_->currentRotationX() + input.look.x;
  const float yaw = camera_->currentRotationY() + input.look.y + input.rotate.y;
  camera_->currentRotationXSet(pitch);
  camera_->currentRotationYSet(yaw);

  if (orbitGroundEnabled_ && orbitTarget_.y < orbitGroundHeight_)
    orbitTargetSet(tVector(orbitTarget_.x, orbitGroundHeight_, orbitTarget_.z));
  // Forward and back change the distance to the target.
  float distance = orbitOffset_.z + input.move.z;
  if (orbitDistanceLimitEnabled_)
    distance = std::min(std::max(distance, orbitDistanceLimitNear_), orbitDistanceLimitFar_);
  orbitOffsetSet(tVector(0, 0, distance));

  cMatrix4<float> body = cMatrix4<float>::translation(orbitOffset_.x, orbitOffset_.y, orbitOffset_.z) *
                         withTranslation(rotationX(pitch) * rotationY(yaw), orbitTarget_);
  if (orbitGroundEnabled_ && body.m[13] < orbitGroundHeight_) {
    body.m[13] = orbitGroundHeight_;
    pitch = (pitch >= -kHalfPi && pitch <= kHalfPi) ? 0.0f : -kPi;
    camera_->currentRotationXSet(pitch);
  }
  body_->transformSet(body);
  camera_->transformSet(cMatrix4<float>());
  reader_->lookInputSet(tVector(input.look.x * 0.5f, input.look.y * 0.5f, input.look.z));
}

void cController::moveWithCollision(const tVector& move, const tVector& vertical, bool groundFollow,
                                    float groundHeight) {
  if (movementFrozen_ || !body_) return;
  const float radius = bodyRadius_;
  const float lowest = radius + groundHeight;
  tVector p = body_->position() + tVector(0, radius, 0);
  cNode* blocking = nullptr;

  if (!collisionEnabled_) {
    p = p + vertical + move;
    if (groundFollow) p.y = std::max(p.y, lowest);
  } else {
    if (move.length() > 0) {
      // A near plane wider than the body would cut into what the body
      // touches: the probe then keeps the near plane clear.
      float probe = radius;
      const float nearPlane = camera_ ? camera_->hither() : 0.0f;
      if (nearPlane > radius) probe = 1.1f * nearPlane;
      // The probe stops what is nearer than two probe radii: a longer move
      // (a slow frame, a fast speed) goes in pieces of one radius, each
      // probed, so that it never passes through what it meets.
      const int pieces = radius > 0 ? std::clamp(int(std::ceil(move.length() / probe)), 1, kMovePiecesMax) : 1;
      const tVector piece = move * (1.0f / float(pieces));
      for (int i = 0; i < pieces; ++i) {
        tRayHit hit;
        hit.t = 1.0f;
        // Without a body radius there is no sphere to stop.
        if (radius > 0 && obstacleProbe(p, piece, probe, eyeHeight_, hit)) {
          blocking = hit.node;
          break;
        }
        p = p + piece;
        if (groundFollow) p.y = std::max(p.y, lowest);
      }
    }
    if (vertical.length() > 0) {
      // From the top of the sphere through its far side and on by the move:
      // what it meets is what the sphere comes to rest on.
      const float reach = vertical.y < 0 ? -2 * radius : 2 * radius;
      const cRay<float> ray(p + tVector(0, radius, 0), vertical + tVector(0, reach, 0));
      tRayHit hit;
      hit.t = 1.0f;
      cIndexCollisionSimple* index = currentCollisionIndex();
      if (index && index->pick(ray, hit)) {
        p = ray.pointAt(hit.t) + tVector(0, radius, 0);
      } else {
        p = p + vertical;
        if (groundFollow) p.y = std::max(p.y, lowest);
      }
    }
  }

  touchedChange(touchedCollision_, dynamic_cast<cNodeCollision*>(blocking));
  if (touchedCollision_ && touchedCollision_->node()) touchedMatrix_ = touchedCollision_->node()->worldTransform();

  tSphereQuery sphere;
  sphere.centre = p;
  sphere.radius = radius;
  tSphereContact contact;
  contact.distance = 1.0f;
  cNode* inside = nullptr;
  if (indexTrigger() && indexTrigger()->collide(sphere, contact)) inside = contact.node;
  touchedChange(touchedTrigger_, dynamic_cast<cNodeTrigger*>(inside));

  body_->transformSet(withTranslation(body_->transform(), p - tVector(0, radius, 0)));
}

bool cController::obstacleProbe(const tVector& centre, const tVector& move, float radius, float eyeHeight,
                                tRayHit& hit) const {
  cIndexCollisionSimple* index = currentCollisionIndex();
  if (!index || !(radius > 0)) return false;
  const tVector forward = move.normalised();
  tVector side = cross(tVector(0, 1, 0), forward);
  // Straight up or down the world's up gives no side: the body's own side
  // serves instead.
  if (!(side.length() > 1e-6f) && body_) side = turned(tVector(1, 0, 0), body_->transform());
  if (!(side.length() > 1e-6f)) side = tVector(1, 0, 0);
  side = side.normalised();
  const tVector up = cross(forward, side).normalised();
  const tVector reach = forward * (kProbeLength * radius);

  // Three rays from eye height down; a lower ray must come nearer by the
  // drop of a circle of the probe radius at its height to win.
  static constexpr float kDrops[3] = {0.0f, 0.4f, 0.8f};
  tRayHit best;
  best.t = 1.0f;
  float bestWeight = 1.0f;
  for (const float f : kDrops) {
    const float h = eyeHeight - f * radius;
    tRayHit ray;
    ray.t = 1.0f;
    if (!index->pick(cRay<float>(centre + up * h, reach), ray)) continue;
    const float weight = ray.t - (1.0f - std::sqrt(1.0f - f * f)) / 50.0f;
    if (weight < bestWeight) {
      best = ray;
      bestWeight = weight;
    }
  }
  if (best.t < kBlockedBelow) {
    hit = best;
    return true;
  }
  if (best.t < kSideProbesBelow) {
    // Something close ahead: a wall at the side as near blocks too. The
    // record narrows with each probe, so each reports only a nearer hit.
    const tVector sideReach = side * (kProbeLength * radius);
    const tVector upReach = up * (kProbeLength * radius);
    const bool vertical = std::fabs(forward.y) > std::fabs(forward.z);
    const tVector probes[4] = {-sideReach, sideReach, upReach, -upReach};
    for (int i = 0; i < (vertical ? 4 : 2); ++i)
      if (index->pick(cRay<float>(centre, probes[i]), hit) && hit.t < kBlockedBelow) return true;
  }
  return false;
}

}  // namespace Tarnwick::Scene
