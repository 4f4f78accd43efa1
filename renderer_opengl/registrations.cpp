// What the plug-in registers when it loads: its own build of the object
// model's commands. The control module loads first and holds these names
// already, so they stay out of the shared command index; they are here so
// the plug-in works the same when loaded by another host.
#include "util/event/builtin.h"

namespace Tarnwick::Renderer_OpenGL {

namespace {
[[maybe_unused]] const bool registered = (Util::registerObjectModelCommands(), true);
}  // namespace

}  // namespace Tarnwick::Renderer_OpenGL
