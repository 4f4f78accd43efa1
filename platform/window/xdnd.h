// The drop target's side of XDND apart from the server connection: what the
// client messages a drag source sends and the properties it offers mean for
// the drag in progress, and what the window has to do about each. The X11
// window hands its events and properties to these functions and carries out
// the steps they return; nothing here talks to a server, so the parsing of
// what a drag source sends can be fed from bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tarnwick::Platform {

// The atoms the protocol names, as the server interned them.
struct tXdndAtoms {
  unsigned long enter = 0, position = 0, leave = 0, drop = 0;
  unsigned long uriList = 0;  // "text/uri-list"
  unsigned long incr = 0;     // "INCR": a transfer in pieces
  unsigned long atom = 4;     // the type ATOM (XA_ATOM)
};

// One drag over the window.
struct tXdndDrag {
  unsigned long source = 0;  // the source's window; 0 while no drag is on
  bool uriOffered = false;   // the source offers text/uri-list
  bool converting = false;   // a drop was taken: the selection is asked for
  int32_t x = 0, y = 0;      // the last position, in window coordinates
};

enum class eXdndStep : uint8_t {
  Ignore,            // nothing to do
  ReadTypeList,      // read the source's XdndTypeList and hand it to xdndTypeList
  SendStatus,        // translate (rootX, rootY) into drag.x, drag.y and answer XdndStatus, accepting or not
  SendFinished,      // answer XdndFinished, refused, and forget the drag (xdndFinished)
  ConvertSelection,  // ask for the XdndSelection as text/uri-list at `time`
};

struct tXdndAction {
  eXdndStep step = eXdndStep::Ignore;
  bool accept = false;
  int rootX = 0, rootY = 0;
  unsigned long time = 0;
};

// A client message of format 32: its type and its five data longs.
// `accepting`: whether the window takes dropped files now. Messages of other
// types, and messages from another window than the drag's source, do
// nothing.
tXdndAction xdndMessage(tXdndDrag& drag, const tXdndAtoms& atoms, unsigned long type, const long data[5],
                        bool accepting);

// The source's XdndTypeList as read: its type, format and `count` items
// (for format 32, as many longs, the way Xlib hands them out). A list of
// atoms that holds text/uri-list makes the drag offer files.
void xdndTypeList(tXdndDrag& drag, const tXdndAtoms& atoms, unsigned long type, int format, const void* data,
                  unsigned long count);

// The converted selection as read (`after`: the bytes left unread): the
// local files it names, in order. False, with no files, when the property
// is not a whole 8-bit text (an incremental transfer, one cut short, none).
bool xdndSelectionFiles(const tXdndAtoms& atoms, unsigned long type, int format, const void* data,
                        unsigned long count, unsigned long after, std::vector<std::string>& files);

// The drag is over, dropped or not.
inline void xdndFinished(tXdndDrag& drag) { drag = tXdndDrag{}; }

// The local paths named by a text/uri-list, in order: only file: URIs whose
// host is empty or "localhost", percent-decoded; comment lines, other
// schemes and paths that would decode to a NUL are left out.
std::vector<std::string> uriListPaths(const std::string& uriList);

}  // namespace Tarnwick::Platform
