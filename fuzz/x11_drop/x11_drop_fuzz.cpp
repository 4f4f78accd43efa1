// A drag source's side of XDND from arbitrary bytes, fed to the drop
// target's parser as the X11 window feeds it, without a server. The input
// is records: a kind byte, then
//   kind 0-4  a client message (enter, position, leave, drop, another type)
//             of five 32-bit data words, the window's accepting flag in bit 7
//   kind 5    the source's type list: type flag, format, count, items
//   kind 6    the dropped selection: type flag, format, bytes after, length,
//             the text
// What comes out must hold together: a drop converts only what a source
// offered, a status accepts only an offer, files are local absolute paths.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "platform/window/xdnd.h"

using namespace Tarnwick::Platform;

namespace {

constexpr unsigned long kSource = 0x2A00001, kUriList = 301, kOther = 302;
constexpr tXdndAtoms kAtoms{201, 202, 203, 204, kUriList, 305, 4};

using Tarnwick::Fuzz::tByteReader;

uint32_t word(tByteReader& in) { return uint32_t(in.bytes(4)); }

// An atom the source may name: text/uri-list, another, or any number.
unsigned long atom(tByteReader& in) {
  const uint8_t pick = in.byte();
  return pick % 3 == 0 ? kUriList : pick % 3 == 1 ? kOther : word(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tByteReader in{data, size};
  tXdndDrag drag;
  const unsigned long types[] = {kAtoms.enter, kAtoms.position, kAtoms.leave, kAtoms.drop, 209};
  for (int records = 0; in.more() && records < 64; ++records) {
    const uint8_t kind = in.byte();
    switch (kind % 7) {
      case 0: case 1: case 2: case 3: case 4: {
        long l[5];
        // The source as itself most of the time, so that a drag goes on.
        l[0] = long(in.byte() % 4 ? kSource : word(in));
        l[1] = long(int32_t(word(in)));
        l[2] = long(int32_t(kind % 7 == 0 ? atom(in) : word(in)));
        l[3] = long(int32_t(atom(in)));
        l[4] = long(int32_t(atom(in)));
        const bool accepting = kind & 0x80;
        const bool offered = drag.uriOffered;
        const unsigned long source = drag.source;
        const tXdndAction action = xdndMessage(drag, kAtoms, types[kind % 7], l, accepting);
        if (action.accept && (!offered || !accepting || action.step != eXdndStep::SendStatus)) std::abort();
        if (action.step == eXdndStep::ConvertSelection && (!drag.converting || !offered || source != drag.source))
          std::abort();
        if (action.step == eXdndStep::ReadTypeList && types[kind % 7] != kAtoms.enter) std::abort();
        if (action.rootX < 0 || action.rootX > 0xFFFF || action.rootY < 0 || action.rootY > 0xFFFF) std::abort();
        if (action.step == eXdndStep::SendFinished) xdndFinished(drag);
        break;
      }
      case 5: {
        const unsigned long type = in.byte() & 1 ? kAtoms.atom : word(in);
        const int format = int(in.byte() % 4) * 8 + 8;  // 8, 16, 24, 32
        // As Xlib hands out format 32: one long per item.
        std::vector<long> items(in.byte() % 8);
        for (long& item : items) item = long(atom(in));
        xdndTypeList(drag, kAtoms, type, format, items.data(), items.size());
        break;
      }
      case 6: {
        const unsigned long type = in.byte() & 1 ? kAtoms.incr : kUriList;
        const int format = in.byte() & 1 ? 8 : 32;
        const unsigned long after = in.byte() % 4 == 0 ? word(in) : 0;
        const size_t length = std::min<size_t>(word(in) % 4096, in.size - in.at);
        const std::string text(reinterpret_cast<const char*>(in.data + in.at), length);
        in.at += length;
        std::vector<std::string> files{"stale"};
        const bool ok = xdndSelectionFiles(kAtoms, type, format, text.data(), text.size(), after, files);
        if (!ok && !files.empty()) std::abort();
        for (const std::string& file : files)
          if (file.empty() || file[0] != '/' || file.find('\0') != std::string::npos) std::abort();
        xdndFinished(drag);
        break;
      }
    }
  }
  return 0;
}
