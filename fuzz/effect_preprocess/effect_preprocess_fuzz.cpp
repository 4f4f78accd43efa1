// Preprocesses arbitrary effect text, with a few include files in a search
// path (one that includes itself, one in a sub-folder), then renumbers its
// texture coordinates; and renumbers the text as it came. No input may
// crash, hang or corrupt memory.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "renderer_opengl/effect_preprocess.h"
#include "util/store/file_manager.h"

namespace {

namespace fs = std::filesystem;

// The include files, made once in a folder removed when the process ends.
struct tIncludes {
  fs::path folder;
  tIncludes() {
    std::string pattern = (fs::temp_directory_path() / "tw_fuzz_effect_XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    const std::pair<const char*, const char*> files[] = {
        {"common.fxh", "#ifndef COMMON\n#define COMMON\n#define SCALE(x) ((x) * 2)\n#include \"sub/inner.fxh\"\n#endif\n"},
        {"sub/inner.fxh", "#include \"deeper.fxh\"\nfloat inner : TEXCOORD4;\n"},
        {"sub/deeper.fxh", "#define DEEPER TEXCOORD_NUMBER_BEGIN\n"},
        {"self.fxh", "#include \"self.fxh\"\n"},
        {"unterminated.fxh", "#if 1\nfloat a"},
    };
    for (const auto& [name, text] : files) {
      fs::create_directories((folder / name).parent_path());
      std::ofstream(folder / name, std::ios::binary) << text;
    }
    Tarnwick::Util::cFileManager::instance()->pathAdd(folder.string().c_str());
  }
  ~tIncludes() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tIncludes includes;
  const std::string text = size ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
  const int clipPlanes = size ? data[0] % 7 : 0;
  std::string prepared =
      Tarnwick::Renderer_OpenGL::effectTextPrepare(text, "cgfx", {"N=5", "OPAQUE"}, clipPlanes);
  std::string raw = text;
  Tarnwick::Renderer_OpenGL::renumberTexcoords(raw);
  return prepared.size() + raw.size() == size_t(-1);
}
