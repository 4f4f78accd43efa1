// Measures: scene components that measure the scene between points the user
// places by picking. A distance measure keeps two world points and their
// distance, which a guide node draws as a tape with the length, in metres,
// at its middle.
#pragma once

#include <string>

#include "scene/core/scene_component.h"
#include "util/math/vector.h"

namespace Tarnwick::Renderer {
class cRenderer;
}

namespace Tarnwick::Scene {

class cNode;
class cNodeMeasureGuide;
class cView;

class cMeasure : public cSceneComponent {
  TW_COMPONENT(cMeasure)

 public:
  using cSceneComponent::cSceneComponent;

  virtual int measureKind() const = 0;
  // What an editing host calls as the measure becomes the active one or
  // stops being it.
  virtual void activeSet(bool) {}
  virtual void guideToggle() {}
  virtual bool guideShown() const { return true; }
  virtual void guideShownSet(bool) {}
  // Draws the measure in world coordinates for its guide node.
  virtual void guideDraw(cView*, Renderer::cRenderer*, int) {}
  // Whether no pick point of the measure is following the mouse.
  virtual bool pickIdle() const = 0;

  bool inactive() const { return inactive_; }

 protected:
  // A measure not being edited draws its label dimmed.
  bool inactive_ = false;
};

class cMeasureDistance : public cMeasure {
  TW_COMPONENT(cMeasureDistance)

 public:
  enum : int {
    eAttrMeasureDescription, eAttrPoint1, eAttrPoint2, eAttrDistance, eAttrShowGuide, eAttrGuide,
    eAttrPickPoint1, eAttrPickPoint2,
  };

  // Makes the pick points "1" and "2", which write the two points, and the
  // tape "Measure_Tape", all under the current scene's World, hidden.
  explicit cMeasureDistance(const char* name = nullptr);
  // Read from a stream, which holds the pick points and the tape.
  explicit cMeasureDistance(tStreamMade);
  // Takes the pick points and the tape out of the scene.
  ~cMeasureDistance() override;

  // The scene-component part, the description, the points, the distance,
  // the guide switch, then the tape and the two pick points.
  Util::cStream& serialize(Util::cStream& stream) override;
  // "MeasureDistance": name, description, point1, point2, showGuide. The
  // distance is not written: reading recomputes it.
  TiXmlElement* toXml() override;
  void fromXml(TiXmlElement* element) override;

  int measureKind() const override { return 0; }
  // Shows the tape when the guide is on, red and with its pick points
  // while active, dark red without them otherwise; hides all three when the
  // guide is off.
  void activeSet(bool active) override;
  void guideToggle() override { showGuide_ = !showGuide_; }
  bool guideShown() const override { return showGuide_; }
  void guideShownSet(bool shown) override { showGuide_ = shown; }
  // The line between the points, and the length at its midpoint when that
  // projects inside the depth range.
  void guideDraw(cView* view, Renderer::cRenderer* renderer, int unused) override;
  bool pickIdle() const override;

  const std::string& measureDescription() const { return measureDescription_; }
  void measureDescriptionSet(const std::string& description);
  const Base::cVector3<float>& point1() const { return point1_; }
  void point1Set(const Base::cVector3<float>& point);
  const Base::cVector3<float>& point2() const { return point2_; }
  void point2Set(const Base::cVector3<float>& point);
  // Setting the distance leaves the points as they are.
  float distance() const { return distance_; }
  void distanceSet(float distance);
  bool showGuide() const { return showGuide_; }
  void showGuideSet(bool show);
  cRefPtr<cNodeMeasureGuide> guide() const;
  cRefPtr<cNode> pickPoint1() const { return pickPoint1_; }
  cRefPtr<cNode> pickPoint2() const { return pickPoint2_; }

  static Util::tAttributeTable attributeTable();

 private:
  // distance := |point2 - point1|, notified.
  void distanceUpdate();
  cRefPtr<cNode> pickPointMake(const char* name, const char* target);

  std::string measureDescription_;
  Base::cVector3<float> point1_{0.0f, 0.0f, 0.0f};
  Base::cVector3<float> point2_{500.0f, 0.0f, 0.0f};
  float distance_ = 500.0f;
  bool showGuide_ = true;
  cRefPtr<cNodeMeasureGuide> guide_;
  cRefPtr<cNode> pickPoint1_;
  cRefPtr<cNode> pickPoint2_;
};

}  // namespace Tarnwick::Scene
