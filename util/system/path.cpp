/*
 * Splits a path in two steps: a range helper finds where the wanted part starts and how long it
 * is, then a copy helper cuts it to the room available. The buffer and string forms share the
 * range helpers, so they agree on where a part lies. Ranges point into the caller's text, and the
 * public functions turn a null path into "" first because the helpers read it unchecked.
 */
#include "util/system/path.h"

#include <cstring>

namespace Tarnwick::Util {

namespace {

constexpr size_t kPathText = 4096;
constexpr size_t kExtensionText = 32;

bool isSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

// Index just past the last separator (0 when there is none).
size_t partStart(const char* path) {
  size_t start = 0;
  for (size_t i = 0; path[i]; ++i)
    if (isSeparator(path[i])) start = i + 1;
  return start;
}

char* copyRange(const char* from, size_t length, char* buffer, size_t size) {
  if (!buffer || size == 0) return buffer;
  // The size of 0 is ruled out above, since size - 1 would wrap around. With size 4, "scene"
  // becomes "sce" and the zero.
  size_t n = length < size - 1 ? length : size - 1;
  if (n) std::memcpy(buffer, from, n);
  buffer[n] = 0;
  return buffer;
}

// Room counts a terminating zero, as a buffer size does, so 32 keeps 31 characters.
std::string cut(const char* from, size_t length, size_t room) {
  return std::string(from, length < room - 1 ? length : room - 1);
}

void directoryRange(const char* path, const char*& from, size_t& length) {
  from = path;
  length = partStart(path);
}

void nameRange(const char* path, const char*& from, size_t& length) {
  from = path + partStart(path);
  // The first dot ends the name, while the extension starts after the last: "a/b.tar.gz" gives "b"
  // and "gz", and "tar" is in neither.
  const char* dot = std::strchr(from, '.');
  length = dot ? static_cast<size_t>(dot - from) : std::strlen(from);
}

void extensionRange(const char* path, const char*& from, size_t& length) {
  const char* part = path + partStart(path);
  const char* dot = std::strrchr(part, '.');
  // Without a dot the range is empty but still points at the terminating zero, so strlen below
  // stays valid.
  from = dot ? dot + 1 : part + std::strlen(part);
  length = std::strlen(from);
}

}  // namespace

char* pathDirectoryCopy(const char* path, char* buffer, size_t size) {
  const char* from;
  size_t length;
  directoryRange(path ? path : "", from, length);
  return copyRange(from, length, buffer, size);
}

char* pathNameCopy(const char* path, char* buffer, size_t size) {
  const char* from;
  size_t length;
  nameRange(path ? path : "", from, length);
  return copyRange(from, length, buffer, size);
}

char* pathExtensionCopy(const char* path, char* buffer, size_t size) {
  const char* from;
  size_t length;
  extensionRange(path ? path : "", from, length);
  return copyRange(from, length, buffer, size);
}

std::string pathDirectory(const char* path) {
  const char* from;
  size_t length;
  directoryRange(path ? path : "", from, length);
  return cut(from, length, kPathText);
}

std::string pathName(const char* path) {
  const char* from;
  size_t length;
  nameRange(path ? path : "", from, length);
  return cut(from, length, kPathText);
}

std::string pathExtension(const char* path) {
  const char* from;
  size_t length;
  extensionRange(path ? path : "", from, length);
  return cut(from, length, kExtensionText);
}

char* strDuplicate(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

}  // namespace Tarnwick::Util
