#include "util/base/serializable.h"

#include <algorithm>

namespace Tarnwick::Util {

cSerializableDescription cSerializable::description_("Serializable", nullptr, nullptr);

cSerializable::~cSerializable() = default;

cSerializableDescription* cSerializable::serializableDescription() const { return &description_; }

cStream& cSerializable::serialize(cStream& stream) { return stream; }

cRefPtr<cSerializable> cSerializable::create(const std::string& fullName) {
  cSerializableDescription* desc = cSerializableRegistry::instance().find(fullName);
  if (!desc || !desc->createFunction()) return nullptr;
  return desc->createFunction()();
}

cSerializableDescription::cSerializableDescription(const char* name, cSerializableDescription* base,
                                                   tSerializableCreate create)
    : name_(name), base_(base), create_(create) {
  TW_ASSERT(base_ != this);
  if (base_ == this) base_ = nullptr;
  cSerializableRegistry::instance().enqueue(this);
}

cSerializableDescription::~cSerializableDescription() { cSerializableRegistry::instance().remove(this); }

void cSerializableDescription::serializeContents(cStream& stream, cSerializable* object) {
  if (object) object->serialize(stream);
}

cRefPtr<cSerializable> cSerializableDescription::create(cStream&) {
  return create_ ? create_() : nullptr;
}

const std::string& cSerializableDescription::fullName() {
  if (fullName_.empty()) {
    if (base_) {
      fullName_ = base_->fullName();
      fullName_ += '.';
    }
    fullName_ += name_;
  }
  return fullName_;
}

bool cSerializableDescription::isA(const cSerializableDescription* other) const {
  for (const cSerializableDescription* d = this; d; d = d->base_)
    if (d == other) return true;
  return false;
}

cSerializableRegistry& cSerializableRegistry::instance() {
  // Created by the first description that registers, so it outlives every
  // description constructed after it; one per module.
  static cSerializableRegistry registry;
  return registry;
}

void cSerializableRegistry::complete() {
  // Descriptions wait here until their whole base chain exists; the first one
  // registered under a full name keeps it.
  for (size_t i = 0; i < pending_.size(); ++i) {
    cSerializableDescription* desc = pending_[i];
    index_.emplace(desc->fullName(), desc);
  }
  pending_.clear();
}

cSerializableDescription* cSerializableRegistry::find(const std::string& fullName) {
  complete();
  auto i = index_.find(fullName);
  return i == index_.end() ? nullptr : i->second;
}

void cSerializableRegistry::remove(cSerializableDescription* desc) {
  // A description that never reached the index leaves the queue without
  // computing its name: its base may already be gone at unload.
  auto p = std::find(pending_.begin(), pending_.end(), desc);
  if (p != pending_.end()) {
    pending_.erase(p);
    return;
  }
  // Only the entry that names this very description is removed; a later
  // duplicate never takes the first one's entry with it.
  auto i = index_.find(desc->fullName());
  if (i != index_.end() && i->second == desc) index_.erase(i);
}

}  // namespace Tarnwick::Util
