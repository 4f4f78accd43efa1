/*
 * Turns the messages of a drag source into steps for the window, with the state between calls kept
 * in the caller's drag record. An enter message starts the record, position and drop messages are
 * judged against it, and a leave clears it. When the enter message points to a longer type list,
 * xdndTypeList has to run before a position or drop can be accepted. After a drop is taken, the
 * converted selection goes through xdndSelectionFiles and uriListPaths, which yield the local
 * paths.
 */
#include "platform/window/xdnd.h"

#include <cstring>

namespace Tarnwick::Platform {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Folds the case of `text` alone, so `prefix` has to be given in lower case. A text that ends
// inside the prefix does not match.
bool startsWithNoCase(const std::string& text, size_t at, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (at + i >= text.size()) return false;
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// One URI of the list as a local path; false when it names none.
bool uriPath(const std::string& uri, std::string& path) {
  if (!startsWithNoCase(uri, 0, "file:")) return false;
  size_t at = 5;
  if (uri.compare(at, 2, "//") == 0) {
    at += 2;
    const size_t slash = uri.find('/', at);
    if (slash == std::string::npos) return false;
    const std::string host = uri.substr(at, slash - at);
    if (!host.empty() && host != "localhost") return false;
    at = slash;
  }
  if (at >= uri.size() || uri[at] != '/') return false;
  path.clear();
  for (size_t i = at; i < uri.size(); ++i) {
    char c = uri[i];
    if (c == '%') {
      // Two digits must follow the percent sign, so a URI ending in "%2" is refused whole. "%20"
      // gives 2 * 16 + 0 = 32, a space.
      if (i + 2 >= uri.size()) return false;
      const int high = hexDigit(uri[i + 1]), low = hexDigit(uri[i + 2]);
      if (high < 0 || low < 0) return false;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    if (c == 0) return false;
    path += c;
  }
  return true;
}

}  // namespace

std::vector<std::string> uriListPaths(const std::string& uriList) {
  std::vector<std::string> paths;
  size_t at = 0;
  while (at < uriList.size()) {
    size_t end = uriList.find('\n', at);
    if (end == std::string::npos) end = uriList.size();
    std::string line = uriList.substr(at, end - at);
    // For a last line without a newline this lands one past the size, which ends the loop.
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::string path;
    if (uriPath(line, path)) paths.push_back(std::move(path));
  }
  return paths;
}


tXdndAction xdndMessage(tXdndDrag& drag, const tXdndAtoms& atoms, unsigned long type, const long data[5],
                        bool accepting) {
  tXdndAction action;
  if (type == atoms.enter) {
    // A new enter replaces whatever an unfinished drag left behind, its offer and its converting
    // flag included.
    drag = tXdndDrag{};
    drag.source = static_cast<unsigned long>(data[0]);
    if (data[1] & 1) {
      // More than three types: the full list is on the source window.
      action.step = eXdndStep::ReadTypeList;
    } else {
      for (int i = 2; i <= 4; ++i)
        if (static_cast<unsigned long>(data[i]) == atoms.uriList) drag.uriOffered = true;
    }
    return action;
  }
  if (!drag.source || static_cast<unsigned long>(data[0]) != drag.source) return action;
  if (type == atoms.position) {
    action.step = eXdndStep::SendStatus;
    // The root position comes packed, x in the high 16 bits and y in the low: 0x00640032 is x 100,
    // y 50.
    action.rootX = static_cast<int>((data[2] >> 16) & 0xFFFF);
    action.rootY = static_cast<int>(data[2] & 0xFFFF);
    action.accept = drag.uriOffered && accepting;
  } else if (type == atoms.leave) {
    xdndFinished(drag);
  } else if (type == atoms.drop) {
    if (!drag.uriOffered || !accepting) {
      action.step = eXdndStep::SendFinished;
    } else {
      // The source stays on record, so the drag is still known while the selection is on its way;
      // xdndFinished clears both.
      drag.converting = true;
      action.step = eXdndStep::ConvertSelection;
      action.time = static_cast<unsigned long>(data[2]);
    }
  }
  return action;
}

void xdndTypeList(tXdndDrag& drag, const tXdndAtoms& atoms, unsigned long type, int format, const void* data,
                  unsigned long count) {
  if (!data || type != atoms.atom || format != 32) return;
  // Format 32 arrives as longs, whatever the width of a long.
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (unsigned long i = 0; i < count; ++i) {
    long item;
    // Copying the bytes out asks no alignment of `data`.
    std::memcpy(&item, bytes + i * sizeof item, sizeof item);
    if (static_cast<unsigned long>(item) == atoms.uriList) drag.uriOffered = true;
  }
}

bool xdndSelectionFiles(const tXdndAtoms& atoms, unsigned long type, int format, const void* data,
                        unsigned long count, unsigned long after, std::vector<std::string>& files) {
  // Emptied before the checks, so a refusal leaves no files of an earlier call.
  files.clear();
  // Incremental transfers (INCR) and oversized lists are refused.
  if (!data || type == atoms.incr || format != 8 || after != 0) return false;
  files = uriListPaths(std::string(static_cast<const char*>(data), count));
  return true;
}

}  // namespace Tarnwick::Platform
