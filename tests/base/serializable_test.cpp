/*
 * Builds a small tree of type descriptions and checks how they are named, found, created from and
 * removed. A full name joins the names from the root down with dots, and the registry is searched
 * by that name. Descriptions at file scope last for the whole run, while those local to a test
 * show what their destructors do to the registry.
 */
#include "util/base/serializable.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tarnwick::Util;

namespace {

// Declared before its base on purpose: static initialisation runs in this
// order, and the full name must still resolve.
extern cSerializableDescription connectionDescription;

struct cCopyProbe : cSerializable {
  TW_SERIALIZABLE(cCopyProbe)
};
struct cAbstractProbe : cSerializable {
  TW_SERIALIZABLE(cAbstractProbe)
};

}  // namespace

// connectionDescription is not constructed yet when this line runs, so only its address may be
// used here. Reading its name in this constructor would read an object that does not exist yet.
cSerializableDescription cCopyProbe::description_("Copy", &connectionDescription, &createInstance<cCopyProbe>);

namespace {

cSerializableDescription connectionDescription("Connection", &cSerializable::description_, nullptr);

}  // namespace

// The null creator marks a type that can be found by name but not made, so create() returns null
// for it.
cSerializableDescription cAbstractProbe::description_("AbstractProbe", &cSerializable::description_, nullptr);

namespace {

TEST(Serializable, FullNamesFollowTheBaseChain) {
  EXPECT_EQ(cSerializable::description_.fullName(), "Serializable");
  EXPECT_EQ(cCopyProbe::description_.fullName(), "Serializable.Connection.Copy");
  EXPECT_TRUE(cCopyProbe::description_.isA(&connectionDescription));
  EXPECT_FALSE(connectionDescription.isA(&cCopyProbe::description_));
}

TEST(Serializable, FindCompletesPendingRegistrations) {
  auto& registry = cSerializableRegistry::instance();
  EXPECT_EQ(registry.find("Serializable.Connection"), &connectionDescription);
  // The search takes the whole name from the root, so the last part alone finds nothing.
  EXPECT_EQ(registry.find("Connection"), nullptr);
  EXPECT_EQ(registry.find("serializable.connection"), nullptr);  // case-sensitive
}

TEST(Serializable, CreateByFullName) {
  cRefPtr<cSerializable> o = cSerializable::create("Serializable.Connection.Copy");
  ASSERT_TRUE(o);
  EXPECT_NE(o.dynamicCast<cCopyProbe>(), nullptr);
  EXPECT_EQ(o->serializableDescription(), &cCopyProbe::description_);
  // The returned cRefPtr is the sole holder, so no reference is left behind by the creation.
  EXPECT_EQ(o->count(), 1);

  EXPECT_FALSE(cSerializable::create("Serializable.AbstractProbe"));
  EXPECT_FALSE(cSerializable::create("Serializable.Nothing"));
  EXPECT_FALSE(cSerializable::create("Serializable"));
}

TEST(Serializable, FirstRegistrationKeepsItsNameAndLaterOnesRemoveNothing) {
  auto& registry = cSerializableRegistry::instance();
  cSerializableDescription first("Twice", &cSerializable::description_, nullptr);
  {
    cSerializableDescription second("Twice", &cSerializable::description_, nullptr);
    // The name stays with the description that claimed it first. When second is destroyed, removal
    // must go by the description and not by the name alone, or first would vanish from the
    // registry with it.
    EXPECT_EQ(registry.find("Serializable.Twice"), &first);
  }
  EXPECT_EQ(registry.find("Serializable.Twice"), &first);
}

TEST(Serializable, DestroyedDescriptionLeavesTheRegistry) {
  auto& registry = cSerializableRegistry::instance();
  {
    cSerializableDescription shortLived("ShortLived", &cSerializable::description_, nullptr);
    EXPECT_NE(registry.find("Serializable.ShortLived"), nullptr);
  }
  // If the entry stayed, the registry would hold the address of a local that is gone.
  EXPECT_EQ(registry.find("Serializable.ShortLived"), nullptr);
  {
    // Never looked up: leaves the pending queue without a trace.
    cSerializableDescription neverFound("NeverFound", &cSerializable::description_, nullptr);
  }
  EXPECT_EQ(registry.find("Serializable.NeverFound"), nullptr);
}

TEST(Serializable, DumpVisitsNamesInByteOrder) {
  std::vector<std::string> names;
  cSerializableRegistry::instance().dump([&](const std::string& n, cSerializableDescription*) { names.push_back(n); });
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_NE(std::find(names.begin(), names.end(), "Serializable.Connection.Copy"), names.end());
}

}  // namespace
