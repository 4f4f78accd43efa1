// Module resources: named blocks of bytes built into a module.
//
// Each module (the control library, the renderer plug-in, a test program)
// keeps its own table, filled by static registrations while the module
// loads; lookups see only the table of the module that makes them. Types and
// names compare ignoring ASCII case, as resource names always have.
#pragma once

#include <cstdint>

namespace Tarnwick::Platform {

struct tResource {
  const char* type;     // "BINARY"
  const char* name;     // "SUPPORT"
  const uint8_t* data;  // lives as long as the module
  uint32_t size;
};

// Adds a resource to this module's table. The first registration of a type
// and name wins. The texts and bytes must live as long as the module.
void resourceAdd(const tResource& resource);

// This module's resource, or null.
const tResource* resourceFind(const char* type, const char* name);

// Registers a resource while the module's static initialisers run.
struct cResourceRegistration {
  cResourceRegistration(const char* type, const char* name, const void* data, uint32_t size) {
    resourceAdd(tResource{type, name, static_cast<const uint8_t*>(data), size});
  }
};

}  // namespace Tarnwick::Platform
