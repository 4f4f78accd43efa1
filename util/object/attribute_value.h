// Bound values and actions: live views of one attribute of one component.
//
// A bound value is a cValue that holds no copy: reading it calls the
// attribute's getter on the component, writing it calls the setter. It
// answers in the attribute's own type only; a value of another type reaches
// it through the generic assignment, which converts on the source side.
// Components hand out one bound object per (attribute, element) while it is
// held (cComponent::attributeValue). When the component goes first, its
// bound objects survive with no component: they then refuse everything.
//
// In object streams a bound object is stored as a reference to its
// component with the attribute's name (and element), never by value, so a
// loaded one is the loaded component's own attribute.
#pragma once

#include "util/event/action.h"
#include "util/object/component.h"

namespace Tarnwick::Util {

class cAttributeValueBase : public cValue {
 public:
  static cSerializableDescription description_;
  cSerializableDescription* serializableDescription() const override { return &description_; }

  ~cAttributeValueBase() override;

  // Nothing: the binding is what the description streams.
  cStream& serialize(cStream& stream) override;

  cComponent* object() const override { return binding_.component; }
  const cAttributeDescription* attributeDescription() const override { return binding_.description; }
  int index() const override { return -1; }
  const char* name() const override { return binding_.description ? binding_.description->name() : ""; }
  int element() const { return binding_.element; }

  // A bound value of another type than Ref refuses references quietly, as
  // every other foreign type.
  using cValue::get;
  using cValue::set;
  bool get(cRefPtr<cRefCount>&) const override { return false; }
  bool set(const cRefPtr<cRefCount>&) override { return false; }

 protected:
  cAttributeValueBase(const cAttributeDescriptionValueBase* description, cComponent* component, int element);
  const cAttributeDescriptionValueBase* valueDescription() const {
    return static_cast<const cAttributeDescriptionValueBase*>(binding_.description);
  }

  cAttributeBinding binding_;
};

// The description under "Serializable.Value.Attribute" of bound values of
// one type id (1 to 56).
cSerializableDescription* attributeValueDescription(int typeId);

// The bound value of an attribute whose value type has payload T.
template <class T>
class cAttributeValue final : public cAttributeValueBase {
 public:
  static constexpr int kTypeId = valueTypeIdOf<T>;
  static_assert(kTypeId != kValueVoid, "not a value payload type");

  cAttributeValue(const cAttributeDescriptionValueBase* description, cComponent* component, int element)
      : cAttributeValueBase(description, component, element) {}

  cSerializableDescription* serializableDescription() const override { return attributeValueDescription(kTypeId); }
  int typeId() const override { return kTypeId; }

  using cAttributeValueBase::get;
  using cAttributeValueBase::set;
  bool get(T& value) const override {
    cComponentHold hold(binding_.component);
    return hold.ref() && valueDescription()->get(hold.ref(), value);
  }
  bool set(tValueArg<T> value) override {
    cComponentHold hold(binding_.component);
    return hold.ref() && valueDescription()->set(hold.ref(), value);
  }
};

#define TW_ATTRIBUTE_VALUE_EXTERN(id, name, T, ...) extern template class cAttributeValue<T>;
TW_VALUE_TYPES(TW_ATTRIBUTE_VALUE_EXTERN)
#undef TW_ATTRIBUTE_VALUE_EXTERN

// Stream forms of bound values and actions: a reference to the component,
// the attribute's name and, for values, the element. Loading answers the
// loaded component's own bound object of that attribute.
class cSerializableDescriptionValueAttribute : public cSerializableDescription {
 public:
  cSerializableDescriptionValueAttribute(const char* name, cSerializableDescription* base)
      : cSerializableDescription(name, base, nullptr) {}
  void serializeContents(cStream& stream, cSerializable* object) override;
  cRefPtr<cSerializable> create(cStream& stream) override;
  bool storesItself() const override { return true; }
};

class cSerializableDescriptionActionAttribute : public cSerializableDescription {
 public:
  cSerializableDescriptionActionAttribute(const char* name, cSerializableDescription* base)
      : cSerializableDescription(name, base, nullptr) {}
  void serializeContents(cStream& stream, cSerializable* object) override;
  cRefPtr<cSerializable> create(cStream& stream) override;
  bool storesItself() const override { return true; }
};

// The bound action of an action attribute.
class cAttributeAction final : public cAction {
 public:
  static cSerializableDescriptionActionAttribute description_;
  cSerializableDescription* serializableDescription() const override { return &description_; }

  cAttributeAction(const cAttributeDescriptionAction* description, cComponent* component);
  ~cAttributeAction() override;

  // Nothing: the binding is what the description streams.
  cStream& serialize(cStream& stream) override;
  // Invokes the attribute on the bound component; nothing once it is gone.
  void execute(cRefPtr<cContext>& context, cEvent* from) override;

  cComponent* object() const { return binding_.component; }
  const cAttributeDescription* attributeDescription() const { return binding_.description; }

 private:
  cAttributeBinding binding_;
};

}  // namespace Tarnwick::Util
