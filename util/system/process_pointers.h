// The process-wide object table: shared singletons found by name.
//
// Every module (the control library, the renderer plug-in) carries its own
// build of this code. The first module that needs the table creates it and
// publishes it in the environment variable __TARNWICK_GLOBAL__ as
// "PPPPPPPP,AAAAAAAAAAAAAAAA,CCCCCCCCCCCCCCCC": the process id, the table's
// address and a random cookie drawn once per table. The cookie is also
// stamped into the table itself. A later module adopts the published table
// only when the process id is its own, the address is readable memory and
// the stamp there carries the same cookie and address; so a value inherited
// across exec (same process id, another program image) or written by hand is
// never dereferenced blindly, and a new table is made in its place.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "util/base/format.h"
#include "platform/system/debug_output.h"

namespace Tarnwick::Util {

class cProcessPointers final {
 public:
  static constexpr const char* kVariable = "__TARNWICK_GLOBAL__";
  // Length of the published text: 8 + 1 + 16 + 1 + 16.
  static constexpr size_t kVariableLength = 42;

  // The process's table, adopted or created by this module; never null.
  static cProcessPointers* instance();

  // The object published under exactly that name; null (and a line on the
  // debugger output) when none is.
  virtual void* get(const char* name);
  // Publishes an object; an existing entry of that name stays.
  virtual void set(const char* name, void* object);
  virtual int count() const;
  // The name at a position in byte order; null out of range.
  virtual const char* nameAt(int index) const;
  // Erases the entry of that name only when it still holds `object`: a
  // module withdrawing what it published never removes another's entry.
  virtual bool erase(const char* name, const void* object);
  // Counts erasures, so that holders in other modules notice when an object
  // they adopted has been withdrawn.
  virtual uint64_t generation() const;

  uint64_t cookie() const noexcept { return stamp_.cookie; }

  // The table that the variable names now, fully checked, or null. Reads
  // only; caches nothing.
  static cProcessPointers* published();
  // Whether this module created the table it uses.
  static bool isCreator() noexcept;
  // Withdraws an entry this module published, if the table it used is still
  // the live, published one (an adopted table may have gone with its
  // creator).
  static void withdraw(const char* name, const void* object);

 private:
  struct tStamp {
    uint64_t magic;
    uint64_t cookie;
    uint64_t self;
  };
  friend struct cProcessPointersOwner;

  explicit cProcessPointers(uint64_t cookie) noexcept;
  ~cProcessPointers();
  cProcessPointers(const cProcessPointers&) = delete;
  cProcessPointers& operator=(const cProcessPointers&) = delete;
  static ptrdiff_t stampOffset() noexcept;

  tStamp stamp_;
  std::map<std::string, void*, std::less<>> map_;
  uint64_t generation_ = 0;
};

// The holder of one shared object in one module: finds the object by name
// in the table or, when no module has published it yet, creates it in this
// module (destroyed when the module unloads) and publishes it. An adopted
// object is looked up again once anything has been withdrawn from the table,
// so a holder never keeps an object whose module has unloaded while the
// table lives on.
template <class T>
class tProcessPointer {
 public:
  tProcessPointer() { trace("tProcessPointer(%s)\n"); }
  ~tProcessPointer() {
    trace("~tProcessPointer(%s)\n");
    object_ = nullptr;
  }
  tProcessPointer(const tProcessPointer&) = delete;
  tProcessPointer& operator=(const tProcessPointer&) = delete;

  T* get(const char* name) {
    if (object_ && owned_) return object_;
    cProcessPointers* table = cProcessPointers::instance();
    if (object_ && generation_ == table->generation()) return object_;
    object_ = nullptr;
    generation_ = table->generation();
    void* found = table->get(name);
    name_ = name;
    if (found) {
      object_ = static_cast<T*>(found);
      return object_;
    }
    static tLocal local(name);
    owned_ = true;
    table->set(name, &local.object);
    object_ = &local.object;
    return object_;
  }

  // Whether this module made the object (rather than adopting another's).
  bool owned() const noexcept { return owned_; }
  const std::string& name() const noexcept { return name_; }

 private:
  // The locally made object; its entry is withdrawn before it is destroyed.
  struct tLocal {
    explicit tLocal(const char* n) : name(n) {}
    ~tLocal() { cProcessPointers::withdraw(name.c_str(), &object); }
    std::string name;
    T object;
  };

  void trace(const char* format) {
    char text[128];
    formatBuffer(text, sizeof text - 1, format, name_.c_str());
    text[sizeof text - 1] = 0;
    Platform::debugOutput(text);
  }

  T* object_ = nullptr;
  std::string name_;
  bool owned_ = false;
  uint64_t generation_ = 0;
};

// The table name of a global index; specialised by each indexed type, e.g.
//   template <> struct tGlobalIndexName<cEvent> {
//     static constexpr const char* value = "cGlobalIndex<cEvent>"; };
template <class T>
struct tGlobalIndexName;

// A process-wide index of named entries (events, console commands). It does
// not own its entries.
template <class T>
class cGlobalIndex {
 public:
  cGlobalIndex() = default;
  virtual ~cGlobalIndex() { map_.clear(); }
  cGlobalIndex(const cGlobalIndex&) = delete;
  cGlobalIndex& operator=(const cGlobalIndex&) = delete;

  // Inserts; the first registration of a name wins.
  virtual void add(const char* name, T* entry) {
    if (name) map_.emplace(name, entry);
  }
  virtual void remove(const char* name) {
    if (!name) return;
    auto it = map_.find(std::string_view(name));
    if (it != map_.end()) map_.erase(it);
  }
  virtual T* at(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    auto it = map_.begin();
    std::advance(it, index);
    return it->second;
  }
  virtual T* find(const char* name) const {
    if (!name) return nullptr;
    auto it = map_.find(std::string_view(name));
    return it == map_.end() ? nullptr : it->second;
  }
  virtual int count() const { return static_cast<int>(map_.size()); }
  // Removes the entry only when it is `entry`: what an entry calls when it
  // is destroyed, so that it never removes a namesake registered first.
  virtual void remove(const char* name, const T* entry) {
    if (!name) return;
    auto it = map_.find(std::string_view(name));
    if (it != map_.end() && it->second == entry) map_.erase(it);
  }

  // The process-wide index of T.
  static cGlobalIndex* instance() {
    static tProcessPointer<cGlobalIndex> holder;
    return holder.get(tGlobalIndexName<T>::value);
  }

 private:
  std::map<std::string, T*, std::less<>> map_;
};

}  // namespace Tarnwick::Util
