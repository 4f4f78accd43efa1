// Resources of a module file read without loading the module.
//
// A module file is an ELF shared object (or any ELF file). Each resource is
// a section of its own, named
//
//   .resource/TYPE/NAME
//
// whose bytes are the resource, as `objcopy --add-section` puts a file into
// a library (tw_module_resource in cmake/ does so at build time). TYPE ends
// at the first '/', NAME is the rest; both compare without regard to ASCII
// case, as resource names always have. The file is parsed read-only, every
// offset and size checked against the file; it is never mapped as code nor
// loaded, so none of its code runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Tarnwick::Viewer {

// The prefix of every resource section's name.
inline constexpr std::string_view kResourceSectionPrefix = ".resource/";
// The largest resource read, in bytes.
inline constexpr uint64_t kResourceSizeMax = uint64_t(1) << 30;

// Reads `size` bytes at `offset` of the file into `out`; false when they
// are not all there.
using tModuleRead = std::function<bool(uint64_t offset, void* out, size_t size)>;

// Finds the resource in an ELF image of `fileSize` bytes read through
// `read` and reads its bytes into `data`. False, with the reason in
// `error`, when the image is no ELF file, is damaged, or lacks the
// resource; `data` is then left empty.
bool moduleResourceRead(const tModuleRead& read, uint64_t fileSize, std::string_view type, std::string_view name,
                        std::vector<uint8_t>& data, std::string& error);

// The same over a file, opened read-only and closed again before the call
// returns. Anything but a regular file (a pipe, a device) is refused
// without being read.
bool moduleResourceLoad(const char* fileName, std::string_view type, std::string_view name,
                        std::vector<uint8_t>& data, std::string& error);

}  // namespace Tarnwick::Viewer
