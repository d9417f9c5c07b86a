/*
 * Checks settings in memory: how sections and parameters are registered and found, and what
 * happens when a value is set. A new value passes the read-only check and the change query,
 * becomes the real value, then fires its event. A batch opened with SetUpdating holds global
 * changes back until it closes, and events that may not fire yet wait for FireDeferredChanges. The
 * remaining tests cover stepping, enumeration and set texts, logging of missing parameters,
 * editability and the host override.
 */
#include "client/services/config_manager.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

// A manager that keeps its log and can play a game room that has not really started.
class TestManager : public TConfigManager {
public:
  using TConfigManager::TConfigManager;
  void Log(std::u16string_view text) override { fLog.emplace_back(text); }
  // Before the start, a parameter that belongs to a player may report changes only if it is one of
  // the four named here. Parameters without a player are not held back.
  bool CanCallChangedEventNow(const TConfigParam& param) const override {
    if (fStarted || !param.GetPlayer())
      return true;
    const auto& n = param.Name();
    return n == u"id" || n == u"index" || n == u"name" || n == u"gender";
  }
  std::vector<std::u16string> fLog;
  // True by default, so tests that do not care about the start of a game get their events at once.
  bool fStarted = true;
};

// Counts the change events of a parameter.
struct EventCounter {
  int fCount = 0;
  TParamNotifyEvent Handler() {
    // The handler points back at this counter, so the counter must stay in place while events can
    // still fire.
    return {[this](TConfigParam&) { ++fCount; }, this};
  }
};

TEST(ConfigManager, SectionsAreFoundByTrimmedLowerNameAndOrderedOrdinaryFirst) {
  TestManager m(u"app");
  // The first call creates the section and the second finds it, since blanks and case are taken
  // off the name.
  EXPECT_EQ(&m.get(u" Init "), &m.get(u"init"));
  EXPECT_EQ(m.get(u"INIT").Name(), u"init");
  TestManager room(u"room");
  room.get(u"s__");
  room.get(u"main");
  room.get(u"c__");
  room.get(u"U__1");
  ASSERT_EQ(room.SectionCount(), 4);
  EXPECT_EQ(room.Section(0).Name(), u"main");
  EXPECT_EQ(room.Section(1).Name(), u"c__");
  EXPECT_EQ(room.Section(2).Name(), u"s__");
  EXPECT_EQ(room.Section(3).Name(), u"u__1");
  // count() covers the leading group, here main and c__, while SectionCount() also includes s__
  // and u__1. A new ordinary section goes to the end of that group: after main is deleted, x lands
  // at index 1, behind c__ and before s__.
  EXPECT_EQ(room.count(), 2);
  EXPECT_TRUE(room.DeleteSection(u"MAIN"));
  EXPECT_EQ(room.count(), 1);
  EXPECT_FALSE(room.DeleteSection(u"main"));
  room.get(u"x");
  EXPECT_EQ(room.Section(1).Name(), u"x");
}

TEST(ConfigManager, RegisteringANameTwiceKeepsTheFirstParameter) {
  TestManager m(u"app");
  TConfigSection& s = m.get(u"init");
  TConfigParam& x = s.addGlobalParam(u" X ", cpInt, int32_t{3});
  x.SetValue(Variant(int32_t{7}));
  EventCounter events;
  x.OnChanged = events.Handler();
  // The other type and default are ignored: the first parameter is returned, still an integer,
  // with its own default 3 in place of the 7.
  TConfigParam& again = s.addGlobalParam(u"x", cpStr, u"ignored");
  EXPECT_EQ(&again, &x);
  EXPECT_EQ(x.ParamType(), cpInt);
  EXPECT_EQ(x.GetValue().AsInteger(), 3); // a global registration resets without an event
  EXPECT_EQ(events.fCount, 0);
  TConfigParam& local = s.addLocalParam(u"l", cpInt, int32_t{1});
  local.SetValue(Variant(int32_t{2}));
  // A local parameter registered again keeps its current value 2 as well as its first default 1,
  // where a global one is reset.
  s.addLocalParam(u"l", cpInt, int32_t{9});
  EXPECT_EQ(local.GetValue().AsInteger(), 2);
  EXPECT_EQ(local.defaultValue().AsInteger(), 1);
  EXPECT_THROW(s.addGlobalParam(u"card", cpCard, static_cast<TObject*>(nullptr)), EConfigError);
  // A refused registration must not leave the name behind.
  EXPECT_FALSE(s.paramExists(u"card"));
}

TEST(ConfigManager, EqualValuesOfAnotherKindChangeNothing) {
  TestManager m(u"app");
  TConfigParam& p = m.get(u"s").addLocalParam(u"p", cpInt, int32_t{5});
  EventCounter events;
  p.OnChanged = events.Handler();
  // 5.0 equals 5, so values are compared across kinds and there is no change to mark or report.
  p.SetValue(Variant(5.0));
  EXPECT_EQ(events.fCount, 0);
  EXPECT_FALSE(p.Changed());
  p.SetReadonly();
  // Read-only refuses a different value, not the act of setting.
  EXPECT_NO_THROW(p.SetValue(Variant(int32_t{5})));
  try {
    p.SetValue(Variant(int32_t{6}));
    FAIL() << "a read-only parameter took a new value";
  } catch (const EConfigError& e) {
    EXPECT_STREQ(e.what(),
                 "Can't change parameter, read-only: app.s.p (old value: 5, new value: 6).");
  }
  EXPECT_EQ(p.GetValue().AsInteger(), 5);
}

TEST(ConfigManager, BatchDefersGlobalChangesUntilItCloses) {
  TestManager m(u"app");
  TConfigSection& s = m.get(u"init");
  TConfigParam& g = s.addGlobalParam(u"g", cpInt, int32_t{1});
  TConfigParam& l = s.addLocalParam(u"l", cpInt, int32_t{1});
  std::vector<std::string> order;
  g.OnChanged = {[&](TConfigParam&) { order.push_back("g"); }, nullptr};
  l.OnChanged = {[&](TConfigParam&) { order.push_back("l"); }, nullptr};
  int queries = 0;
  // The handler decides through allow; the counter shows when the manager asks.
  m.OnParamChangeQuery = [&](TConfigParam&, bool& allow) {
    ++queries;
    allow = true;
  };
  m.OnConfigChanged = [&](TConfigManager&) { order.push_back("config"); };

  m.SetUpdating(true);
  g.SetValue(Variant(int32_t{2}));
  l.SetValue(Variant(int32_t{2}));
  EXPECT_EQ(g.GetValue().AsInteger(), 2);
  EXPECT_EQ(g.realValue().AsInteger(), 1);
  EXPECT_EQ(l.realValue().AsInteger(), 2); // a local change is at once and never queried
  EXPECT_EQ(order, (std::vector<std::string>{"l"}));
  EXPECT_EQ(queries, 0);
  // Closing commits g, asks the query once for it, then fires its event and last the event of the
  // manager.
  m.SetUpdating(false);
  EXPECT_EQ(g.realValue().AsInteger(), 2);
  EXPECT_EQ(g.oldValue().AsInteger(), 1);
  EXPECT_EQ(order, (std::vector<std::string>{"l", "g", "config"}));
  EXPECT_EQ(queries, 1);
  m.SetUpdating(false); // already closed: nothing happens
  EXPECT_EQ(order.size(), 3u);
}

TEST(ConfigManager, ChangeQueryRefusesSilentlyOutsideAndLoudlyAtTheEndOfABatch) {
  TestManager m(u"room");
  TConfigSection& s = m.get(u"c__");
  TConfigParam& a = s.addGlobalParam(u"a", cpInt, int32_t{0});
  TConfigParam& b = s.addGlobalParam(u"b", cpInt, int32_t{0});
  m.OnParamChangeQuery = [&](TConfigParam& p, bool& allow) { allow = p.Name() != u"a"; };
  // Outside a batch a refused change is dropped without an error, and the old value stays.
  a.SetValue(Variant(int32_t{1}));
  EXPECT_EQ(a.GetValue().AsInteger(), 0);
  EXPECT_FALSE(a.Changed());

  EventCounter bEvents;
  b.OnChanged = bEvents.Handler();
  m.SetUpdating(true);
  a.SetValue(Variant(int32_t{1}));
  b.SetValue(Variant(int32_t{2}));
  // Parameters are applied from the last: b is committed, then a is refused.
  EXPECT_THROW(m.SetUpdating(false), EConfigError);
  EXPECT_EQ(b.realValue().AsInteger(), 2);
  EXPECT_EQ(bEvents.fCount, 0); // waits for the next FireDeferredChanges
  // The refused change of a is still pending after the exception, which is why closing the next
  // batch raises again.
  EXPECT_TRUE(a.changeEventLater());
  m.FireDeferredChanges();
  EXPECT_EQ(bEvents.fCount, 1);
  try {
    m.SetUpdating(true);
    m.SetUpdating(false);
    ADD_FAILURE() << "the refused change of a was not raised again";
  } catch (const EConfigError& e) {
    // The text after the # names section, parameter and the refused value.
    EXPECT_STREQ(e.what(), "error_synchronize_data#c__.a=1");
  }
}

TEST(ConfigManager, PlayerEventsWaitForTheRealStartOfTheGame) {
  TestManager m(u"game");
  m.fStarted = false;
  TObject player;
  TConfigSection& u = m.get(u"u__1");
  // With a player set on the section, the start of the game matters for its parameters' events.
  u.setPlayer(&player);
  TConfigParam& score = u.addGlobalParam(u"score", cpInt, int32_t{0});
  TConfigParam& name = u.addGlobalParam(u"name", cpStr, u"");
  EventCounter scoreEvents, nameEvents;
  score.OnChanged = scoreEvents.Handler();
  name.OnChanged = nameEvents.Handler();
  m.SetUpdating(true);
  score.SetValue(Variant(int32_t{10}));
  name.SetValue(Variant(u"Ann"));
  // Both values are committed here. The event of name fires at once because it is one of the
  // permitted names, while that of score is queued.
  m.SetUpdating(false);
  EXPECT_EQ(score.realValue().AsInteger(), 10);
  EXPECT_EQ(scoreEvents.fCount, 0);
  EXPECT_EQ(nameEvents.fCount, 1);
  // The game has not started yet, so the event stays in the queue instead of being lost.
  m.FireDeferredChanges();
  EXPECT_EQ(scoreEvents.fCount, 0);
  m.fStarted = true;
  m.FireDeferredChanges();
  EXPECT_EQ(scoreEvents.fCount, 1);
  score.SetValue(Variant(int32_t{11})); // outside a batch events fire at once
  EXPECT_EQ(scoreEvents.fCount, 2);
}

TEST(ConfigManager, FreedParametersLeaveTheDeferredEvents) {
  TestManager m(u"game");
  m.fStarted = false;
  TObject player;
  TConfigSection& u = m.get(u"u__1");
  u.setPlayer(&player);
  u.addGlobalParam(u"score", cpInt, int32_t{0});
  m.SetUpdating(true);
  u.Get(u"score").SetValue(Variant(int32_t{3}));
  // The change is committed but its event is queued, so the manager still refers to score when
  // Clear frees it.
  m.SetUpdating(false);
  u.Clear();
  m.fStarted = true;
  m.FireDeferredChanges(); // would touch the freed parameter
  EXPECT_EQ(u.Count(), 0);
}

TEST(ConfigManager, IncrementsStepsAndWrapping) {
  TestManager m(u"app");
  TConfigSection& s = m.get(u"s");
  TConfigParam& flag = s.addGlobalParam(u"flag", cpBool, false);
  flag.stepSynch();
  // On a boolean, two steps lead back to false, yet the counter still moves from 1 to 2, once for
  // the call and not once per step.
  flag.Inc(2);
  EXPECT_FALSE(flag.GetValue().AsBoolean());
  EXPECT_EQ(flag.stepCounter(), 2u);
  flag.Inc(1);
  EXPECT_TRUE(flag.GetValue().AsBoolean());

  TConfigParam& e = s.addGlobalParam(u"e", cpEnum, int32_t{2});
  e.addEnums({Variant(u"A"), Variant(u" b "), Variant(u"c")});
  EXPECT_EQ(e.Inc(1).AsInteger(), 0);
  EXPECT_EQ(e.Dec(1).AsInteger(), 2);
  EXPECT_EQ(e.Inc(-1).AsInteger(), 1); // wraps both ways, whatever the sign
  // Subtracting -5 from 1 gives 6, which is 0 of 3 names. Subtracting 7 from 0 gives -7, which
  // wraps to 2.
  EXPECT_EQ(e.Dec(-5).AsInteger(), 0);
  EXPECT_EQ(e.Dec(7).AsInteger(), 2);
  EXPECT_EQ(e.Dec(INT32_MIN).AsInteger(), 1); // 2 + 2^31 wraps to 1 of 3 names

  TConfigParam& n = s.addGlobalParam(u"n", cpInt, int32_t{5});
  EXPECT_EQ(n.Inc(3).AsInteger(), 8);
  EXPECT_EQ(n.Dec(10).AsInteger(), -2);
  TConfigParam& none = s.addGlobalParam(u"none", cpEnum, int32_t{0});
  // Without names there is no range to wrap in, so the value stays 0 instead of leading to a
  // division by zero.
  EXPECT_EQ(none.Inc(1).AsInteger(), 0);
  n.stepSynch();
  n.Inc();
  n.Inc();
  EXPECT_EQ(n.stepCounter(), 3u);
  n.ResetToDefaultValue();
  // A reset to the default puts the counter back to its starting value 1.
  EXPECT_EQ(n.stepCounter(), 1u);
}

TEST(ConfigManager, SetAndEnumerationTexts) {
  TestManager m(u"app");
  TConfigParam& p = m.get(u"s").addGlobalParam(u"set", cpSet, int32_t{4});
  p.addEnums({Variant(u"a"), Variant(u"b"), Variant(u"c")});
  // b is bit 1, so the result is 2, and the unknown name is skipped.
  EXPECT_EQ(p.SetFromText(u"{b, nothing}"), 2);
  // Empty text means no value and gives the default 4, whereas {} is a set with nothing in it and
  // gives 0.
  EXPECT_EQ(p.SetFromText(u""), 4);
  EXPECT_EQ(p.SetFromText(u"{}"), 0);
  // The braces may be missing and case does not matter: bit 0 and bit 2 make 1 + 4 = 5.
  EXPECT_EQ(p.SetFromText(u"A,C"), 5);
  EXPECT_EQ(p.SetToText(5), u"{a,c}");
  EXPECT_EQ(p.SetToText(0), u"{}");
  EXPECT_EQ(p.EnumIndexOf(u"C"), 2);
  // An unknown name gives the parameter's default 4, not -1. That is past the three names, so a
  // caller cannot take the result for a valid index unchecked.
  EXPECT_EQ(p.EnumIndexOf(u"zz"), 4);
  // Registering the schema again lets a script add the names again.
  m.get(u"s").addGlobalParam(u"set", cpSet, int32_t{0});
  EXPECT_TRUE(p.Enums()->empty());
}

TEST(ConfigManager, ChangeQueryHandlerClosesWithDone) {
  TestManager m(u"app");
  TConfigParam& p = m.get(u"s").addGlobalParam(u"p", cpInt, int32_t{0});
  int code = 0;
  TParamNotifyEvent handler{[](TConfigParam&) {}, &code};
  p.SetOnChangeQuery(handler);
  m.Done();
  // After Done, setting the handler that is already there is accepted, while a different one
  // raises.
  EXPECT_NO_THROW(p.SetOnChangeQuery(handler));
  try {
    p.SetOnChangeQuery({[](TConfigParam&) {}, nullptr});
    FAIL();
  } catch (const EConfigError& e) {
    EXPECT_STREQ(e.what(), "TConfigParam.OnChangeQuery: Property is read only!");
  }
}

TEST(ConfigManager, MissingParametersAreLoggedAndRaised) {
  TestManager m(u"app");
  TConfigSection& s = m.get(u"init");
  s.addGlobalParam(u"x", cpInt, int32_t{3});
  EXPECT_THROW(s.Get(u" Nope "), EConfigError);
  ASSERT_EQ(m.fLog.size(), 1u);
  // The log shows the name trimmed and in lower case, together with the section's current text.
  EXPECT_EQ(m.fLog[0], u"nope: parameter don't registered! Data=\"{init,[{x,3}]}\"");
  EXPECT_THROW(s.pGetParamValue(u"nope"), EConfigError);
  EXPECT_THROW(s.pSetParamValue(u"nope", Variant(int32_t{1})), EConfigError);
  // The two calls above raise as well but add no line to the log.
  EXPECT_EQ(m.fLog.size(), 1u);
}

TEST(ConfigManager, EditableSectionsAndPrepare) {
  TestManager m(u"room");
  TConfigSection& c = m.get(u"c__");
  TConfigParam& visible = c.addGlobalParam(u"v", cpInt, int32_t{1}, true);
  TConfigParam& hidden = c.addGlobalParam(u"h", cpInt, int32_t{1}, false);
  m.SetUpdating(true);
  // Prepare marks the visible parameter for a later event although its value did not change; the
  // last argument of the registration decides which parameters are visible.
  m.Prepare();
  EXPECT_TRUE(visible.changeEventLater());
  EXPECT_FALSE(hidden.changeEventLater());
  m.SetUpdating(false);
  // A done parameter that is true in section i__ makes c__ no longer editable.
  m.get(u"i__").addGlobalParam(u"done", cpBool, true);
  EXPECT_FALSE(c.isEditable());
}

TEST(ConfigManager, HostOverrideReplacesTheServiceWebPrefix) {
  TestManager app(u"app");
  TConfigParam& host = app.get(u"init").addLocalParam(u"host", cpStr, u"");
  const std::u16string url = u"https://web.example/pkg/a.zip";
  // An empty host setting leaves the address as it is.
  EXPECT_EQ(ApplyHostOverride(url, &app, u"https://web.example"), url);
  host.SetValue(Variant(u" 127.0.0.1:8443 "));
  EXPECT_EQ(ApplyHostOverride(url, &app, u"https://web.example"),
            u"https://127.0.0.1:8443/pkg/a.zip");
  EXPECT_EQ(ApplyHostOverride(url, nullptr, u"https://web.example"), url);
}

} // namespace
} // namespace qev::client
