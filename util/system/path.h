// Splitting path names into folder, name and extension, and owners of
// arrays. Paths stored by the engine may use '/', '\' or ':' (after a drive
// letter) as separators; all three count here.
#pragma once

#include <cstddef>
#include <string>

namespace Tarnwick::Util {

// Buffer forms write at most size - 1 characters and a terminating zero,
// cutting what does not fit; a null buffer or a size of 0 writes nothing.
// They return the buffer. A null path reads as "".

// Up to and including the last separator; empty when there is none.
char* pathDirectoryCopy(const char* path, char* buffer, size_t size);
// After the last separator, up to the first '.' of that part.
char* pathNameCopy(const char* path, char* buffer, size_t size);
// After the last '.' of the part after the last separator; empty when that
// part has no '.'.
char* pathExtensionCopy(const char* path, char* buffer, size_t size);

// Text forms. An extension is cut to 31 characters; folders and names keep
// up to 4095, the longest path the system hands out.
std::string pathDirectory(const char* path);
std::string pathName(const char* path);
std::string pathExtension(const char* path);

// A copy allocated as an array (free with delete[]); null for null.
char* strDuplicate(const char* text);

// Owns one array allocated with new[].
template <class T>
class cAutoArray {
 public:
  explicit cAutoArray(T* array = nullptr) noexcept : array_(array) {}
  ~cAutoArray() { reset(); }
  cAutoArray(const cAutoArray&) = delete;
  cAutoArray& operator=(const cAutoArray&) = delete;

  void reset(T* array = nullptr) noexcept {
    if (array_ == array) return;
    delete[] array_;
    array_ = array;
  }
  T* release() noexcept {
    T* a = array_;
    array_ = nullptr;
    return a;
  }
  T* get() const noexcept { return array_; }
  T& operator[](size_t i) const { return array_[i]; }
  explicit operator bool() const noexcept { return array_ != nullptr; }

 private:
  T* array_;
};

}  // namespace Tarnwick::Util
