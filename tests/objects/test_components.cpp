/*
 * Registers the test components and the sum action with the object system. Each component's
 * description links to that of its base class and to a function that yields its own attribute
 * table, which is built on the first call and kept from then on. The sum action is registered
 * without a table.
 */
#include "tests/objects/test_components.h"

namespace Tarnwick::Test {

using namespace Util;

tAttributeTable cTestRoot::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate<1>("show", &cTestRoot::show, &cTestRoot::showSet),
      attributeDescriptionCreate("label", &cTestRoot::label, &cTestRoot::labelSet),
  };
  return table.entries();
}

tAttributeTable cTestMiddle::attributeTable() {
  // Row order is part of the contract: cTestMiddle::scaleSet notifies observers with the number 1,
  // which is the place of "scale" in this table.
  static const cAttributeTable table{
      attributeDescriptionCreate("size", &cTestMiddle::size, &cTestMiddle::sizeSet),
      attributeDescriptionCreate<1>("scale", &cTestMiddle::scale, &cTestMiddle::scaleSet),
      attributeDescriptionCreate("colour", &cTestMiddle::colour, &cTestMiddle::colourSet),
      attributeDescriptionCreate("mode", &cTestMiddle::mode, &cTestMiddle::modeSet),
      attributeDescriptionCreate("target", &cTestMiddle::target, &cTestMiddle::targetSet),
  };
  return table.entries();
}

tAttributeTable cTestLeaf::attributeTable() {
  // "size" is given a getter and no setter, which makes it read-only. It reports twice the
  // inherited size, so a middle size of 6 reads as 12 here.
  static const cAttributeTable table{
      attributeDescriptionCreate("size", &cTestLeaf::doubleSize),
      attributeDescriptionCreate("reset", &cTestLeaf::reset),
      attributeDescriptionCreate("changed", &cTestLeaf::changed),
  };
  return table.entries();
}

// The descriptions refer to their tables through functions, so the order
// in which these statics are made does not matter.
cComponentDescription cTestLeaf::description_("TestLeaf", &cTestMiddle::description_, &createInstance<cTestLeaf>,
                                              &cTestLeaf::attributeTable);
cComponentDescription cTestMiddle::description_("TestMiddle", &cTestRoot::description_,
                                                &createInstance<cTestMiddle>, &cTestMiddle::attributeTable);
cComponentDescription cTestRoot::description_("TestRoot", &cComponent::description_, &createInstance<cTestRoot>,
                                              &cTestRoot::attributeTable);
cSerializableDescription cTestSumAction::description_("TestSum", &cAction::description_,
                                                      &createInstance<cTestSumAction>);

}  // namespace Tarnwick::Test
