/*
 * Links a component to the scene current at its construction and takes it out of that same scene
 * at destruction. The setters store a value and then tell observers, whereas validate and
 * invalidate change the validity flag silently around restore, which does nothing here. Charges
 * for content are decided by the scene's ledger code; what is added here is how often a refusal
 * reaches the log.
 */
#include "scene/core/scene_component.h"

#include <memory>
#include <mutex>
#include <cinttypes>

#include "scene/core/scene.h"
#include "scene/core/scene_ledger.h"
#include "util/file/read_budget.h"
#include "util/stream/stream.h"
#include "util/system/log.h"

namespace Tarnwick::Scene {

using namespace Util;

tAttributeTable cSceneComponent::attributeTable() {
  // Entries stand in the order of the header's attribute numbers: eAttrName is 2 and "name" is the
  // third entry. Moving one without the other makes notify report the wrong attribute.
  static const cAttributeTable table{
      attributeDescriptionCreate("enable", &cSceneComponent::enable),
      attributeDescriptionCreate("disable", &cSceneComponent::disable),
      attributeDescriptionCreate("name", &cSceneComponent::nameString, &cSceneComponent::nameSet),
      attributeDescriptionCreate<1>("enabled", &cSceneComponent::enabled, &cSceneComponent::enabledSet),
      attributeDescriptionCreate<1>("animationTime", &cSceneComponent::animationTime,
                                    &cSceneComponent::animationTimeSet),
      attributeDescriptionCreate("valid", &cSceneComponent::valid, &cSceneComponent::validSet),
  };
  return table.entries();
}

// No create function: a scene component is always something more specific.
cComponentDescription cSceneComponent::description_("SceneComponent", &cComponent::description_, nullptr,
                                                    &cSceneComponent::attributeTable);

cSceneComponent::cSceneComponent(const char* name) : name_(name ? name : "") {
  scene_ = cScene::current();
  // Runs before any derived constructor, so a virtual call made on the component from here reaches
  // only this class's version.
  if (scene_) scene_->componentAdd(this);
}

cSceneComponent::cSceneComponent(const char* name, tUnregistered) : name_(name ? name : "") {}

cSceneComponent::~cSceneComponent() {
  if (!scene_) return;
  if (keeping_) scene_->keptRelease(this);
  scene_->componentRemove(this);
}

bool cSceneComponent::madeCharge(cCharge& charge, uint64_t bytes, const char* what, eHeldTo heldTo) const {
  const cReadBudget* budget = cReadBudget::inForce();
  // Taken before the charge, which may itself stop the budget; afterwards a read's first refusal
  // would look like a later one.
  const bool stoppedBefore = budget && budget->stopped();
  const std::string refused = contentCharge(charge, bytes, heldTo);
  if (refused.empty()) return true;
  // Said at the first refusal of a read, then at each power of two; after
  // the scene has landed, at the first refusal of its ledger. The stream
  // may read on a thread of its own while the one that began the read
  // waits.
  static std::mutex lock;
  static uint64_t refusals = 0;
  // Weak, so that the log does not keep a former scene's ledger alive.
  static std::weak_ptr<cLedger> ledgerLast;
  uint64_t count = 0;
  {
    const std::lock_guard<std::mutex> guard(lock);
    const tLedgerPtr ledger = budget ? nullptr : sceneLedger();
    if ((budget && !stoppedBefore) || (!budget && ledgerLast.lock() != ledger)) refusals = 0;
    if (!budget) ledgerLast = ledger;
    // Copied under the lock so that logging can run outside it. Four refusals in one read count 1,
    // 2, 3, 4, and the third is not logged.
    count = ++refusals;
  }
  if (logThinned(count))
    logError("%s of \"%s\" is not made: %s (%" PRIu64 " refused)\n", what, name_.c_str(), refused.c_str(), count);
  return false;
}

cStream& cSceneComponent::serialize(cStream& stream) {
  cComponent::serialize(stream);
  stream.serialize(name_);
  stream.serialize(enabled_);
  return stream.serialize(animationTime_);
}

void cSceneComponent::namedVisit(const std::function<void(Util::cComponent*)>&) const {}

Base::tTime cSceneComponent::animationTime() const { return animationTime_; }

// The flag is set only after restore returns, so a restore that throws is tried again at the next
// call.
void cSceneComponent::validate(Renderer::cRenderer* renderer) {
  if (valid_) return;
  restore(renderer);
  valid_ = true;
}

void cSceneComponent::restore(Renderer::cRenderer*) {}

void cSceneComponent::invalidate(Renderer::cRenderer*) { valid_ = false; }

TiXmlElement* cSceneComponent::toXml() { return nullptr; }

void cSceneComponent::fromXml(TiXmlElement*) {}

void cSceneComponent::nameSet(const std::string& name) {
  name_ = name;
  notify(&description_, eAttrName);
}

void cSceneComponent::enabledSet(bool enabled) {
  enabled_ = enabled;
  notify(&description_, eAttrEnabled);
}

void cSceneComponent::animationTimeSet(Base::tTime time) {
  animationTime_ = time;
  notify(&description_, eAttrAnimationTime);
}

// Sets the flag alone: after validSet(true), validate skips restore until something clears the
// flag.
void cSceneComponent::validSet(bool valid) {
  valid_ = valid;
  notify(&description_, eAttrValid);
}

}  // namespace Tarnwick::Scene
