#include "platform/files/resources.h"

#include <mutex>
#include <deque>

namespace Tarnwick::Platform {

namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool sameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (asciiLower(*a) != asciiLower(*b)) return false;
  return *a == *b;
}

// Built on first use, so that registrations from any static initialiser of
// the module find it ready. Hidden visibility keeps it per module.
struct cTable {
  std::mutex lock;
  std::deque<tResource> entries;  // stable addresses: lookups hand out pointers
};
cTable& table() {
  static cTable instance;
  return instance;
}

}  // namespace

void resourceAdd(const tResource& resource) {
  if (!resource.type || !resource.name || (!resource.data && resource.size)) return;
  cTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  for (const tResource& r : t.entries)
    if (sameName(r.type, resource.type) && sameName(r.name, resource.name)) return;
  t.entries.push_back(resource);
}

const tResource* resourceFind(const char* type, const char* name) {
  if (!type || !name) return nullptr;
  cTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  for (const tResource& r : t.entries)
    if (sameName(r.type, type) && sameName(r.name, name)) return &r;
  return nullptr;
}

}  // namespace Tarnwick::Platform
