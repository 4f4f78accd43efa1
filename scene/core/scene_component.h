// The base of every object that lives in a scene.
//
// A scene component adds a name, an enabled flag, an animation time and a
// validity flag to the component, and makes itself known to the scene that
// is current when it is constructed. It leaves that same scene again when it
// is destroyed, even if another scene has become current meanwhile; a scene
// that goes first unlinks the components still listed in it.
#pragma once

#include <functional>

#include <string>

#include "scene/core/scene_ledger.h"
#include "scene/core/scene_registry.h"
#include "util/base/types.h"
#include "util/file/ledger.h"
#include "util/object/object.h"

class TiXmlElement;

namespace Tarnwick::Renderer {
class cRenderer;
}

namespace Tarnwick::Scene {

using Util::cRefPtr;

class cScene;

// Marks the constructor of an object that a load stream reads: a type whose
// new objects make companion nodes makes none, since the stream holds the
// stored ones (see cComponentDescription's createForStream).
struct tStreamMade {};
template <class T>
cRefPtr<Util::cSerializable> createStreamMade() {
  return cRefPtr<Util::cSerializable>(new T(tStreamMade{}));
}

class cSceneComponent : public Util::cComponent {
  TW_COMPONENT(cSceneComponent)

 public:
  // The animation time that means "not set": inherited from the parent.
  static constexpr uint32_t kTimeUnset = 0xFFFFFFFFu;

  // Attribute numbers within the "SceneComponent" description.
  enum : int { eAttrEnable, eAttrDisable, eAttrName, eAttrEnabled, eAttrAnimationTime, eAttrValid };

  explicit cSceneComponent(const char* name = nullptr);
  ~cSceneComponent() override;

  // The component part, the name, the enabled flag, the animation time.
  Util::cStream& serialize(Util::cStream& stream) override;
  const char* name() const override { return name_.c_str(); }

  // The own animation time; kTimeUnset when there is none.
  virtual Base::tTime animationTime() const;
  // Restores the component for the renderer once; again only after an
  // invalidate.
  virtual void validate(Renderer::cRenderer* renderer);
  virtual void restore(Renderer::cRenderer* renderer);
  virtual void invalidate(Renderer::cRenderer* renderer);
  // The component's XML element (the caller owns it), or null.
  virtual TiXmlElement* toXml();
  virtual void fromXml(TiXmlElement* element);
  // Calls `visit` with each component that this one works for without
  // holding it (a guide's clip or measure): what a loaded file made stays
  // while a component that names it stays (cScene::loadedKeep).
  virtual void namedVisit(const std::function<void(Util::cComponent*)>& visit) const;
  // Made while its scene was read apart (cScene::readApart), the component
  // binds here to what is current (the controller, the view) once the open
  // scene has taken that content over and made current what it names.
  virtual void currentBind() {}

  std::string nameString() const { return name_; }
  void nameSet(const std::string& name);
  bool enabled() const { return enabled_; }
  void enabledSet(bool enabled);
  void enable() { enabledSet(true); }
  void disable() { enabledSet(false); }
  void animationTimeSet(Base::tTime time);
  bool valid() const { return valid_; }
  void validSet(bool valid);

  // The scene this component registered with, while that scene lives.
  cScene* scene() const { return scene_; }

  static Util::tAttributeTable attributeTable();

 protected:
  // Tells observers that own attribute `index` of `description` changed;
  // silent when nobody observes.
  void notify(const Util::cComponentDescription* description, int index) {
    if (hasAttributeObservers()) attributeNotify(description, index, 0);
  }

  // Charges `bytes` that `what` of this component is about to make from
  // what its files or its scene's doing ask for (the renderer's copy of a
  // texture, a panel's pictures, a movie's frames) into `charge`, which
  // gives back what it held before and holds them until released (see
  // scene_ledger.h): true when they fit. False when they do not: the
  // component then makes none of it, and the log says why at the first
  // refusal and then at each power of two. `heldTo` as contentCharge takes
  // it.
  bool madeCharge(Util::cCharge& charge, uint64_t bytes, const char* what, eHeldTo heldTo = eHeldTo::doer) const;

  // For the scene itself, which registers with no scene.
  struct tUnregistered {};
  cSceneComponent(const char* name, tUnregistered);

  // The flags first: the per-frame update reads them beside the component
  // part, on the same cache line.
  bool enabled_ = false;
  bool valid_ = false;
  Base::tTime animationTime_{kTimeUnset};
  std::string name_;

 private:
  friend class cScene;
  template <class, int>
  friend class cSceneRegistry;
  cScene* scene_ = nullptr;
  tSceneRegistrySlots registrySlots_;
  // Whether the scene keeps components alive for this one (cScene::loadedKeep).
  bool keeping_ = false;
};

}  // namespace Tarnwick::Scene
