/*
 * Checks the Erlang-style text that settings travel in, {app,[{section,[{name,value}]}]}. with its
 * closing dot, in both directions. Most tests register parameters in a manager, serialize them and
 * compare the exact text, or feed text in and look at the values, the result and the log. Manager,
 * section and parameter each write their own level of the term, and reading goes down the same
 * levels. The last test covers the scanning helpers that cut a list into terms and a term into
 * name and rest.
 */
#include "client/cross_controls/funcs.h"
#include "client/services/config_manager.erlang.h"
#include "client/services/config_manager.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

// Keeps the log lines in memory, so that tests can check which terms were reported and how often.
class LoggingManager : public TConfigManager {
public:
  using TConfigManager::TConfigManager;
  void Log(std::u16string_view text) override { fLog.emplace_back(text); }
  std::vector<std::u16string> fLog;
};

TEST(Erlang, ChangedParametersAreWrittenWithoutBlanks) {
  LoggingManager m(u"app");
  TConfigSection& init = m.get(u"init");
  init.addGlobalParam(u"x", cpInt, int32_t{0}).SetValue(Variant(int32_t{3}));
  init.addGlobalParam(u"b", cpBool, false).SetValue(Variant(true));
  init.addGlobalParam(u"untouched", cpInt, int32_t{1});
  init.addLocalParam(u"local", cpInt, int32_t{0}).SetValue(Variant(int32_t{5}));
  // The first argument limits the text to changed parameters and the third clears their changed
  // marks afterwards. So x and b appear, untouched does not, and the local parameter stays out
  // although its value changed.
  EXPECT_EQ(m.Serialize(true, false, true, false, false), u"{app,[{init,[{x,3},{b,true}]}]}.");
  EXPECT_EQ(m.Serialize(true, false, true, false, false), u""); // flags were reset
  EXPECT_EQ(m.Serialize(false, false, false, false, false),
            u"{app,[{init,[{x,3},{b,true},{untouched,1}]}]}.");
  init.addGlobalParam(u"y", cpStr, u"").SetValue(Variant(u"hi"));
  // The marks of x and b were cleared above, so y is the one change left to write.
  EXPECT_EQ(m.Serialize(true, false, false, false, false), u"{app,[{init,[{y,\"hi\"}]}]}.");
  LoggingManager empty(u"app");
  empty.get(u"init").addGlobalParam(u"x", cpInt, int32_t{0});
  // With nothing changed the result is empty text, not a term with an empty list.
  EXPECT_EQ(empty.Serialize(true, true, false, false, false), u"");
}

TEST(Erlang, ManagerEscapesApplyToWholeTermsOnly) {
  LoggingManager m(u"app");
  TConfigSection& s = m.get(u"s");
  s.addGlobalParam(u"t", cpStr, u"").SetValue(Variant(u"a|b'c\"d"));
  // The manager turns the bar, the apostrophe and the inner quote into numeric entities. The
  // section alone, checked next, escapes just the quote, so its text differs from the same section
  // inside a manager's term.
  EXPECT_EQ(m.Serialize(false, false, false, false, false),
            u"{app,[{s,[{t,\"a&#124;b&#39;c&#34;d\"}]}]}.");
  EXPECT_EQ(s.SerializeErlang(false, false, false), u"{s,[{t,\"a|b'c&#34;d\"}]}");
  LoggingManager other(u"app");
  other.get(u"s").addGlobalParam(u"t", cpStr, u"");
  // Reading through the manager undoes both levels of escaping.
  EXPECT_TRUE(other.Unserialize(m.Serialize(false, false, false, false, false), false));
  EXPECT_EQ(other.get(u"s").Get(u"t").GetValue().ToText(), u"a|b'c\"d");
}

TEST(Erlang, SectionsAndServerSectionsAreChosenByFlags) {
  LoggingManager m(u"room");
  for (auto name : {u"s__", u"main", u"r__1", u"u__2"})
    m.get(name).addGlobalParam(u"v", cpInt, int32_t{1});
  EXPECT_EQ(m.Serialize(false, false, false, false, false), u"{room,[{main,[{v,1}]}]}.");
  // The second argument adds the sections s__, r__1 and u__2. They follow main although s__ was
  // registered before it.
  EXPECT_EQ(m.Serialize(false, true, false, false, false),
            u"{room,[{main,[{v,1}]},{s__,[{v,1}]},{r__1,[{v,1}]},{u__2,[{v,1}]}]}.");
  // The fourth argument drops s__ and r__1 again but keeps u__2.
  EXPECT_EQ(m.Serialize(false, true, false, true, false),
            u"{room,[{main,[{v,1}]},{u__2,[{v,1}]}]}.");
  TConfigParam& half = m.get(u"main").addGlobalParam(u"h", cpInt, int32_t{2});
  // A half-synchronised parameter is left out of the section's text unless the third argument asks
  // for it.
  half.halfSynch();
  EXPECT_EQ(m.get(u"main").SerializeErlang(false, false, false), u"{main,[{v,1}]}");
  EXPECT_EQ(m.get(u"main").SerializeErlang(false, false, true), u"{main,[{v,1},{h,2}]}");
}

TEST(Erlang, ReadingAppliesTypedValuesAndKeepsTheirKinds) {
  LoggingManager m(u"app");
  TConfigSection& s = m.get(u"init");
  s.addGlobalParam(u"i", cpInt, int32_t{0});
  s.addGlobalParam(u"u", cpUint, uint32_t{0});
  s.addGlobalParam(u"q", cpUInt64, uint64_t{0});
  s.addGlobalParam(u"f", cpFloat, 0.0);
  s.addGlobalParam(u"b", cpBool, false);
  s.addGlobalParam(u"s", cpStr, u"x");
  int configChanged = 0;
  m.OnConfigChanged = [&](TConfigManager&) { ++configChanged; };
  // Blanks around terms and values are accepted. The numbers sit at the edges of their types:
  // 4294967295 is the largest 32-bit unsigned value and 18446744073709551615 the largest 64-bit
  // one, so reading them as signed would spoil them.
  EXPECT_TRUE(m.Unserialize(u" {app, [{init, [{i, -4}, {u, 4294967295}, {q,18446744073709551615},"
                            u" {f, 2,5}, {b, true}, {s, [a,b]}]}]}. ",
                            false));
  // One event for the whole text, although six parameters changed.
  EXPECT_EQ(configChanged, 1);
  EXPECT_EQ(s.Get(u"i").GetValue().AsInteger(), -4);
  EXPECT_EQ(s.Get(u"u").GetValue().AsInt64(), 4294967295);
  EXPECT_EQ(s.Get(u"q").GetValue().AsUInt64(), UINT64_MAX);
  EXPECT_DOUBLE_EQ(s.Get(u"f").GetValue().AsDouble(), 2.5); // "," read as the separator
  EXPECT_TRUE(s.Get(u"b").GetValue().AsBoolean());
  EXPECT_EQ(s.Get(u"s").GetValue().ToText(), u"a,b"); // brackets gone, commas kept
  // Unsigned values are written unsigned, floats with "."; both read back.
  s.Get(u"f").SetValue(Variant(0.125));
  EXPECT_EQ(s.SerializeErlang(false, false, false),
            u"{init,[{i,-4},{u,4294967295},{q,18446744073709551615},{f,0.125},{b,true},"
            u"{s,\"a,b\"}]}");
  s.Get(u"s").SetValue(Variant(u""));
  // An empty string is written as a pair of quotes, and the same term reads back as an empty
  // string.
  EXPECT_EQ(s.Get(u"s").SerializeErlang(false, false, false), u"{s,\"\"}");
  EXPECT_TRUE(s.UnserializeParams(u"{s,\"\"}", false));
  EXPECT_EQ(s.Get(u"s").GetValue().ToText(), u"");
  // In an unsigned parameter -1 is written as 2^32 - 1, which is 4294967295.
  s.Get(u"u").SetValue(Variant(int32_t{-1}));
  EXPECT_EQ(s.Get(u"u").ValueToText(), u"4294967295");
}

TEST(Erlang, UnicodeTextsAndArraysTravelAsBase64Lines) {
  LoggingManager m(u"app");
  TConfigSection& s = m.get(u"s");
  TConfigParam& text = s.addGlobalParam(u"t", cpUStr, u"");
  TConfigParam& list = s.addGlobalParam(u"l", cpDynArr, std::vector<Variant>{});
  // The first 16 characters mix Cyrillic letters, braces, a comma, quotes and a line break, which
  // would collide with the term syntax if written plainly. The 70 that follow make the text long.
  const std::u16string value = u"\u0416\u0443\u043A {x}, \"y\"\r\nz " + std::u16string(70, u'w');
  text.SetValue(Variant(value));
  list.SetValue(ArrayValue({Variant(u"a,b"), Variant(int32_t{3})}));
  const std::u16string term = s.SerializeErlang(false, false, false);
  EXPECT_NE(term.find(u'%'), std::u16string::npos);
  LoggingManager other(u"app");
  TConfigSection& r = other.get(u"s");
  r.addGlobalParam(u"t", cpUStr, u"");
  r.addGlobalParam(u"l", cpDynArr, std::vector<Variant>{});
  EXPECT_TRUE(r.UnserializeErlang(term, false));
  EXPECT_EQ(r.Get(u"t").GetValue().ToText(), value);
  const auto& items = r.Get(u"l").GetValue().RawArray().Items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].ToText(), u"a,b");
  // The element went in as the integer 3 and is compared as text, so nothing here promises that
  // elements keep their kind.
  EXPECT_EQ(items[1].ToText(), u"3");
}

TEST(Erlang, NamesAndBrokenListsDecideTheResult) {
  LoggingManager m(u"app");
  TConfigSection& s = m.get(u"init");
  TConfigParam& x = s.addGlobalParam(u"x", cpInt, int32_t{0});
  TConfigParam& y = s.addGlobalParam(u"y", cpStr, u"");
  // The manager's own name must match in case and the closing dot must be there. Otherwise the
  // text is refused before any value is applied, so x stays 0.
  EXPECT_FALSE(m.Unserialize(u"{App,[{init,[{x,1}]}]}.", false));
  EXPECT_FALSE(m.Unserialize(u"{app,[{init,[{x,1}]}]}", false));
  EXPECT_EQ(x.GetValue().AsInteger(), 0);
  // Below the manager's name, case is ignored for sections and parameters alike.
  EXPECT_TRUE(m.Unserialize(u"{app,[{INIT,[{X,2}]}]}.", false));
  EXPECT_EQ(x.GetValue().AsInteger(), 2);
  EXPECT_FALSE(m.Unserialize(u"{app,[{init,[{x,3},{nope,1}]}]}.", false));
  EXPECT_EQ(x.GetValue().AsInteger(), 3); // applied before the failure, not rolled back
  EXPECT_FALSE(s.UnserializeErlang(u"{INIT,[{x,4}]}", false)); // a section's own name is exact

  // A cut-off last term: the good terms stay applied, the fragment is reported and the update
  // counts as failed.
  m.fLog.clear();
  EXPECT_FALSE(s.UnserializeParams(u"{x,5},{y,\"open", false));
  EXPECT_EQ(x.GetValue().AsInteger(), 5);
  EXPECT_EQ(y.GetValue().ToText(), u"");
  ASSERT_EQ(m.fLog.size(), 1u);
  EXPECT_NE(m.fLog[0].find(u"{y,\"open"), std::u16string::npos);
  // The same rule for a nested brace that is not closed: x is applied and the call still returns
  // false.
  EXPECT_FALSE(s.UnserializeParams(u"{x,6},{y,{unclosed", false));
  EXPECT_EQ(x.GetValue().AsInteger(), 6);
  EXPECT_TRUE(m.Unserialize(u"{app,[{init,[{x,8}]} ,{init,[{x,9}]}]}.", false));
  EXPECT_EQ(x.GetValue().AsInteger(), 8); // a blank before the comma ends the list there
  // A blank after the comma does no harm, unlike one before it, and braces inside quotes do not
  // count as nesting.
  EXPECT_TRUE(s.UnserializeParams(u"{x,7}, {y,\"a{b}c\"}", false));
  EXPECT_EQ(y.GetValue().ToText(), u"a{b}c");
}

TEST(Erlang, BadValuesAreLoggedAndRaisedAfterEarlierTermsApplied) {
  LoggingManager m(u"app");
  TConfigSection& s = m.get(u"init");
  TConfigParam& x = s.addGlobalParam(u"x", cpInt, int32_t{0});
  s.addGlobalParam(u"n", cpInt, int32_t{0});
  int configChanged = 0;
  m.OnConfigChanged = [&](TConfigManager&) { ++configChanged; };
  // A value that cannot be converted raises, where an unknown name merely returns false. By then x
  // has been applied, and the change event for the manager still fires.
  EXPECT_THROW(m.Unserialize(u"{app,[{init,[{x,1},{n,abc}]}]}.", false), EConvertError);
  EXPECT_EQ(x.GetValue().AsInteger(), 1);
  EXPECT_EQ(configChanged, 1);
  ASSERT_EQ(m.fLog.size(), 1u);
  // The log line joins the parameter's name and the converter's message with a carriage return.
  EXPECT_EQ(m.fLog[0], u"Exception unserialize n\r'abc' is not a valid integer value");
  s.SetReadonly();
  EXPECT_THROW(s.UnserializeParams(u"{x,2}", false), EConfigError);
  EXPECT_TRUE(s.UnserializeParams(u"{x,1}", false)); // same value: nothing to refuse
}

TEST(Erlang, StepCountersRefuseStaleValues) {
  LoggingManager m(u"room");
  TConfigSection& s = m.get(u"c__");
  TConfigParam& p = s.addGlobalParam(u"p", cpInt, int32_t{0});
  TConfigParam& t = s.addGlobalParam(u"t", cpStr, u"");
  // Turning on step counting starts the counter at 1. Four increments then bring p to counter 5
  // and value 4, written as 5/4, while the untouched text t is written as 1/ with nothing after
  // the slash.
  p.stepSynch();
  t.stepSynch();
  for (int i = 0; i < 4; ++i)
    p.Inc(1);
  EXPECT_EQ(p.stepCounter(), 5u);
  EXPECT_EQ(s.SerializeErlang(false, false, false), u"{c__,[{p,5/4},{t,\"1/\"}]}");
  int events = 0;
  p.OnChanged = {[&](TConfigParam&) { ++events; }, nullptr};
  // Counter 4 is behind the current 5, so the value 100 is dropped without an event. The call
  // still returns true, because a stale value is no error.
  EXPECT_TRUE(s.UnserializeParams(u"{p,4/100}", false));
  EXPECT_EQ(p.GetValue().AsInteger(), 4);
  EXPECT_EQ(events, 0);
  // Counter 6 is ahead of 5, so 9 is taken and the counter moves to 6. The text is split at its
  // first slash: 3/x/y means counter 3 and value x/y.
  EXPECT_TRUE(s.UnserializeParams(u"{p,6/9},{t,\"3/x/y\"}", false));
  EXPECT_EQ(p.GetValue().AsInteger(), 9);
  EXPECT_EQ(p.stepCounter(), 6u);
  EXPECT_EQ(t.GetValue().ToText(), u"x/y");
  // The part before the slash has to be a number.
  EXPECT_THROW(s.UnserializeParams(u"{p,x1/2}", false), EConvertError);
}

TEST(Erlang, BatchedChangesAreWrittenWithTheirPendingValues) {
  LoggingManager m(u"app");
  TConfigParam& p = m.get(u"s").addGlobalParam(u"p", cpInt, int32_t{1});
  m.SetUpdating(true);
  // Inside a batch the read value is only pending: realValue stays 1 while the text form already
  // shows 2. Closing the batch commits it.
  EXPECT_TRUE(m.Unserialize(u"{app,[{s,[{p,2}]}]}.", false));
  EXPECT_EQ(p.realValue().AsInteger(), 1);
  EXPECT_EQ(p.ValueToText(), u"2");
  m.SetUpdating(false);
  EXPECT_EQ(p.realValue().AsInteger(), 2);
}

TEST(Erlang, TermScanning) {
  struct Case {
    std::u16string list, term, rest;
  };
  // Leading blanks are skipped, and braces inside quotes are not counted. A comma directly after
  // the term is removed with it; a blank before the comma leaves the rest as it stands, and other
  // text there is dropped. If no complete term with a comma stands first, the result is empty and
  // the list is untouched.
  const Case cases[] = {
      {u"{a,1},{b,2}", u"{a,1}", u"{b,2}"},
      {u"  {a,\"}{\"},{b,2}", u"{a,\"}{\"}", u"{b,2}"},
      {u"{a,{b,{c,1}}}", u"{a,{b,{c,1}}}", u""},
      {u"{a,{b,\"}{\"}},{c,1}", u"{a,{b,\"}{\"}}", u"{c,1}"},
      {u"{a,1},{b,\"x\"}", u"{a,1}", u"{b,\"x\"}"},
      {u"{a,1} ,{b,2}", u"{a,1}", u" ,{b,2}"},
      {u"{a,1}xyz", u"{a,1}", u""},
      {u"{a,1", u"", u"{a,1"},
      {u"{a,\"1}", u"", u"{a,\"1}"},
      {u"{ab}", u"", u"{ab}"},
      {u"x{a,1}", u"", u"x{a,1}"},
  };
  for (const auto& c : cases) {
    // TakeNextTerm shortens the list it is given, so it works on a copy of the table row.
    std::u16string list = c.list;
    EXPECT_EQ(TakeNextTerm(list), c.term);
    EXPECT_EQ(list, c.rest);
  }
  std::u16string name, rest;
  // The split is at the first comma, and outer blanks and list brackets are taken off the rest.
  EXPECT_TRUE(SplitTerm(u" {init, [{x,1},{y,2}]} ", name, rest));
  EXPECT_EQ(name, u"init");
  EXPECT_EQ(rest, u"{x,1},{y,2}");
  EXPECT_TRUE(SplitTerm(u"{v,[a,b]}", name, rest));
  EXPECT_EQ(rest, u"a,b");
  // An empty value is a valid term, but an empty name or a missing comma is not.
  EXPECT_TRUE(SplitTerm(u"{v,}", name, rest));
  EXPECT_EQ(rest, u"");
  EXPECT_FALSE(SplitTerm(u"{,1}", name, rest));
  EXPECT_FALSE(SplitTerm(u"{a1}", name, rest));
  EXPECT_EQ(StripListBrackets(u"[]"), u"");
  EXPECT_EQ(StripListBrackets(u"[x]"), u"x");
  // Brackets come off as a pair; a lone one is kept as part of the text.
  EXPECT_EQ(StripListBrackets(u"[x"), u"[x");
}

} // namespace
} // namespace qev::client
