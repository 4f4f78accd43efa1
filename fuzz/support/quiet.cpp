// Linked into the libFuzzer builds of the targets, and into the corpus runs
// of the quiet ones: every input a reader refuses would write a log line,
// millions of them in a campaign. Log lines end at the debugger output when
// no handler is installed (and the handlers that write there go through it
// too), so that output is dropped here; libFuzzer and the sanitizers report
// on their own channel.
#include "platform/system/debug_output.h"

namespace {

void drop(const char*, void*) {}

[[maybe_unused]] const bool muted = (Tarnwick::Platform::debugOutputHookSet(&drop), true);

}  // namespace
