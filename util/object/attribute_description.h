// Attribute descriptions: one named attribute of a component class (a value,
// an action or an event), with the operations that read, write, bind or
// invoke it on a given component.
//
// A description holds no per-component state: every operation takes the
// component as an argument, and one description serves every component of
// its class and of the classes derived from it. Descriptions are made once,
// when the module starts, and never change afterwards.
//
// Value descriptions offer one typed get and one typed set per value type.
// A concrete description answers in its own type only; all others refuse
// with false and touch nothing. Conversion between types is not done here:
// a value of another type reaches an attribute through the attribute's bound
// value (attribute_value.h), whose generic assignment converts first.
#pragma once

#include <cstddef>
#include <string>

#include "util/base/refcount.h"
#include "util/base/serializable.h"
#include "util/event/context.h"
#include "util/value/value_types.h"

namespace Tarnwick::Util {

class cComponent;
class cEvent;

enum : int { kAttributeValue = 0, kAttributeAction = 2, kAttributeEvent = 3 };

class cAttributeDescription {
 public:
  cAttributeDescription() = default;
  cAttributeDescription(const cAttributeDescription&) = delete;
  cAttributeDescription& operator=(const cAttributeDescription&) = delete;
  virtual ~cAttributeDescription() = default;

  virtual const char* name() const = 0;
  // kAttributeValue, kAttributeAction or kAttributeEvent.
  virtual int kind() const = 0;
  virtual bool isReadOnly() const = 0;
  // Whether scene snapshots record the attribute.
  virtual bool inSnapshot() const = 0;
  // A new bound value (value attributes, element 0 only) or bound action
  // (action attributes) for the component; null otherwise.
  virtual cRefPtr<cSerializable> bindingCreate(const cRefPtr<cComponent>& component, int element) const;
  // The component's own event, for event attributes; null otherwise.
  virtual cEvent* event(const cRefPtr<cComponent>& component) const;
  // 1 for value attributes, 0 for the others.
  virtual int elementCount(const cRefPtr<cComponent>& component) const;
};

// Every value attribute. The typed operations are generated from the value
// type table: get for each id from Ref down to Bool, then set likewise.
class cAttributeDescriptionValueBase : public cAttributeDescription {
 public:
  explicit cAttributeDescriptionValueBase(const char* name) : name_(name ? name : "") {}

  const char* name() const override { return name_.c_str(); }
  int kind() const override { return kAttributeValue; }
  bool isReadOnly() const override { return false; }
  int elementCount(const cRefPtr<cComponent>&) const override { return 1; }

  // The type id the description answers in.
  virtual int valueTypeId() const = 0;

#define TW_ATTRIBUTE_DECLARE_GET(id, name, T, ...) \
  virtual bool get(const cRefPtr<cComponent>& component, T& value) const;
  TW_VALUE_TYPES(TW_ATTRIBUTE_DECLARE_GET)
#undef TW_ATTRIBUTE_DECLARE_GET
#define TW_ATTRIBUTE_DECLARE_SET(id, name, T, ...) \
  virtual bool set(const cRefPtr<cComponent>& component, tValueArg<T> value) const;
  TW_VALUE_TYPES(TW_ATTRIBUTE_DECLARE_SET)
#undef TW_ATTRIBUTE_DECLARE_SET

  // Text without its own overload would otherwise pick set(bool).
  bool set(const cRefPtr<cComponent>& component, const char* text) const {
    return set(component, std::string(text ? text : ""));
  }
  // A null reference, rather than the null text.
  bool set(const cRefPtr<cComponent>& component, std::nullptr_t) const {
    return set(component, cRefPtr<cRefCount>());
  }

 private:
  std::string name_;
};

// The value description of a value attribute, or null for the other kinds.
inline const cAttributeDescriptionValueBase* attributeValueDescription(const cAttributeDescription* d) {
  return d && d->kind() == kAttributeValue ? static_cast<const cAttributeDescriptionValueBase*>(d) : nullptr;
}

class cAttributeDescriptionAction : public cAttributeDescription {
 public:
  explicit cAttributeDescriptionAction(const char* name) : name_(name ? name : "") {}

  const char* name() const override { return name_.c_str(); }
  int kind() const override { return kAttributeAction; }
  bool isReadOnly() const override { return true; }
  bool inSnapshot() const override { return false; }
  // A new cAttributeAction, whatever the element.
  cRefPtr<cSerializable> bindingCreate(const cRefPtr<cComponent>& component, int element) const override;

  // Runs the action on the component with the caller's context and firing
  // event; nothing for a null component.
  virtual void invoke(const cRefPtr<cComponent>& component, cRefPtr<cContext>& context, cEvent* event) const = 0;

 private:
  std::string name_;
};

// The action description of an action attribute, or null.
inline const cAttributeDescriptionAction* attributeActionDescription(const cAttributeDescription* d) {
  return d && d->kind() == kAttributeAction ? static_cast<const cAttributeDescriptionAction*>(d) : nullptr;
}

}  // namespace Tarnwick::Util
