#include "util/system/process_pointers.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

#include "platform/system/process.h"

namespace Tarnwick::Util {

namespace {

// "TWPTABLE" as bytes: marks a live table in memory.
constexpr uint64_t kMagic = 0x454C424154505754ull;

// Module state. All of it is trivially destructible, so it stays usable
// while the module's static destructors run, whatever their order.
std::mutex tableLock_;
cProcessPointers* cached_ = nullptr;
bool creator_ = false;
bool unloading_ = false;
char publishedText_[64] = {};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool parseHex(const std::string& text, size_t from, size_t length, uint64_t& out) {
  out = 0;
  for (size_t i = from; i < from + length; ++i) {
    int d = hexDigit(text[i]);
    if (d < 0) return false;
    out = (out << 4) | static_cast<uint64_t>(d);
  }
  return true;
}

}  // namespace

// Runs the creator's clean-up when the module unloads.
struct cProcessPointersOwner {
  ~cProcessPointersOwner() {
    std::lock_guard<std::mutex> lock(tableLock_);
    unloading_ = true;
    if (!creator_ || !cached_) return;
    // Clear the variable only while it still names this table; another
    // module may have published a table of its own since.
    std::string value;
    if (Platform::environmentGet(cProcessPointers::kVariable, value) && value == publishedText_)
      Platform::environmentSet(cProcessPointers::kVariable, nullptr);
    cProcessPointers* table = cached_;
    cached_ = nullptr;
    creator_ = false;
    table->map_.clear();
    delete table;
  }
};

cProcessPointers::cProcessPointers(uint64_t cookie) noexcept
    : stamp_{kMagic, cookie, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this))} {}

cProcessPointers::~cProcessPointers() {
  // A stale address must never look like a table again.
  volatile uint64_t* words = reinterpret_cast<volatile uint64_t*>(&stamp_);
  for (size_t i = 0; i < sizeof stamp_ / sizeof(uint64_t); ++i) words[i] = 0;
}

ptrdiff_t cProcessPointers::stampOffset() noexcept {
  // Measured on a throw-away instance: the layout is the same in every
  // module built from this header.
  static const ptrdiff_t offset = [] {
    cProcessPointers probe(0);
    return reinterpret_cast<const char*>(&probe.stamp_) - reinterpret_cast<const char*>(&probe);
  }();
  return offset;
}

cProcessPointers* cProcessPointers::published() {
  std::string value;
  if (!Platform::environmentGet(kVariable, value) || value.size() != kVariableLength) return nullptr;
  if (value[8] != ',' || value[25] != ',') return nullptr;
  uint64_t pid, address, cookie;
  if (!parseHex(value, 0, 8, pid) || !parseHex(value, 9, 16, address) || !parseHex(value, 26, 16, cookie))
    return nullptr;
  if (pid != Platform::processId() || cookie == 0) return nullptr;
  if (address == 0 || address % alignof(cProcessPointers) != 0) return nullptr;
  if (address > UINTPTR_MAX - sizeof(cProcessPointers)) return nullptr;

  tStamp stamp{};
  const void* at = reinterpret_cast<const void*>(static_cast<uintptr_t>(address) + static_cast<uintptr_t>(stampOffset()));
  if (!Platform::memoryReadChecked(at, &stamp, sizeof stamp)) return nullptr;
  if (stamp.magic != kMagic || stamp.cookie != cookie || stamp.self != address) return nullptr;
  return reinterpret_cast<cProcessPointers*>(static_cast<uintptr_t>(address));
}

cProcessPointers* cProcessPointers::instance() {
  std::lock_guard<std::mutex> lock(tableLock_);
  if (cached_) return cached_;
  if (cProcessPointers* table = published()) {
    cached_ = table;
    return table;
  }
  auto* table = new cProcessPointers(Platform::randomCookie());
  cached_ = table;
  if (unloading_) {
    // Asked for while this module unloads: a private table, never published,
    // since this module's code is about to go away.
    return table;
  }
  static cProcessPointersOwner owner;
  creator_ = true;
  std::snprintf(publishedText_, sizeof publishedText_, "%08X,%016llX,%016llX",
                static_cast<unsigned>(Platform::processId()),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(table)),
                static_cast<unsigned long long>(table->stamp_.cookie));
  Platform::environmentSet(kVariable, publishedText_);
  return table;
}

bool cProcessPointers::isCreator() noexcept {
  std::lock_guard<std::mutex> lock(tableLock_);
  return creator_;
}

void cProcessPointers::withdraw(const char* name, const void* object) {
  std::lock_guard<std::mutex> lock(tableLock_);
  if (!cached_) return;
  if (!creator_ && published() != cached_) return;
  cached_->erase(name, object);
}

void* cProcessPointers::get(const char* name) {
  if (name) {
    auto it = map_.find(std::string_view(name));
    if (it != map_.end()) return it->second;
  }
  std::string line = "cProcessPointers::get(\"";
  line += name ? name : "";
  line += "\") failed\n";
  Platform::debugOutput(line.c_str());
  return nullptr;
}

void cProcessPointers::set(const char* name, void* object) {
  if (name) map_.emplace(name, object);
}

int cProcessPointers::count() const { return static_cast<int>(map_.size()); }

const char* cProcessPointers::nameAt(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  auto it = map_.begin();
  std::advance(it, index);
  return it->first.c_str();
}

bool cProcessPointers::erase(const char* name, const void* object) {
  if (!name) return false;
  auto it = map_.find(std::string_view(name));
  if (it == map_.end() || it->second != object) return false;
  map_.erase(it);
  ++generation_;
  return true;
}

uint64_t cProcessPointers::generation() const { return generation_; }

}  // namespace Tarnwick::Util
