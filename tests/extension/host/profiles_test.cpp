// Settings profiles: the schema in registration order, switching by name (which creates a file
// for a new caption), cycling with and without the default profile, deleting and renaming.
#include "extension/host/configuration.h"
#include "extension/host/funcs.files.h"
#include "extension/host/profiles.h"
#include "platform/files.h"
#include "tests/extension/host/host_test_folder.h"

#include <algorithm>
#include <filesystem>

namespace qev::ext::testing {
namespace {

// Each test gets a scratch folder and a new conf that holds just the "profiles" section. The tests
// that need a profile build it themselves, after any files or settings it should find are in
// place.
class Profiles : public ::testing::Test {
protected:
  void SetUp() override {
    TDirs.Profiles = Folder.Path("configurations/profiles");
    ForceFolders(TDirs.Profiles);
    conf = std::make_unique<TConfigManager>("qev");
    TConfigSection& section = conf->Sections("profiles");
    section.RegisterParam("skip_default_profile_when_switching", cpBool, false, true);
    // The value of "current" is a position in this list of choices. It starts with the default
    // profile at 0; the first profile created takes position 1.
    section.RegisterParam("current", cpEnum, 0, true).addEnum("default");
  }
  void TearDown() override {
    // The profile goes first because it keeps "current" and its choices in conf, which therefore
    // has to outlive it.
    profile.reset();
    conf.reset();
  }
  // Names are taken after each step, so the profile the walk starts from is not in the result
  // unless the walk comes round to it again.
  std::vector<std::string> Cycle(int times) {
    std::vector<std::string> names;
    for (int i = 0; i < times; ++i) {
      profile->Cycle();
      names.push_back(profile->name());
    }
    return names;
  }
  // The choices read "caption=key", with the key being the file name without its extension. Their
  // positions are the ones Index() and "current" use.
  const std::vector<std::string>& ProfileChoices() const {
    return conf->Sections("profiles").ParamByName("current")->Enums;
  }
  void SetSkipDefault(bool skip) {
    conf->Sections("profiles").SetParams("skip_default_profile_when_switching", skip);
  }

  TTestFolder Folder;
};

TEST_F(Profiles, SchemaIsRegisteredSectionBySectionInOrder) {
  profile = std::make_unique<TProfile>();
  EXPECT_EQ(profile->name(), "default");
  EXPECT_EQ(profile->sectionList(),
            (std::vector<std::string>{"main", "virtual_dialogs", "fxs", "track_list", "item_list",
                                      "point_list", "markers", "midi_editor"}));
  const TConfigSection& main = profile->Sections("main");
  EXPECT_EQ(main.Items(0)->Name(), "caption");
  EXPECT_EQ(ValueAsString(main.Items(0)->DefaultValue()), "default");
  EXPECT_EQ(main.Items(3)->Name(), "talking_markers");
  EXPECT_EQ(profile->Sections("track_list").Count(), 14);
  EXPECT_EQ(ValueAsInt(profile->Sections("item_list").GetParams("speak_color")), 2);
  const TConfigSection& midi = profile->Sections("midi_editor");
  // Positions count from 0, so with 11 parameters the last is Items(10). The assertion ends the
  // test before that access if the section is shorter.
  ASSERT_EQ(midi.Count(), 11);
  EXPECT_EQ(midi.Items(10)->Name(), "speak_num_selected_items");
}

TEST_F(Profiles, ANewCaptionCreatesACleanlyNamedFileAndBecomesCurrent) {
  profile = std::make_unique<TProfile>();
  // The outer spaces are trimmed, but the double space inside stays in the caption. The key is
  // made from the caption: Cyrillic becomes Latin, capitals become small letters and the two
  // spaces become one underscore.
  profile->SetByName(" Тихий  звук ");
  EXPECT_EQ(profile->name(), "tikhiy_zvuk");
  EXPECT_EQ(profile->Index(), 1);
  EXPECT_EQ(ValueAsInt(conf->Sections("profiles").GetParams("current")), 1);
  EXPECT_NE(Folder.Read("configurations/profiles/tikhiy_zvuk.ini").find("caption=Тихий  звук"),
            std::string::npos);
  EXPECT_EQ(ProfileChoices(),
            (std::vector<std::string>{"default=default", "Тихий  звук=tikhiy_zvuk"}));

  // Back by its caption: the same file, no new one.
  profile->SetByName("default");
  // The small first letter shows that captions are matched without regard to case, for Cyrillic
  // letters too. Profiles() stays at 1 because it does not count the default profile.
  profile->SetByName("тихий  звук");
  EXPECT_EQ(profile->name(), "tikhiy_zvuk");
  EXPECT_EQ(profile->Profiles().size(), 1u);
}

TEST_F(Profiles, TheDefaultProfileIsNeverWritten) {
  profile = std::make_unique<TProfile>();
  profile->SetByName("default");
  profile->Sections("track_list").SetParams("speak_color", true);
  // Save reports success although nothing is written, so a caller need not treat the default
  // profile as a failure. Selecting it again below brings back the value from the schema and drops
  // the change.
  EXPECT_TRUE(profile->Save());
  EXPECT_FALSE(platform::FileExists(platform::JoinPath(TDirs.Profiles, "default.ini")));
  EXPECT_EQ(Folder.Read("configurations/profiles/default.ini"), "<missing>");
  profile->SetByName("default");
  EXPECT_FALSE(ValueAsBool(profile->Sections("track_list").GetParams("speak_color")));
}

TEST_F(Profiles, CycleVisitsTheDefaultProfileUnlessTold) {
  profile = std::make_unique<TProfile>();
  profile->SetByName("Alpha");
  profile->SetByName("Beta");
  // Going back to Alpha fixes the starting point. The order is default, alpha, beta and then round
  // again, so four steps from alpha give beta, default, alpha, beta.
  profile->SetByName("Alpha");
  EXPECT_EQ(Cycle(4), (std::vector<std::string>{"beta", "default", "alpha", "beta"}));
  SetSkipDefault(true);
  // The walk goes on from beta, where the last one ended. With the default left out, it passes
  // from the end of the list straight to alpha.
  EXPECT_EQ(Cycle(3), (std::vector<std::string>{"alpha", "beta", "alpha"}));
}

TEST_F(Profiles, CycleWithoutProfilesStaysOnTheDefault) {
  profile = std::make_unique<TProfile>();
  profile->Cycle();
  EXPECT_EQ(profile->name(), "default");
  EXPECT_EQ(profile->Index(), 0);
}

TEST_F(Profiles, DeletingTheCurrentProfileSwitchesToTheDefault) {
  profile = std::make_unique<TProfile>();
  profile->SetByName("Alpha");
  profile->SetByName("Beta");
  // A caption that matches nothing leaves the list as it was.
  profile->Delete("Nothing like it");
  EXPECT_EQ(profile->Profiles().size(), 2u);
  profile->Delete("alpha");
  EXPECT_EQ(profile->name(), "beta");
  // Deleting another profile keeps Beta current, although its place in the choices moves from 2 to
  // 1. Deleting Beta itself then puts "current" back to 0.
  EXPECT_EQ(ProfileChoices(), (std::vector<std::string>{"default=default", "Beta=beta"}));
  profile->Delete("Beta");
  EXPECT_EQ(profile->name(), "default");
  EXPECT_EQ(ValueAsInt(conf->Sections("profiles").GetParams("current")), 0);
  EXPECT_TRUE(profile->Profiles().empty());
}

TEST_F(Profiles, FilesAreListedUnderTheirCleanedKeys) {
  Folder.Write("configurations/profiles/My Loud.ini", "[main]\r\ncaption=Loud\r\n");
  Folder.Write("configurations/profiles/quiet.ini", "");
  // The caption comes from the file when it has one, and the key from the file name in its cleaned
  // form. The empty quiet.ini has no caption, so its key serves for both.
  EXPECT_EQ(GetProfileList(), (std::vector<std::string>{"Loud=my_loud", "quiet=quiet"}));
}

TEST_F(Profiles, FilesAreFoundAndListedWithoutRegardToCaseInAStableOrder) {
  Folder.Write("configurations/profiles/Live.INI", "[main]\r\ncaption=Stage\r\n"
                                                   "[track_list]\r\nspeak_color=1\r\n");
  Folder.Write("configurations/profiles/beta.Ini", "");
  Folder.Write("configurations/profiles/Alpha.ini", "");
  Folder.Write("configurations/profiles/notes.txt", "");
  // Windows' order, whichever order the folder gives them in.
  EXPECT_EQ(GetProfileList(), (std::vector<std::string>{"alpha=alpha", "beta=beta", "Stage=live"}));
  profile = std::make_unique<TProfile>();
  profile->SetByName("Stage");
  EXPECT_EQ(profile->name(), "live");
  // Its settings come from Live.INI, and saving writes there instead of beside it.
  EXPECT_TRUE(ValueAsBool(profile->Sections("track_list").GetParams("speak_color")));
  profile->Sections("track_list").SetParams("speak_color", false);
  EXPECT_TRUE(profile->Save());
  std::vector<std::string> stored;
  for (const auto& entry :
       std::filesystem::directory_iterator(ToFsPath(Folder.Path("configurations/profiles")))) {
    stored.push_back(FromFsPath(entry.path().filename()));
  }
  std::sort(stored.begin(), stored.end());
  // Looking at the whole folder would reveal a second file such as live.ini. std::sort compares
  // bytes, so the capitals in "Alpha.ini" and "Live.INI" put them before "beta.Ini".
  EXPECT_EQ(stored, (std::vector<std::string>{"Alpha.ini", "Live.INI", "beta.Ini", "notes.txt"}));
  EXPECT_EQ(Folder.Read("configurations/profiles/Live.INI").find("speak_color=1"),
            std::string::npos);
}

TEST_F(Profiles, RenamingToACaptionInUseKeepsTheOldCaption) {
  profile = std::make_unique<TProfile>();
  profile->SetByName("Alpha");
  profile->SetByName("Beta");
  TConfigSection& main = profile->Sections("main");
  // "ALPHA" differs from the other profile's caption just by case, which counts as in use, so the
  // assignment leaves "Beta" standing.
  main.SetParams("caption", std::string("ALPHA"));
  EXPECT_EQ(ValueAsString(main.GetParams("caption")), "Beta");
  main.SetParams("caption", std::string("Gamma"));
  // A free caption changes the text before the equals sign alone. The key stays "beta", so the
  // profile keeps its file after a rename.
  EXPECT_EQ(ProfileChoices()[profile->Index()], "Gamma=beta");
}

} // namespace
} // namespace qev::ext::testing
