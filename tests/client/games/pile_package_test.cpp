// A small game package (tests/client/rooms/packages/rgam/pile: two players take one to three
// stones from a pile, whoever takes the last wins) served in this process on the stand-in game
// window and its virtual clock: its program assembled from the package's folder, its seats and
// turns, its game data item changed by moves its change query referees, the status, the result,
// and the log a development room writes.
#include "client/games/exData.custom.h"
#include "client/rooms/Dev.gameroom.h"
#include "client/shell/glob.h"
#include "tests/client/rooms/dev_package_fixture.h"
#include "tests/client/rooms/served_game_fixture.h"
#include "tests/common/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace qev::client {
namespace {

using namespace std::chrono_literals;
using testing::TServedGame;
using testing::U8;

std::filesystem::path PileSource() {
  const char* root = std::getenv("QEV_SOURCE_DIR");
  return (root ? std::filesystem::path(root) / "tests/client/rooms/packages"
               : std::filesystem::path("packages")) /
         "rgam/pile/source";
}

struct TPileGame : TServedGame {
  explicit TPileGame(std::vector<uint32_t> seats, TControlRequestMode crm = crmOffline,
                     const std::filesystem::path& source = PileSource())
      : TServedGame(crm) {
    static const bool registered = [] {
      RegisterCustomExDataScript(GetScriptGlobal());
      return true;
    }();
    (void)registered;
    Package(source, u"pile");
    for (uint32_t id : {2u, 3u, 4u})
      Enter(id);
    Seat(seats);
  }
  // A participant's move: the reply's first line.
  std::string Take(uint32_t user, int stones) {
    const std::string reply =
        U8(Request(user, u"synch",
                   {Variant(u"{rgam_table,[{c__,[{take," + IntToText(stones) + u"}]}]}."),
                    Variant(u"synchd"), Variant(UIntToText(CustomStepId(*Room)))}));
    return reply.substr(0, reply.find('\r'));
  }
  int64_t Left() { return Custom(u"left"); }
  // Stones left, the seat whose turn it is, the status.
  std::vector<int64_t> State() { return {Left(), Custom(u"activeplayer"), Room->Status()}; }
};

TEST(PilePackage, TwoUsersPlayAWholeGameAndOnlyTheOneWhoseTurnItIsMoves) {
  TPileGame game({2, 3});
  ASSERT_TRUE(game.Host.Errors.empty()) << game.Host.Errors.front();
  // The program's game data: its one item is the parameter's object, made by the data.
  auto* heap = dynamic_cast<TCustomExDataItem*>(game.Room->get(u"c__").Get(u"heap").Obj());
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(heap->Owner().Name(), u"pile");
  EXPECT_EQ(game.Window->Interf->ExDataList().size(), 1u);
  EXPECT_EQ(game.Take(2, 1).substr(0, 4), "err:") << "no move before the start";
  EXPECT_EQ(U8(game.StartBy(2)).substr(0, 2), "ok");
  EXPECT_EQ(game.State(), (std::vector<int64_t>{7, 1, 7}));

  const struct {
    uint32_t user;
    int stones;
    std::string reply; // its start
    std::vector<int64_t> after;
  } moves[] = {
      {3, 1, "err:pile_not_your_turn", {7, 1, 7}},
      {2, 4, "err:pile_bad_take", {7, 1, 7}},
      {4, 1, "err:", {7, 1, 7}}, // a watcher has no seat
      {2, 3, "ok", {4, 2, 4}},
      {2, 1, "err:pile_not_your_turn", {4, 2, 4}},
      {3, 3, "ok", {1, 1, 1}},
      {2, 2, "err:pile_bad_take", {1, 1, 1}}, // more than are left
      {2, 1, "ok", {0, 1, 0}},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(std::to_string(m.user) + " takes " + std::to_string(m.stones));
    EXPECT_EQ(game.Take(m.user, m.stones).substr(0, m.reply.size()), m.reply);
    EXPECT_EQ(game.State(), m.after);
  }
  EXPECT_TRUE(game.SeatFlag(0, u"winn"));
  EXPECT_FALSE(game.SeatFlag(1, u"winn"));
  EXPECT_TRUE(game.Room->isOver());
  EXPECT_FALSE(game.Room->isStarted());
  EXPECT_EQ(game.Control->WinningPlayers(), (std::vector<uint32_t>{1})) << "seat 1";
  EXPECT_EQ(game.Take(3, 1), "err:game_not_start") << "no move after the end";
  // The refusals reach the window as the room's errors, and nothing else went wrong.
  for (const std::string& error : game.Host.Errors)
    EXPECT_TRUE(error.starts_with("TGameRoomConfig: pile_") ||
                error == "TGameRoomConfig: game_not_start")
        << error;
}

TEST(PilePackage, ABotTakesItsTurnsAfterItsPauseAndCanWin) {
  TPileGame game({2, 0});
  game.StartBy(2);
  EXPECT_EQ(game.Take(2, 1), "ok");
  EXPECT_EQ(game.State(), (std::vector<int64_t>{6, 2, 6}));
  EXPECT_EQ(game.Take(2, 1).substr(0, 22), "err:pile_not_your_turn");
  EXPECT_EQ(U8(game.Request(2, u"bot")), "ok") << "within 3 s of a step nothing moves";
  EXPECT_EQ(game.Left(), 6);
  game.Pass(3s);
  EXPECT_EQ(U8(game.Request(2, u"bot")).substr(0, 2), "ok");
  EXPECT_EQ(game.State(), (std::vector<int64_t>{4, 1, 4})) << "the bot leaves a multiple of four";
  game.Pass(3s);
  EXPECT_EQ(U8(game.Request(2, u"bot")), "no") << "not the bot's turn";
  EXPECT_EQ(game.Take(2, 1), "ok");
  game.Pass(3s);
  EXPECT_EQ(U8(game.Request(2, u"bot")).substr(0, 2), "ok");
  EXPECT_EQ(game.Left(), 0);
  EXPECT_TRUE(game.SeatFlag(1, u"winn"));
  EXPECT_TRUE(game.Room->isOver());
  EXPECT_EQ(game.Control->WinningPlayers(), (std::vector<uint32_t>{2})) << "seat 2";
  // Bots are asked after the end too; the program has no move for them then.
  game.Pass(3s);
  game.Request(2, u"bot");
  EXPECT_EQ(game.Left(), 0);
  EXPECT_FALSE(game.Room->isStarted());
  EXPECT_EQ(game.Control->WinningPlayers(), (std::vector<uint32_t>{2}));
  EXPECT_EQ(game.Host.Errors, (std::vector<std::string>{"TGameRoomConfig: pile_not_your_turn"}));
}

// The package as a development room: read from the development folder where the game room's
// development package looks for it, served as its first window serves it, and the game's log
// written there: its start and every step.
TEST(PilePackage, ADevelopmentRoomFromItsFolderLogsTheWholeGame) {
  const std::u16string savedLog = TDirs.Log, savedDev = TDirs.Dev;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qev-pile-" + qev::common::testing::ProcessTag());
  std::filesystem::remove_all(folder);
  TDirs.Log = (folder / "logs").u16string();
  TDirs.Dev = (folder / "developer").u16string();
  testing::CopyFixturePackage(u"rgam", u"pile");
  {
    TGameRoomDev dev(nullptr, u"pile");
    EXPECT_EQ(dev.GetTitle(), u"The pile");
    TPileGame game({2, 3}, crmDevel, std::filesystem::path(dev.SourcePath()));
    game.StartBy(2);
    for (const auto& [user, stones] : {std::pair{2u, 3}, {3u, 3}, {2u, 1}})
      EXPECT_EQ(game.Take(user, stones), "ok");
    EXPECT_TRUE(game.Room->isOver());
  }
  // Read and closed before the folder goes: Windows removes no open file.
  const std::string bytes = [&] {
    std::ifstream in(folder / "logs" / "rgam_table7.log", std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  }();
  TDirs.Log = savedLog;
  TDirs.Dev = savedDev;
  std::filesystem::remove_all(folder);
  std::u16string log;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    log += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1])
                                                                      << 8);
  const std::string text = U8(log);
  EXPECT_EQ(text.substr(0, 5), "sc 2 ") << text;
  EXPECT_NE(text.find("{left,7}"), std::string::npos) << text;
  // Each move's push is a record: the pile going down to the last stone taken.
  const size_t four = text.find("{left,4}"), one = text.find("{left,1}"),
               none = text.find("{left,0}");
  EXPECT_NE(four, std::string::npos) << text;
  EXPECT_LT(four, one);
  EXPECT_LT(one, none);
  EXPECT_NE(none, std::string::npos) << text;
}

} // namespace
} // namespace qev::client
