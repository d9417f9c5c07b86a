/*
 * Checks a user's stored record, block lists, guarded events, counters and rating, and how scripts
 * reach them. The record tests fill a user, turn it into bytes or text, damage or reread that, and
 * compare the result with the source. The value tests set one thing at a time and pin what
 * out-of-range, missing or malformed input leaves behind. The script tests register the user type
 * once, then run short scripts against a live user whose parameters sit in a room store, while a
 * stub room decides whether a change may go through.
 */
#include "client/cross_controls/funcs.codec.h"
#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/config_manager.h"
#include "client/services/userinfo.h"
#include "common/base64.h"
#include "common/utf.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

// The values are picked to strain the record: the id does not fit a signed 32-bit number, and the
// name of 305 characters makes the text long enough to be cut into lines.
std::unique_ptr<TUser> FullUser() {
  auto user = std::make_unique<TUser>(false);
  user->SetID(4000000000u);
  user->SetVersion(77);
  user->SetRole(ROLE_MODER);
  user->SetGender(1);
  user->SetRatingText(u"1234567");
  user->SetResources(u"1.2.3.4.5");
  user->SetRank(6);
  user->SetGrowthRate(99);
  user->SetLang(u"ru");
  user->SetName(u"Анна " + std::u16string(300, u'x'));
  user->SetInvisible(true);
  // Added out of order on purpose. Tests that shorten the record count on three blocked ids here
  // and two blocker ids below, so change their arithmetic along with these lists.
  for (uint32_t id : {5u, 9u, 2u})
    user->AddBlocked(id);
  user->SetBlockerIDs({8, 1});
  return user;
}

// Compares the stored name and gender, because GetName and GetGender may answer from a bound room
// parameter instead. The checks do not stop at the first difference, so one run shows them all.
void ExpectSameUser(const TUser& a, const TUser& b) {
  EXPECT_EQ(a.ID(), b.ID());
  EXPECT_EQ(a.Version(), b.Version());
  EXPECT_EQ(a.Role(), b.Role());
  EXPECT_EQ(a.StoredGender(), b.StoredGender());
  EXPECT_EQ(a.Rating().ToString(), b.Rating().ToString());
  EXPECT_EQ(a.Resources().toString(), b.Resources().toString());
  EXPECT_EQ(a.Rank(), b.Rank());
  EXPECT_EQ(a.growthRate(), b.growthRate());
  EXPECT_EQ(a.Lang(), b.Lang());
  EXPECT_EQ(a.Platform(), b.Platform());
  EXPECT_EQ(a.StoredName(), b.StoredName());
  EXPECT_EQ(a.Invisible(), b.Invisible());
  EXPECT_EQ(a.BlockedIDs(), b.BlockedIDs());
  EXPECT_EQ(a.BlockerIDs(), b.BlockerIDs());
}

// Gives the bytes before Base64, so that a test can cut the record at an exact byte.
std::string RecordOf(const TUser& user) {
  ByteStream stream;
  user.WriteRecord(stream);
  return stream.fData;
}

// Turns raw bytes back into what Unserialize takes, without adding line marks; the reader has to
// accept unbroken text too.
std::u16string TextOf(const std::string& record) {
  return common::Utf8ToUtf16(common::Base64Encode(record));
}

TEST(UserRecord, SerializeThenUnserializeRestoresEveryField) {
  auto user = FullUser();
  const std::u16string text = user->Serialize();
  EXPECT_NE(text.find(u'%'), std::u16string::npos) << "long texts are cut into lines";
  // The mark sits at index 255, so the first line holds 255 characters.
  EXPECT_EQ(text.find(u'%'), 255u);
  // The reader must take "$" as a line mark just as it takes "%".
  for (const std::u16string& form : {text, ReplaceAll(text, u"%", u"$")}) {
    TUser copy(false);
    EXPECT_TRUE(copy.Unserialize(form));
    ExpectSameUser(*user, copy);
  }
  EXPECT_EQ(TUser(true).Platform(), u"win32R");
  EXPECT_EQ(TUser(true).Lang(), u"en");
}

// A round trip still passes when writer and reader move a field together; this fixed text does
// not.
TEST(UserRecord, TheRecordKeepsItsFieldsInTheirPlaces) {
  // Written field by field from the record's layout, independently of the code under test.
  const std::u16string text = u"KgAAAAMAAAAAAQE3qhMAAAAAAAAAAAAAAAAACgEAAgADAAQA//"
                              u"8CAGMAAAAEAAAAAWUAbgAMAAAAAXcAaQBuADMAMgBS"
                              u"AAYAAAABQQBuAG4AAAIAAAAJAAAABwAAAAEAAAADAAAA";
  TUser user(false);
  ASSERT_TRUE(user.Unserialize(text));
  EXPECT_EQ(user.ID(), 42u);
  EXPECT_EQ(user.Version(), 3u);
  EXPECT_EQ(user.Role(), ROLE_USER);
  EXPECT_TRUE(user.isFemale());
  EXPECT_EQ(user.Rating().ToString(), u"1234567");
  EXPECT_EQ(user.Resources().toString(), u"1.2.3.4.65535");
  EXPECT_EQ(user.Rank(), 2);
  EXPECT_EQ(user.growthRate(), 99u);
  EXPECT_EQ(user.Lang(), u"en");
  EXPECT_EQ(user.Platform(), u"win32R");
  EXPECT_EQ(user.StoredName(), u"Ann");
  EXPECT_FALSE(user.Invisible());
  EXPECT_EQ(user.BlockedIDs(), (std::vector<uint32_t>{7, 9})) << "written last one first";
  EXPECT_EQ(user.BlockerIDs(), std::vector<uint32_t>{3});
  // Writing the fields back must give the same characters, so the reader loses nothing. The text
  // is shorter than 255 characters and therefore has no line mark.
  EXPECT_EQ(user.Serialize(), text);
}

TEST(UserRecord, ARecordWithoutTheIdListsLeavesThemAlone) {
  auto user = FullUser();
  std::string record = RecordOf(*user);
  // Each list takes a 4-byte count and 4 bytes per id: 16 bytes for three blocked ids and 12 for
  // two blockers. Dropping these 28 bytes ends the record exactly where the lists would start,
  // which counts as complete.
  record.resize(record.size() - (4 + 3 * 4) - (4 + 2 * 4));
  TUser reader(false);
  // Ids that the source does not have show the difference between lists left alone and lists
  // cleared or replaced.
  reader.AddBlocked(42);
  reader.SetBlockerIDs({43});
  ASSERT_TRUE(reader.Unserialize(TextOf(record)));
  EXPECT_EQ(reader.StoredName(), user->StoredName());
  EXPECT_EQ(reader.BlockedIDs(), std::vector<uint32_t>{42});
  EXPECT_EQ(reader.BlockerIDs(), std::vector<uint32_t>{43});
}

TEST(UserRecord, ARecordEndingInsideAFieldFailsAndKeepsWhatWasRead) {
  auto user = FullUser();
  const std::string record = RecordOf(*user);
  // The cuts must fall inside a field. The last 28 bytes are the lists, so size - 30 ends two
  // bytes before them and size - 3 ends inside the final id; size - 28 would be accepted.
  for (size_t length : {size_t{2}, size_t{9}, size_t{20}, size_t{40}, size_t{60},
                        record.size() - 30, record.size() - 3}) {
    TUser reader(false);
    EXPECT_THROW(reader.Unserialize(TextOf(record.substr(0, length))), EUserRecordError) << length;
    // From 8 bytes on the version has been read whole, so its 77 survives the exception. The cut
    // at 2 bytes comes too early for that.
    if (length >= 8) {
      EXPECT_EQ(reader.Version(), 77u) << length;
    }
  }
  // A list count far larger than the record is refused before anything is allocated.
  std::string lying = record.substr(0, record.size() - (4 + 3 * 4) - (4 + 2 * 4));
  lying += std::string("\xFF\xFF\xFF\x7F", 4);
  TUser reader(false);
  reader.AddBlocked(42);
  EXPECT_THROW(reader.Unserialize(TextOf(lying)), EUserRecordError);
  EXPECT_EQ(reader.BlockedIDs(), std::vector<uint32_t>{42});
}

TEST(UserRecord, BlockedListChangesFireOneEventPerIdOnlyWhenThereWasAList) {
  TUser source(false);
  source.AddBlocked(2);
  source.AddBlocked(3);
  const std::u16string text = source.Serialize();

  std::vector<std::pair<uint32_t, bool>> events;
  auto record = [&](TUser&, uint32_t id, bool added) { events.emplace_back(id, added); };
  TUser had(false);
  had.AddBlocked(1);
  had.AddBlocked(2);
  // Set after the two ids are added, so that filling the list leaves no events behind.
  had.onBlockChanged = record;
  had.Unserialize(text);
  // The list goes from {1, 2} to {2, 3}: 3 is reported as added, then 1 as removed, and 2 stays
  // silent. The order of the events is part of the check.
  EXPECT_EQ(events, (std::vector<std::pair<uint32_t, bool>>{{3, true}, {1, false}}));
  EXPECT_EQ(had.BlockedIDs(), (std::vector<uint32_t>{2, 3}));

  events.clear();
  TUser empty(false);
  empty.onBlockChanged = record;
  // With no earlier list to compare against, the ids 2 and 3 are taken over without an event.
  empty.Unserialize(text);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(empty.AddBlocked(7));
  // Adding a present id or removing an absent one returns false and fires nothing, so four calls
  // leave two events.
  EXPECT_FALSE(empty.AddBlocked(7));
  EXPECT_TRUE(empty.RemoveBlocked(2));
  EXPECT_FALSE(empty.RemoveBlocked(2));
  EXPECT_EQ(events, (std::vector<std::pair<uint32_t, bool>>{{7, true}, {2, false}}));
  EXPECT_EQ(empty.BlockedIDs(), (std::vector<uint32_t>{3, 7}));
}

TEST(UserRecord, CounterAndInvisibleEventsFireWhileReading) {
  auto source = FullUser();
  TUser reader(false);
  int invisible = 0, caps = 0;
  TObject* sender = nullptr;
  reader.onInvisibleChanged = {[&](TObject&) { ++invisible; }, &invisible};
  reader.Resources().SetEvent(rcMonthlyCaps, {[&](TObject& s) {
                                                ++caps;
                                                sender = &s;
                                              },
                                              &caps});
  reader.Unserialize(source->Serialize());
  // The second read brings the same values, so neither event fires again and both counts stay at
  // 1.
  reader.Unserialize(source->Serialize());
  EXPECT_EQ(invisible, 1);
  EXPECT_EQ(caps, 1);
  EXPECT_EQ(sender, &reader) << "the counters' events come from the user";
}

TEST(UserLists, IsBlockedInListMatchesWholeElementsOnly) {
  TUser user(false);
  user.SetID(7);
  // The lists below hold 23 as a whole element or merely as part of 234 or 123. In "234,23" the
  // search must go on after the false start to find the real match.
  user.AddBlocked(23);
  const struct {
    const char16_t* list;
    bool blocked;
  } cases[] = {
      {u"23", true},     {u"1,23,5", true}, {u"23,5", true}, {u"5,23", true}, {u"234,23", true},
      {u"234,5", false}, {u"5,6", false},   {u"", false},    {u"123", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(user.IsBlockedInList(c.list), c.blocked) << common::Utf16ToUtf8(c.list);
  // A text is taken as a list of ids, a number as a single id.
  EXPECT_TRUE(user.IsBlocked(Variant(u"1,23")));
  EXPECT_TRUE(user.IsBlocked(Variant(int32_t{23})));
  EXPECT_FALSE(user.IsBlocked(Variant(int32_t{24})));

  TUser self(false);
  self.SetID(7);
  self.AddBlocked(7);
  EXPECT_FALSE(self.IsBlockedInList(u"7")) << "the user's own id never counts";
}

TEST(UserValues, VolumePanAndTheBoundGender) {
  TUser user(false);
  EXPECT_EQ(user.Volume(), -1);
  // -1 is a valid pan, so an unset pan needs another value than an unset volume does.
  EXPECT_EQ(user.Pan(), -2);
  user.SetVolume(0.5);
  EXPECT_EQ(user.Volume(), 0.5);
  user.SetVolume(1.5);
  // A value out of range resets the volume to unset; it is neither clamped to 1 nor does it keep
  // the earlier 0.5.
  EXPECT_EQ(user.Volume(), -1);
  user.SetPan(-1);
  EXPECT_EQ(user.Pan(), -1);
  user.SetPan(-1.5);
  EXPECT_EQ(user.Pan(), -2);

  TConfigManager room(u"room");
  TConfigParam& gender = room.get(u"u__1").addLocalParam(u"gender", cpInt, int32_t{3});
  TConfigParam& name = room.get(u"u__1").addLocalParam(u"name", cpStr, u"Bound");
  user.SetGender(1);
  user.SetName(u"Stored");
  user.BindGenderParam(&gender);
  user.BindNameParam(&name);
  // The bound parameter holds 3, so the stored gender 1 answers instead. Once the parameter holds
  // 2, it wins.
  EXPECT_EQ(user.GetGender(), 1) << "3 is no gender";
  gender.SetValue(Variant(int32_t{2}));
  EXPECT_EQ(user.GetGender(), 2);
  EXPECT_TRUE(user.isFemale()) << "isFemale reads the stored gender";
  EXPECT_EQ(user.GetName(), u"Bound");
  // No room is set on this user, and that counts as done.
  EXPECT_TRUE(user.IsDone());
}

TEST(UserEvents, GuardedEventsRefuseASecondHandler) {
  TUser user(false);
  int a = 0, b = 0;
  // The pointer beside the function tells handlers apart, since two std::function objects cannot
  // be compared with each other.
  TUserNotifyEvent first{[&](TObject&) { ++a; }, &a};
  TUserNotifyEvent second{[&](TObject&) { ++b; }, &b};
  user.SetOnRankChanged(first);
  EXPECT_NO_THROW(user.SetOnRankChanged(first));
  // Caught by hand because the message is checked as well as the type.
  try {
    user.SetOnRankChanged(second);
    FAIL() << "a second handler was taken";
  } catch (const ENoRights& e) {
    EXPECT_STREQ(e.what(), "No rights to change TUser.onRankChanged property!");
  }
  // An empty event is accepted but does not detach the first handler, so the change to rank 3
  // still counts once.
  user.SetOnRankChanged({});
  user.SetRank(3);
  user.SetRank(3);
  EXPECT_EQ(a, 1) << "nil keeps the user's handler; an equal rank fires nothing";

  user.SetOnRatingChanged(first);
  EXPECT_THROW(user.SetOnRatingChanged(second), ENoRights);

  TResources& counters = user.Resources();
  counters.SetEvent(rcDailyGames, first);
  EXPECT_THROW(counters.SetEvent(rcDailyGames, second), ENoRights);
  // Counters differ from the user's own events here: an empty event frees the place for another
  // handler.
  counters.SetEvent(rcDailyGames, {});
  EXPECT_NO_THROW(counters.SetEvent(rcDailyGames, second)) << "nil clears a counter's handler";
}

TEST(Quotas, SetValueReadsEachDottedField) {
  TResources counters(nullptr);
  counters.setValue(u"9.9.42.9.9");
  // 5 is stored, "*" becomes 65535, "-" keeps the 42 set before, and the two missing fields fall
  // to 0.
  counters.setValue(u"5.*.-");
  EXPECT_EQ(counters.toString(), u"5.65535.42.0.0");
  // "x" is no number and 70000 exceeds 16 bits, so 5 and 65535 stay; the third field becomes 1.
  counters.setValue(u"x.70000.1");
  EXPECT_EQ(counters.toString(), u"5.65535.1.0.0") << "what is no counter value keeps the value";

  const struct {
    // 0 does not wrap around, and 255 and 65535 come back unchanged instead of being counted down.
    uint16_t caps, after;
  } cases[] = {{1, 0}, {0, 0}, {200, 199}, {255, 255}, {65535, 65535}};
  for (const auto& c : cases) {
    counters.SetCounter(rcMonthlyCaps, c.caps);
    EXPECT_EQ(counters.DecMCaps(), c.after) << c.caps;
  }
}

TEST(Ratings, TextFormsAndApproximations) {
  TRating r;
  EXPECT_EQ(r.ToString(), u"0");
  EXPECT_TRUE(r.Zero());
  r.SetFromText(u"1234567");
  // Groups hold three digits each, lowest first: 1234567 splits into 567, 234 and 1.
  EXPECT_EQ(r.Group(0), 567);
  EXPECT_EQ(r.Group(1), 234);
  EXPECT_EQ(r.Group(2), 1);
  EXPECT_EQ(r.ToString(), u"1234567");
  EXPECT_FALSE(r.Zero());
  r.SetFromText(u"-5");
  EXPECT_TRUE(r.Negative());
  EXPECT_EQ(r.ToString(), u"-5");
  // Reading starts at the right, so 456 is already stored when "12a" fails.
  EXPECT_THROW(r.SetFromText(u"12a456"), EConvertError);
  EXPECT_EQ(r.Group(0), 456) << "groups read before the bad digit stay";
  r.SetFromText(std::u16string(33, u'9'));
  // 33 digits make 11 groups, 0 to 10. One more digit has no place and throws.
  EXPECT_EQ(r.Group(10), 999) << "33 digits fill the groups";
  EXPECT_THROW(r.SetFromText(u"1" + std::u16string(33, u'0')), EConvertError);

  const struct {
    std::vector<uint16_t> groups;
    double value;
  } cases[] = {{{234, 1}, 1.23}, {{500, 12}, 12.5}, {{7}, 7}, {{0, 0, 5}, 5}};
  for (const auto& c : cases) {
    // The second argument is the index of the top group, not the number of groups. {234, 1} stands
    // for 1234 and is shortened to 1.23, in units of the top group.
    r.SetGroups(c.groups.data(), static_cast<int>(c.groups.size()) - 1);
    EXPECT_DOUBLE_EQ(r.ApproximatedValue(), c.value);
  }
  // Relies on the loop's last case, which leaves 5 in group 2; reordering the cases changes what
  // is compared here.
  EXPECT_TRUE(r.AtLeast(5, 2));
  EXPECT_FALSE(r.AtLeast(6, 2));

  const uint16_t big[] = {1500, 999};
  r.SetGroups(big, 1);
  // 1500 does not fit a group of three digits: 500 stays and nothing is carried, so group 1
  // remains 999.
  EXPECT_EQ(r.Group(0), 500);
  TRating copy;
  copy.Assign(r);
  EXPECT_EQ(copy.ToString(), u"999500");
  ByteStream stream;
  r.WriteToStream(stream);
  EXPECT_EQ(stream.fData.size(), 16u);
  // The stream has to be set back to its start before the rating is read from it.
  stream.fPosition = 0;
  TRating read;
  read.ReadFromStream(stream);
  EXPECT_EQ(read.ToString(), u"999500");
  EXPECT_TRUE(read.Zero()) << "the stream reader leaves the flags alone";
}

// --- Script members
// -------------------------------------------------------------------------------

const bool UserScriptRegistered = [] {
  // Runs once while the program's globals are set up, before the tests start. The script tests
  // assert the flag first.
  RegisterUserScript(GetScriptGlobal());
  return true;
}();

class TRoomStore : public TConfigManager {
public:
  using TConfigManager::TConfigManager;
  bool IsRoomStore() const override { return true; }
};

class TStubUserRoom : public TUserRoom {
public:
  bool isUserDone(TUser&) override { return fDone; }
  // Notes the step even when it is refused, so a test can tell a refused step from one that was
  // not asked for.
  bool synchPrepare(int step) override {
    fSteps.push_back(u"prepare " + IntToText(step));
    return fPrepares;
  }
  void synchDone(bool flag) override { fSteps.push_back(flag ? u"done true" : u"done false"); }
  void synchCancel(bool) override { fSteps.push_back(u"cancel"); }
  bool canTurn() override { return fCanTurn; }
  bool fDone = false, fPrepares = true, fCanTurn = true;
  std::vector<std::u16string> fSteps;
};

// Runs a script with the user known as u and returns one of its variables. The parser is new for
// each call, so script variables do not carry over, but changes to the user do. Scripts run for
// their effect still assign r, the default variable read back.
Variant RunOnUser(TUser& user, const std::u16string& script, const char16_t* var = u"r") {
  THtScriptParser parser(script);
  RegisterObject(parser, u"u", &user);
  parser.Run();
  return parser.GetVar(var);
}

TEST(UserScript, MembersReachTheUsersRoomParameters) {
  ASSERT_TRUE(UserScriptRegistered);
  TRoomStore room(u"room");
  TConfigSection& priv = room.get(u"u__1");
  TConfigSection& pub = room.get(u"p__1");
  TConfigParam& score = priv.addLocalParam(u"score", cpInt, int32_t{1});
  TConfigParam& chat = pub.addLocalParam(u"chat", cpBool, true);
  TUser user(false);
  TStubUserRoom stub;
  user.SetRoomInterf(&stub);
  // score sits in the private section and chat in the public one, so the script lines below cover
  // both lookups.
  user.SetPrivateSection(&priv);
  user.SetPublicSection(&pub);
  EXPECT_EQ(priv.GetUser(), &user);

  EXPECT_EQ(RunOnUser(user, u"r := u.score;").AsInteger(), 1);
  // Member names ignore case. Calling the member with a value stores it between a prepare and a
  // done step, then returns the new value.
  EXPECT_EQ(RunOnUser(user, u"r := u.Score(7, true);").AsInteger(), 7);
  EXPECT_EQ(stub.fSteps, (std::vector<std::u16string>{u"prepare 1", u"done true"}));
  RunOnUser(user, u"u.chat := false; r := 0;");
  EXPECT_FALSE(chat.GetValue().AsBoolean());

  stub.fSteps.clear();
  stub.fPrepares = false;
  // The refused call returns the current value, 7 from the earlier store, and not the 9 it was
  // given.
  EXPECT_EQ(RunOnUser(user, u"r := u.score(9);").AsInteger(), 7) << "no step, no store";
  stub.fPrepares = true;
  // Here the step would be allowed, but the room says no turn can be made, so 9 is dropped as
  // well.
  stub.fCanTurn = false;
  EXPECT_EQ(RunOnUser(user, u"r := u.score(9);").AsInteger(), 7) << "the game waits";
  EXPECT_EQ(score.GetValue().AsInteger(), 7);

  user.SetRank(2);
  user.SetInvisible(true);
  user.AddBlocked(23);
  const struct {
    const char16_t* expression;
    const char16_t* text;
  } cases[] = {
      {u"u.invisible", u"True"},
      {u"u.Rank", u"2"},
      {u"u.isblocked('1,23')", u"True"},
      {u"u.IsBlocked(24)", u"False"},
      {u"u.rating.tostring", u"0"},
      {u"u.resources.toString", u"0.0.0.0.0"},
      {u"u.Platform", u"win32R"},
      {u"u.gender", u"0"},
      {u"ROLE_DEVEL", u"4"},
      {u"u.Volume", u"-1"},
  };
  RunOnUser(user, u"u.name := 'Typed'; r := 0;");
  EXPECT_EQ(user.StoredName(), u"Typed") << "a text is no parameter to bind";
  for (const auto& c : cases)
    EXPECT_EQ(RunOnUser(user, u"r := " + std::u16string(c.expression) + u";").ToText(), c.text)
        << common::Utf16ToUtf8(c.expression);
  // With a room set, its isUserDone answers, and the stub's fDone is false.
  EXPECT_FALSE(user.IsDone());
}

TEST(UserScript, ScriptHandlersOfGuardedEvents) {
  ASSERT_TRUE(UserScriptRegistered);
  TUser user(false);
  // Setting @Changed twice passes and nil keeps it, so @Other is the first assignment refused. r
  // would still be 'ok' if that one went through.
  const std::u16string message =
      RunOnUser(user, u"var n: integer;\n"
                      u"procedure Changed(Sender: TObject); begin n := n + 1; end;\n"
                      u"procedure Other(Sender: TObject); begin end;\n"
                      u"u.onRankChanged := @Changed; u.onRankChanged := @Changed;\n"
                      u"u.onRankChanged := nil; r := 'ok';\n"
                      u"try u.onRankChanged := @Other; except r := ExceptionMessage(); end;")
          .ToText();
  // rfind from position 0 tests for a prefix, so the script's message may carry more text after
  // it.
  EXPECT_EQ(message.rfind(u"No rights to change TUser.onRankChanged property!", 0), 0u);
}

} // namespace
} // namespace qev::client
