// The algorithms' script interface as authors meet it: each script file beside this test runs
// in the simulated REAPER with every binding registered, and what it speaks, with every error a
// binding reported, must be the text of the .expected file beside it. The tests below the script
// runner need a step the script cannot take itself (a track deleted behind its back).
#include "extension/commands/reacommands.bindings.h"
#include "extension/commands/reacommands.dialoghost.h"
#include "extension/dialogs/dialoghost.h"
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/host/colors.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/glob.h"
#include "extension/host/language.h"
#include "extension/host/profiles.h"
#include "extension/host/reapersdk.h"
#include "extension/host/screenreader.h"
#include "extension/model/actioncounter.h"
#include "extension/model/reaitems.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"
#include "extension/model/ureaper.h"
#include "platform/files.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_markers.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"
#include "tests/common/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace qev::ext::testing {
namespace {

// The scripts are read from the source tree, which the environment variable names. Without it the
// result is empty, and the tests stop with a message instead of searching a wrong folder.
std::string ScriptsFolder() {
  const char* source = std::getenv("QEV_SOURCE_DIR");
  return source == nullptr ? std::string()
                           : std::string(source) + "/tests/extension/commands/scripts";
}

class ScriptBindings : public ::testing::Test {
protected:
  void SetUp() override {
    Sim.System().SetFocus(Sim.System().CreateWindowOfClass("REAPERTrackListWindow", "tracks", {}));
    // The order matters: the function table is filled from the running REAPER, the model is
    // initialised on top of it, and only then is the engine given bindings that reach into both.
    Reaper = std::make_unique<sim::SimReaper>(sim::SimReaper::Options{"/opt/reaper", "/res", {}});
    ASSERT_TRUE(ImportReaperApi(Reaper->PluginInfo()));
    reaper::Initialize();
    ConnectVirtualDialogs();
    Host.Say = [this](const std::string& text, bool) { Output += text + "\n"; };
    Engine = std::make_unique<script::Engine>();
    // With this callback set, an error in a binding is written down and the script goes on, so one
    // output can hold several errors between spoken lines.
    Engine->OnHostError = [this](const std::string& where, const std::string& message) {
      Output += "error " + where + ": " + message + "\n";
    };
    RegisterFrameBindings(*Engine, Host);
    RegisterGlobalBindings(*Engine, "/keymaps/advanced/");
    RegisterReaperBindings(*Engine);
    RegisterModelPartsBindings(*Engine);
    RegisterMidiBindings(*Engine);
    RegisterDialogBindings(*Engine);
    RegisterSettingsBindings(*Engine);
  }
  void TearDown() override {
    // A test may have freed the engine itself, so it can be null here. The model is finalised
    // while REAPER still exists, and REAPER goes last.
    if (Engine) {
      EngineFreed(*Engine);
    }
    CancelAllDialogs();
    DisconnectVirtualDialogs();
    reaper::Finalize();
    Reaper.reset();
  }
  // Replaces the content of the simulated current project; a text that does not parse fails the
  // test with the parser's message.
  void LoadProject(const std::string& text) {
    std::string error;
    ASSERT_TRUE(sim::Session().CurrentProject().Load(text, error)) << error;
    ++ActionCounter; // the lists read REAPER again, as in the next command
  }
  // Compiles and runs the program; a script error that stopped it ends the output.
  std::string Run(const std::string& program) {
    // A program that does not compile gives only the compiler's message, and nothing is added to
    // Output.
    if (!Engine->Compile(program)) {
      return "compile error: " + Engine->ErrorMessage();
    }
    if (!Engine->Run()) {
      Output += "stopped: " + Engine->ErrorMessage() + "\n";
    }
    // Output is not emptied here, so a second Run in one test returns the earlier text as well
    // unless the test clears it first.
    return Output;
  }
  // Calls one routine of the program compiled last. The script's global variables keep their
  // values between calls, which lets a test change REAPER between two steps and then see what the
  // script still holds. Unlike Run, it starts with an empty Output.
  std::string Call(const std::string& routine) {
    Output.clear();
    script::Value none;
    if (!Engine->CallRoutine(Engine->FindRoutine(routine), {}, &none)) {
      Output += "stopped: " + Engine->ErrorMessage() + "\n";
    }
    return Output;
  }

  platform::ScopedSimWindowSystem Sim;
  std::unique_ptr<sim::SimReaper> Reaper;
  // Members are destroyed in reverse order, so the engine goes before the host its bindings were
  // registered with, and the simulated system goes last.
  TFrameHost Host;
  std::unique_ptr<script::Engine> Engine;
  std::string Output;
};

class ScriptFiles : public ScriptBindings, public ::testing::WithParamInterface<std::string> {};

TEST_P(ScriptFiles, SpeakWhatIsExpectedBesideThem) {
  const std::filesystem::path folder = ScriptsFolder();
  ASSERT_FALSE(folder.empty()) << "QEV_SOURCE_DIR is not set";
  const std::filesystem::path script = folder / (GetParam() + ".qev");
  const std::filesystem::path expected = folder / (GetParam() + ".expected");
  ASSERT_TRUE(std::filesystem::exists(script)) << script;
  ASSERT_TRUE(std::filesystem::exists(expected)) << expected;
  // A script may bring its own project (.rpp) and English language texts (.lng) beside it.
  const std::filesystem::path project = folder / (GetParam() + ".rpp");
  // Without a project file the script gets an empty project, so that nothing depends on what an
  // earlier test loaded.
  LoadProject(std::filesystem::exists(project) ? common::testing::ReadWholeFile(project)
                                               : "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n>\n");
  const std::filesystem::path texts = folder / (GetParam() + ".lng");
  common::testing::TTempFolder languages("qev_script_lng_");
  // TDirs and lang are global to the test program; both are put back at the end so that the next
  // script does not find this one's texts.
  const TDirsRecord savedDirs = TDirs;
  if (std::filesystem::exists(texts)) {
    TDirs.Languages = languages.Path().string();
    // The copy is the only file in a fresh folder, so it is the first language in the list and
    // Init(0) selects it.
    std::filesystem::copy_file(texts, languages.Path() / "en.lng");
    lang = std::make_unique<TLang>();
    lang->LoadList();
    ASSERT_TRUE(lang->Init(0));
  }
  // "{pathDelim}" in the expected text stands for the system's own path delimiter.
  std::string want = common::testing::ReadWholeFile(expected);
  // Each round replaces the first remaining mark by one character and searches again from the
  // start. The loop ends because the delimiter cannot form a new mark.
  for (std::size_t at; (at = want.find("{pathDelim}")) != std::string::npos;) {
    want.replace(at, std::string_view("{pathDelim}").size(), 1, platform::PathDelim);
  }
  EXPECT_EQ(Run(common::testing::ReadWholeFile(script)), want);
  lang.reset();
  TDirs = savedDirs;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptFiles,
                         ::testing::Values("text-functions", "errors-go-on", "model-globals",
                                           "model-projects", "model-items", "model-reaper",
                                           "markers", "envelopes", "fx-and-sends"),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in a test's
                           // name, so "errors-go-on" becomes "errors_go_on".
                           std::string name;
                           for (char c : info.param) {
                             name += c == '-' ? '_' : c;
                           }
                           return name;
                         });

// Every script file has a case above: a new one cannot be forgotten.
TEST(ScriptFilesListed, EveryScriptBesideTheTestRuns) {
  const std::filesystem::path folder = ScriptsFolder();
  ASSERT_FALSE(folder.empty()) << "QEV_SOURCE_DIR is not set";
  // The folder's order is unspecified, so the names are sorted before they are compared. A new
  // script needs an entry both in the list below and in the instantiation above.
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".qev") {
      found.push_back(entry.path().stem().string());
    }
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"envelopes", "errors-go-on", "fx-and-sends", "markers",
                                             "model-globals", "model-items", "model-projects",
                                             "model-reaper", "text-functions"}));
}

TEST_F(ScriptBindings, AWrapperFreedBehindTheScriptsBackReadsAsNilOrReportsAnError) {
  LoadProject("<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  <TRACK\n    NAME one\n  >\n"
              "  <TRACK\n    NAME two\n  >\n>\n");
  const std::string program = R"(
TTrack kept;
string yn(bool b) { return b ? "yes" : "no"; }
void keep() {
  kept = firstTrack;
  say.text(kept.name + " " + yn(validateTrack(kept)) + " " + yn(kept == firstTrack));
}
void use() {
  say.text(yn(validateTrack(kept)) + " " + yn(assigned(kept)));
  say.text("[" + kept.name + "]");
  say.text(firstTrack.name);
}
{ }
)";
  // The main block is empty, so this run only makes the routines ready and has to say nothing.
  ASSERT_EQ(Run(program), "");
  EXPECT_EQ(Call("keep"), "one yes yes\n");

  sim::SimProject& project = sim::Session().CurrentProject();
  // The track is deleted in the simulated project directly, past the extension's model;
  // ObjectsMayBeRemoved then tells the model to check its wrappers at the next lookup.
  project.DeleteTrack(*project.Tracks[0]);
  ObjectsMayBeRemoved();
  // The project's first lookup after the removal frees the wrapper the script still holds.
  ASSERT_EQ(reaper::activeProject()->firstTrack()->name(), "two");
  // The freed wrapper reads as nil in assigned and fails validateTrack. Reading its name reports
  // an error and gives an empty string, hence the "[]", and the routine still reaches its last
  // line, where firstTrack is now the second track.
  EXPECT_EQ(Call("use"), "no no\n"
                         "error TTrack.get.NAME: The object no longer exists\n"
                         "[]\n"
                         "two\n");
}

TEST_F(ScriptBindings, WithoutAReportAFailingBindingStopsTheScriptAsBefore) {
  // Without the callback the same kind of error becomes a script exception: it ends the run at the
  // failing statement, and Run adds the "stopped:" line.
  Engine->OnHostError = nullptr;
  EXPECT_EQ(Run("{ addColornamesToStrings(nil); say.text(\"not reached\"); }"),
            "stopped: No string list given\n");
}

TEST_F(ScriptBindings, SettingsByNameWithOnChangedGettingTheParameterAndItsOldValue) {
  common::testing::TTempFolder folder("qev_script_settings_");
  conf = std::make_unique<TConfigManager>("qev", folder.Path().string());
  // The section main exists before the script starts. Asking for the section Mine creates it, so
  // the script counts two sections, the new one with no parameters.
  conf->Sections("main").RegisterParam("volume", cpInt, std::int32_t{5});
  const std::string program = R"(
TConfigSection kept;
void changed(TConfigParam p, variant old) {
  say.text(p.Owner.Name + "/" + p.Name + " " + VarToStr(old) + " -> " + VarToStr(p.Value));
}
void settings() {
  TConfigSection s = conf.Sections["Mine"];
  say.text(IntToStr(s.Count) + " " + IntToStr(conf.count));
  say.text("[" + VarToStr(s.Params["nothing"]) + "]");
  s.Params["nothing"] = 1;
  TConfigParam p = s.RegisterParam("level", cpInt, 3);
  p.onChanged = "changed";
  s.Params["level"] = 7;
  p.Value = 8;
  p.Value = 8;
  say.text(VarToStr(conf["mine"]["level"]) + " " + VarToStr(conf["main"]["volume"]));
  p.onChanged = "chanegd";
  TConfigManager own = new TConfigManager("own_settings");
  own["a"].RegisterParam("b", cpStr, "z");
  kept = own["a"];
  say.text(own.Name + " " + kept.Params["b"]);
}
void afterOwnerGone() { say.text(IntToStr(kept.Count)); }
{ }
)";
  ASSERT_EQ(Run(program), "");
  // The change from 3 to 7 and then to 8 calls the handler twice; the second assignment of 8
  // changes nothing and so makes no line. Section names are kept in lower case, which is why
  // "Mine" comes back as "mine". The misspelt handler name is refused at the assignment.
  EXPECT_EQ(Call("settings"),
            "0 2\n"
            "error TConfigManager.PARAMS.GET: nothing: parameter don't registered!\n"
            "[]\n"
            "error TConfigManager.PARAMS.SET: nothing: parameter don't registered!\n"
            "mine/level 3 -> 7\n"
            "mine/level 7 -> 8\n"
            "8 5\n"
            "error TConfigManager.ONCHANGED.SET: Method event not found: chanegd\n"
            "own_settings z\n");
  // The script's own manager went with its last reference: its section is refused, not read.
  EXPECT_EQ(Call("afterOwnerGone"), "error TConfigManager.COUNT: The settings are gone\n0\n");
  // After the engine goes, the handler it left on the extension's setting does nothing.
  TConfigParam* level = conf->Sections("mine").ParamByName("level");
  ASSERT_NE(level, nullptr);
  ASSERT_TRUE(level->OnChanged);
  // The parameter belongs to the extension's settings and outlives the engine, so its OnChanged is
  // still set and is called by SetValue below. The handler must notice that the engine and the
  // host's Alive mark are gone and not enter the script.
  Engine.reset();
  Host.Alive.reset();
  level->SetValue(std::int32_t{9});
  conf.reset();
}

// A property a script writes reaches REAPER under its own key and reads back as written.
TEST_F(ScriptBindings, WritablePropertiesRoundTripThroughReaper) {
  LoadProject("<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  <TRACK\n    NAME one\n    <ITEM\n"
              "      POSITION 1\n      LENGTH 2\n      NAME clip\n      <SOURCE WAVE\n"
              "        FILE a.wav\n      >\n    >\n  >\n  <TRACK\n    NAME two\n  >\n>\n");
  MediaTrack* track = ReaperApi.GetTrack(nullptr, 0);
  MediaItem* item = ReaperApi.GetTrackMediaItem(track, 0);
  MediaItem_Take* take = ReaperApi.GetActiveTake(item);
  // These helpers build functions that read a value straight from REAPER by its key. A property
  // that was only remembered in the wrapper, or written under a wrong key, would read back
  // correctly in the script but fail here.
  const auto trackInfo = [track](const char* key) {
    return [track, key] { return ReaperApi.GetMediaTrackInfo_Value(track, key); };
  };
  const auto itemInfo = [item](const char* key) {
    return [item, key] { return ReaperApi.GetMediaItemInfo_Value(item, key); };
  };
  const auto takeInfo = [take](const char* key) {
    return [take, key] { return ReaperApi.GetMediaItemTakeInfo_Value(take, key); };
  };
  // REAPER gives both ends of the loop in one call; the flag chooses which of them is returned.
  const auto loop = [](bool end) {
    return [end] {
      double start = 0, stop = 0;
      ReaperApi.GetSet_LoopTimeRange2(nullptr, false, true, &start, &stop, false);
      return end ? stop : start;
    };
  };
  const auto grid = [] {
    double division = 0;
    ReaperApi.GetSetProjectGrid(nullptr, false, &division, nullptr, nullptr);
    return division;
  };
  struct Case {
    const char* Object; // t track, i item, k take, p project, g grid
    const char* Property;
    // Value is source text pasted into the program, Read is how the script prints the property
    // afterwards, and Stored is the number REAPER must hold. For "muted" these are true, True and
    // 1.
    const char* Value;
    const char* Read; // as VarToStr gives the property back
    std::function<double()> Reaper;
    double Stored;
  };
  // The cases share one project and build on each other. The take's Phase turns the volume of 0.5
  // set before it into -0.5, and LoopEndPos comes before LoopStartPos so that the start of 2 is
  // set below an end of 6.
  const Case cases[] = {
      {"t", "Volume", "0.25", "0.25", trackInfo("D_VOL"), 0.25},
      {"t", "Pan", "-0.5", "-0.5", trackInfo("D_PAN"), -0.5},
      {"t", "muted", "true", "True", trackInfo("B_MUTE"), 1},
      {"t", "phase", "true", "True", trackInfo("B_PHASE"), 1},
      {"t", "soloed", "2", "2", trackInfo("I_SOLO"), 2},
      {"t", "recArmed", "true", "True", trackInfo("I_RECARM"), 1},
      {"t", "numChannels", "6", "6", trackInfo("I_NCHAN"), 6},
      {"t", "folderDepth", "1", "1", trackInfo("I_FOLDERDEPTH"), 1},
      {"t", "showInTCP", "false", "False", trackInfo("B_SHOWINTCP"), 0},
      {"t", "playOffset", "0.125", "0.125", trackInfo("D_PLAY_OFFSET"), 0.125},
      {"t", "MidiHOut", "33", "33", trackInfo("I_MIDIHWOUT"), 33},
      {"t", "selected", "true", "True", trackInfo("I_SELECTED"), 1},
      {"i", "Position", "3.5", "3.5", itemInfo("D_POSITION"), 3.5},
      {"i", "Length", "1.25", "1.25", itemInfo("D_LENGTH"), 1.25},
      {"i", "Loop", "false", "False", itemInfo("B_LOOPSRC"), 0},
      {"i", "Muted", "true", "True", itemInfo("B_MUTE_ACTUAL"), 1},
      {"i", "fadeinLength", "0.5", "0.5", itemInfo("D_FADEINLEN"), 0.5},
      {"i", "groupID", "3", "3", itemInfo("I_GROUPID"), 3},
      {"i", "Locked", "true", "True", itemInfo("C_LOCK"), 1},
      {"i", "selected", "true", "True", itemInfo("B_UISEL"), 1},
      {"k", "Volume", "0.5", "0.5", takeInfo("D_VOL"), 0.5},
      {"k", "Phase", "true", "True", takeInfo("D_VOL"), -0.5}, // the volume above, inverted
      {"k", "playRate", "2", "2", takeInfo("D_PLAYRATE"), 2},
      {"k", "Pitch", "-3", "-3", takeInfo("D_PITCH"), -3},
      {"k", "startOffset", "0.75", "0.75", takeInfo("D_STARTOFFS"), 0.75},
      {"k", "preservePitch", "true", "True", takeInfo("B_PPITCH"), 1},
      {"p", "Position", "4.5", "4.5", [] { return ReaperApi.GetCursorPosition(); }, 4.5},
      {"p", "LoopEndPos", "6", "6", loop(true), 6},
      {"p", "LoopStartPos", "2", "2", loop(false), 2},
      {"g", "Division", "0.5", "0.5", grid, 0.5},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.Object) + "." + test.Property);
    Output.clear();
    // For the first case the statement reads t.Volume = 0.25; say.text(VarToStr(t.Volume)). All
    // five objects are looked up each time, so every case can name its object by one letter.
    const std::string program =
        "{ TProject p = activeProject; TTrack t = p.tracks[0]; TItem i = t[0]; "
        "TTake k = i.activeTake; TGrid g = p.Grid; " +
        std::string(test.Object) + "." + test.Property + " = " + test.Value +
        "; say.text(VarToStr(" + test.Object + "." + test.Property + ")); }";
    EXPECT_EQ(Run(program), std::string(test.Read) + "\n");
    // An exact comparison is possible because all the stored values are whole numbers or fractions
    // such as 0.125 that binary floating point holds exactly.
    EXPECT_EQ(test.Reaper(), test.Stored);
  }
  Output.clear();
  // Names are text and do not fit the table of numbers. The track's name is also read from its
  // state, to show that it did not stay in the wrapper.
  EXPECT_EQ(Run("{ TProject p = activeProject; TTrack t = p[1]; t.name = \"lead\"; TTake k = "
                "p[0][0].activeTake; k.name = \"take\"; say.text(t.name + \" \" + "
                "t.getStateValue(\"NAME\", 1) + \" \" + k.shortName); }"),
            "lead lead take\n");
}

// The project's validateTrack refuses a deleted track's wrapper both while the wrapper still
// exists and once its cache has freed it.
TEST_F(ScriptBindings, ADeletedTracksWrapperFailsValidateTrack) {
  LoadProject("<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  <TRACK\n    NAME one\n  >\n"
              "  <TRACK\n    NAME two\n  >\n>\n");
  const std::string program = R"(
TTrack kept;
string yn(bool b) { return b ? "yes" : "no"; }
void keep() { kept = activeProject.tracks[0]; say.text(yn(activeProject.validateTrack(kept))); }
void check() {
  say.text(yn(activeProject.validateTrack(kept)) + " " + yn(validateTrack(kept)) + " " +
           yn(activeProject.validateTrack(activeProject.tracks[0])));
}
{ }
)";
  ASSERT_EQ(Run(program), "");
  EXPECT_EQ(Call("keep"), "yes\n");
  sim::SimProject& project = sim::Session().CurrentProject();
  project.DeleteTrack(*project.Tracks[0]);
  // Nothing has looked the track up since: the wrapper is still there.
  EXPECT_EQ(Call("check"), "no no yes\n");
  ObjectsMayBeRemoved();
  // This lookup makes the cache drop the wrapper of the deleted track, so the second check meets
  // the other case, a reference that reads as nil.
  ASSERT_EQ(reaper::activeProject()->tracks(0)->name(), "two");
  EXPECT_EQ(Call("check"), "no no yes\n");
}

// say.track and say.item speak what the describers make of the wrapper, in the default profile;
// nil asks the user to select one first.
TEST_F(ScriptBindings, SayTrackAndSayItemSpeakTheDescriptions) {
  LoadProject("<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  <TRACK\n    NAME lead\n    <ITEM\n"
              "      POSITION 1\n      LENGTH 2\n      NAME clip\n    >\n  >\n>\n");
  common::testing::TTempFolder folder("qev_script_say_");
  const TDirsRecord savedDirs = TDirs;
  TDirs.Profiles = (folder.Path() / "profiles").string();
  conf = std::make_unique<TConfigManager>("qev", folder.Path().string());
  // The settings the speech and the profile use are registered by hand, since no full start of the
  // extension has done it; they must exist before the profile is made.
  conf->Sections("main").RegisterParam("beep_enabled", cpBool, false);
  conf->Sections("profiles").RegisterParam("current", cpEnum, 0, true).addEnum("default");
  profile = std::make_unique<TProfile>();
  std::vector<std::string> spoken;
  RememberUiThread();
  SetScreenreaderMode(srComInterfaces);
  SetScreenreaderMuted(false);
  // Speech for these calls goes to the screen reader's queue and not through Host.Say, so it is
  // collected here and Run is expected to return an empty text.
  SpeechQueue = {[&](const std::string& text) { spoken.push_back(text); }, [] {}};
  EXPECT_EQ(Run("{ TTrack t = activeProject.tracks[0]; say.track(t); say.item(t[0]); "
                "say.item(nil); }"),
            "");
  // The queue's function refers to the local list spoken and has to be removed before the test
  // ends.
  SpeechQueue = {};
  ScreenreaderDone();
  SetScreenreaderMode(srNone);
  ScreenreaderDone();
  profile.reset();
  conf.reset();
  TDirs = savedDirs;
  // The results are judged only after the global state is put back, so a failed assertion that
  // leaves the test early does not disturb the tests after it.
  ASSERT_EQ(spoken.size(), 3u);
  // Only a part of each text is looked for, because the full wording depends on the profile. With
  // no language loaded the last text is the key itself.
  EXPECT_NE(spoken[0].find("lead"), std::string::npos) << spoken[0];
  EXPECT_NE(spoken[1].find("clip"), std::string::npos) << spoken[1];
  EXPECT_NE(spoken[2].find("_app_select_item_first"), std::string::npos) << spoken[2];
}

// Each model class lists the methods scripts see: every one is bound with that declaration.
TEST_F(ScriptBindings, EveryMethodTheModelClassesDeclareIsBoundAsDeclared) {
  // Parses each declaration text with the engine's own parser and compares it with the member that
  // was really bound. A failed ASSERT leaves only this lambda, so the remaining classes are still
  // checked.
  const auto check = [this](const char* className, std::span<const std::string_view> methods) {
    const script::ClassDef* cls = Engine->FindClass(className);
    ASSERT_NE(cls, nullptr) << className;
    for (std::string_view text : methods) {
      script::Signature declared;
      std::string error;
      ASSERT_TRUE(script::ParseDeclaration(text, declared, error)) << text << ": " << error;
      // Members are looked up by their upper-case name, while the declaration keeps the spelling
      // authors see.
      const script::MemberDef* bound = Engine->FindMember(cls, script::UpperName(declared.name));
      ASSERT_NE(bound, nullptr) << className << "." << declared.name;
      EXPECT_EQ(bound->sig.resultType, declared.resultType) << text;
      ASSERT_EQ(bound->sig.params.size(), declared.params.size()) << text;
      for (std::size_t i = 0; i < declared.params.size(); ++i) {
        const script::ParamDef& a = bound->sig.params[i];
        const script::ParamDef& b = declared.params[i];
        // Names and types of the parameters count as well as their defaults, so changing a default
        // in only one of the two places fails here.
        EXPECT_TRUE(a.name == b.name && a.typeName == b.typeName && a.hasDefault == b.hasDefault &&
                    a.defaultName == b.defaultName && a.defaultValue.kind == b.defaultValue.kind &&
                    a.defaultValue.i == b.defaultValue.i && a.defaultValue.s == b.defaultValue.s)
            << text << ": parameter " << i;
      }
    }
  };
  check("reaper", reaper::ScriptMethods);
  check("TProject", TProject::ScriptMethods);
  check("TTrack", TTrack::ScriptMethods);
  check("TItem", TItem::ScriptMethods);
  check("TTake", TTake::ScriptMethods);
}

TEST_F(ScriptBindings, TheActiveMarkerIsFoundAgainByItsNumberAndIsNilOnceItsMarkerIsGone) {
  LoadProject("<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  MARKER 1 0 Intro 0 0\n"
              "  MARKER 2 8 Verse 0 0\n  MARKER 3 16 Outro 0 0\n>\n");
  const std::string program = R"(
TProjectMarkers markers;
void keep() {
  markers = activeProject.projectMarkers;
  markers.Active = markers[1];
}
void read() {
  if (assigned(markers.Active))
    say.text(markers.Active.Name + " " + IntToStr(markers.Active.Index));
  else
    say.text("nil");
}
{ }
)";
  ASSERT_EQ(Run(program), "");
  EXPECT_EQ(Call("keep"), "");
  EXPECT_EQ(Call("read"), "Verse 1\n");
  // The next command refills the list: the marker before it is gone and it was renamed.
  sim::SimProject& project = sim::Session().CurrentProject();
  // Marker 1 goes, so Verse moves from index 1 to 0 while its number stays 2. Raising
  // ActionCounter stands for the next command and makes the lists read REAPER again.
  ASSERT_TRUE(sim::DeleteProjectMarker(project, 1, false));
  ASSERT_TRUE(sim::SetProjectMarker(project, {2, false, 8, 0, "Verse two", 0}));
  ++ActionCounter;
  EXPECT_EQ(Call("read"), "Verse two 0\n");
  // Deleted in REAPER behind the list's back: nil at the next command's first read, and a new
  // marker given the same number later is not made active by it.
  ASSERT_TRUE(sim::DeleteProjectMarker(project, 2, false));
  ++ActionCounter;
  EXPECT_EQ(Call("read"), "nil\n");
  // The new marker really gets the number 2, so a list that still remembered the old number would
  // now speak "Bridge".
  ASSERT_EQ(sim::AddProjectMarker(project, {2, false, 4, 0, "Bridge", 0}, 2), 2);
  ++ActionCounter;
  EXPECT_EQ(Call("read"), "nil\n");
}

TEST_F(ScriptBindings, ATakeGivesItsStretchAndTakeMarkersEffectsAndEnvelopes) {
  LoadProject("<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  TEMPO 120 4 4\n  <TRACK\n    NAME Lead\n"
              "    <ITEM\n      POSITION 10\n      LENGTH 8\n      NAME clip\n"
              "      SM 1 1 + 2.5 2 + 4 5\n      TKM 3 Verse 0\n      TKM 6 \"\" 0\n"
              "      <SOURCE WAVE\n        FILE a.wav\n      >\n    >\n  >\n>\n");
  TProject& project = *reaper::activeProject();
  // The script's activeTake is found through the last used slot, so the item has to be set there
  // first.
  project.SetLastUsedSlot(project.tracks(0)->items(0));
  // The item starts at 10. A marker's Position counts from there, while FindNearest, Add and
  // LastDelPos use project time: 12.4 is 2.4 into the item and nearest to the marker at 2.5, index
  // 1. Add(16) lands at 6, behind the others, as index 3. For the take markers at 3 and 6, 15.5 is
  // nearest to the second. Deleting the active stretch marker makes Active nil.
  EXPECT_EQ(Run(R"(
string yn(bool b) { return b ? "yes" : "no"; }
{
  TTake take = activeTake;
  TStretchMarkers stretch = take.StretchMarkers;
  say.text(IntToStr(stretch.Count) + " " + yn(stretch.Owner == take) + " " + FloatToStr(stretch[1].Position) + " " + FloatToStr(stretch[1].sourcePosition) + " " + IntToStr(stretch.FindNearest(12.4).Index));
  TStretchMarker added = stretch.Add(16);
  stretch.Active = added;
  say.text(IntToStr(stretch.Count) + " " + IntToStr(added.Index) + " " + yn(stretch.Active == added) + " " + yn(added.Owner == stretch));
  say.text(yn(added.Delete()) + " " + IntToStr(stretch.Count) + " " + FloatToStr(stretch.LastDelPos) + " " + yn(assigned(stretch.Active)));
  TTakeMarkers marks = take.TakeMarkers;
  say.text(IntToStr(marks.Count) + " " + marks[0].Name + " " + yn(marks.Owner == take) + " " + yn(marks.FindNearest(15.5) == marks[1]));
  marks[1].Name = "Coda";
  say.text(marks[1].Name + " " + yn(marks[0].Delete()) + " " + IntToStr(marks.Count) + " " + marks[0].Name);
  TFX synth = take.addFxByName("Sim Synth");
  say.text(synth.Name + " " + yn(take.FX.ownerIsTake) + " " + yn(take.FX.OwnerTake == take) + " " + yn(assigned(take.FX.OwnerTrack)));
  say.text(IntToStr(take.Envelopes.Count) + " " + yn(take.Envelopes.Owner == take));
}
)"),
            "3 yes 2.50000 2.00000 1\n"
            "4 3 yes yes\n"
            "yes 3 16.00000 no\n"
            "2 Verse yes yes\n"
            "Coda yes 1 Coda\n"
            "VSTi: Sim Synth (Sim Audio) yes yes no\n"
            "0 yes\n");
}

// What each describer of `say` speaks for the objects of its class, through the speech output
// the screen reader is given; objects of another class are not described.
TEST_F(ScriptBindings, TheDescribersSpeakTheirObjectsByTheProfile) {
  common::testing::TTempFolder folder("qev_script_describers_");
  const std::string saved = TDirs.Profiles;
  TDirs.Profiles = (folder.Path() / "profiles").string();
  conf = std::make_unique<TConfigManager>("qev", folder.Path().string());
  conf->Sections("profiles").RegisterParam("current", cpEnum, 0, true).addEnum("default");
  profile = std::make_unique<TProfile>();
  // These switches decide what is spoken and in which cases: with number, type and name on, the
  // first marker becomes "3 _app_marker Chorus". Points use point_list, where only the number is
  // added.
  for (const char* section : {"markers", "point_list"}) {
    profile->Sections(section).SetParams("speak_number", true);
  }
  profile->Sections("markers").SetParams("speak_type", true);
  profile->Sections("markers").SetParams("speak_name", true);
  RememberUiThread();
  const int mode = ScreenreaderMode();
  SetScreenreaderMode(srTooltips);
  // Whatever a test before left of the output's state: no muting, no joining of texts.
  SetScreenreaderMuted(false);
  ScreenreaderResetJoining();
  // The prefix "heard" marks text that came through the speech queue, so it cannot be mistaken for
  // a line of say.text in the same Output.
  SpeechQueue.Queue = [this](const std::string& text) { Output += "heard " + text + "\n"; };
  // The two lines with number 1 are the start and the end of one region, so the project has one
  // marker and one region. The second volume point has a gain of 0.5, which is 20 * log10(0.5) =
  // -6.02 dB.
  LoadProject("<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  TEMPO 120 4 4\n"
              "  MARKER 3 1 Chorus 0 0\n  MARKER 1 4 Verse 1 0\n  MARKER 1 8 \"\" 1\n"
              "  <TEMPOENVEX\n    PT 0 120 1\n    PT 4 90.5 0 262147\n  >\n"
              "  <TRACK\n    NAME Lead\n"
              "    <VOLENV2\n      ACT 1 -1\n      VIS 1 1 1\n      ARM 0\n"
              "      PT 0 1 0\n      PT 2 0.5 0\n    >\n"
              "    <ITEM\n      POSITION 10\n      LENGTH 8\n      NAME clip\n"
              "      SM 1 1 + 2.5 2 + 4 5\n      TKM 3 Verse 0\n"
              "      <SOURCE WAVE\n        FILE a.wav\n      >\n    >\n  >\n>\n");
  TProject& project = *reaper::activeProject();
  project.SetLastUsedSlot(project.tracks(0)->items(0));
  // An extra true asks for the short form: the tempo without time signature and shape, or the
  // envelope's name without its points. An object of a wrong class and nil say nothing and report
  // no error.
  const struct {
    std::string Statement;
    std::string Heard;
  } cases[] = {
      {"say.projectMarker(activeProject.projectMarkers[0]);", "heard 3 _app_marker Chorus\n"},
      {"say.projectRegion(activeProject.projectRegions[0], false, true);",
       "heard 1 _app_region Verse\n"},
      // A region given as a marker is a marker; a marker is no region (a beep, no words).
      {"say.projectMarker(activeProject.projectRegions[0]);", "heard 1 _app_marker Verse\n"},
      {"say.projectRegion(activeProject.projectMarkers[0]);", ""},
      {"say.tempoMarker(activeProject.tempoMarkers[1]);",
       "heard 90.50 _app_tempo 3/4 _app_linear\n"},
      {"say.tempoMarker(activeProject.tempoMarkers[1], true);", "heard 90.50 _app_tempo\n"},
      {"say.envelope(firstTrack.Envelopes[0]);", "heard Volume _app_of_envelope_points\n"},
      {"say.envelope(firstTrack.Envelopes[0], true);", "heard Volume\n"},
      {"say.envelopePoint(firstTrack.Envelopes[0].Points[1]);", "heard 2 -6.02 dB _app_linear\n"},
      {"say.envelopeItem(firstTrack.Envelopes[0]);", ""},
      {"say.takeMarker(activeTake.TakeMarkers[0]);", "heard 1 Verse\n"},
      // Half a second later than its source (no language texts here: the keys are spoken).
      {"say.stretchMarker(activeTake.StretchMarkers[1]);",
       "heard 2 _app_marker +_app_pos_mlseconds. _app_stretch\n"},
      {"say.envelope(nil); say.envelopePoint(firstTrack); say.takeMarker(nil, true);", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Statement);
    EXPECT_EQ(Run("{ " + c.Statement + " }"), c.Heard);
    // Run appends to Output, so it is emptied for the next statement.
    Output.clear();
  }
  // The queue's function holds the fixture's address, and the queue is global, so it must be
  // emptied before the fixture goes.
  SpeechQueue = {};
  SetScreenreaderMode(mode);
  profile.reset();
  conf.reset();
  TDirs.Profiles = saved;
}

// The script's colour names are the host table's keys, entry by entry, in the same order.
TEST(ScriptColors, EveryScriptColourNamesTheHostsColourOfItsOrdinal) {
  const TStringList names = Explode(",", ScriptColorNames);
  // The script has one name more than the host's table: clUnknown, which stands last so that it
  // does not shift the ordinals of the real colours.
  ASSERT_EQ(names.size(), static_cast<std::size_t>(NamedColorCount) + 1);
  for (int i = 0; i < NamedColorCount; ++i) {
    std::string key;
    // A script name is "cl" and the host's key without its underscores. Only the script's name is
    // lower-cased before the comparison, so the host's keys have to be in lower case already.
    for (char c : std::string(NamedColors[i].Key)) {
      if (c != '_') {
        key += c;
      }
    }
    EXPECT_EQ(LowerCaseAscii(names[static_cast<std::size_t>(i)]), "cl" + key) << "ordinal " << i;
  }
  EXPECT_EQ(names.back(), "clUnknown");
}

} // namespace
} // namespace qev::ext::testing
