// The object model in one include: enumerations, attribute descriptions and
// their factories, components, bound values and connections.
#pragma once

#include "util/object/attribute_create.h"
#include "util/object/attribute_description.h"
#include "util/object/attribute_types.h"
#include "util/object/attribute_value.h"
#include "util/object/component.h"
#include "util/object/connection.h"
#include "util/object/enumeration.h"
#include "util/object/enumerations.h"
