/*
 * Checks the context that carries arguments, a result and an error through an action, and the
 * actions that wrap or chain other actions. A test builds a context from values, hands it to
 * execute and reads the outcome back from that same context. Macros get the most attention because
 * one may contain itself: running, printing, saving and loading must each end on such a loop and
 * keep shared objects shared.
 */
#include <gtest/gtest.h>

#include "tests/events/event_test_support.h"
#include "util/event/context.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;
using Test::cRecordAction;
using Test::tCall;

namespace {

// Makes a string value that a context can find by name; text() below makes one without a name, for
// use by position.
cRefPtr<cValue> named(const char* name, const char* text) {
  return cValueOf<kValueString, cValueNamed>::create(name, text);
}
cRefPtr<cValue> text(const char* t) { return cValueOf<kValueString>::create(std::string(t)); }

TEST(Context, MissingArgumentsReadAsNewVoidValues) {
  cContext c(cContext::tArguments{text("a"), nullptr});
  EXPECT_EQ(c.argumentCount(), 2);
  // With two arguments stored, 2 is the first index past the end, 5 lies further out and -1 below
  // the start. Each gives a void value rather than null, but a null stored in range is passed on,
  // so a caller still has to check for it.
  for (int i : {2, 5, -1}) {
    cRefPtr<cValue> v = c.argument(i);
    ASSERT_TRUE(v) << i;
    EXPECT_EQ(v->typeId(), kValueVoid);
  }
  EXPECT_FALSE(c.argument(1));  // a stored null stays null
  EXPECT_EQ(c.argument("nothing")->typeId(), kValueVoid);
}

TEST(Context, ArgumentByNameIsCaseSensitiveAndFirstWins) {
  cRefPtr<cValue> upper = named("X", "1"), lower = named("x", "2"), again = named("x", "3");
  cContext c(cContext::tArguments{upper, lower, again});
  // The search goes in stored order: "X" at 0 doesn't match, "x" at 1 does, and the one at 2 is
  // never reached.
  EXPECT_EQ(c.argument("x"), lower);
  EXPECT_EQ(c.argument("X"), upper);
}

TEST(Context, TextForm) {
  cContext empty;
  // Result and Error appear only once they are set.
  EXPECT_EQ(empty.toString(), "Arguments[]");

  cContext c(cContext::tArguments{cValueOf<kValueInt>::create(1), nullptr});
  c.resultSet(cValueOf<kValueInt>::create(2));
  c.errorSet("first %d", 1);
  // Replaces the first error; the texts don't add up.
  c.errorSet("second %s", "x");
  EXPECT_TRUE(c.error());
  EXPECT_EQ(c.errorText(), "second x");
  const std::string s = c.toString();
  EXPECT_EQ(s.find("Arguments["), 0u);
  // Matches only the text around the values, so the test doesn't depend on how an int prints.
  EXPECT_NE(s.find(",<NULL>] Result["), std::string::npos) << s;
  EXPECT_NE(s.find("] Error[second x]"), std::string::npos) << s;
  EXPECT_LT(s.find("Result["), s.find("Error["));
}

// Records the arguments it was run with and sets a result and an error.
class cEchoAction : public cAction {
 public:
  void execute(cRefPtr<cContext>& context, cEvent*) override {
    // Starts afresh on each run, so seen holds the arguments of the last run only, joined without
    // separators.
    seen.clear();
    for (int i = 0; i < context->argumentCount(); ++i) {
      std::string s;
      context->argument(i)->get(s);
      seen += s;
    }
    context->resultSet(text("done"));
    // errorSet takes a format, so a text with a percent sign has to go through "%s". It also shows
    // whether the wrapper hands the error on as plain text, since formatting it again would read
    // the sign as a conversion.
    context->errorSet("%s", "100% wrong");
  }
  std::string seen;
};

TEST(Actions, WithArgumentsPutsBoundValuesFirstAndCopiesResultAndError) {
  cRefPtr<cEchoAction> echo(new cEchoAction);
  cRefPtr<cAction> wrapper(new cActionWithArguments(echo, {text("a"), text("b")}));
  cRefPtr<cContext> caller(new cContext(text("c")));
  // The bound "a" and "b" come before the caller's "c", which gives "abc". The caller still has
  // one argument afterwards, so the joined list isn't left in its context; only the result and
  // error come back.
  wrapper->execute(caller, nullptr);
  EXPECT_EQ(echo->seen, "abc");
  EXPECT_EQ(caller->argumentCount(), 1);
  ASSERT_TRUE(caller->result());
  std::string result;
  caller->result()->get(result);
  EXPECT_EQ(result, "done");
  EXPECT_TRUE(caller->error());
  EXPECT_EQ(caller->errorText(), "100% wrong");

  // Without a wrapped action nothing happens.
  cRefPtr<cAction> empty(new cActionWithArguments);
  cRefPtr<cContext> untouched(new cContext);
  empty->execute(untouched, nullptr);
  EXPECT_FALSE(untouched->error());
  EXPECT_FALSE(untouched->result());
}

TEST(Actions, MacroRunsInOrderWithOneContextAndSurvivesContainingItself) {
  std::vector<tCall> calls;
  cRefPtr<cActionMacro> macro(new cActionMacro);
  cRefPtr<cAction> first(new cRecordAction(&calls, "1", [] {}));
  macro->actions() = {first, nullptr, new cRecordAction(&calls, "2"), new cRecordAction(&calls, "3")};
  macro->actions().push_back(macro);  // a stored macro may contain itself
  cRefPtr<cContext> context(new cContext);
  // The null entry is skipped, and the macro's own entry at the end does nothing while the macro
  // is running; otherwise this would recurse without end.
  macro->execute(context, nullptr);
  EXPECT_EQ(Tarnwick::Test::tags(calls), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(calls[0].context, calls[2].context);
  // Printing stops at the loop in the same way, with [...] for the inner macro.
  EXPECT_NE(macro->toString().find("ActionMacro[...]"), std::string::npos);
}

TEST(Actions, TextForms) {
  cRefPtr<cActionMacro> macro(new cActionMacro);
  macro->actions() = {new cActionPrint("A"), new cActionPrint("B")};
  EXPECT_EQ(macro->toString(), "ActionMacro[ActionPrint(\"A\"), ActionPrint(\"B\")]");
  cRefPtr<cAction> plain(new cRecordAction(nullptr, ""));
  // The rest is an address that differs between runs, so only the start of the text is compared.
  EXPECT_EQ(plain->toString().rfind("Action(0x", 0), 0u);
}

TEST(Actions, StreamFormsRoundTrip) {
  cRefPtr<cActionMacro> macro(new cActionMacro);
  cRefPtr<cAction> shared(new cActionPrint("shared"));
  // One print action is reached three ways: at 0, inside the wrapper at 1, and at 2. After
  // loading, the pointers must again be equal, not merely print alike.
  macro->actions() = {shared, new cActionWithArguments(shared, {text("bound")}), shared};
  cRefPtr<cSerializable> loaded;
  Tarnwick::Test::roundTrip([&](cStream& s) { serializeObjectWrite(s, macro); },
                  [&](cStream& s) { serializeObjectRead(s, loaded); });
  auto* back = loaded.dynamicCast<cActionMacro>();
  ASSERT_TRUE(back);
  ASSERT_EQ(back->actions().size(), 3u);
  EXPECT_EQ(back->actions()[0], back->actions()[2]);  // one object, referenced twice
  auto* wrapper = back->actions()[1].dynamicCast<cActionWithArguments>();
  ASSERT_TRUE(wrapper);
  EXPECT_EQ(wrapper->action(), back->actions()[0]);
  ASSERT_EQ(wrapper->arguments().size(), 1u);
  std::string bound;
  wrapper->arguments()[0]->get(bound);
  EXPECT_EQ(bound, "bound");
  EXPECT_EQ(back->actions()[0]->toString(), "ActionPrint(\"shared\")");
}

TEST(Actions, SelfContainingMacroSavesAndLoads) {
  cRefPtr<cActionMacro> macro(new cActionMacro);
  macro->actions() = {new cActionPrint("x"), macro};
  cRefPtr<cSerializable> loaded;
  Tarnwick::Test::roundTrip([&](cStream& s) { serializeObjectWrite(s, macro); },
                  [&](cStream& s) { serializeObjectRead(s, loaded); });
  auto* back = loaded.dynamicCast<cActionMacro>();
  ASSERT_TRUE(back);
  ASSERT_EQ(back->actions().size(), 2u);
  // The macro holds itself, as it did when saved: running it runs it once.
  EXPECT_EQ(back->actions()[1], loaded);
  cRefPtr<cContext> context(new cContext);
  back->execute(context, nullptr);
  // Let go of, the loops go.
  serializeLoopsRelease(std::move(loaded), cRefPtr<cActionMacro>(macro));
  // The loaded macro was moved into the call, so the test gave up its hold and back must not be
  // used any more. The saved one was passed as a copy of the reference; the local macro still
  // holds it, and its two entries stay.
  EXPECT_EQ(macro->actions().size(), 2u) << "held from outside, it keeps itself";
}

}  // namespace
