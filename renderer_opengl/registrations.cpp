// What the plug-in registers when it loads, in this order: its own build of
// the object model's commands, then its console commands. The control
// module loads first and holds the object model's names already, so those
// stay out of the shared command index; they are here so the plug-in works
// the same when loaded by another host. The plug-in's commands enter the
// shared index unless a command of the name is there, and leave it when the
// plug-in unloads.
#include "renderer_opengl/ogl.h"
#include "util/event/builtin.h"

namespace Tarnwick::Renderer_OpenGL {

namespace {
[[maybe_unused]] const bool registered = (Util::registerObjectModelCommands(), true);

Util::cActionBuiltin commandGlDescription("gldescription", "Shows GL driver info", glDescriptionCommand);
Util::cActionBuiltin commandGlEffects("gleffects", "List all loaded effects", effectsList);
Util::cActionBuiltin commandGlShowEffect("glshoweffect", "Show details of named effect", effectShow);
Util::cActionBuiltin commandGlDumpPasses("gldumppasses", "Dump all the effect's state assignments", dumpPassesCommand);
}  // namespace

}  // namespace Tarnwick::Renderer_OpenGL
