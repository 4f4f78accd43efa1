/*
 * Holds the defaults that attribute descriptions fall back on and the table that owns a class's
 * descriptions. A typed get or set that a family does not override returns false, which is how a
 * description answers only in its own types. The table takes over the pointers in its list and
 * deletes them with itself.
 */
#include "util/object/attribute_description.h"

#include "util/object/attribute_create.h"
#include "util/object/attribute_value.h"

namespace Tarnwick::Util {

cRefPtr<cSerializable> cAttributeDescription::bindingCreate(const cRefPtr<cComponent>&, int) const { return nullptr; }
cEvent* cAttributeDescription::event(const cRefPtr<cComponent>&) const { return nullptr; }
int cAttributeDescription::elementCount(const cRefPtr<cComponent>&) const { return 0; }

// Every typed operation refuses unless a family answers in that type.
#define TW_ATTRIBUTE_REFUSE(id, name, T, ...)                                                         \
  bool cAttributeDescriptionValueBase::get(const cRefPtr<cComponent>&, T&) const { return false; }    \
  bool cAttributeDescriptionValueBase::set(const cRefPtr<cComponent>&, tValueArg<T>) const { return false; }
TW_VALUE_TYPES(TW_ATTRIBUTE_REFUSE)
#undef TW_ATTRIBUTE_REFUSE

cRefPtr<cSerializable> cAttributeDescriptionAction::bindingCreate(const cRefPtr<cComponent>& component, int) const {
  return cRefPtr<cSerializable>(new cAttributeAction(this, component.get()));
}

cAttributeTable::cAttributeTable(std::initializer_list<cAttributeDescription*> descriptions)
    : entries_(descriptions.begin(), descriptions.end()) {
  // Nulls in the list are dropped first, since a walk to the closing null would stop early: {a,
  // null, b} becomes {a, b, null}, with count() 2.
  std::erase(entries_, nullptr);
  entries_.push_back(nullptr);
}

cAttributeTable::~cAttributeTable() {
  for (const cAttributeDescription* d : entries_) delete d;
}

}  // namespace Tarnwick::Util
