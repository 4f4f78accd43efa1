// A module that registers commands of its own at load.
#include "util/event/builtin.h"

using namespace Tarnwick::Util;

namespace {
void noop(cRefPtr<cContext>&, cEvent*) {}
cActionBuiltin help("help", "The module's own help", &noop);
cActionBuiltin own("modulecommand", "Only this module has it", &noop);
}  // namespace
