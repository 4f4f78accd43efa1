// Whether a library is mapped in this process, by a test on its path: for
// checking that a library which keeps process-wide state stays loaded after
// the module that brought it in is unloaded.
#pragma once

#include <link.h>

#include <string_view>

namespace Tarnwick::Test {

template <typename tTest>
bool moduleMapped(tTest test) {
  auto look = [](dl_phdr_info* info, size_t, void* context) {
    tTest& t = *static_cast<tTest*>(context);
    return info->dlpi_name && t(std::string_view(info->dlpi_name)) ? 1 : 0;
  };
  return dl_iterate_phdr(look, &test) != 0;
}

// The file name of a path, without its folders.
inline std::string_view moduleBaseName(std::string_view path) { return path.substr(path.rfind('/') + 1); }

}  // namespace Tarnwick::Test
