// Text on its way to a terminal, or to a file that a terminal may show
// (standard error, the console): log lines carry names and text from
// outside, and a control character among them would be taken as a command
// (ESC starts an escape sequence that may retitle the window or clear the
// screen, BEL rings, CR overwrites the line). Each such character shows as
// '?': the C0 controls except line end and tab, which the log's own texts
// use, DEL, the C1 controls in their UTF-8 form (U+0080 to U+009F), which
// terminals take as commands too, and a byte 0x80 to 0x9f that is part of
// no well-formed UTF-8 character (a terminal that takes 8-bit controls
// reads 0x9b as CSI). Everything else, UTF-8 text included, passes
// unchanged; the text never grows.
#pragma once

#include <cstddef>
#include <string>

namespace Tarnwick::Platform {

// Whether textVisibleAppend would change anything of the text.
bool textHasControls(const char* text, size_t size) noexcept;

// Appends the text to `out` with each control character as '?'.
void textVisibleAppend(std::string& out, const char* text, size_t size);

// Makes the text at `text` (`size` bytes) one line, in place, within
// `capacity` bytes with its terminator (at least 2): the line ends that
// close it become one, or one is added, and each control character before
// it, line ends included, shows as an escape ("\n", "\r", else "\x1b" for
// each of its bytes); tabs, which the log's own texts use, stay. What does
// not fit is cut before the line end, never inside an escape or a UTF-8
// character. A log line
// shows a name that holds a line end or a terminal's command this way, so
// that the name can forge no line and send no command. Returns the new
// length.
size_t textOneLine(char* text, size_t size, size_t capacity) noexcept;

}  // namespace Tarnwick::Platform
