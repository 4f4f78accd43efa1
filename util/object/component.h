// Components: the reflective objects of the engine, and their descriptions.
//
// A component exposes named attributes (values, actions, events) through its
// cComponentDescription, which adds a table of attribute descriptions to the
// serializable type record. Attributes are found by name (the most derived
// class first, so a derived attribute hides a base one of the same name) or
// by a number that runs over the whole chain of component descriptions,
// base attributes first. A component also keeps the connections that feed
// its attributes, the live values and actions bound to its attributes, and
// updates itself once per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "util/base/refcount.h"
#include "util/base/serializable.h"
#include "util/base/types.h"
#include "util/object/attribute_description.h"
#include "util/value/value.h"

namespace Tarnwick::Util {

class cAction;
class cConnection;
class cComponent;
class cEvent;

// A null-terminated attribute table, and a function that answers one.
using tAttributeTable = const cAttributeDescription* const*;
using tAttributeTableGet = tAttributeTable (*)();

class cComponentDescription : public cSerializableDescription {
 public:
  // `table` is the class's own attributes followed by a null entry; null for
  // a class without attributes.
  cComponentDescription(const char* name, cSerializableDescription* base, tSerializableCreate create,
                        tAttributeTable table = nullptr, uint8_t flags = 0);
  // The table is asked for when the description is first used, after every
  // static object of the module exists: tables built by function-local
  // statics then need no particular order of static initialisation.
  cComponentDescription(const char* name, cSerializableDescription* base, tSerializableCreate create,
                        tAttributeTableGet tableGet, uint8_t flags = 0);
  // No attributes, spelled out.
  cComponentDescription(const char* name, cSerializableDescription* base, tSerializableCreate create,
                        std::nullptr_t, uint8_t flags = 0)
      : cComponentDescription(name, base, create, tAttributeTable(nullptr), flags) {}
  // A type whose new objects make companions (nodes they place in the
  // world) that their stored form holds as well: `createForStream` makes
  // the object a load stream reads, without them, and the stream supplies
  // the stored ones.
  cComponentDescription(const char* name, cSerializableDescription* base, tSerializableCreate create,
                        tAttributeTableGet tableGet, uint8_t flags, tSerializableCreate createForStream)
      : cComponentDescription(name, base, create, tableGet, flags) {
    createForStream_ = createForStream;
  }

  cRefPtr<cSerializable> create(cStream& stream) override;

  // Own attributes plus those of every base component description.
  int attributeDescriptionCount() const;
  int attributeCountOwn() const;
  // Attributes of all base component descriptions.
  int baseAttributeCount() const;
  // By exact, case-sensitive name, own table first, then up the chain.
  const cAttributeDescription* attributeDescriptionFind(const char* name) const;
  // By number: base attributes first, own ones last.
  const cAttributeDescription* attributeDescriptionAt(int number) const;
  // The base when it is a component description, else null.
  const cComponentDescription* componentBase() const;
  tAttributeTable attributeDescriptions() const;
  uint8_t flags() const { return flags_; }

 private:
  struct tResolved {
    tAttributeTable table = nullptr;
    int own = 0;
    int base = 0;
    const cComponentDescription* componentBase = nullptr;
  };
  const tResolved& resolved() const;

  tAttributeTable table_;
  tAttributeTableGet tableGet_;
  tSerializableCreate createForStream_ = nullptr;
  uint8_t flags_;
  mutable std::once_flag once_;
  mutable tResolved resolved_;
};

// Where a bound value or action is entered in its component.
struct cAttributeBinding {
  const cAttributeDescription* description = nullptr;
  int element = 0;
  // Holds no reference; null once the component is destroyed.
  cComponent* component = nullptr;
  // The bound value or action that embeds the binding.
  cSerializable* owner = nullptr;

  // Stores the fields and enters the binding in the component's map.
  void bind(cSerializable* ownerObject, const cAttributeDescription* d, cComponent* c, int e);
  // Leaves the component's map.
  void unbind();
};

// Told when an attribute of a component changes.
class cAttributeObserver : public cRefCount {
 public:
  virtual void attributeChanged(const cRefPtr<cComponent>& component, int number,
                                const cAttributeDescription* description, int element) = 0;
};

// Lends a counted reference to a component for the length of a call. A
// component that nobody holds (count 0: a member or a static, or one not yet
// handed out) is not destroyed when the lent reference goes.
class cComponentHold {
 public:
  explicit cComponentHold(cComponent* component) noexcept;
  ~cComponentHold();
  cComponentHold(const cComponentHold&) = delete;
  cComponentHold& operator=(const cComponentHold&) = delete;
  const cRefPtr<cComponent>& ref() const noexcept { return ref_; }

 private:
  cRefPtr<cComponent> ref_;
  bool unowned_;
};

class cComponent : public cSerializable {
 public:
  using tConnectionList = std::vector<cRefPtr<cConnection>>;

  static cComponentDescription description_;
  cSerializableDescription* serializableDescription() const override { return &description_; }
  virtual const cComponentDescription* componentDescription() const { return &description_; }

  cComponent();
  ~cComponent() override;
  cComponent(const cComponent&) = delete;
  cComponent& operator=(const cComponent&) = delete;

  // The connection list, then the garbage list.
  cStream& serialize(cStream& stream) override;

  virtual const char* name() const { return ""; }
  virtual int attributeCount() const;

  // The live value bound to (attribute, element): the same object while it
  // is held. Null for an unknown attribute, one that is not a value, or an
  // element other than 0.
  virtual cRefPtr<cValue> attributeValue(const char* name, int element = 0);
  virtual cRefPtr<cValue> attributeValue(int number, int element = 0);
  virtual cRefPtr<cValue> attributeValue(const cAttributeDescription* description, int element = 0);
  virtual int attributeElementCount(const char* name);
  virtual int attributeElementCount(int number);
  virtual int attributeElementCount(const cAttributeDescription* description);
  // The live action bound to an action attribute.
  virtual cRefPtr<cAction> attributeAction(const char* name);
  virtual cRefPtr<cAction> attributeAction(int number);
  virtual cRefPtr<cAction> attributeAction(const cAttributeDescription* description);
  // The component's event of an event attribute; never null (a dummy event
  // that never has listeners otherwise).
  virtual cEvent* attributeEvent(const char* name);
  virtual cEvent* attributeEvent(int number);
  virtual cEvent* attributeEvent(const cAttributeDescription* description);
  virtual bool attributeIsReadOnly(const char* name);
  virtual bool attributeIsReadOnly(int number);
  virtual bool attributeIsReadOnly(const cAttributeDescription* description);
  virtual bool attributeInSnapshot(const char* name);
  virtual bool attributeInSnapshot(int number);
  virtual bool attributeInSnapshot(const cAttributeDescription* description);
  // A new attribute of that name and value type with its value object, for
  // components that take attributes beyond their description (materials
  // take their effect parameters so); null here.
  virtual cRefPtr<cValue> attributeCreate(const char* name, int typeId);

  // Once per frame: stamps the update clock's time, brings the attributes
  // fed by connections up to date, then updates the component itself.
  // Memory that runs out in a connection or in the update itself
  // (std::bad_alloc) stops that one, with a log line: the frame goes on.
  virtual void update();
  virtual void connectionsUpdate();
  // What the component does each frame; `previous` is the time of the last
  // update (0 before the first).
  virtual void updateSelf(Base::tTime previous);

  const cAttributeDescription* attributeDescriptionFind(const char* name) const;
  const cAttributeDescription* attributeDescriptionAt(int number) const;

  // Called by attribute setters after the member changed, when the
  // component has observers: own attribute n of description cd.
  void attributeNotify(const cComponentDescription* cd, int n, int element);
  bool hasAttributeObservers() const { return attributeObservers_ && !attributeObservers_->empty(); }
  void attributeObserverAdd(const cRefPtr<cAttributeObserver>& observer);
  void attributeObserverRemove(const cRefPtr<cAttributeObserver>& observer);

  // The bindings of the live values and actions of this component. An
  // existing binding of the same attribute and element stays; removing
  // takes the entry out only when it is `binding`.
  void bindingAdd(const cAttributeDescription* description, int element, cAttributeBinding* binding);
  cAttributeBinding* bindingFind(const cAttributeDescription* description, int element) const;
  void bindingRemove(const cAttributeDescription* description, int element, const cAttributeBinding* binding);

  // Appends a reference; the lists are made on first need.
  void connectionAdd(cConnection* connection);
  // Leaves the connection in the list: it stays until the component goes or
  // loading replaces the list.
  void connectionRemove(cConnection* connection);
  tConnectionList& connectionList();
  // The lists if they exist, else null.
  const tConnectionList* connections() const { return connections_.get(); }
  const tConnectionList* connectionGarbage() const { return connectionGarbage_.get(); }

  // While not 0, update() runs no connection.
  int32_t connectionsBlocked() const { return connectionsBlocked_; }
  void connectionsBlockedSet(int32_t blocked) { connectionsBlocked_ = blocked; }
  Base::tTime lastUpdateTime() const { return lastUpdateTime_; }

 private:
  // Says that memory ran out in `what` of the component `name`.
  static void updateOutOfMemory(const char* name, const char* what);

  void connectionListsMake();

  int32_t connectionsBlocked_ = 0;
  Base::tTime lastUpdateTime_;
  cAutoPtr<tConnectionList> connections_;
  cAutoPtr<tConnectionList> connectionGarbage_;
  // Few attributes of one component are bound at a time: a flat list
  // searched by (description, element) beats a map.
  cAutoPtr<std::vector<cAttributeBinding*>> bindings_;
  cAutoPtr<std::vector<cRefPtr<cAttributeObserver>>> attributeObservers_;
};

// Switches the update trace on or off: while it is on, each component
// update waits 1000 ms and each connection update 100 ms.
void updateTraceSet(bool on = true);
bool updateTrace();

}  // namespace Tarnwick::Util

// Declares the component description of a component class.
#define TW_COMPONENT(Class)                                                                        \
 public:                                                                                           \
  static ::Tarnwick::Util::cComponentDescription description_;                                     \
  ::Tarnwick::Util::cSerializableDescription* serializableDescription() const override {           \
    return &description_;                                                                          \
  }                                                                                                \
  const ::Tarnwick::Util::cComponentDescription* componentDescription() const override {           \
    return &description_;                                                                          \
  }                                                                                                \
                                                                                                   \
 private:
