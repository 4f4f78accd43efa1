#include "util/object/connection.h"

#include <cinttypes>

#include "platform/system/clock.h"
#include "util/base/format.h"
#include "util/event/event.h"
#include "util/stream/stream.h"
#include "util/value/value_vector.h"
#include "util/system/stopwatch.h"

namespace Tarnwick::Util {

// No creator is given because the class is abstract; the four descriptions below each supply one
// for their own type.
cSerializableDescription cConnection::description_("Connection", &cSerializable::description_, nullptr);
cSerializableDescription cConnectionCopy::description_("Copy", &cConnection::description_,
                                                       &createInstance<cConnectionCopy>);
cSerializableDescription cConnectionCopyNewer::description_("CopyNewer", &cConnection::description_,
                                                            &createInstance<cConnectionCopyNewer>);
cSerializableDescription cConnectionAction::description_("Action", &cConnection::description_,
                                                         &createInstance<cConnectionAction>);
cSerializableDescription cConnectionReference::description_("Reference", &cConnection::description_,
                                                            &createInstance<cConnectionReference>);

cEvent* connectionActionEvent() {
  // Built on first use, so static initialisers elsewhere can call this before this file's own have
  // run.
  static cEventNamed event("ConnectionAction");
  return &event;
}

namespace {

// The event exists from load on, so that it can be found by name.
[[maybe_unused]] const bool connectionActionEventMade = connectionActionEvent() != nullptr;

void traceWait() {
  if (updateTrace()) Platform::sleepMs(100);
}

}  // namespace

// --- cConnection -------------------------------------------------------------------

cConnection::cConnection(const cRefPtr<cValue>& destination, const cRefPtr<cValue>& source)
    : values_{destination, source} {
  loopsMayClose();
}

cStream& cConnection::serialize(cStream& stream) {
  cSerializable::serialize(stream);
  return serializeValueVector(stream, values_);
}

void cConnection::attach(bool on) {
  for (size_t i = 0; i < values_.size(); ++i) {
    // Null endpoints and plain values without a component are passed over. Removal looks at the
    // endpoints present now, not those present when the connection was added, so call
    // attach(false) before replacing values_.
    if (!values_[i] || !endpointAttaches(static_cast<int>(i))) continue;
    cComponent* component = values_[i]->object();
    if (!component) continue;
    if (on)
      component->connectionAdd(this);
    else
      component->connectionRemove(this);
  }
}

void cConnection::detach() { attach(false); }

std::string cConnection::endpointText(size_t i) const {
  if (i >= values_.size() || !values_[i]) return "<NULL>";
  const cValue& v = *values_[i];
  if (const cComponent* component = v.object()) return formatString("%s.%s", component->name(), v.name());
  return v.name();
}

std::string cConnection::toString() const {
  return formatString("0x%08" PRIxPTR " Connection()", reinterpret_cast<uintptr_t>(this));
}

bool connectionCopyValue(const cRefPtr<cValue>& src, const cRefPtr<cValue>& dst) {
  if (cComponent* component = src->object()) {
    // Once per frame: a component stamped with this frame's time is current.
    if (component->lastUpdateTime() != updateClock().time()) {
      cComponentHold hold(component);
      component->update();
    }
  }
  return dst->assign(src);
}

// --- Copy ------------------------------------------------------------------------------

cConnectionCopy::cConnectionCopy(const cRefPtr<cValue>& destination, const cRefPtr<cValue>& source)
    : cConnection(destination, source) {
  attach(true);
}

// Called here and not in the base destructor, where endpointAttaches would no longer reach this
// class's override.
cConnectionCopy::~cConnectionCopy() { attach(false); }

void cConnectionCopy::update() {
  traceWait();
  if (values_.size() < 2 || !values_[0] || !values_[1]) return;
  connectionCopyValue(values_[1], values_[0]);
}

std::string cConnectionCopy::toString() const {
  return formatString("ConnectionCopy(%s <- %s)", endpointText(0).c_str(), endpointText(1).c_str());
}

// --- CopyNewer -----------------------------------------------------------------------

cConnectionCopyNewer::~cConnectionCopyNewer() { attach(false); }

void cConnectionCopyNewer::update() {
  traceWait();
  if (values_.size() < 2 || !values_[0] || !values_[1]) return;
  // Held: the first copy may run updates that replace this list.
  const cRefPtr<cValue> a = values_[0], b = values_[1];
  // Ages are not compared: endpoint 1 goes first. If it holds 12 and endpoint 0 clamps to 10, this
  // leaves 10 in endpoint 0 and the return copy writes 10 to endpoint 1.
  connectionCopyValue(b, a);
  // Back again, so that a setter that changed what it was given (a clamp)
  // sends the changed value back to the source.
  connectionCopyValue(a, b);
}

std::string cConnectionCopyNewer::toString() const {
  return formatString("ConnectionCopyNewer(%s <> %s)", endpointText(0).c_str(), endpointText(1).c_str());
}

// --- Action --------------------------------------------------------------------------

cConnectionAction::~cConnectionAction() { attach(false); }

cStream& cConnectionAction::serialize(cStream& stream) {
  cConnection::serialize(stream);
  if (stream.isLoading()) origin_ = cActionOrigin::ofStream(stream);
  return serializeRef(stream, action_);
}

void cConnectionAction::update() {
  traceWait();
  // The empty test also protects begin() + 1 below, which needs at least one element. With
  // endpoint 0 alone the action still runs, with no arguments.
  if (!action_ || values_.empty()) return;
  cRefPtr<cContext> context(new cContext(cContext::tArguments(values_.begin() + 1, values_.end())));
  // A reference of its own keeps the action alive if running it replaces action_.
  const cRefPtr<cAction> action = action_;
  const cActionOrigin::cScope scope(origin_);
  action->execute(context, connectionActionEvent());
  // values_ is tested again because the action may have changed the list. Without a result the
  // destination keeps its value.
  if (context && context->result() && !values_.empty() && values_[0]) values_[0]->assign(context->result());
}

std::string cConnectionAction::toString() const {
  return formatString("ConnectionAction(%s)", endpointText(0).c_str());
}

// --- Reference ---------------------------------------------------------------------

cStream& cConnectionReference::serialize(cStream& stream) {
  cConnection::serialize(stream);
  serializeRef(stream, owner_);
  if (stream.isLoading()) {
    const int count = stream.countRead();
    // Loading replaces the list instead of adding to it, and a count of zero leaves it empty.
    refListClear(components_);
    for (int i = 0; i < count; ++i) {
      cRefPtr<cComponent> component;
      serializeRef(stream, component);
      components_.push_back(std::move(component));
    }
  } else {
    stream.countWrite(static_cast<int>(components_.size()));
    for (cRefPtr<cComponent>& component : components_) serializeRef(stream, component);
  }
  stream.blockEnd();
  return stream;
}

void cConnectionReference::update() { traceWait(); }

void cConnectionReference::detach() {
  // The inherited detach would do nothing here, since no endpoint attaches; the owner's list is
  // the one to leave. owner_ itself stays set.
  if (owner_) owner_->connectionRemove(this);
}

std::string cConnectionReference::toString() const {
  std::string text = "ConnectionReference(";
  for (size_t i = 0; i < values_.size(); ++i) {
    if (i) text += ", ";
    text += endpointText(i);
  }
  return text + ")";
}

}  // namespace Tarnwick::Util
