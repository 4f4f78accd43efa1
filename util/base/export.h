// Marks the few functions a shared library exports; everything else in a
// module is hidden, so each module keeps its own statics and registries.
#pragma once

#define TW_EXPORT extern "C" __attribute__((visibility("default")))
