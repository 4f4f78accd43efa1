// Writes one seed stream per creatable registered type of the control: a
// default object written as a node file's reference, then a text, the way
// the fuzz target reads them. Types whose default object cannot write itself
// are skipped.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "platform/system/debug_output.h"
#include "tests/support/vector_file.h"
#include "util/base/serializable.h"
#include "util/stream/stream.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  Platform::debugOutputHookSet([](const char*, void*) {});
  int written = 0;
  cSerializableRegistry::instance().dump([&](const std::string& name, cSerializableDescription* description) {
    if (!description->createFunction()) return;
    cRefPtr<cSerializable> object = description->createFunction()();
    if (!object) return;
    Test::cTestFileVector file(std::vector<uint8_t>{});
    try {
      std::unique_ptr<cStream> stream(cStream::create(cStream::eSave, &file));
      serializeObjectWrite(*stream, object);
      std::string end = "end";
      stream->identifier(end);
    } catch (const cFileException&) {
      return;
    }
    std::string fileName = "type_" + name.substr(name.find('.') + 1);
    for (char& c : fileName)
      if (c == '.') c = '_';
    std::ofstream out(std::string(argv[1]) + "/" + fileName, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.bytes().data()), std::streamsize(file.bytes().size()));
    ++written;
  });
  std::printf("%d seeds written\n", written);
  return 0;
}
