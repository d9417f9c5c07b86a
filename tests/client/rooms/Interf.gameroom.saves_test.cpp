// A game window's offline save: it exists exactly while a running offline game is not being
// played, it opens with the window's title, an older save is replaced whole or kept, and a
// deactivation writes it once.
#include "client/cross_controls/funcs.iou.h"
#include "client/rooms/Interf.customroom.saves.h"
#include "client/rooms/Interf.gameroom.h"
#include "tests/client/rooms/game_play_fixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace qev::client::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadSave(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GameSavesTest : public GamePlayTest {
protected:
  static fs::path SaveFile() {
    return GetOfflineFileName(ToFsPath(TDirs.Data), Library().LastLogin, u"rgam_race", false);
  }
  // A running offline game against a bot, its window active.
  TNotingGameRoom& Running(const TTexts& texts = PlainGameTexts) {
    TNotingGameRoom& window = OpenNoting(texts);
    StartGame(window, {{1, u"me"}, {0, u"Bot"}});
    window.Activate();
    return window;
  }
};

TEST_F(GameSavesTest, ASaveExistsWhileARunningOfflineGameIsNotBeingPlayed) {
  TNotingGameRoom& window = Running();
  ASSERT_EQ(window.GetOfflineFileName(false), SaveFile());
  EXPECT_FALSE(fs::exists(SaveFile()));
  window.Deactivate();
  ASSERT_TRUE(fs::exists(SaveFile()));
  // The first line is the window's title.
  const std::string save = ReadSave(SaveFile());
  EXPECT_EQ(save.substr(0, save.find('\r')), common::Utf16ToUtf8(window.GetCaptionText()));
  window.Activate();
  EXPECT_FALSE(fs::exists(SaveFile()));
  // Destroyed while active: the game is kept.
  window.Close(true);
  Drain();
  EXPECT_TRUE(fs::exists(SaveFile()));
}

TEST_F(GameSavesTest, ThePackageOnTrialSaysSoInTheSavesTitle) {
  TTexts texts = PlainGameTexts;
  texts.emplace_back(".beta", "1");
  TNotingGameRoom& window = Running(texts);
  window.Deactivate();
  const std::string save = ReadSave(SaveFile());
  const std::string title = save.substr(0, save.find('\r'));
  EXPECT_TRUE(title.ends_with(" (beta)")) << title;
  EXPECT_EQ(title.find("(beta)"), title.rfind("(beta)"));
}

TEST_F(GameSavesTest, AGameThatIsNotRunningForMeIsNeverSaved) {
  const struct {
    const char* what;
    bool start;
    const char16_t* myResult; // a seat param set true, or nullptr
  } cases[] = {
      {"not started", false, nullptr},
      {"I lost", true, u"loss"},
      {"I won", true, u"winn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TNotingGameRoom& window = OpenNoting(PlainGameTexts);
    if (c.start)
      StartGame(window, {{1, u"me"}, {0, u"Bot"}});
    if (c.myResult != nullptr) {
      TChangeModeScope trusted(*window.Game(), ChangeModeTrusted);
      FindSeatParam(window.Game()->myPlayer()->PublicSection(), c.myResult)
          ->SetValue(Variant(true));
    }
    EXPECT_FALSE(window.SaveOfflineGame());
    window.Deactivate();
    window.Close(true);
    Drain();
    EXPECT_FALSE(fs::exists(SaveFile()));
  }
}

TEST_F(GameSavesTest, TheFormsDeactivationSavesOnceAndASaveThatCannotBeReplacedStays) {
  TNotingGameRoom& window = Running();
  TGameRoomForm& form = *gameForms.back();
  form.Activate();
  ASSERT_FALSE(fs::exists(SaveFile()));
  // Another window takes the focus.
  form.FormDeactivate();
  ASSERT_TRUE(fs::exists(SaveFile()));
  EXPECT_TRUE(window.Muted());
  // The deactivation has saved the game: the interface's own does not write it again.
  fs::remove(SaveFile());
  window.Deactivate();
  EXPECT_FALSE(fs::exists(SaveFile()));

  // A save in the way that cannot be replaced (a folder of that name here) stays as it was.
  window.Activate();
  ASSERT_FALSE(fs::exists(SaveFile()));
  fs::create_directories(SaveFile() / "held");
  EXPECT_FALSE(window.SaveOfflineGame());
  EXPECT_TRUE(fs::exists(SaveFile() / "held"));
  fs::remove_all(SaveFile());
}

TEST_F(GameSavesTest, AReopenedWindowResumesTheSavedGame) {
  // The serving side's start deals a new game: the saved one must not be dealt again.
  TTexts texts = PlainGameTexts;
  texts.emplace_back("start.server.pas", "custom.count := 0;");
  TNotingGameRoom& first = Running(texts);
  {
    TChangeModeScope trusted(*first.Game(), ChangeModeTrusted);
    first.Game()->get(u"c__").Get(u"count").SetValue(Variant(int32_t{6}));
  }
  first.Deactivate();
  first.Close(true);
  Drain();
  ASSERT_TRUE(fs::exists(SaveFile()));
  TNotingGameRoom& second = OpenNoting(texts);
  EXPECT_TRUE(second.Restored());
  EXPECT_FALSE(fs::exists(SaveFile()));
  EXPECT_TRUE(second.Game()->isStarted());
  EXPECT_EQ(second.Game()->get(u"c__").Get(u"count").GetValue().AsInt64(), 6);
  ASSERT_NE(second.Game()->myPlayer(), nullptr);
}

} // namespace
} // namespace qev::client::testing
