// The clip box: keeps visible what lies inside a box of half-extents `size`
// about `centre`, turned by `rotation` degrees about the world's +y axis.
//
// Its companions are the pick point "Centre", the guide "Clip_Guide" that
// draws the six faces, and the gizmo "ClipBox-Gizmo": the handle scene
// "gizmo_box.vexa" merged under a dummy node, each "GizmoBox_" geometry of
// it drawn with the box's handle material and given a pick node. Pressing a
// handle starts a drag that moves that face along its axis, following the
// mouse ray, while the opposite face stays where it is.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "scene/clip/clip.h"
#include "util/event/member_action.h"
#include "util/math/geometry.h"

namespace Tarnwick::Scene {

class cController;
class cNodeCamera;
class cNodePick;

class cClipBox : public cClip {
  TW_COMPONENT(cClipBox)

 public:
  enum : int {
    eAttrCentre, eAttrSize, eAttrRotation, eAttrShowGuide, eAttrPickCentre, eAttrGuide, eAttrHandleMaterial,
    eAttrHandles,
  };
  // The handle scene, found through the file manager's search paths.
  static constexpr const char* kGizmoFile = "gizmo_box.vexa";
  // Handle geometry names begin with this (compared with case).
  static constexpr const char* kHandlePrefix = "GizmoBox_";
  // Handle numbers: 0 none, then +x, -x, +y, -y, +z, -z of the box frame.
  static constexpr int kHandleCount = 7;

  explicit cClipBox(const char* name = nullptr);
  // Read from a stream, which holds its companions and its handles; the
  // handles' gizmo-file transforms are read again when they are first
  // placed.
  explicit cClipBox(tStreamMade);
  ~cClipBox() override;

  Util::cStream& serialize(Util::cStream& stream) override;
  TiXmlElement* toXml() override;
  void fromXml(TiXmlElement* element) override;
  int clipKind() const override { return eKindBox; }
  void guidesShow(bool show) override;
  // The six faces as 24 quad corners in world space.
  void guideDraw(cView* view, Renderer::cRenderer* renderer, Renderer::cTarget* target) override;
  // Six planes facing into the box, and ClipFill.
  void rendererApply(cView* view, Renderer::cRenderer* renderer, Renderer::cTarget* target) override;
  cRefPtr<cShader> shadeTreeWrap(cMaterial* owner, const cRefPtr<cShader>& colour) override;

  // The six planes in the order +z, +x, +y, -z, -x, -y faces. A box with a
  // zero extent takes its planes from its axes, so that it keeps nothing.
  std::array<Base::cVector4<float>, 6> planes() const;
  // The 24 outline corners, four per face: +z, +y, -z, -y, +x, -x.
  std::array<Base::cVector3<float>, 24> outline() const;
  // Box frame to world: the rotation, then the move to the centre.
  Base::cMatrix4<float> frame() const;

  const Base::cVector3<float>& centre() const { return centre_; }
  void centreSet(const Base::cVector3<float>& centre);
  const Base::cVector3<float>& size() const { return size_; }
  void sizeSet(const Base::cVector3<float>& size);
  float rotation() const { return rotation_; }
  void rotationSet(float degrees);
  bool showGuide() const { return showGuide_; }
  void showGuideSet(bool show);
  cRefPtr<cNode> pickCentre() const;
  cRefPtr<cNodeClipPlaneGuide> guide() const;
  cRefPtr<cMaterial> handleMaterial() const;
  cRefPtr<cNode> handles() const;

  // The handle being dragged (0: none).
  int activeHandle() const { return activeHandle_; }
  const Base::cMatrix4<float>& handleBase(int handle) const { return handleBases_[size_t(handle)]; }
  // The handle number of a gizmo name, without regard to case; 0 for any
  // other name.
  static int handleIndex(const char* name);
  // The handle's face offset and outward axis in the box frame.
  static Base::cVector3<float> handleAxis(int handle);

  // The handle events: a handle's pick node pressed and released, and the
  // controller's drags while a handle is held. Public for the event
  // actions and for scripted drags.
  void handlePicked(cRefPtr<Util::cContext>& context, Util::cEvent* from);
  void handleReleased(cRefPtr<Util::cContext>& context, Util::cEvent* from);
  void handleDragged(cRefPtr<Util::cContext>& context, Util::cEvent* from);
  // The release: the drag action leaves the current controller's drag
  // event and no handle is active.
  void dragEnd(cRefPtr<Util::cContext>& context, Util::cEvent* from) { handleReleased(context, from); }

  static Util::tAttributeTable attributeTable();

 private:
  using tAction = Util::cActionMember<cClipBox>;

  void actionsMake();
  // The handle scene merged into a node of its own, or null (logged).
  cRefPtr<cNode> gizmoMerge();
  void gizmoLoad();
  void gizmoBuild(const cRefPtr<cNode>& node);
  // The handles of a box read from a stream: their pick nodes' events call
  // the box again.
  void handlesAdopt(const cRefPtr<cNode>& node);
  void subscriptionsDrop();
  // Each handle's transform in the gizmo file, where the handles are.
  void handleBasesRecord(const cRefPtr<cNode>& node);
  void handlesUpdate(const cRefPtr<cNode>& node);
  void handlesUpdate() { handlesUpdate(handles_); }
  // Adds one of the box's actions to `event` and remembers it.
  void subscribe(Util::cEvent* event, tAction* action);
  // Where the mouse ray through `point` passes closest to the drag axis,
  // in axis lengths.
  float dragParameter(const Base::cVector2<float>& point) const;

  Base::cVector3<float> centre_{0, 0, 0};
  Base::cVector3<float> size_{100, 100, 100};
  float rotation_ = 0.0f;
  bool showGuide_ = true;
  cRefPtr<cNode> pickCentre_;
  cRefPtr<cNodeClipPlaneGuide> guide_;
  cRefPtr<cMaterial> handleMaterial_;
  cRefPtr<cNode> handles_;

  // Handle dragging.
  std::unique_ptr<tAction> pickAction_, releaseAction_, dragAction_;
  // The events the pick and release actions were added to.
  std::vector<std::pair<Util::cEvent*, tAction*>> subscriptions_;
  // The pick nodes whose events those are, kept while subscribed.
  std::vector<cRefPtr<cNodePick>> pickHolders_;
  int activeHandle_ = 0;
  cRefPtr<cNodeCamera> dragCamera_;
  cRefPtr<cNode> dragPick_;
  cRefPtr<cController> dragController_;
  Base::cRay<float> dragAxis_;
  float dragStart_ = 0.0f;
  Base::cVector3<float> centreStart_{0, 0, 0};
  Base::cVector3<float> sizeStart_{0, 0, 0};
  // The local transform each handle had in the gizmo file; identity until
  // a handle of that number is found. A box read from a stream reads them
  // from the gizmo file when it first places its handles.
  std::array<Base::cMatrix4<float>, kHandleCount> handleBases_{};
  bool handleBasesKnown_ = true;
};

}  // namespace Tarnwick::Scene
