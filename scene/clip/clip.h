// Clip components: what a view applies to cut the scene. Each kind sets its
// planes (or its fog) on the renderer for one pass and wraps the colour of
// every material's shade tree with its own cut or fog.
//
// A view holds at most one clip. Each render pass clears the renderer's
// clip planes and the view's ClipFill layer bit before the clip applies
// itself, so what a clip sets lasts one pass.
//
// Planes are (a, b, c, d) in world space: a point p stays visible where
// a*p.x + b*p.y + c*p.z + d is positive.
//
// Box, fog and plane clips own companion nodes under the scene's world
// root: pick points that place the centre or the defining points, and (box
// and plane) a guide node that draws the outline. The companions are made
// with a new clip and detached from the world when it goes; a clip read
// from a stream takes the stored ones.
#pragma once

#include <array>

#include "scene/core/scene_component.h"
#include "util/math/colour.h"
#include "util/math/matrix.h"
#include "util/math/vector.h"

namespace Tarnwick::Renderer {
class cRenderer;
class cTarget;
}  // namespace Tarnwick::Renderer

namespace Tarnwick::Scene {

class cMaterial;
class cNode;
class cNodeClipPlaneGuide;
class cShader;
class cView;

class cClip : public cSceneComponent {
  TW_COMPONENT(cClip)

 public:
  enum eKind : int { eKindPlane = 1, eKindBox = 2, eKindCylinder = 3, eKindFog = 4 };
  // The ClipFill render layer of the view's layer mask.
  static constexpr uint32_t kLayerClipFill = 0x80;

  using cSceneComponent::cSceneComponent;

  virtual int clipKind() const { return 0; }
  // Shows or hides the companion nodes.
  virtual void guidesShow(bool /*show*/) {}
  // Draws the outline in world coordinates (box and plane).
  virtual void guideDraw(cView* /*view*/, Renderer::cRenderer* /*renderer*/, Renderer::cTarget* /*target*/) {}
  // Sets the clip's planes or fog for the pass; box and plane also set the
  // ClipFill bit of the view's layer mask so that cut faces are filled.
  virtual void rendererApply(cView* /*view*/, Renderer::cRenderer* /*renderer*/, Renderer::cTarget* /*target*/) {}
  // The material's colour with the clip's cut or fog applied; unchanged
  // here.
  virtual cRefPtr<cShader> shadeTreeWrap(cMaterial* owner, const cRefPtr<cShader>& colour);

 protected:
  // Sets ClipFill in the view's layer mask, telling its observers.
  static void clipFillSet(cView* view);
  // A pick point named `name` under the world root of the clip's scene
  // whose target is the value `target` (an attribute value of the clip);
  // null when no pick-point type is registered.
  cRefPtr<cNode> pickPointCreate(const char* name, const cRefPtr<Util::cValue>& target);
  // Detaches a companion node from its parent.
  static void companionDetach(const cRefPtr<cNode>& node);
  // The world root of the clip's scene, or null.
  cRefPtr<cNode> worldRoot() const;
};

// A cylinder: kept, stored and exported; applying it changes nothing.
class cClipCylinder : public cClip {
  TW_COMPONENT(cClipCylinder)

 public:
  enum : int { eAttrCentre, eAttrRadius };

  explicit cClipCylinder(const char* name = nullptr);
  ~cClipCylinder() override;

  Util::cStream& serialize(Util::cStream& stream) override;
  TiXmlElement* toXml() override;
  void fromXml(TiXmlElement* element) override;
  int clipKind() const override { return eKindCylinder; }

  const Base::cVector3<float>& centre() const { return centre_; }
  void centreSet(const Base::cVector3<float>& centre);
  float radius() const { return radius_; }
  void radiusSet(float radius);

  static Util::tAttributeTable attributeTable();

 private:
  Base::cVector3<float> centre_{0, 0, 0};
  float radius_ = 10.0f;
};

// Cylindrical fog about a vertical axis through the centre: none nearer
// than `hither`, full at `yon`, the density going from hitherDensity to
// yonDensity between them.
class cClipFog : public cClip {
  TW_COMPONENT(cClipFog)

 public:
  enum : int { eAttrCentre, eAttrHither, eAttrYon, eAttrHitherDensity, eAttrYonDensity, eAttrColour, eAttrPickCentre };

  explicit cClipFog(const char* name = nullptr);
  // Read from a stream, which holds its pick point.
  explicit cClipFog(tStreamMade);
  ~cClipFog() override;

  Util::cStream& serialize(Util::cStream& stream) override;
  TiXmlElement* toXml() override;
  void fromXml(TiXmlElement* element) override;
  int clipKind() const override { return eKindFog; }
  void guidesShow(bool show) override;
  // The fog on the renderer; the view's layer mask is left alone.
  void rendererApply(cView* view, Renderer::cRenderer* renderer, Renderer::cTarget* target) override;
  cRefPtr<cShader> shadeTreeWrap(cMaterial* owner, const cRefPtr<cShader>& colour) override;

  const Base::cVector3<float>& centre() const { return centre_; }
  void centreSet(const Base::cVector3<float>& centre);
  float hither() const { return hither_; }
  void hitherSet(float hither);
  float yon() const { return yon_; }
  void yonSet(float yon);
  float hitherDensity() const { return hitherDensity_; }
  void hitherDensitySet(float density);
  float yonDensity() const { return yonDensity_; }
  void yonDensitySet(float density);
  Base::cColour colour() const { return colour_; }
  void colourSet(Base::cColour colour);
  cRefPtr<cNode> pickCentre() const;

  static Util::tAttributeTable attributeTable();

 private:
  Base::cVector3<float> centre_{0, 0, 0};
  float hither_ = 1.0f;
  float yon_ = 10.0f;
  float hitherDensity_ = 0.0f;
  float yonDensity_ = 1.0f;
  Base::cColour colour_{128, 128, 128, 255};
  cRefPtr<cNode> pickCentre_;
};

// A vertical plane through point1 and point2 (point3 is kept but takes no
// part): the side where the plane's normal, d x (0, 1, 0) turned about
// (d = point2 - point1), points stays visible; showReverse keeps the other.
class cClipPlane : public cClip {
  TW_COMPONENT(cClipPlane)

 public:
  enum : int {
    eAttrPoint1, eAttrPoint2, eAttrPoint3, eAttrShowReverse, eAttrShowGuide, eAttrPickPoint1, eAttrPickPoint2,
    eAttrGuide,
  };

  explicit cClipPlane(const char* name = nullptr);
  // Read from a stream, which holds its pick points and guide.
  explicit cClipPlane(tStreamMade);
  ~cClipPlane() override;

  Util::cStream& serialize(Util::cStream& stream) override;
  TiXmlElement* toXml() override;
  void fromXml(TiXmlElement* element) override;
  int clipKind() const override { return eKindPlane; }
  void guidesShow(bool show) override;
  // A square of half-side four times the view camera's yon in the plane,
  // fanned from point1.
  void guideDraw(cView* view, Renderer::cRenderer* renderer, Renderer::cTarget* target) override;
  // The plane, one of them, and ClipFill; nothing for a plane without
  // direction (point2 straight above or below point1).
  void rendererApply(cView* view, Renderer::cRenderer* renderer, Renderer::cTarget* target) override;
  cRefPtr<cShader> shadeTreeWrap(cMaterial* owner, const cRefPtr<cShader>& colour) override;

  // The plane as handed to the renderer; false without direction.
  bool plane(Base::cVector4<float>& out) const;
  // The guide's four corners, in the order they are fanned from point1.
  bool guideSquare(float halfSide, std::array<Base::cVector3<float>, 4>& corners) const;

  const Base::cVector3<float>& point1() const { return point1_; }
  void point1Set(const Base::cVector3<float>& point);
  const Base::cVector3<float>& point2() const { return point2_; }
  void point2Set(const Base::cVector3<float>& point);
  const Base::cVector3<float>& point3() const { return point3_; }
  void point3Set(const Base::cVector3<float>& point);
  bool showReverse() const { return showReverse_; }
  void showReverseSet(bool reverse);
  bool showGuide() const { return showGuide_; }
  void showGuideSet(bool show);
  cRefPtr<cNode> pickPoint1() const;
  cRefPtr<cNode> pickPoint2() const;
  cRefPtr<cNodeClipPlaneGuide> guide() const;

  static Util::tAttributeTable attributeTable();

 private:
  // The unit normal d x (0, 1, 0) turned about; false without direction.
  bool normal(Base::cVector3<float>& out) const;
  void guideEnabledSet(bool enabled);

  Base::cVector3<float> point1_{0, 0, 0};
  Base::cVector3<float> point2_{500, 0, 0};
  Base::cVector3<float> point3_{0, 500, 0};
  bool showReverse_ = false;
  bool showGuide_ = true;
  cRefPtr<cNode> pickPoint1_;
  cRefPtr<cNode> pickPoint2_;
  cRefPtr<cNodeClipPlaneGuide> guide_;
};

// The rotation of a box or handle: `degrees` about the world's +y axis,
// for row vectors ((1, 0, 0) goes to (cos, 0, -sin)).
Base::cMatrix4<float> clipRotation(float degrees);

}  // namespace Tarnwick::Scene
