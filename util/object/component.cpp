#include "util/object/component.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/system/clock.h"
#include "util/event/action.h"
#include "util/event/event.h"
#include "util/object/connection.h"
#include "util/stream/stream.h"
#include "util/system/log.h"
#include "util/system/stopwatch.h"
#include "util/value/value_text.h"

namespace Tarnwick::Util {

namespace {

std::atomic<bool> traceOn{false};

// Answered for every event attribute that a component does not have.
cEvent* dummyEvent() {
  static cEventDummy dummy;
  return &dummy;
}

int tableCount(tAttributeTable table) {
  int n = 0;
  if (table)
    while (table[n]) ++n;
  return n;
}

}  // namespace

void updateTraceSet(bool on) { traceOn.store(on, std::memory_order_relaxed); }
bool updateTrace() { return traceOn.load(std::memory_order_relaxed); }

// --- cComponentDescription -----------------------------------------------------

cComponentDescription::cComponentDescription(const char* name, cSerializableDescription* base,
                                             tSerializableCreate create, tAttributeTable table, uint8_t flags)
    : cSerializableDescription(name, base, create), table_(table), tableGet_(nullptr), flags_(flags) {}

cComponentDescription::cComponentDescription(const char* name, cSerializableDescription* base,
                                             tSerializableCreate create, tAttributeTableGet tableGet,
                                             uint8_t flags)
    : cSerializableDescription(name, base, create), table_(nullptr), tableGet_(tableGet), flags_(flags) {}

cRefPtr<cSerializable> cComponentDescription::create(cStream& stream) {
  return createForStream_ ? createForStream_() : cSerializableDescription::create(stream);
}

const cComponentDescription::tResolved& cComponentDescription::resolved() const {
  // Resolved on first use, once every static description exists; the base
  // chain is resolved on the way, so the counts are cached bottom-up.
  std::call_once(once_, [this] {
    tResolved r;
    r.table = tableGet_ ? tableGet_() : table_;
    r.own = tableCount(r.table);
    r.componentBase = dynamic_cast<const cComponentDescription*>(base());
    r.base = r.componentBase ? r.componentBase->attributeDescriptionCount() : 0;
    resolved_ = r;
  });
  return resolved_;
}

int cComponentDescription::attributeDescriptionCount() const {
  const tResolved& r = resolved();
  return r.base + r.own;
}

int cComponentDescription::attributeCountOwn() const { return resolved().own; }
int cComponentDescription::baseAttributeCount() const { return resolved().base; }
const cComponentDescription* cComponentDescription::componentBase() const { return resolved().componentBase; }
tAttributeTable cComponentDescription::attributeDescriptions() const { return resolved().table; }

const cAttributeDescription* cComponentDescription::attributeDescriptionFind(const char* name) const {
  if (!name) return nullptr;
  for (const cComponentDescription* d = this; d; d = d->componentBase()) {
    const tResolved& r = d->resolved();
    for (int i = 0; i < r.own; ++i)
      if (std::strcmp(r.table[i]->name(), name) == 0) return r.table[i];
  }
  return nullptr;
}

const cAttributeDescription* cComponentDescription::attributeDescriptionAt(int number) const {
  if (number < 0) return nullptr;
  const cComponentDescription* d = this;
  while (d && number < d->baseAttributeCount()) d = d->componentBase();
  if (!d) return nullptr;
  const tResolved& r = d->resolved();
  const int i = number - r.base;
  return i < r.own ? r.table[i] : nullptr;
}

// --- Bindings -------------------------------------------------------------------

void cAttributeBinding::bind(cSerializable* ownerObject, const cAttributeDescription* d, cComponent* c, int e) {
  owner = ownerObject;
  description = d;
  element = e;
  component = c;
  if (component) component->bindingAdd(description, element, this);
}

void cAttributeBinding::unbind() {
  if (component) component->bindingRemove(description, element, this);
  component = nullptr;
}

cComponentHold::cComponentHold(cComponent* component) noexcept
    : unowned_(component && component->count() <= 0) {
  // An extra count, so that the lent reference never takes an unowned
  // component down to 0 and destroys it.
  if (unowned_) component->addRef();
  ref_ = component;
}

cComponentHold::~cComponentHold() {
  cComponent* c = ref_.get();
  ref_.reset();
  // Never destroys: whoever took a lasting reference meanwhile owns it now.
  if (unowned_) c->releaseNoDestroy();
}

// --- cComponent -------------------------------------------------------------------

cComponentDescription cComponent::description_("Component", &cSerializable::description_, nullptr);

cComponent::cComponent() = default;

cComponent::~cComponent() {
  // Bound objects may outlive the component: they must no longer reach it.
  if (bindings_)
    for (cAttributeBinding* b : *bindings_) b->component = nullptr;
  connectionsBlocked_ = 0;
  lastUpdateTime_ = Base::tTime(0);
  bindings_.reset();
  attributeObservers_.reset();
  connectionGarbage_.reset();
  connections_.reset();
}

const cAttributeDescription* cComponent::attributeDescriptionFind(const char* name) const {
  const cComponentDescription* cd = componentDescription();
  return cd ? cd->attributeDescriptionFind(name) : nullptr;
}

const cAttributeDescription* cComponent::attributeDescriptionAt(int number) const {
  const cComponentDescription* cd = componentDescription();
  return cd ? cd->attributeDescriptionAt(number) : nullptr;
}

int cComponent::attributeCount() const {
  const cComponentDescription* cd = componentDescription();
  return cd ? cd->attributeDescriptionCount() : 0;
}

cRefPtr<cValue> cComponent::attributeValue(const char* name, int element) {
  return attributeValue(attributeDescriptionFind(name), element);
}
cRefPtr<cValue> cComponent::attributeValue(int number, int element) {
  return attributeValue(attributeDescriptionAt(number), element);
}
cRefPtr<cValue> cComponent::attributeValue(const cAttributeDescription* description, int element) {
  if (!description || description->kind() != kAttributeValue) return nullptr;
  if (cAttributeBinding* b = bindingFind(description, element)) return dynamic_cast<cValue*>(b->owner);
  cComponentHold hold(this);
  cRefPtr<cSerializable> made = description->bindingCreate(hold.ref(), element);
  return dynamic_cast<cValue*>(made.get());
}

int cComponent::attributeElementCount(const char* name) { return attributeElementCount(attributeDescriptionFind(name)); }
int cComponent::attributeElementCount(int number) { return attributeElementCount(attributeDescriptionAt(number)); }
int cComponent::attributeElementCount(const cAttributeDescription* description) {
  if (!description) return 0;
  cComponentHold hold(this);
  return description->elementCount(hold.ref());
}

cRefPtr<cAction> cComponent::attributeAction(const char* name) { return attributeAction(attributeDescriptionFind(name)); }
cRefPtr<cAction> cComponent::attributeAction(int number) { return attributeAction(attributeDescriptionAt(number)); }
cRefPtr<cAction> cComponent::attributeAction(const cAttributeDescription* description) {
  if (!description || description->kind() != kAttributeAction) return nullptr;
  if (cAttributeBinding* b = bindingFind(description, 0)) return dynamic_cast<cAction*>(b->owner);
  cComponentHold hold(this);
  cRefPtr<cSerializable> made = description->bindingCreate(hold.ref(), 0);
  return dynamic_cast<cAction*>(made.get());
}

cEvent* cComponent::attributeEvent(const char* name) { return attributeEvent(attributeDescriptionFind(name)); }
cEvent* cComponent::attributeEvent(int number) { return attributeEvent(attributeDescriptionAt(number)); }
cEvent* cComponent::attributeEvent(const cAttributeDescription* description) {
  cEvent* event = nullptr;
  if (description && description->kind() == kAttributeEvent) {
    cComponentHold hold(this);
    event = description->event(hold.ref());
  }
  return event ? event : dummyEvent();
}

bool cComponent::attributeIsReadOnly(const char* name) { return attributeIsReadOnly(attributeDescriptionFind(name)); }
bool cComponent::attributeIsReadOnly(int number) { return attributeIsReadOnly(attributeDescriptionAt(number)); }
bool cComponent::attributeIsReadOnly(const cAttributeDescription* description) {
  return description && description->isReadOnly();
}

bool cComponent::attributeInSnapshot(const char* name) { return attributeInSnapshot(attributeDescriptionFind(name)); }
bool cComponent::attributeInSnapshot(int number) { return attributeInSnapshot(attributeDescriptionAt(number)); }
bool cComponent::attributeInSnapshot(const cAttributeDescription* description) {
  return description && description->inSnapshot();
}

cRefPtr<cValue> cComponent::attributeCreate(const char*, int) { return nullptr; }

void cComponent::update() {
  // Stamped first: a connection that pulls from a component that pulls
  // back from this one finds it up to date and stops there.
  const Base::tTime previous = lastUpdateTime_;
  lastUpdateTime_ = updateClock().time();
  if (updateTrace()) Platform::sleepMs(1000);
  connectionsUpdate();
  try {
    updateSelf(previous);
  } catch (const std::bad_alloc&) {
    updateOutOfMemory(name(), "its update");
  }
}

namespace {
// Memory ran out in a component's update (`what` of the component `name`),
// which made whatever content it was making no further: said at the first
// time and then at each power of two, and the frame goes on.
std::atomic<uint64_t> updatesOutOfMemory{0};
}  // namespace

void cComponent::updateOutOfMemory(const char* name, const char* what) {
  const uint64_t count = ++updatesOutOfMemory;
  if (logThinned(count))
    logError("Memory ran out in %s of \"%s\": what it made is not made, and the frame goes on (%llu times)\n", what,
             name ? name : "", static_cast<unsigned long long>(count));
}

void cComponent::connectionsUpdate() {
  if (connectionsBlocked_ != 0 || !connections_) return;
  // By index, holding each connection while it runs: an update may add to
  // the list (or a load may replace it) under the loop.
  for (size_t i = 0; connections_ && i < connections_->size(); ++i) {
    cConnection* connection = (*connections_)[i].get();
    if (!connection) continue;
    connection->addRef();
    try {
      connection->update();
    } catch (const std::bad_alloc&) {
      updateOutOfMemory(name(), "a connection");
    }
    // Still listed, it is held by this component, from outside any loop
    // the collection on releases follows: handing the reference back
    // needs no look for loops, every frame. Taken out of the list
    // meanwhile, it is let go of as any reference is.
    if (connections_ && i < connections_->size() && (*connections_)[i].get() == connection)
      connection->releaseNoDestroy();
    else
      connection->release();
  }
}

void cComponent::updateSelf(Base::tTime) {}

void cComponent::attributeNotify(const cComponentDescription* cd, int n, int element) {
  if (!TW_ASSERT(!!attributeObservers_)) return;
  if (!TW_ASSERT(cd) || !TW_ASSERT(n >= 0)) return;
  if (!TW_ASSERT(n < cd->attributeDescriptionCount())) return;
  const int number = cd->baseAttributeCount() + n;
  const cAttributeDescription* description = cd->attributeDescriptionAt(number);
  // A copy: an observer may add or remove observers while it is told.
  const std::vector<cRefPtr<cAttributeObserver>> observers = *attributeObservers_;
  cComponentHold hold(this);
  for (const cRefPtr<cAttributeObserver>& o : observers) o->attributeChanged(hold.ref(), number, description, element);
}

void cComponent::attributeObserverAdd(const cRefPtr<cAttributeObserver>& observer) {
  if (!observer) return;
  if (!attributeObservers_) attributeObservers_.reset(new std::vector<cRefPtr<cAttributeObserver>>);
  attributeObservers_->push_back(observer);
}

void cComponent::attributeObserverRemove(const cRefPtr<cAttributeObserver>& observer) {
  if (attributeObservers_) std::erase(*attributeObservers_, observer);
}

void cComponent::bindingAdd(const cAttributeDescription* description, int element, cAttributeBinding* binding) {
  if (!binding) return;
  if (!bindings_) bindings_.reset(new std::vector<cAttributeBinding*>);
  if (bindingFind(description, element)) return;
  bindings_->push_back(binding);
}

cAttributeBinding* cComponent::bindingFind(const cAttributeDescription* description, int element) const {
  if (!bindings_) return nullptr;
  for (cAttributeBinding* b : *bindings_)
    // An owner whose last reference is gone (count -2) is being destroyed
    // and about to unbind: it is no longer handed out.
    if (b->description == description && b->element == element && b->owner->count() >= 0) return b;
  return nullptr;
}

void cComponent::bindingRemove(const cAttributeDescription*, int, const cAttributeBinding* binding) {
  if (bindings_) std::erase(*bindings_, binding);
}

void cComponent::connectionListsMake() {
  if (!connections_) connections_.reset(new tConnectionList);
  if (!connectionGarbage_) connectionGarbage_.reset(new tConnectionList);
}

void cComponent::connectionAdd(cConnection* connection) {
  connectionListsMake();
  connections_->push_back(cRefPtr<cConnection>(connection));
}

void cComponent::connectionRemove(cConnection*) {}

cComponent::tConnectionList& cComponent::connectionList() {
  connectionListsMake();
  return *connections_;
}

namespace {

// An optional list: a Long presence flag, then the count, each connection as
// an object reference, and a block end.
void serializeConnectionList(cStream& stream, cAutoPtr<cComponent::tConnectionList>& list) {
  Base::tLong present(list ? 1 : 0);
  stream.serialize(present);
  if (stream.isLoading()) {
    list.reset();
    if (present.v == 0) return;
    const int count = stream.countRead();
    list.reset(new cComponent::tConnectionList);
    for (int i = 0; i < count; ++i) {
      cRefPtr<cConnection> connection;
      serializeRef(stream, connection);
      // A connection of an unknown type loads as null: it has nothing to run.
      if (connection) list->push_back(std::move(connection));
    }
  } else {
    if (!list) return;
    stream.countWrite(static_cast<int>(list->size()));
    for (cRefPtr<cConnection>& connection : *list) serializeRef(stream, connection);
  }
  stream.blockEnd();
}

}  // namespace

cStream& cComponent::serialize(cStream& stream) {
  cSerializable::serialize(stream);
  serializeConnectionList(stream, connections_);
  serializeConnectionList(stream, connectionGarbage_);
  return stream;
}

namespace {
// Object texts of values name the components they refer to.
bool componentNameOf(cRefCount* object, std::string& name) {
  auto* component = dynamic_cast<cComponent*>(object);
  if (!component) return false;
  name = component->name();
  return true;
}
[[maybe_unused]] const bool componentNamesInstalled = (componentNameFunctionSet(&componentNameOf), true);
}  // namespace

}  // namespace Tarnwick::Util
