// Defines the function that makes (on first call) and returns one built-in
// command of the application.
#pragma once

#include "util/event/builtin.h"

#define TW_APPLICATION_COMMAND(function, name, help, handler)              \
  ::Tarnwick::Util::cActionBuiltin* function() {                           \
    static ::Tarnwick::Util::cActionBuiltin command(name, help, &handler); \
    return &command;                                                       \
  }
