#include "util/value/value.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "tests/support/comma_locale.h"
#include "util/base/debug.h"
#include "util/value/value_text.h"

using namespace Tarnwick::Util;
using namespace Tarnwick::Base;
using Tarnwick::Test::cCommaLocale;

namespace {

// Names without commas, for use inside test macros.
template <int Id>
using cNamed = cValueOf<Id, cValueNamed>;
using cRef = cValueRef<kValueRef, cValue>;
using cNamedRef = cValueRef<kValueRef, cValueNamed>;

// A serializable object and a counted object that is not serializable.
class cProbe : public cSerializable {
 public:
  ~cProbe() override = default;
};
class cPlain : public cRefCount {};

template <class T>
uint64_t bitsOf(const T& v) {
  static_assert(sizeof(T) <= 8);
  uint64_t b = 0;
  std::memcpy(&b, static_cast<const void*>(&v), sizeof v);
  return b;
}

template <class T>
T fromBits(uint64_t b) {
  T v{};
  std::memcpy(static_cast<void*>(&v), &b, sizeof v);
  return v;
}

int idOfName(const std::string& name) {
  for (int id = 0; id < kValueTypeCount; ++id)
    if (name == cValue::typeName(id)) return id;
  return -1;
}

// Runs f.template operator()<Id>() for Id given at run time, over 0 too.
template <class F>
void withId(int id, F&& f) {
  if (id == kValueVoid)
    f.template operator()<kValueVoid>();
  else
    ASSERT_TRUE(valueDispatch(id, f)) << id;
}

// ---------------------------------------------------------------------------
// Type ids

TEST(ValueTypes, NamesById) {
  EXPECT_STREQ(cValue::typeName(0), "Void");
  EXPECT_STREQ(cValue::typeName(1), "Bool");
  EXPECT_STREQ(cValue::typeName(5), "Long");
  EXPECT_STREQ(cValue::typeName(16), "String");
  EXPECT_STREQ(cValue::typeName(25), "Vector4c");
  EXPECT_STREQ(cValue::typeName(41), "Matrix32f");
  EXPECT_STREQ(cValue::typeName(42), "Quaternionf");
  EXPECT_STREQ(cValue::typeName(50), "Intervalui");
  EXPECT_STREQ(cValue::typeName(55), "Colour");
  EXPECT_STREQ(cValue::typeName(56), "Ref");

  for (int bad : {57, -1, INT_MIN}) {
    unsigned before = assertFailures();
    EXPECT_STREQ(cValue::typeName(bad), "");
    EXPECT_EQ(assertFailures(), before + 1) << bad;
  }
}

// Every class is registered under its type name, plain under "Value" and
// named under "Named" below it, and is created by that name with its
// default content.
TEST(ValueTypes, RegisteredAndCreatedByName) {
  for (int id = 0; id < kValueTypeCount; ++id) {
    for (const char* family : {"Serializable.Value.", "Serializable.Value.Named."}) {
      std::string full = std::string(family) + cValue::typeName(id);
      cRefPtr<cSerializable> object = cSerializable::create(full);
      ASSERT_TRUE(object) << full;
      auto* value = dynamic_cast<cValue*>(object.get());
      ASSERT_TRUE(value) << full;
      EXPECT_EQ(value->typeId(), id) << full;
      EXPECT_EQ(value->isNamed(), std::string(family).find("Named") != std::string::npos) << full;
      EXPECT_STREQ(value->name(), "");
      EXPECT_EQ(value->serializableDescription()->fullName(), full);
    }
  }
  cRefPtr<cSerializable> ns = cSerializable::create("Serializable.Value.RefNonSerializable");
  ASSERT_TRUE(ns);
  EXPECT_EQ(dynamic_cast<cValue*>(ns.get())->typeId(), kValueRef);
  EXPECT_TRUE(cSerializable::create("Serializable.Value.Named.RefNonSerializable"));
  // The family roots are not creatable.
  EXPECT_FALSE(cSerializable::create("Serializable.Value"));
  EXPECT_FALSE(cSerializable::create("Serializable.Value.Named"));
  EXPECT_FALSE(cSerializable::create("Serializable.Value.Vector5i"));
}

TEST(ValueTypes, DefaultPayloads) {
  cVector4<int> v4i;
  ASSERT_TRUE(cValueOf<kValueVector4i>::create()->get(v4i));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(uint32_t(v4i[i]), 0xCDCDCDCDu);

  cVector4<float> v4f;
  ASSERT_TRUE(cValueOf<kValueVector4f>::create()->get(v4f));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bitsOf(v4f[i]), 0x4F4DCDCEu);

  cVector4<short> v4s;
  ASSERT_TRUE(cValueOf<kValueVector4s>::create()->get(v4s));
  EXPECT_EQ(uint16_t(v4s.w), 0xCDCD);
  cVector4<char> v4c;
  ASSERT_TRUE(cValueOf<kValueVector4c>::create()->get(v4c));
  EXPECT_EQ(uint8_t(v4c.x), 0xCD);
  cVector4<unsigned char> v4uc;
  ASSERT_TRUE(cValueOf<kValueVector4uc>::create()->get(v4uc));
  EXPECT_EQ(v4uc.z, 0xCD);

  cBounds3<float> b3f(cVector3<float>(0, 0, 0), cVector3<float>(0, 0, 0));
  ASSERT_TRUE(cValueOf<kValueBounds3f>::create()->get(b3f));
  EXPECT_EQ(b3f.min.x, FLT_MAX);
  EXPECT_EQ(b3f.min.z, FLT_MAX);
  EXPECT_EQ(b3f.max.y, -FLT_MAX);
  cBounds2<unsigned int> b2ui;
  ASSERT_TRUE(cValueOf<kValueBounds2ui>::create()->get(b2ui));
  EXPECT_EQ(b2ui.min.y, 0xFFFFFFFFu);
  EXPECT_EQ(b2ui.max.x, 0u);
  cInterval<int> ii(1, 2);
  ASSERT_TRUE(cValueOf<kValueIntervali>::create()->get(ii));
  EXPECT_EQ(ii.min, INT_MAX);
  EXPECT_EQ(ii.max, INT_MIN);
  cInterval<float> iff(1, 2);
  ASSERT_TRUE(cValueOf<kValueIntervalf>::create()->get(iff));
  EXPECT_EQ(iff.min, FLT_MAX);
  EXPECT_EQ(iff.max, -FLT_MAX);

  tTime t(7);
  ASSERT_TRUE(cValueOf<kValueTime>::create()->get(t));
  EXPECT_EQ(t.raw(), 0u);
  tTimeDelta td(7);
  ASSERT_TRUE(cNamed<kValueTimeDelta>::create()->get(td));
  EXPECT_EQ(td.raw(), 0);
  cColour c(1, 2, 3, 4);
  ASSERT_TRUE(cValueOf<kValueColour>::create()->get(c));
  EXPECT_EQ(c, cColour(0, 0, 0, 0));
  std::string s = "x";
  ASSERT_TRUE(cValueOf<kValueString>::create()->get(s));
  EXPECT_EQ(s, "");
  cRefPtr<cRefCount> r(new cPlain);
  ASSERT_TRUE(cValueOf<kValueRef>::create()->get(r));
  EXPECT_FALSE(r);
}

// ---------------------------------------------------------------------------
// Which requests a class answers

// Sets a payload to a recognisable pattern, so that a refused get can be seen
// to leave it alone.
template <int Id>
tValuePayload<Id> sentinel() {
  if constexpr (Id == kValueString)
    return std::string("sentinel");
  else if constexpr (Id == kValueRef)
    return cRefPtr<cRefCount>();
  else {
    tValuePayload<Id> p;
    std::memset(static_cast<void*>(&p), 0x5A, sizeof p);
    if constexpr (Id == kValueBool) p = true;
    return p;
  }
}

template <int Id>
bool sameAsSentinel(const tValuePayload<Id>& p) {
  const tValuePayload<Id> s = sentinel<Id>();
  if constexpr (Id == kValueString || Id == kValueRef)
    return p == s;
  else
    return std::memcmp(static_cast<const void*>(&p), static_cast<const void*>(&s), sizeof p) == 0;
}

void checkAnswers(const cRefPtr<cValue>& value, const char* what) {
  const int own = value->typeId();
  for (int asked = 1; asked < kValueTypeCount; ++asked) {
    const bool expected = (valueIsPrimitive(own) && valueIsPrimitive(asked)) || (own == asked);
    withId(asked, [&]<int Id>() {
      if constexpr (Id != kValueVoid) {
        const unsigned before = assertFailures();
        tValuePayload<Id> payload = sentinel<Id>();
        const bool answered = value->get(payload);
        EXPECT_EQ(answered, expected) << what << " get " << cValue::typeName(Id);
        if (!answered) {
          EXPECT_TRUE(sameAsSentinel<Id>(payload)) << what << " get " << cValue::typeName(Id);
        }
        // Asking a class without the Ref type for a reference is reported.
        EXPECT_EQ(assertFailures() - before, unsigned(Id == kValueRef && own != kValueRef))
            << what << " get " << cValue::typeName(Id);

        const std::string textBefore = value->toString();
        const unsigned beforeSet = assertFailures();
        const bool taken = value->set(sentinel<Id>());
        EXPECT_EQ(taken, expected) << what << " set " << cValue::typeName(Id);
        if (!taken) {
          EXPECT_EQ(value->toString(), textBefore) << what << " set " << cValue::typeName(Id);
        }
        EXPECT_EQ(assertFailures() - beforeSet, unsigned(Id == kValueRef && own != kValueRef));
      }
    });
  }
}

TEST(ValueInterface, EachClassAnswersItsFamily) {
  for (int id = 0; id < kValueTypeCount; ++id) {
    withId(id, [&]<int Id>() {
      checkAnswers(cValueOf<Id>::create(), cValue::typeName(Id));
      checkAnswers(cNamed<Id>::create(), cValue::typeName(Id));
    });
  }
  checkAnswers(cValueRefNonSerializable::create(), "RefNonSerializable");
  checkAnswers(cValueNamedRefNonSerializable::create(), "named RefNonSerializable");
}

TEST(ValueInterface, NamedValues) {
  cRefPtr<cValue> named = cNamed<kValueInt>::create("vkey", 65);
  EXPECT_STREQ(named->name(), "vkey");
  EXPECT_TRUE(named->isNamed());
  EXPECT_EQ(named->typeId(), kValueInt);
  EXPECT_EQ(named->index(), -1);
  EXPECT_FALSE(named->isArray());
  EXPECT_EQ(named->object(), nullptr);
  EXPECT_EQ(named->attributeDescription(), nullptr);
  float f = 0;
  EXPECT_TRUE(named->get(f));
  EXPECT_EQ(f, 65.0f);

  cRefPtr<cValue> plain = cValueOf<kValueInt>::create(65);
  EXPECT_STREQ(plain->name(), "");
  EXPECT_FALSE(plain->isNamed());

  cRefPtr<cValue> v = cValueVoid<cValueNamed>::create("x");
  EXPECT_EQ(v->typeId(), kValueVoid);
  EXPECT_STREQ(v->name(), "x");
}

// Text given to set is a String, not a Bool.
TEST(ValueInterface, TextIsNotTakenAsBool) {
  cRefPtr<cValue> s = cValueOf<kValueString>::create("old");
  EXPECT_TRUE(s->set("help"));
  EXPECT_EQ(s->toString(), "help");
  cRefPtr<cValue> b = cValueOf<kValueBool>::create(false);
  EXPECT_FALSE(b->set("true"));
  EXPECT_EQ(b->toString(), "false");
}

TEST(ValueInterface, References) {
  cRefPtr<cProbe> probe(new cProbe);
  cRefPtr<cValue> ref = cRef::create(probe);
  EXPECT_EQ(probe->count(), 2);

  cRefPtr<cRefCount> out;
  ASSERT_TRUE(ref->get(out));
  EXPECT_EQ(out.get(), probe.get());
  EXPECT_EQ(probe->count(), 3);
  out = nullptr;

  // A counted object that is not serializable is stored as null; the object
  // held before loses its reference.
  cRefPtr<cPlain> plain(new cPlain);
  EXPECT_TRUE(ref->set(cRefPtr<cRefCount>(plain)));
  EXPECT_EQ(probe->count(), 1);
  EXPECT_EQ(plain->count(), 1);
  ASSERT_TRUE(ref->get(out));
  EXPECT_FALSE(out);
  cRefPtr<cSerializable> serializable(new cProbe);
  EXPECT_FALSE(ref->objectGet(serializable));
  EXPECT_FALSE(serializable);

  // The non-serializable class keeps whatever it is given.
  cRefPtr<cValue> ns = cValueRefNonSerializable::create(cRefPtr<cRefCount>(plain));
  EXPECT_EQ(plain->count(), 2);
  ASSERT_TRUE(ns->get(out));
  EXPECT_EQ(out.get(), plain.get());
  cRefPtr<cProbe> asProbe;
  EXPECT_FALSE(ns->objectGet(asProbe));
  EXPECT_TRUE(ns->set(nullptr));
  EXPECT_EQ(plain->count(), 2);  // still held by `out`
  out = nullptr;
  EXPECT_EQ(plain->count(), 1);

  // Destroying a value releases its object.
  ref->set(cRefPtr<cRefCount>(probe));
  EXPECT_EQ(probe->count(), 2);
  ref = nullptr;
  EXPECT_EQ(probe->count(), 1);
}

TEST(ValueInterface, ObjectGetOnANumberFailsReported) {
  cRefPtr<cValue> f = cValueOf<kValueFloat>::create(1.0f);
  cRefPtr<cProbe> out(new cProbe);
  unsigned before = assertFailures();
  EXPECT_FALSE(f->objectGet(out));
  EXPECT_FALSE(out);
  EXPECT_EQ(assertFailures(), before + 1);
}

// ---------------------------------------------------------------------------
// Conversions among the primitives, against the table computed by
// make_conversion_table.py.

TEST(ValueConversions, AgreeWithTheComputedTable) {
  std::ifstream in(std::string(TW_VALUES_DIR) + "/conversion_table.txt");
  ASSERT_TRUE(in) << "conversion_table.txt missing";
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string srcName, dstName, srcHex, dstHex;
    fields >> srcName >> srcHex >> dstName >> dstHex;
    const int src = idOfName(srcName), dst = idOfName(dstName);
    ASSERT_TRUE(valueIsPrimitive(src) && valueIsPrimitive(dst)) << line;
    const uint64_t srcBits = std::stoull(srcHex, nullptr, 16);
    const uint64_t dstBits = std::stoull(dstHex, nullptr, 16);
    ++rows;
    withId(src, [&]<int S>() {
      if constexpr (valueIsPrimitive(S)) {
        const auto payload = fromBits<tValuePayload<S>>(srcBits);
        cRefPtr<cValue> source = cValueOf<S>::create(payload);
        withId(dst, [&]<int D>() {
          if constexpr (valueIsPrimitive(D)) {
            // Reading the source as the target type...
            tValuePayload<D> read{};
            EXPECT_TRUE(source->get(read)) << line;
            EXPECT_EQ(bitsOf(read), dstBits) << "get: " << line;
            // ...and setting a target from the source type convert alike.
            cRefPtr<cValue> target = cNamed<D>::create();
            EXPECT_TRUE(target->set(payload)) << line;
            tValuePayload<D> stored{};
            EXPECT_TRUE(target->get(stored));
            EXPECT_EQ(bitsOf(stored), dstBits) << "set: " << line;
          }
        });
      }
    });
  }
  EXPECT_GT(rows, 15 * 15 * 2);
}

// A few of the rules spelled out, so that a broken table cannot hide them.
TEST(ValueConversions, RulesByExample) {
  int i = 0;
  EXPECT_TRUE(cValueOf<kValueFloat>::create(-2.9f)->get(i));
  EXPECT_EQ(i, -2);
  uint8_t uc = 0;
  EXPECT_TRUE(cValueOf<kValueInt>::create(-1)->get(uc));
  EXPECT_EQ(uc, 255);
  bool b = false;
  EXPECT_TRUE(cValueOf<kValueTime>::create(tTime(0))->get(b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(cValueOf<kValueTimeDelta>::create(tTimeDelta(0))->get(b));
  EXPECT_FALSE(b);
  double d = 0;
  EXPECT_TRUE(cValueOf<kValueTime>::create(tTime(0xFFFFFFFFu))->get(d));
  EXPECT_EQ(d, -1.0);
  EXPECT_TRUE(cValueOf<kValueUInt>::create(0xFFFFFFFFu)->get(d));
  EXPECT_EQ(d, 4294967295.0);
  float f = 0;
  EXPECT_TRUE(cValueOf<kValueULongLong>::create(uint64_t(1) << 63)->get(f));
  EXPECT_EQ(f, 9223372036854775808.0f);
  cRefPtr<cValue> u = cValueOf<kValueUInt>::create(0u);
  EXPECT_TRUE(u->set(-1.0f));
  uint32_t ui = 0;
  u->get(ui);
  EXPECT_EQ(ui, 4294967295u);
  EXPECT_TRUE(u->set(3000000000.0));
  u->get(ui);
  EXPECT_EQ(ui, 3000000000u);
  // Out of the intermediate's range: the x86 integer indefinite.
  EXPECT_TRUE(cValueOf<kValueDouble>::create(1e10)->get(i));
  EXPECT_EQ(i, INT_MIN);
  EXPECT_TRUE(cValueOf<kValueFloat>::create(NAN)->get(i));
  EXPECT_EQ(i, INT_MIN);
  int64_t ll = 0;
  EXPECT_TRUE(cValueOf<kValueDouble>::create(1e19)->get(ll));
  EXPECT_EQ(ll, INT64_MIN);
  // Long stays apart from Int in overloads and converts like it.
  tLong l(0);
  EXPECT_TRUE(cValueOf<kValueChar>::create(int8_t(-1))->get(l));
  EXPECT_EQ(l.raw(), -1);
}

TEST(ValueConversions, AggregatesCopyWhole) {
  cMatrix4<float> m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  cRefPtr<cValue> v = cValueOf<kValueMatrix4f>::create(m);
  cMatrix4<float> out;
  ASSERT_TRUE(v->get(out));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out.m[i], float(i + 1));
  cVector3<float> v3(1, 2, 3), got;
  ASSERT_TRUE(cValueOf<kValueVector3f>::create(v3)->get(got));
  EXPECT_EQ(got.x, 1);
  EXPECT_EQ(got.z, 3);
}

// ---------------------------------------------------------------------------
// Text forms

// One value of each type: the payload given as its elements in storage order
// (no elements: the default payload).
struct tTextCase {
  int id;
  std::vector<double> elements;
  const char* expected;
};

const tTextCase kTextCases[] = {
    {1, {1}, "true"},
    {1, {0}, "false"},
    {2, {-1}, "0xffffffff (-1)"},
    {2, {65}, "0x41 (65)"},
    {3, {-2}, "0xfffffffe (-2)"},
    {3, {4660}, "0x1234 (4660)"},
    {4, {255}, "0x000000ff (255)"},
    {5, {-1}, "0xffffffff (-1)"},
    {6, {-1}, "0xffffffffffffffff (18446744073709551615)"},
    {6, {5}, "0x0000000000000005 (5)"},
    {7, {255}, "0xff (255)"},
    {8, {65535}, "0xffff (65535)"},
    {9, {4294967295.0}, "0xffffffff (4294967295)"},
    {10, {16}, "0x00000010 (16)"},
    {11, {1}, "0000000000000001 (1)"},
    {12, {0.5}, "0.5"},
    {12, {3}, "3"},
    {13, {0.1}, "0.1"},
    {13, {1e10}, "1e+10"},
    {14, {4294967295.0}, "4294967295"},
    {15, {-5}, "-5"},
    {17, {1, -2}, "(1,-2)"},
    {18, {1, -2, 3}, "(1,-2,3)"},
    {19, {}, "(-842150451,-842150451,-842150451,-842150451)"},
    {20, {-1, 2}, "(-1,2)"},
    {21, {-32768, 0, 32767}, "(-32768,0,32767)"},
    {22, {1, 2, 3, 4}, "(1,2,3,4)"},
    {23, {-128, 127}, "(-128,127)"},
    {24, {-1, 0, 1}, "(-1,0,1)"},
    {25, {}, "(-51,-51,-51,-51)"},
    {26, {4294967295.0, 0}, "(4294967295,0)"},
    {27, {1, 2, 3}, "(1,2,3)"},
    {28, {}, "(3452816845,3452816845,3452816845,3452816845)"},
    {29, {65535, 1}, "(65535,1)"},
    {30, {1, 2, 3}, "(1,2,3)"},
    {31, {}, "(52685,52685,52685,52685)"},
    {32, {255, 0}, "(255,0)"},
    {33, {1, 2, 200}, "(1,2,200)"},
    {34, {}, "(205,205,205,205)"},
    {35, {0.5, -1}, "(0.5,-1)"},
    {36, {1, 2, 3}, "(1,2,3)"},
    {37, {}, "(3.45282e+09,3.45282e+09,3.45282e+09,3.45282e+09)"},
    {37, {1e10, 0.25, -0.0, 3}, "(1e+10,0.25,-0,3)"},
    {38, {1, 2, 3, 4}, "((1,2),(3,4))"},
    {39, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "((1,2,3),(4,5,6),(7,8,9))"},
    {40, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "((1,0,0,0),(0,1,0,0),(0,0,1,0),(0,0,0,1))"},
    {41, {1, 2, 3, 4, 5, 6}, "((1,2),(3,4),(5,6))"},
    {42, {0, 0, 0, 1}, "(0,0,0,1)"},
    {43, {-1, -2, 3, 4}, "((-1,-2),(3,4))"},
    {44, {1, 2, 3, 4}, "((1,2),(3,4))"},
    {45, {0.5, 1, 1.5, 2}, "((0.5,1),(1.5,2))"},
    {46, {}, "((2147483647,2147483647,2147483647),(-2147483648,-2147483648,-2147483648))"},
    {47, {}, "((4294967295,4294967295,4294967295),(0,0,0))"},
    {48, {1, 2, 3, 4, 5, 6}, "((1,2,3),(4,5,6))"},
    {49, {}, "(2147483647,-2147483648)"},
    {50, {1, 2}, "(1,2)"},
    {51, {}, "(3.40282e+38,-3.40282e+38)"},
    {52, {0, 0, 0, 0, 0, -1}, "((0,0,0),(0,0,-1))"},
    {53, {1, 2, 3, 0.5}, "(1,2,3,0.5)"},
    {54, {0, 1, 0, -2}, "(0,1,0,-2)"},
    {55, {10, 20, 30, 255}, "(10,20,30,255)"},
};

template <int Id>
tValuePayload<Id> payloadFrom(const std::vector<double>& elements) {
  using E = typename tValueTraits<Id>::element;
  tValuePayload<Id> p = valueInitial<Id>();
  if (elements.empty()) return p;
  constexpr int n = tValueTraits<Id>::rows ? tValueTraits<Id>::rows * tValueTraits<Id>::columns : 1;
  EXPECT_EQ(elements.size(), size_t(n)) << cValue::typeName(Id);
  E e[n];
  for (int i = 0; i < n; ++i) {
    const double x = elements[size_t(i)];
    e[i] = x < 0 && std::is_unsigned_v<E> ? E(int64_t(x)) : E(x);
  }
  std::memcpy(static_cast<void*>(&p), e, sizeof p);
  return p;
}

TEST(ValueText, EveryTypeAsPrinted) {
  for (const tTextCase& c : kTextCases) {
    withId(c.id, [&]<int Id>() {
      if constexpr (Id != kValueVoid && Id != kValueString && Id != kValueRef) {
        const tValuePayload<Id> payload = payloadFrom<Id>(c.elements);
        EXPECT_EQ(toString(payload), c.expected) << cValue::typeName(Id);
        EXPECT_EQ(cValueOf<Id>::create(payload)->toString(), c.expected) << cValue::typeName(Id);
        EXPECT_EQ(cNamed<Id>::create("n", payload)->toString(), c.expected);
      }
    });
  }
  EXPECT_EQ(cValueVoid<cValue>::create()->toString(), "<Void>");
  EXPECT_EQ(cValueOf<kValueString>::create("")->toString(), "");
  EXPECT_EQ(cValueOf<kValueString>::create("a \"b\"")->toString(), "a \"b\"");
  EXPECT_EQ(cValueOf<kValueRef>::create()->toString(), "<No Value>");
  EXPECT_EQ(cValueRefNonSerializable::create(cRefPtr<cRefCount>(new cPlain))->toString(), "<No Value>");
}

TEST(ValueText, ObjectReferences) {
  cRefPtr<cProbe> probe(new cProbe);
  cRefPtr<cValue> ref = cRef::create(probe);
  const std::string text = ref->toString();
  // The whole 64-bit address, then the class.
  char address[32];
  std::snprintf(address, sizeof address, "0x%016llx(", static_cast<unsigned long long>(
                                                            reinterpret_cast<uintptr_t>(probe.get())));
  EXPECT_EQ(text.rfind(address, 0), 0u) << text;
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(0x[0-9a-f]{16}\(.*cProbe\))"))) << text;

  // Components add their name through the object layer's function.
  componentNameFunctionSet([](cRefCount* object, std::string& name) {
    if (!dynamic_cast<cProbe*>(object)) return false;
    name = "Default-Camera";
    return true;
  });
  EXPECT_TRUE(std::regex_match(ref->toString(), std::regex(R"(0x[0-9a-f]{16}\(.*cProbe\) \[Default-Camera\])")))
      << ref->toString();
  componentNameFunctionSet(nullptr);
  EXPECT_EQ(ref->toString(), text);
}

TEST(ValueText, DoesNotFollowTheLocale) {
  cCommaLocale locale;
  ASSERT_TRUE(locale.active()) << cCommaLocale::kMissing;
  char probe[16];
  std::snprintf(probe, sizeof probe, "%g", 0.5);
  EXPECT_STREQ(probe, "0,5");  // the locale really is in effect
  EXPECT_EQ(toString(0.5f), "0.5");
  EXPECT_EQ(cValueOf<kValueVector2f>::create(cVector2<float>(1.5f, -0.25f))->toString(), "(1.5,-0.25)");
  EXPECT_EQ(fromString<float>("2.5"), 2.5f);
  cVector3<float> v = fromString<cVector3<float>>("(1.5,2,3)");
  EXPECT_EQ(v.x, 1.5f);
  EXPECT_EQ(v.y, 2.0f);
}

TEST(ValueText, Parsers) {
  for (const char* yes : {"", "no", "true", "T", "1", "falsey", "00"}) EXPECT_TRUE(fromString<bool>(yes)) << yes;
  for (const char* no : {"false", "FALSE", "False", "f", "F", "0"}) EXPECT_FALSE(fromString<bool>(no)) << no;
  EXPECT_FALSE(fromString<bool>(nullptr));

  EXPECT_EQ(fromString<float>("0.25"), 0.25f);
  EXPECT_EQ(fromString<float>("-3e2x"), -300.0f);
  EXPECT_EQ(fromString<float>("abc"), 0.0f);
  EXPECT_EQ(fromString<float>(""), 0.0f);
  EXPECT_EQ(fromString<float>(nullptr), 0.0f);

  EXPECT_EQ(fromString<std::string>("a b"), "a b");
  EXPECT_EQ(fromString<std::string>(nullptr), "");
  EXPECT_EQ(fromString<std::string>(""), "");

  struct {
    const char* text;
    cColour expected;
  } colours[] = {
      {"(1,2,3)", cColour(1, 2, 3, 255)},
      {"(256,-1,0,0)", cColour(0, 255, 0, 0)},
      {"(10,20,30,40)", cColour(10, 20, 30, 40)},
      {"", cColour(0, 0, 0, 255)},
      {"10,20", cColour(0, 0, 0, 255)},
      {nullptr, cColour(255, 255, 255, 255)},
  };
  for (const auto& c : colours) EXPECT_EQ(fromString<cColour>(c.text), c.expected) << (c.text ? c.text : "null");

  struct {
    const char* text;
    float x, y, z;
  } vectors[] = {
      {"(1,2)", 1, 2, 0}, {"1,2,3", 0, 0, 0}, {"(0.5,-2,1e3)", 0.5f, -2, 1000}, {"", 0, 0, 0}, {nullptr, 0, 0, 0},
  };
  for (const auto& c : vectors) {
    cVector3<float> v = fromString<cVector3<float>>(c.text);
    EXPECT_EQ(v.x, c.x);
    EXPECT_EQ(v.y, c.y);
    EXPECT_EQ(v.z, c.z);
  }

  cMatrix4<float> m = fromString<cMatrix4<float>>("((2,0");
  const float expected[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], expected[i]) << i;
  for (const char* identity : {"", "garbage", static_cast<const char*>(nullptr)}) {
    cMatrix4<float> id = fromString<cMatrix4<float>>(identity);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(id.m[i], (i % 5 == 0) ? 1.0f : 0.0f);
  }
}

// The parsers read back what the text forms print, to "%g"'s six digits.
TEST(ValueText, ParsersReadTheTextForms) {
  cColour c(1, 128, 255, 7);
  EXPECT_EQ(fromString<cColour>(toString(c).c_str()), c);
  cVector3<float> v(-1.5f, 1234567.0f, 3e-5f);
  cVector3<float> back = fromString<cVector3<float>>(toString(v).c_str());
  EXPECT_EQ(back.x, -1.5f);
  EXPECT_FLOAT_EQ(back.y, 1234570.0f);
  EXPECT_FLOAT_EQ(back.z, 3e-5f);
  cMatrix4<float> m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, -16.5f);
  cMatrix4<float> mb = fromString<cMatrix4<float>>(toString(m).c_str());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(mb.m[i], m.m[i]);
}

// ---------------------------------------------------------------------------
// Generic operations

TEST(ValueGeneric, Describe) {
  EXPECT_EQ(cValueOf<kValueInt>::create(65)->describe(), "Int(0x00000041 (65))");
  EXPECT_EQ(cNamed<kValueInt>::create("vkey", 65)->describe(), "vkey:Int(0x00000041 (65))");
  EXPECT_EQ(cValueVoid<cValue>::create()->describe(), "Void");
  EXPECT_EQ(cValueVoid<cValueNamed>::create("x")->describe(), "x:Void");
  EXPECT_EQ(cNamed<kValueVector3f>::create("p", cVector3<float>(1, 2, 3))->describe(),
            "p:Vector3f((1,2,3))");
  EXPECT_EQ(cNamed<kValueRef>::create("r", nullptr)->describe(), "r:Ref(<No Value>)");
}

TEST(ValueGeneric, Assign) {
  cRefPtr<cValue> i = cValueOf<kValueInt>::create(7);
  EXPECT_TRUE(i->assign(cValueOf<kValueFloat>::create(2.7f)));
  EXPECT_EQ(i->toString(), "0x00000002 (2)");
  EXPECT_FALSE(i->assign(cValueOf<kValueString>::create("12")));
  EXPECT_EQ(i->toString(), "0x00000002 (2)");
  EXPECT_FALSE(i->assign(cValueVoid<cValue>::create()));
  EXPECT_FALSE(cValueVoid<cValue>::create()->assign(i));
  EXPECT_FALSE(i->assign(nullptr));

  cRefPtr<cValue> v3 = cValueOf<kValueVector3f>::create();
  EXPECT_TRUE(v3->assign(cNamed<kValueVector3f>::create("p", cVector3<float>(1, 2, 3))));
  EXPECT_EQ(v3->toString(), "(1,2,3)");
  EXPECT_FALSE(v3->assign(cValueOf<kValueVector4f>::create()));

  cRefPtr<cProbe> probe(new cProbe);
  cRefPtr<cValue> ref = cValueOf<kValueRef>::create();
  EXPECT_TRUE(ref->assign(cRef::create(probe)));
  cRefPtr<cProbe> out;
  EXPECT_TRUE(ref->objectGet(out));
  EXPECT_EQ(out, probe);
  // A source without the Ref type is a programming error.
  unsigned before = assertFailures();
  EXPECT_FALSE(ref->assign(i));
  EXPECT_EQ(assertFailures(), before + 1);
  // A non-serializable object arrives as null.
  EXPECT_TRUE(ref->assign(cValueRefNonSerializable::create(cRefPtr<cRefCount>(new cPlain))));
  EXPECT_FALSE(ref->objectGet(out));
}

TEST(ValueGeneric, Equals) {
  auto intOf = [](int v) { return cValueOf<kValueInt>::create(v); };
  EXPECT_TRUE(intOf(1)->equals(intOf(1)));
  EXPECT_FALSE(intOf(1)->equals(intOf(2)));
  EXPECT_FALSE(intOf(1)->equals(cValueOf<kValueFloat>::create(1.0f)));
  EXPECT_TRUE(intOf(65)->equals(cNamed<kValueInt>::create("vkey", 65)));
  EXPECT_FALSE(intOf(1)->equals(cValueOf<kValueLong>::create(tLong(1))));
  EXPECT_FALSE(intOf(1)->equals(nullptr));

  EXPECT_FALSE(cValueOf<kValueFloat>::create(NAN)->equals(cValueOf<kValueFloat>::create(NAN)));
  EXPECT_TRUE(cValueOf<kValueDouble>::create(0.0)->equals(cValueOf<kValueDouble>::create(-0.0)));
  EXPECT_TRUE(cValueVoid<cValue>::create()->equals(cValueVoid<cValueNamed>::create("x")));
  EXPECT_TRUE(cValueOf<kValueString>::create("ab")->equals(cValueOf<kValueString>::create("ab")));
  EXPECT_FALSE(cValueOf<kValueString>::create("ab")->equals(cValueOf<kValueString>::create("abc")));

  cVector4<float> a(1, 2, NAN, 4);
  EXPECT_FALSE(cValueOf<kValueVector4f>::create(a)->equals(cValueOf<kValueVector4f>::create(a)));
  cMatrix4<float> m;
  cMatrix4<float> m2 = m;
  m2.m[15] = -0.0f + 1.0f;
  EXPECT_TRUE(cValueOf<kValueMatrix4f>::create(m)->equals(cValueOf<kValueMatrix4f>::create(m2)));
  m2.m[11] = 1;
  EXPECT_FALSE(cValueOf<kValueMatrix4f>::create(m)->equals(cValueOf<kValueMatrix4f>::create(m2)));
  EXPECT_TRUE(cValueOf<kValueColour>::create(cColour(1, 2, 3, 4))->equals(cValueOf<kValueColour>::create(cColour(1, 2, 3, 4))));
  EXPECT_FALSE(cValueOf<kValueColour>::create(cColour(1, 2, 3, 4))->equals(cValueOf<kValueColour>::create(cColour(1, 2, 3, 5))));
  // Same layout, different types.
  EXPECT_FALSE(cValueOf<kValueVector4uc>::create()->equals(cValueOf<kValueColour>::create()));

  cRefPtr<cProbe> probe(new cProbe);
  EXPECT_TRUE(cRef::create(probe)->equals(cNamedRef::create("o", probe)));
  EXPECT_FALSE(cRef::create(probe)->equals(cRef::create(new cProbe)));
  EXPECT_FALSE(cValueOf<kValueRef>::create()->equals(cValueOf<kValueRef>::create()));
}

TEST(ValueGeneric, Clone) {
  cRefPtr<cValue> command = cNamed<kValueString>::create("command", "help");
  cRefPtr<cValue> copy = command->clone();
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), command.get());
  EXPECT_EQ(copy->count(), 1);
  EXPECT_EQ(copy->typeId(), kValueString);
  EXPECT_FALSE(copy->isNamed());
  EXPECT_STREQ(copy->name(), "");
  EXPECT_TRUE(copy->equals(command));
  command->set("other");
  EXPECT_EQ(copy->toString(), "help");

  // Every type clones to a plain value of the same type and content.
  for (int id = 1; id < kValueRef; ++id) {
    withId(id, [&]<int Id>() {
      cRefPtr<cValue> named = cNamed<Id>::create();
      cRefPtr<cValue> c = named->clone();
      ASSERT_TRUE(c) << cValue::typeName(Id);
      EXPECT_EQ(c->typeId(), Id);
      EXPECT_FALSE(c->isNamed());
      EXPECT_EQ(c->serializableDescription(), &cValueOf<Id>::description_);
      EXPECT_EQ(c->toString(), named->toString());
    });
  }

  cRefPtr<cValue> v = cValueVoid<cValueNamed>::create("x")->clone();
  EXPECT_EQ(v->typeId(), kValueVoid);
  EXPECT_FALSE(v->isNamed());

  cRefPtr<cProbe> probe(new cProbe);
  cRefPtr<cValue> r = cNamedRef::create("o", probe)->clone();
  EXPECT_EQ(r->serializableDescription(), &cRef::description_);
  EXPECT_TRUE(r->equals(cRef::create(probe)));
  // A RefNonSerializable holding a plain counted object clones to a null Ref.
  cRefPtr<cValue> ns = cValueRefNonSerializable::create(cRefPtr<cRefCount>(new cPlain))->clone();
  EXPECT_EQ(ns->serializableDescription(), &cRef::description_);
  cRefPtr<cRefCount> out(new cPlain);
  EXPECT_TRUE(ns->get(out));
  EXPECT_FALSE(out);
}

// The generic operations reach a value only through its own get and set, as
// an attribute value bound to a component is reached: here an Int that lives
// outside the value, and a Vector3f whose owner is gone.
class cBoundInt : public cValue {
 public:
  explicit cBoundInt(int& target) : target_(target) {}
  int typeId() const override { return kValueInt; }
  const char* name() const override { return "layerMask"; }
  using cValue::get;
  using cValue::set;
  bool get(int32_t& value) const override {
    value = target_;
    return true;
  }
  bool set(int32_t value) override {
    target_ = value;
    return true;
  }

 private:
  int& target_;
};

class cGone : public cValue {
 public:
  explicit cGone(int id) : id_(id) {}
  int typeId() const override { return id_; }
  const char* name() const override { return "p"; }

 private:
  int id_;
};

TEST(ValueGeneric, ServeClassesThatReadElsewhere) {
  int mask = 5;
  cRefPtr<cValue> bound(new cBoundInt(mask));
  EXPECT_EQ(bound->describe(), "layerMask:Int(0x00000005 (5))");
  EXPECT_TRUE(bound->assign(cValueOf<kValueDouble>::create(-7.9)));
  EXPECT_EQ(mask, -7);
  cRefPtr<cValue> copy = bound->clone();
  mask = 1;
  EXPECT_EQ(copy->describe(), "Int(0xfffffff9 (-7))");
  EXPECT_TRUE(bound->equals(cValueOf<kValueInt>::create(1)));

  cRefPtr<cValue> gone(new cGone(kValueVector3f));
  EXPECT_EQ(gone->describe(), "p:Vector3f(<No Value>)");
  EXPECT_FALSE(gone->clone());
  EXPECT_FALSE(gone->equals(cValueOf<kValueVector3f>::create()));
  EXPECT_FALSE(gone->assign(cValueOf<kValueVector3f>::create()));

  // A type id no class has: reported, and every operation fails safely.
  cRefPtr<cValue> bogus(new cGone(57));
  unsigned before = assertFailures();
  EXPECT_EQ(bogus->toString(), "");
  EXPECT_FALSE(bogus->assign(cValueOf<kValueInt>::create(1)));
  EXPECT_EQ(assertFailures(), before + 2);
  EXPECT_FALSE(bogus->clone());
  EXPECT_FALSE(bogus->equals(cRefPtr<cValue>(new cGone(57))));
}

}  // namespace
