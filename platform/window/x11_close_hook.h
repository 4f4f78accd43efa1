// Hearing of an X11 connection's end: Xlib calls the close hook of an
// extension record at the start of XCloseDisplay, while requests still go
// through. Header only: both the window layer and the GL layer hook
// connections they do not own, and neither links the other.
#pragma once

#include <cstdlib>

#include <X11/Xlib.h>

// Last: it defines min and max.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace Tarnwick::Platform {

using tX11CloseHook = int (*)(Display*, XExtCodes*);

// Sets `hook` on a record of `display` and returns the record's number (0
// when none could be added). A record stays with its connection until it
// closes, so the numbers of the records a layer added are kept on the
// connection too, under `mark` (a number no extension uses, one for each
// hooking layer), and a layer loaded again takes one of them rather than
// adding one each time. A record another module's copy of the layer still
// hooks is left to it. Clear the hook (XESetCloseDisplay with null) before
// the module unloads.
inline int x11CloseHookSet(Display* display, int mark, tX11CloseHook hook) {
  XEDataObject object;
  object.display = display;
  XExtData** list = XEHeadOfExtensionList(object);
  for (XExtData* marked = *list; marked; marked = marked->next) {
    if (marked->number != mark) continue;
    const int number = *reinterpret_cast<int*>(marked->private_data);
    const tX11CloseHook before = XESetCloseDisplay(display, number, hook);
    if (!before || before == hook) return number;
    XESetCloseDisplay(display, number, before);
  }
  XExtCodes* codes = XAddExtension(display);
  if (!codes) return 0;
  XESetCloseDisplay(display, codes->extension, hook);
  // Xlib frees both with the connection.
  auto* number = static_cast<int*>(std::malloc(sizeof(int)));
  auto* marked = static_cast<XExtData*>(std::calloc(1, sizeof(XExtData)));
  if (!number || !marked) {
    std::free(number);
    std::free(marked);
    return codes->extension;
  }
  *number = codes->extension;
  marked->number = mark;
  marked->private_data = reinterpret_cast<XPointer>(number);
  XAddToExtensionList(list, marked);
  return codes->extension;
}

// Makes the hook of record `number` the first that Xlib calls at the
// connection's close, unless the close has begun. Xlib calls the hooks of
// the newest records first and never goes back, and extensions a driver
// sets up at its first frames (MIT-SHM, Generic Event) come after the
// hook's record: a hook that lets go of the driver's surfaces and contexts
// after theirs ran, or a frame another thread ends meanwhile, would set
// them up afresh on a record the walk has passed. What their libraries
// made for the connection would then outlive it, to be found by the next
// connection Xlib places at the same address, with the freed record's
// opcodes: its requests reach the server as garbage (BadRequest,
// BadLength) and its frames are lost. Called after each frame.
inline void x11CloseHookFirst(Display* display, int number) {
  LockDisplay(display);
  if (!(display->flags & XlibDisplayClosing)) {
    _XExtension** link = &display->ext_procs;
    while (*link && (*link)->codes.extension != number) link = &(*link)->next;
    if (_XExtension* record = *link; record && link != &display->ext_procs) {
      *link = record->next;
      record->next = display->ext_procs;
      display->ext_procs = record;
    }
  }
  UnlockDisplay(display);
}

}  // namespace Tarnwick::Platform
