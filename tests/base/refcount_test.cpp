/*
 * Follows an object's reference count through creation, sharing, release and destruction, using
 * small types derived from cRefCount. cTracked reports through pointers into the test's locals, so
 * the results can still be read after the object is gone. A count starts at 0, rises with each
 * cRefPtr and becomes -2 when the last one lets go.
 */
#include "util/base/refcount.h"

#include <gtest/gtest.h>

#include "util/base/debug.h"

using namespace Tarnwick::Util;

namespace {

struct cTracked : cRefCount {
  explicit cTracked(int* destroyed = nullptr, int* countInDtor = nullptr)
      : destroyed_(destroyed), countInDtor_(countInDtor) {}
  ~cTracked() override {
    if (countInDtor_) *countInDtor_ = count();
    if (destroyed_) ++*destroyed_;
  }
  int* destroyed_;
  int* countInDtor_;
};

// Takes and drops a reference to itself while being destroyed.
struct cSelfReferencing : cTracked {
  using cTracked::cTracked;
  // This body runs before the cTracked destructor, so a second destruction set off by self would
  // show as a destroyed count above 1.
  ~cSelfReferencing() override {
    cRefPtr<cSelfReferencing> self(this);
    inner = self->count();
  }
  int inner = 0;
};

// Lives inside another object: a release to 0 leaves it alive.
struct cEmbedded : cRefCount {
  void destroy() override {}
};

struct cOther : cRefCount {};

// Hands out references to itself from its constructor.
struct cHandsOut : cRefCount {
  cHandsOut() {
    // The extra reference keeps each temporary's release above 0: the count goes 1, 2, 1 in each
    // round. Without it the first temporary would destroy the object inside its own constructor.
    addRef();
    for (int i = 0; i < 3; ++i) {
      cRefPtr<cHandsOut> p(this);
    }
    // Takes the count from 1 to 0 without destroying, so the creator receives an object that
    // nobody holds yet.
    releaseNoDestroy();
  }
};

TEST(RefCount, LastReleaseDestroysWithCountMinusTwo) {
  int destroyed = 0, countInDtor = 0;
  auto* o = new cTracked(&destroyed, &countInDtor);
  EXPECT_EQ(o->count(), 0);
  {
    cRefPtr<cTracked> p(o);
    EXPECT_EQ(o->count(), 1);
    cRefPtr<cTracked> q = p;
    EXPECT_EQ(o->count(), 2);
  }
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(countInDtor, -2);
}

TEST(RefCount, ReferenceTakenInsideDestructorDoesNotDestroyAgain) {
  int destroyed = 0;
  { cRefPtr<cSelfReferencing> p(new cSelfReferencing(&destroyed)); }
  EXPECT_EQ(destroyed, 1);
}

TEST(RefCount, SelfAssignmentKeepsObjectAlive) {
  int destroyed = 0;
  cRefPtr<cTracked> p(new cTracked(&destroyed));
  cRefPtr<cTracked>& alias = p;
  p = alias;
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(p->count(), 1);

  cRefPtr<cTracked> q;
  q = p;
  p = q;  // both hold the same object: the last reference is never dropped
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(p->count(), 2);
  p = nullptr;
  q = nullptr;
  EXPECT_EQ(destroyed, 1);
}

TEST(RefCount, EmbeddedObjectSurvivesReleaseToZero) {
  cEmbedded e;
  { cRefPtr<cEmbedded> p(&e); }
  // From -2 a new reference gives -1 and its release gives -2 again, so the count does not pass
  // through 0 a second time.
  EXPECT_EQ(e.count(), -2);
  { cRefPtr<cEmbedded> p(&e); EXPECT_EQ(e.count(), -1); }
  EXPECT_EQ(e.count(), -2);
}

TEST(RefCount, ConstructorHandingOutReferencesEndsAtZero) {
  auto* o = new cHandsOut;
  EXPECT_EQ(o->count(), 0);
  cRefPtr<cHandsOut> p(o);
  EXPECT_EQ(o->count(), 1);
}

TEST(RefCount, DynamicCastChecksTypeAndAddsNoReference) {
  cRefPtr<cRefCount> p(new cOther);
  EXPECT_EQ(p.dynamicCast<cTracked>(), nullptr);
  EXPECT_NE(p.dynamicCast<cOther>(), nullptr);
  EXPECT_EQ(p->count(), 1);
  cRefPtr<cRefCount> empty;
  EXPECT_EQ(empty.dynamicCast<cOther>(), nullptr);
  EXPECT_TRUE(!empty);
}

TEST(RefCount, DerivedPointerConvertsToBase) {
  int destroyed = 0;
  cRefPtr<cTracked> d(new cTracked(&destroyed));
  cRefPtr<cRefCount> b = d;
  EXPECT_EQ(b, d);
  EXPECT_EQ(d->count(), 2);
  d = nullptr;
  EXPECT_EQ(destroyed, 0);
  b = nullptr;
  EXPECT_EQ(destroyed, 1);
}

TEST(AutoPtr, DeletesRegardlessOfCountAndReportsEmptyDereference) {
  int destroyed = 0;
  cEmbedded held;
  {
    cAutoPtr<cTracked> a(new cTracked(&destroyed));
    cRefPtr<cTracked> extra(a.get());  // a reference does not keep it alive
    // detach() gives up the pointer without a release, and releaseNoDestroy() then takes the count
    // from 1 to 0. The object is left for cAutoPtr to delete exactly once.
    extra.detach()->releaseNoDestroy();
  }
  EXPECT_EQ(destroyed, 1);

  cAutoPtr<cTracked> empty;
  unsigned before = assertFailures();
  EXPECT_EQ(empty.operator->(), nullptr);
  EXPECT_EQ(assertFailures(), before + 1);
}

}  // namespace
