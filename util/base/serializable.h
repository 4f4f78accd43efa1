// Serializable objects, their type descriptions and the module's registry.
//
// Every object that can be saved, loaded or created by name derives from
// cSerializable. Its class is described by a static cSerializableDescription
// naming the type and its base; the dotted path from the root
// ("Serializable.Connection.Copy") is the type name stored in files.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "util/base/refcount.h"

namespace Tarnwick::Util {

class cStream;
class cSerializable;
class cSerializableDescription;

using tSerializableCreate = cRefPtr<cSerializable> (*)();

class cSerializable : public cRefCount {
 public:
  ~cSerializable() override = 0;

  virtual cSerializableDescription* serializableDescription() const;
  // Reads or writes the object's own contents, depending on the stream's
  // direction. Derived classes stream their base first.
  virtual cStream& serialize(cStream& stream);

  // A new object of the type registered under the full dotted name; null
  // when there is none or the type cannot be created by name.
  static cRefPtr<cSerializable> create(const std::string& fullName);

  static cSerializableDescription description_;
};

// Static type record. Constructed by static initialisers in any order: a
// description may be constructed before its base, which is why it is entered
// in the registry only at the first lookup.
class cSerializableDescription {
 public:
  cSerializableDescription(const char* name, cSerializableDescription* base, tSerializableCreate create);
  cSerializableDescription(const cSerializableDescription&) = delete;
  cSerializableDescription& operator=(const cSerializableDescription&) = delete;
  virtual ~cSerializableDescription();

  // Writes a new object's contents when a reference to it is saved.
  virtual void serializeContents(cStream& stream, cSerializable* object);
  // Makes the object for a reference being loaded.
  virtual cRefPtr<cSerializable> create(cStream& stream);
  // Whether the description writes and reads the contents in a form of its
  // own (serializeContents and create), rather than through the object's
  // serialize: such objects are made from the stream, never read into.
  virtual bool storesItself() const { return false; }

  const char* name() const { return name_; }
  cSerializableDescription* base() const { return base_; }
  tSerializableCreate createFunction() const { return create_; }
  // The base's full name, ".", and the name; computed once and cached.
  const std::string& fullName();
  // True when this description is `other` or derives from it.
  bool isA(const cSerializableDescription* other) const;

 private:
  const char* name_;
  cSerializableDescription* base_;
  tSerializableCreate create_;
  std::string fullName_;
};

// The module's index of descriptions by full name.
class cSerializableRegistry {
 public:
  static cSerializableRegistry& instance();

  cSerializableDescription* find(const std::string& fullName);
  void remove(cSerializableDescription* desc);
  // Visits every full name in byte-wise order.
  template <class F>
  void dump(F&& visit) {
    complete();
    for (const auto& [name, desc] : index_) visit(name, desc);
  }

 private:
  friend class cSerializableDescription;
  void enqueue(cSerializableDescription* desc) { pending_.push_back(desc); }
  void complete();

  std::map<std::string, cSerializableDescription*> index_;
  std::vector<cSerializableDescription*> pending_;
};

template <class T>
cRefPtr<cSerializable> createInstance() {
  return cRefPtr<cSerializable>(new T);
}

}  // namespace Tarnwick::Util

// Declares the static description of a serializable class and its accessor.
#define TW_SERIALIZABLE(Class)                                                                   \
 public:                                                                                         \
  static ::Tarnwick::Util::cSerializableDescription description_;                                \
  ::Tarnwick::Util::cSerializableDescription* serializableDescription() const override {         \
    return &description_;                                                                        \
  }                                                                                              \
                                                                                                 \
 private:
