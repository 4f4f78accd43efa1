/*
 * Ties bound attribute values and actions to their components and carries them through streams. A
 * bound object is stored as its component, the attribute's name and, for a value, the element
 * number. Loading reads these fields back in the same order and asks the component for the
 * binding, so no bound object is built from the stream directly. Each value type has its own
 * stream description, picked from a table by type id.
 */
#include "util/object/attribute_value.h"

#include "util/stream/stream.h"

namespace Tarnwick::Util {

// --- Descriptions ------------------------------------------------------------------

cSerializableDescription cAttributeValueBase::description_("Attribute", &cValue::description_, nullptr);
cSerializableDescriptionActionAttribute cAttributeAction::description_("Attribute", &cAction::description_);

namespace {

// One per value type, in type-id order from Bool to Ref.
cSerializableDescriptionValueAttribute attributeValueDescriptions[] = {
#define TW_ATTRIBUTE_VALUE_DESCRIPTION(id, name, ...) {#name, &cAttributeValueBase::description_},
    TW_VALUE_TYPES_PRIMITIVE(TW_ATTRIBUTE_VALUE_DESCRIPTION)
    TW_VALUE_TYPES_STRING(TW_ATTRIBUTE_VALUE_DESCRIPTION)
    TW_VALUE_TYPES_AGGREGATE(TW_ATTRIBUTE_VALUE_DESCRIPTION)
    TW_VALUE_TYPES_REF(TW_ATTRIBUTE_VALUE_DESCRIPTION)
#undef TW_ATTRIBUTE_VALUE_DESCRIPTION
};
// Void has no description, hence one entry fewer than there are types. A family left out of the
// lists would shift every index after it.
static_assert(std::size(attributeValueDescriptions) == kValueTypeCount - 1);

// The table lists each family in descending id order; the index of an id.
constexpr int descriptionIndex(int id) {
  // Primitive ids run from 1 to 15, so Bool gives 15 - 1 = 14 and TimeDelta 15 - 15 = 0. With 15
  // entries before it, String's index equals kValuePrimitiveLast.
  if (id <= kValuePrimitiveLast) return kValuePrimitiveLast - id;
  if (id == kValueString) return kValuePrimitiveLast;
  // Aggregates start after String, at index 16: Colour gives 16 + 0 = 16, and Vector2i, 38 ids
  // lower, gives 16 + 38 = 54.
  if (id < kValueRef) return kValueString + (kValueColour - id);
  return kValueRef - 1;
}
static_assert(descriptionIndex(kValueTimeDelta) == 0 && descriptionIndex(kValueBool) == 14);
static_assert(descriptionIndex(kValueString) == 15 && descriptionIndex(kValueColour) == 16);
static_assert(descriptionIndex(kValueVector2i) == 54 && descriptionIndex(kValueRef) == 55);

}  // namespace

cSerializableDescription* attributeValueDescription(int typeId) {
  // An id out of range gets the common base description, as its index could fall outside the
  // table.
  if (!TW_ASSERT(typeId > kValueVoid && typeId <= kValueRef)) return &cAttributeValueBase::description_;
  return &attributeValueDescriptions[descriptionIndex(typeId)];
}

#define TW_ATTRIBUTE_VALUE_INSTANTIATE(id, name, T, ...) template class cAttributeValue<T>;
TW_VALUE_TYPES(TW_ATTRIBUTE_VALUE_INSTANTIATE)
#undef TW_ATTRIBUTE_VALUE_INSTANTIATE

// --- Bound values -------------------------------------------------------------------

cAttributeValueBase::cAttributeValueBase(const cAttributeDescriptionValueBase* description, cComponent* component,
                                         int element) {
  binding_.bind(this, description, component, element);
}

cAttributeValueBase::~cAttributeValueBase() { binding_.unbind(); }

// Empty because the fields must be known before the object can exist: the stream description
// writes them and its create() reads them.
cStream& cAttributeValueBase::serialize(cStream& stream) { return stream; }

// --- Bound actions ------------------------------------------------------------------

cAttributeAction::cAttributeAction(const cAttributeDescriptionAction* description, cComponent* component) {
  binding_.bind(this, description, component, 0);
}

cAttributeAction::~cAttributeAction() { binding_.unbind(); }

cStream& cAttributeAction::serialize(cStream& stream) { return stream; }

void cAttributeAction::execute(cRefPtr<cContext>& context, cEvent* from) {
  // The hold supplies the reference that invoke() takes and keeps it for the length of the call.
  // An action without a component does nothing.
  cComponentHold hold(binding_.component);
  if (!hold.ref()) return;
  // The cast holds because the constructor accepts only action descriptions.
  static_cast<const cAttributeDescriptionAction*>(binding_.description)->invoke(hold.ref(), context, from);
}

// --- Stream forms ---------------------------------------------------------------------

namespace {

// The three fields in both directions; the bound object's own serialize adds
// nothing after them.
template <class Object>
void bindingFields(cStream& stream, Object* object, cRefPtr<cComponent>& component, std::string& name) {
  // The object selects the direction: given when saving, null when loading. Both branches handle
  // the component before the shared name call, which keeps the two layouts equal.
  if (object) {
    // Lent: saving must not destroy a component that nobody holds.
    cComponentHold hold(object->object());
    const cAttributeDescription* d = object->attributeDescription();
    // A binding without a description saves an empty name.
    name = d ? d->name() : "";
    cComponent* plain = hold.ref().get();
    serializePointer(stream, plain);
  } else {
    // A binding holds no reference on its component: read as a link, so
    // that a component may name its own attributes (its connections do).
    cComponent* plain = nullptr;
    serializePointer(stream, plain);
    // The caller's reference is filled only on loading; when saving it stays null.
    component = plain;
  }
  stream.serialize(name);
}

}  // namespace

void cSerializableDescriptionValueAttribute::serializeContents(cStream& stream, cSerializable* object) {
  auto* value = dynamic_cast<cAttributeValueBase*>(object);
  if (!TW_ASSERT(value)) return;
  cRefPtr<cComponent> component;
  std::string name;
  bindingFields(stream, value, component, name);
  uint32_t element = static_cast<uint32_t>(value->element());
  stream.serialize(element);
}

cRefPtr<cSerializable> cSerializableDescriptionValueAttribute::create(cStream& stream) {
  cRefPtr<cComponent> component;
  std::string name;
  bindingFields<cAttributeValueBase>(stream, nullptr, component, name);
  uint32_t element = 0;
  stream.serialize(element);
  // Tested only after all three fields are read, so that a refused binding still leaves the stream
  // at the end of its record. The bound keeps the cast to int from going negative: an element of
  // -1 is saved as 4294967295 and refused here.
  if (!component || element > uint32_t(INT32_MAX)) return nullptr;
  return component->attributeValue(name.c_str(), static_cast<int>(element));
}

void cSerializableDescriptionActionAttribute::serializeContents(cStream& stream, cSerializable* object) {
  auto* action = dynamic_cast<cAttributeAction*>(object);
  if (!TW_ASSERT(action)) return;
  cRefPtr<cComponent> component;
  std::string name;
  bindingFields(stream, action, component, name);
}

cRefPtr<cSerializable> cSerializableDescriptionActionAttribute::create(cStream& stream) {
  cRefPtr<cComponent> component;
  std::string name;
  bindingFields<cAttributeAction>(stream, nullptr, component, name);
  // As for values, the name has already been read when a missing component ends the load.
  if (!component) return nullptr;
  return component->attributeAction(name.c_str());
}

}  // namespace Tarnwick::Util
