/*
 * Checks that a served room survives being written as text and read back, and that the offline
 * save file holding this text is kept, replaced, refused or removed as it should be. The state
 * tests fill a card table through trusted assignments, serialize its control and feed the text,
 * whole or damaged, to a control of the same program. The save tests put such a text through write
 * and take in a temporary folder of their own, and make writes fail or bytes go bad on the way.
 */
#include "client/cross_controls/funcs.h"
#include "client/rooms/Ctrl.customroom.h"
#include "client/rooms/Interf.customroom.saves.h"
#include "client/services/userinfo.h"
#include "common/filebytes.h"
#include "tests/client/rooms/room_host_stub.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace qev::client {
namespace {

using testing::Readable;
using testing::TServedRoom;
using testing::U8;
using testing::UserRecord;

// A card table's control: each participant's hand (private, as the program registers it) and
// seat (public, bound as a derived room binds it).
class TCardCtrl : public testing::TTestRoomCtrl {
public:
  using TTestRoomCtrl::TTestRoomCtrl;
  // Both parameters are registered before any text is read into them. The private text is left to
  // the base call, while the public one is read here, into the section just bound to the user.
  void initUserParams(TUser& u, const std::u16string& aPrivate,
                      const std::u16string& aPublic) override {
    const std::u16string id = IntToText(u.ID());
    Room()->get(u"r__" + id).addGlobalParam(u"hand", cpStr, u"");
    TConfigSection& seat = Room()->get(u"u__" + id);
    seat.addGlobalParam(u"seat", cpInt, int32_t{0});
    u.SetPublicSection(&seat);
    TTestRoomCtrl::initUserParams(u, aPrivate, aPublic);
    // A participant's line has "*" where a section is absent, so "*" and empty text both leave the
    // seat at 0.
    if (aPublic != u"*" && !aPublic.empty())
      seat.UnserializeErlang(aPublic, true);
  }
};

// A card table: a note everyone shares and the served side's seed besides.
struct TCardTable : TServedRoom {
  // The control and both hooks must be in place before Start, which is when the room's parameters
  // get registered; set later, they would miss it.
  TCardTable() {
    Host.PrivateHook = true;
    Control = std::make_unique<TCardCtrl>(crmOffline, Host.InterfID, 7, Room.get(), Host);
    Room->OnCustom = [](TConfigSection& c) { c.addGlobalParam(u"note", cpStr, u""); };
    Room->OnServer = [](TConfigSection& s) { s.addGlobalParam(u"seed", cpStr, u""); };
    Start();
  }
  // The trusted mode lasts for this one assignment, so a test can set a value whoever may change
  // it, and the requests that follow are refereed as usual.
  void Set(const std::u16string& section, const std::u16string& name, const Variant& value) {
    TChangeModeScope trusted(*Room, ChangeModeTrusted);
    Room->get(section).Get(name).SetValue(value);
  }
  std::string Value(const std::u16string& section, const std::u16string& name) {
    TConfigSection* s = Room->Find(section);
    TConfigParam* p = s ? s->Find(name) : nullptr;
    return p ? U8(p->GetValue().ToText()) : "<none>";
  }
  std::string State() { return Readable(U8(Control->serializeData())); }
};

// The text has three fixed lines, "*" standing for an empty one, then a line for each participant:
// key, "=", record, private term and public term, parted by "|". Readable shows line breaks as "/"
// and a record as "<user 2>".
TEST(RoomState, TheLinesOfARoom) {
  // Nothing registered yet: every line is empty.
  TServedRoom bare;
  EXPECT_EQ(Readable(U8(bare.Control->serializeData())), "*/*/*");
  bare.Start();
  const std::string started = Readable(U8(bare.Control->serializeData()));
  EXPECT_TRUE(started.starts_with("{rcus_table,[{i__,[")) << started;
  EXPECT_TRUE(started.ends_with("]}./*/*")) << started;

  TCardTable table;
  table.Enter(2, u"new");
  table.Enter(3);
  table.Flushed();
  table.Set(u"c__", u"note", Variant(u"it's a|b"));
  table.Set(u"s__", u"seed", Variant(u"x|y"));
  table.Set(u"r__2", u"hand", Variant(u"ace|king"));
  table.Set(u"u__3", u"seat", Variant(int32_t{3}));
  // Participant 3 without a private section, participant 2 with a public one that has nothing.
  TUser* three = table.Control->findUserByName(u"3");
  // The two kinds of nothing are written differently: no section at all gives "*" (participant 3's
  // private field), while a section without parameters gives an empty field (participant 2's
  // public one).
  three->SetPrivateSection(nullptr);
  table.Room->get(u"u__2").Clear();
  const std::string state = table.State();
  const auto lines = Explode(u"/", common::Utf8ToUtf16(state));
  ASSERT_EQ(lines.size(), 5u) << state;
  // The room's own term escapes as the data's term does; the section terms after it escape "|".
  EXPECT_NE(U8(lines[0]).find("{note,\"it&#39;s a&#124;b\"}"), std::string::npos) << state;
  // Public sections stay out of the room's term because each is written in its participant's own
  // line.
  EXPECT_EQ(U8(lines[0]).find("u__"), std::string::npos) << state;
  EXPECT_EQ(U8(lines[1]), "{s__,[{seed,\"x&#124;y\"}]}");
  EXPECT_EQ(U8(lines[2]), "*");
  EXPECT_EQ(U8(lines[3]), "2=<user 2>|{r__2,[{hand,\"ace&#124;king\"}]}|");
  EXPECT_EQ(U8(lines[4]), "3=<user 3>|*|{u__3,[{seat,3}]}");
}

// A room read back into a room of the same program, as after a restart or from a save.
TEST(RoomState, ARoomComesBackWithItsParticipantsAndTheirValues) {
  TCardTable table;
  table.Enter(2, u"new");
  table.Enter(3);
  table.Flushed();
  table.Set(u"c__", u"note", Variant(u"it's a|b"));
  table.Set(u"s__", u"seed", Variant(u"x|y"));
  table.Set(u"r__2", u"hand", Variant(u"ace|king"));
  // The value is nothing but the field separator, so it comes back only if it was escaped when
  // written.
  table.Set(u"r__3", u"hand", Variant(u"|"));
  table.Set(u"u__3", u"seat", Variant(int32_t{3}));
  const std::u16string state = table.Control->serializeData();

  // This table has no participants yet; both join from their lines in the state.
  TCardTable restored;
  restored.Host.Calls.clear();
  restored.Control->unserializeData(state);
  EXPECT_EQ(restored.Control->countUsers(), 2);
  EXPECT_EQ(restored.Value(u"c__", u"note"), "it's a|b");
  EXPECT_EQ(restored.Value(u"s__", u"seed"), "x|y");
  EXPECT_EQ(restored.Value(u"r__2", u"hand"), "ace|king");
  EXPECT_EQ(restored.Value(u"r__3", u"hand"), "|");
  EXPECT_EQ(restored.Value(u"u__3", u"seat"), "3");
  // Reading changes the mode and opens a batch of updates; both must be undone by the end, or
  // later changes would be judged or held back wrongly.
  EXPECT_EQ(restored.Room->ChangeMode(), ChangeModeLocal);
  EXPECT_FALSE(restored.Room->Updating());
  // The manager came with the room's data: the window is told once the batch ends.
  EXPECT_EQ(restored.Host.Calls,
            (std::vector<std::string>{"game data loaded", "queue changeManager"}));
  EXPECT_TRUE(restored.Host.Errors.empty()) << restored.Host.Errors.front();
  // Written again, it is the same state.
  EXPECT_EQ(U8(restored.Control->serializeData()), U8(state));
  // Nothing was pushed: reading a state is no step.
  EXPECT_TRUE(restored.Flushed().empty());
}

// What a state's participant lines do to a room in which participant 2 is listed.
TEST(RoomState, ParticipantLines) {
  const std::string two = U8(UserRecord(2, u"again"));
  const std::string four = U8(UserRecord(4));
  // A line is dropped in two ways. Without a key or without "=" it is passed over silently; with
  // the wrong number of fields, or a record or term that does not read, it is reported. The raw
  // bar case splits into the record, {r__2,[{hand,"a and b"}]} and "*", four fields where three
  // are due, so the hand stays "kept".
  const struct {
    const char* what;
    std::string line;
    int users;         // participants afterwards
    const char* hand2; // participant 2's hand afterwards
    bool logged;       // the line was reported
  } cases[] = {
      {"a listed participant gets its record and values",
       "2=" + two + "|{r__2,[{hand,\"a&#124;b\"}]}|{u__2,[{seat,5}]}", 1, "a|b", false},
      {"\"*\" and empty fields change nothing", "2=" + two + "|*|", 1, "kept", false},
      {"an unknown key joins", "4=" + four + "|{r__4,[{hand,\"x\"}]}|*", 2, "kept", false},
      {"a raw bar in a term makes four fields", "2=" + two + "|{r__2,[{hand,\"a|b\"}]}|*", 1,
       "kept", true},
      {"two fields", "2=" + two + "|*", 1, "kept", true},
      {"no name", "=" + two + "|*|*", 1, "kept", false},
      {"no \"=\"", "2|*|*", 1, "kept", false},
      {"a record that does not read", "4=!!|*|*", 1, "kept", true},
      {"a term that does not read", "2=" + two + "|{r__2,[{hand|*", 1, "kept", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TCardTable table;
    table.Enter(2, u"new");
    table.Flushed();
    table.Set(u"r__2", u"hand", Variant(u"kept"));
    table.Host.Errors.clear();
    // Three "*" lines fill the fixed parts, so the line under test is read as the first
    // participant's.
    const std::u16string base = u"*\r*\r*\r";
    table.Control->unserializeData(base + common::Utf8ToUtf16(c.line));
    EXPECT_EQ(table.Control->countUsers(), c.users);
    EXPECT_EQ(table.Value(u"r__2", u"hand"), c.hand2);
    EXPECT_EQ(!table.Host.Errors.empty(), c.logged)
        << (table.Host.Errors.empty() ? "" : table.Host.Errors.front());
    // A change query would have refused a joining participant's values: none was asked.
    if (c.users == 2) {
      EXPECT_EQ(table.Value(u"r__4", u"hand"), "x");
      EXPECT_EQ(U8(table.Control->findUserByName(u"4")->StoredName()), "user");
    }
    // The std::string makes this a comparison of contents; two plain char pointers would be
    // compared by address.
    if (c.hand2 == std::string("a|b")) {
      EXPECT_EQ(U8(table.Control->findUserByName(u"2")->StoredName()), "again");
      EXPECT_EQ(table.Value(u"u__2", u"seat"), "5");
    }
  }
}

// A damaged part is logged and the rest of the state still comes back.
TEST(RoomState, ADamagedPartDoesNotStopTheRest) {
  TCardTable table;
  table.Enter(2, u"new");
  table.Flushed();
  table.Host.Errors.clear();
  // The text mixes CR, LF and CRLF breaks and begins with a blank line, which does not count as a
  // part. The second part, {s__,[{seed, is cut off and gets logged; the note before it and the
  // hand after it must still arrive.
  table.Control->unserializeData(
      std::u16string(u"  \r\n{rcus_table,[{c__,[{note,\"n\"}]}]}.\n{s__,[{seed,\r\n*\r2=") +
      UserRecord(2) + u"|{r__2,[{hand,\"h\"}]}|*\r\n");
  EXPECT_EQ(table.Value(u"c__", u"note"), "n");
  EXPECT_EQ(table.Value(u"r__2", u"hand"), "h");
  EXPECT_FALSE(table.Host.Errors.empty());
  // Blank text reads nothing.
  table.Host.Calls.clear();
  table.Control->unserializeData(u" \r\n ");
  EXPECT_TRUE(table.Host.Calls.empty());
}

// --- Offline saves ------------------------------------------------------------------------------

class OfflineSaves : public ::testing::Test {
protected:
  // The test's name and the fixture's address make up the folder's name, and leftovers are removed
  // first, so a test starts with an empty folder.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fRoot = std::filesystem::temp_directory_path() /
            (std::string("qev-room-saves-") + info->name() + "-" +
             std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::remove_all(fRoot);
    std::filesystem::create_directories(fRoot);
  }
  // A write fault stays set until it is replaced, so it is cleared here for the tests that follow.
  // The error code keeps a failed removal from throwing.
  void TearDown() override {
    common::SetWriteFault(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(fRoot, ignored);
  }
  std::filesystem::path fRoot;
};

// The last argument decides whether the folder is made: with false only the path is worked out,
// with true the folder exists afterwards. An empty sign-in shares the folder of "^unknown".
TEST_F(OfflineSaves, AreNamedByTheSignInAndTheWindow) {
  const auto file = GetOfflineFileName(fRoot, u"alice", u"rgam_cards", false);
  EXPECT_EQ(file, fRoot / "offline" / U8(MD5Hex(u"alice")) / "rgam_cards.dat");
  EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
  EXPECT_EQ(GetOfflineFileName(fRoot, u"", u"rgam_cards", true).parent_path(),
            fRoot / "offline" / U8(MD5Hex(u"^unknown")));
  EXPECT_TRUE(std::filesystem::is_directory(fRoot / "offline" / U8(MD5Hex(u"^unknown"))));
}

TEST_F(OfflineSaves, ASaveIsReadOnceAndTheSecondOfOneRoomReplacesTheFirst) {
  const auto file = GetOfflineFileName(fRoot, u"alice", u"rgam_cards", false);
  TCardTable table;
  table.Enter(2, u"new");
  table.Set(u"r__2", u"hand", Variant(u"first"));
  // The folder was not made above, so a successful write has to create it.
  ASSERT_EQ(WriteOfflineSave(file, u"Cards", table.Control->serializeData()), "");
  table.Set(u"r__2", u"hand", Variant(u"second"));
  const std::u16string state = table.Control->serializeData();
  ASSERT_EQ(WriteOfflineSave(file, u"Cards", state), "");
  // Caption, CR, then packed lines of 76 characters.
  const std::string bytes = common::ReadFileBytes(file, 1 << 20).value_or("");
  EXPECT_TRUE(bytes.starts_with("Cards\r")) << bytes;
  EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n", 6) + 1);
  EXPECT_EQ(bytes.find("\r\n", 6), 6u + 76u);

  const TOfflineSave save = TakeOfflineSave(file);
  EXPECT_EQ(save.Outcome, TOfflineSaveRead::Read);
  EXPECT_EQ(U8(save.Caption), "Cards");
  EXPECT_EQ(U8(save.State), U8(state));
  EXPECT_FALSE(std::filesystem::exists(file));
  // Taking a save removes its file, so a second take finds none.
  EXPECT_EQ(TakeOfflineSave(file).Outcome, TOfflineSaveRead::Missing);

  TCardTable restored;
  restored.Control->unserializeData(save.State);
  EXPECT_EQ(restored.Value(u"r__2", u"hand"), "second");
}

TEST_F(OfflineSaves, AFailedWriteKeepsTheOldSave) {
  const auto file = GetOfflineFileName(fRoot, u"alice", u"rgam_cards", true);
  ASSERT_EQ(WriteOfflineSave(file, u"Cards", u"old state"), "");
  for (auto step : {common::TWriteStep::PartWritten, common::TWriteStep::BeforeRename}) {
    // Being static, the variable can be read by a lambda that captures nothing.
    static common::TWriteStep failing;
    failing = step;
    common::SetWriteFault(
        [](const std::filesystem::path&, common::TWriteStep at) { return at == failing; });
    EXPECT_NE(WriteOfflineSave(file, u"Cards", u"new state"), "");
    common::SetWriteFault(nullptr);
  }
  // Only the save is in the folder: no temporary file is left behind.
  int files = 0;
  // The old save should be the one entry, whether the write broke off midway or just before the
  // rename.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
    ++files;
  EXPECT_EQ(files, 1);
  EXPECT_EQ(U8(TakeOfflineSave(file).State), "old state");
}

TEST_F(OfflineSaves, ADamagedSaveIsRemovedAndStartsANewRoom) {
  const auto file = fRoot / "rgam_cards.dat";
  // A single letter repeated 200000 times packs into little text but unpacks past the bound set
  // below.
  const std::string packedBomb = OfflineSaveBytes(u"Cards", std::u16string(200000, u'a'));
  const struct {
    const char* what;
    std::string bytes;
    TOfflineSaveRead outcome;
  } cases[] = {
      {"no state", "Cards only", TOfflineSaveRead::NoState},
      {"empty", "", TOfflineSaveRead::NoState},
      {"bad Base64", "Cards\r@@@@ not base64 !!!", TOfflineSaveRead::Damaged},
      {"nothing after the caption", "Cards\r", TOfflineSaveRead::Damaged},
      {"a cut stream", packedBomb.substr(0, packedBomb.size() / 2), TOfflineSaveRead::Damaged},
      {"unpacks past the bound", packedBomb, TOfflineSaveRead::Damaged},
      {"larger than a save may be", "Cards\r" + std::string(5000, 'A'), TOfflineSaveRead::Damaged},
      {"within the bounds", OfflineSaveBytes(u"Cards", u"state"), TOfflineSaveRead::Read},
  };
  // Small limits keep the cases short: 5006 bytes exceed the 4096 a file may have, and 200000
  // letters exceed the 100000 allowed once unpacked.
  const TOfflineSaveLimits limits{4096, 100000};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // it is taken.
    std::ofstream(file, std::ios::binary) << c.bytes;
    const TOfflineSave save = TakeOfflineSave(file, limits);
    EXPECT_EQ(save.Outcome, c.outcome) << save.Error;
    // The file goes whatever the outcome, so a damaged save is not met again at the next start.
    EXPECT_FALSE(std::filesystem::exists(file));
    if (c.outcome != TOfflineSaveRead::Read) {
      EXPECT_EQ(save.State, u"");
    }
  }
}

TEST(OfflineSaveIds, TwoRoomsOfOneSavedIdGetDifferentIds) {
  std::set<uint32_t> open = {7};
  // The saved ID is kept if it is free, otherwise the next free one above it is taken: 7 is open
  // and gives 8, then 7 and 8 are open and give 9, while 5 stays 5.
  const uint32_t first = UniqueServerID(7, [&](uint32_t id) { return open.contains(id); });
  open.insert(first);
  const uint32_t second = UniqueServerID(7, [&](uint32_t id) { return open.contains(id); });
  EXPECT_EQ(first, 8u);
  EXPECT_EQ(second, 9u);
  EXPECT_EQ(UniqueServerID(5, [&](uint32_t id) { return open.contains(id); }), 5u);
}

} // namespace
} // namespace qev::client
