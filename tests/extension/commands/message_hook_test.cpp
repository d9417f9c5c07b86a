// The private messages worker threads post to REAPER's main window, each posted through the
// simulated window system and handled by the installed get-message hook on the UI loop.
#include "extension/commands/reacommands.hooks.h"
#include "extension/host/funcs.desktop.h"
#include "extension/host/glob.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/updater.h"
#include "extension/model/lilypond.app.h"
#include "extension/model/ureaper.h"
#include "platform/files.h"
#include "sim/reaper/sim_project.h"
#include "tests/extension/commands/command_model_fixture.h"

#include <filesystem>
#include <optional>

namespace qev::ext::testing {
namespace {

// Checks what the extension does on its UI loop when a private message reaches REAPER's main
// window: what it speaks, stores in its settings, shows in a message box or changes in the
// project. A test prepares settings, files or a project, posts a message with its two parameters,
// lets virtual time run and then looks at the results through the simulated system. The fixtures
// build on each other: the base one loads the texts and installs the hooks, and the derived ones
// add a project with a MIDI take or a recording desktop shell. Much of the state is global, so it
// has to be put back after each test.
constexpr const char* EnglishLanguageFile = "[English]\n"
                                            "_app_play=playing\n"
                                            "_app_pause=paused\n"
                                            "_app_record=recording\n"
                                            "_app_stop=stopped\n"
                                            "_app_done=done\n"
                                            "_app_no_updates=no updates\n"
                                            "_app_error=Error\n"
                                            "_app_title=Qev\n"
                                            "_app_update_found_algorithms=algorithms %s installed\n"
                                            "_app_update_found_application=install version %s?\n";

class MessageHook : public CommandModel {
protected:
  void SetUp() override {
    CommandModel::SetUp();
    Folder.Write("languages/en.lng", EnglishLanguageFile);
    // The list is built from the files in the languages folder, so en.lng has to be written before
    // this, and Init then takes an index into that list.
    lang->LoadList();
    ASSERT_TRUE(lang->Init(0));
    InstallHooks();
  }
  void TearDown() override {
    // The hooks go first, so that no message is handled while the rest is being taken down.
    RemoveHooks();
    DeveloperMode = false;
    // The registered events may hold references to locals of a test body that has already ended,
    // so they are dropped before the base class tears the command system down.
    TSectionCommon::ClearInitializedEvents();
    CommandModel::TearDown();
  }

  // Posts a message to REAPER's window and lets the loop handle it and finish speaking.
  void Post(std::uint32_t message, platform::WParam wParam = 0, platform::LParam lParam = 0) {
    // A failed assertion here leaves only this helper. The calling test goes on and fails at its
    // own checks.
    ASSERT_TRUE(platform::PostWindowMessage(MainHwnd, message, wParam, lParam));
    Wait(100ms);
  }
  // Reads the settings held in memory. Whether they were also saved has to be checked in qev.ini
  // itself.
  std::string Main(std::string_view key) {
    return ValueAsString(conf->Sections("main").GetParams(key));
  }
};

TEST_F(MessageHook, PlayStatesPeaksAndUpdateChecksHaveTheirEffects) {
  struct Case {
    std::uint32_t Message;
    platform::WParam WParam;
    platform::LParam LParam;
    std::vector<std::string> Heard;
  };
  // The play state is a set of bits in LParam: 1 playing, 2 paused, 4 recording. Paused wins over
  // recording, and recording over playing, so 6 (4 + 2) is heard as "paused" and 5 (4 + 1) as
  // "recording". The two messages for a finished check are silent.
  const Case cases[] = {
      {MsgPlayState, 0, 1, {"playing"}}, {MsgPlayState, 0, 5, {"recording"}},
      {MsgPlayState, 0, 6, {"paused"}},  {MsgPlayState, 0, 0, {"stopped"}},
      {MsgPlayState, 0, 2, {"paused"}},  {MsgUpdateNone, 0, 0, {"no updates"}},
      {MsgAppChecked, 0, 0, {}},         {MsgAlgChecked, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Message) + " " + std::to_string(c.LParam));
    // Each case is judged by its own speech, so what the case before it spoke is dropped.
    Spoken.clear();
    Post(c.Message, c.WParam, c.LParam);
    EXPECT_EQ(Spoken, c.Heard);
  }
}

TEST_F(MessageHook, PeaksSetOnlyThePositiveValues) {
  TSectionCommon::PendingPeakLeft = 0.0;
  TSectionCommon::PendingPeakRight = 0.25;
  // Peaks travel as whole thousandths, the left one in WParam and the right one in LParam: 500
  // arrives as 0.5. The zero on the right must leave the 0.25 set above alone.
  ASSERT_TRUE(platform::PostWindowMessage(MainHwnd, MsgPeakValues, 500, 0));
  Sim.System().RunUntilIdle();
  EXPECT_DOUBLE_EQ(TSectionCommon::PendingPeakLeft, 0.5);
  EXPECT_DOUBLE_EQ(TSectionCommon::PendingPeakRight, 0.25);
  // The negative left value goes through the cast and must still count as not positive on arrival,
  // so 0.5 stays while 1250 becomes 1.25.
  ASSERT_TRUE(platform::PostWindowMessage(MainHwnd, MsgPeakValues,
                                          static_cast<platform::WParam>(-3), 1250));
  Sim.System().RunUntilIdle();
  EXPECT_DOUBLE_EQ(TSectionCommon::PendingPeakLeft, 0.5);
  EXPECT_DOUBLE_EQ(TSectionCommon::PendingPeakRight, 1.25);
}

TEST_F(MessageHook, UpdateMessagesStoreTheirDates) {
  Post(MsgAppChecked);
  EXPECT_TRUE(ParseCheckDate(Main("last_check_update_app")).has_value());
  // The two checks keep separate dates: a finished application check must not make the algorithms
  // look checked as well.
  EXPECT_EQ(Main("last_check_update_alg"), "");
  Post(MsgAlgChecked);
  EXPECT_TRUE(ParseCheckDate(Main("last_check_update_alg")).has_value());
  // Both dates are set by now, so they are emptied to show that the next message alone writes the
  // two of them.
  conf->Sections("main").SetParams("last_check_update_app", std::string());
  conf->Sections("main").SetParams("last_check_update_alg", std::string());
  Post(MsgUpdateNone);
  EXPECT_TRUE(ParseCheckDate(Main("last_check_update_app")).has_value());
  EXPECT_TRUE(ParseCheckDate(Main("last_check_update_alg")).has_value());
  // Saved to qev.ini at once.
  EXPECT_NE(Folder.Read("configurations/qev.ini").find("last_check_update_alg="),
            std::string::npos);
}

TEST_F(MessageHook, TheCompiledMessageReloadsTextsAndRunsTheInitializedEventsInOrder) {
  // The texts were loaded in SetUp without this key, so finding it later proves that the message
  // read the file again.
  Folder.Write("languages/en.lng",
               std::string(EnglishLanguageFile) + "_app_fresh=from the algorithms\n");
  std::vector<int> runs;
  // The returned number is the event's position in the list, counted from 0, which is also the
  // order in which the events run.
  EXPECT_EQ(TSectionCommon::AddInitializedEvent([&] { runs.push_back(1); }), 0);
  EXPECT_EQ(TSectionCommon::AddInitializedEvent([&] { runs.push_back(2); }), 1);
  DeveloperMode = true;
  Post(MsgAlgorithmsCompiled);
  EXPECT_EQ(lang->get("_app_fresh", g_male), "from the algorithms");
  EXPECT_EQ(runs, (std::vector<int>{1, 2}));
  EXPECT_EQ(Spoken, (std::vector<std::string>{"done"}));
  Spoken.clear();
  // "done" is meant for developers: outside developer mode the same message stays silent.
  DeveloperMode = false;
  Post(MsgAlgorithmsCompiled);
  EXPECT_TRUE(Spoken.empty());
}

TEST_F(MessageHook, ACompileInTemporaryDeveloperModeTurnsBothSettingsOff) {
  conf->Sections("main").SetParams("developer_mode_temp", true);
  conf->Sections("main").SetParams("developer_mode", true);
  ASSERT_TRUE(static_cast<bool>(conf->Save()));
  // Makes sure the file really holds the setting first. Without this, its absence at the end would
  // prove nothing.
  ASSERT_NE(Folder.Read("configurations/qev.ini").find("developer_mode_temp=1"), std::string::npos);
  DeveloperMode = true;
  Post(MsgAlgorithmsCompiled);
  EXPECT_FALSE(DeveloperMode);
  EXPECT_FALSE(ValueAsBool(conf->Sections("main").GetParams("developer_mode_temp")));
  EXPECT_FALSE(ValueAsBool(conf->Sections("main").GetParams("developer_mode")));
  // Saved at once: the file no longer holds them on.
  const std::string saved = Folder.Read("configurations/qev.ini");
  EXPECT_EQ(saved.find("developer_mode_temp=1"), std::string::npos) << saved;
  // This search can't be satisfied by the other key, since "developer_mode_temp=1" does not
  // contain "developer_mode=1". Both checks are needed.
  EXPECT_EQ(saved.find("developer_mode=1"), std::string::npos) << saved;
}

TEST_F(MessageHook, ALilypondErrorForATakeThatIsGoneIsDroppedAndALiveOneShown) {
  // Records for a null take and for a take REAPER no longer knows: no box, nothing kept (the
  // sanitizer build shows neither leaks).
  ASSERT_TRUE(TLilyPondError::Post(MainHwnd, std::make_unique<TLilyPondError>(nullptr, "x")));
  // The address of a live object that is not a take stands for a take that was deleted after the
  // message was posted. The handler has to ask REAPER whether the pointer is valid before it uses
  // it.
  ASSERT_TRUE(TLilyPondError::Post(
      MainHwnd, std::make_unique<TLilyPondError>(reinterpret_cast<MediaItem_Take*>(&Spoken),
                                                 "file.ly:1:2: error: gone")));
  Wait(10ms);
  EXPECT_TRUE(Sim.System().MessageBoxes().empty());

  std::string error;
  ASSERT_TRUE(sim::Session().CurrentProject().Load(
      "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  <TRACK\n    NAME A\n    <ITEM\n      POSITION 0\n"
      "      LENGTH 4\n      <SOURCE MIDI\n      >\n    >\n  >\n>\n",
      error))
      << error;
  // A null project means the current one, so this is the first item of the project just loaded.
  MediaItem_Take* take = ReaperApi.GetActiveTake(ReaperApi.GetMediaItem(nullptr, 0));
  ASSERT_NE(take, nullptr);
  ASSERT_TRUE(TLilyPondError::Post(MainHwnd, std::make_unique<TLilyPondError>(take, "bad note")));
  Wait(10ms);
  const auto boxes = Sim.System().MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "bad note");
  EXPECT_EQ(boxes[0].caption, "Error");
  // Type 0 is a plain box with an OK button. The caption comes from the language file's
  // _app_error.
  EXPECT_EQ(boxes[0].type, 0u);
  // The session outlives the test, so the loaded project is dropped here. The base fixture's own
  // TearDown does not do it.
  sim::ResetSession();
}

TEST_F(MessageHook, AMarkerIndexBeyondTheMarkersIsIgnored) {
  // LParam is the marker's index. This test adds no markers, so 3 lies past the end and -1 before
  // the start, and both must be caught by the range check.
  Post(MsgTalkingMarker, 0, 3);
  Post(MsgTalkingMarker, 0, -1);
  EXPECT_TRUE(Spoken.empty());
}

TEST_F(MessageHook, OnlyPrivateMessagesAreConsumedAndTheHookInstallsOnce) {
  // Called directly to see the return value: true means the hook consumed the message, false
  // leaves it to REAPER, whose own commands must still get through.
  EXPECT_FALSE(GetMessageHookProc({MainHwnd, WmCommand, 40044, 0}));
  EXPECT_FALSE(GetMessageHookProc({MainHwnd, platform::WmUser + 5, 0, 0}));
  EXPECT_TRUE(GetMessageHookProc({MainHwnd, MsgAlgChecked, 0, 0}));
  // The numbers are written out instead of using the constants, so a changed constant shows up
  // here as a message that is no longer found.
  for (std::uint32_t number : {110253u, 111339u, 114925u, 115405u, 118506u, 118507u, 118509u,
                               119531u, 130797u, 130798u, 130804u, 130805u, 130807u}) {
    EXPECT_NE(FindPrivateMessage(number), nullptr) << number;
  }
  const std::size_t hooks = Sim.System().HookCount();
  // SetUp has already installed the hooks, so a second call must add nothing, or each message
  // would be handled twice.
  InstallHooks();
  EXPECT_EQ(Sim.System().HookCount(), hooks);
  // TearDown removes the hooks again, so removing them twice has to be harmless.
  RemoveHooks();
  EXPECT_EQ(Sim.System().HookCount(), hooks - 2); // the message and the focus hook
  EXPECT_FALSE(MessageHookInstalled());
  // No hook, no handling: the message reaches REAPER's window, which ignores it.
  Post(MsgPlayState, 0, 1);
  EXPECT_TRUE(Spoken.empty());
}

// A take of one item four seconds long, with a MIDI source holding one note.
constexpr const char* OneTakeProject =
    "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  <TRACK\n    NAME A\n    <ITEM\n      POSITION 0\n"
    "      LENGTH 4\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n        E 0 90 30 40\n"
    "        E 960 80 30 00\n        E 0 b0 7b 00\n      >\n    >\n  >\n>\n";

// What LilyPond writes: one track at 60 beats a minute, two notes of a beat each and a beat of
// rest, 480 ticks a beat: three seconds.
std::string LilypondMidiFile() {
  // The length is given because the bytes contain zeros, and a string built from the literal alone
  // would end at the first of them. It must be changed along with the bytes.
  const std::string track = std::string("\x00\xFF\x51\x03\x0F\x42\x40"
                                        "\x00\x90\x3C\x64"
                                        "\x83\x60\x80\x3C\x00"
                                        "\x00\x90\x40\x50"
                                        "\x83\x60\x80\x40\x00"
                                        "\x83\x60\xFF\x2F\x00",
                                        30);
  std::string file("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0MTrk", 18);
  // The track's length is four bytes with the highest first. Only the lowest is filled in, which
  // holds for tracks under 256 bytes; this one has 30.
  file += std::string{'\0', '\0', '\0', static_cast<char>(track.size())};
  return file + track;
}

class LilypondDone : public MessageHook {
protected:
  void SetUp() override {
    MessageHook::SetUp();
    // Saved before the first assertion of this SetUp, because TearDown runs even after a failed
    // one and copies this record back.
    fDirs = TDirs;
    TDirs.Temporaries = Folder.Path("temporaries");
    std::string error;
    ASSERT_TRUE(sim::Session().CurrentProject().Load(OneTakeProject, error)) << error;
    Item = ReaperApi.GetMediaItem(nullptr, 0);
    Take = ReaperApi.GetActiveTake(Item);
    ASSERT_NE(Take, nullptr);
    // The take's GUID without its braces and dashes.
    std::string guid = GuidToString(
        *static_cast<const TGUID*>(ReaperApi.GetSetMediaItemTakeInfo(Take, "GUID", nullptr)));
    // REAPER writes a GUID as 38 characters. Without the braces 36 are left, and without the four
    // dashes 32, which is the name the handler looks for in the temporaries folder.
    guid = guid.substr(1, guid.size() - 2);
    std::erase(guid, '-');
    ASSERT_EQ(guid.size(), 32u);
    MidiFile = "temporaries/" + guid + ".mid";
  }
  void TearDown() override {
    sim::ResetSession();
    TDirs = fDirs;
    MessageHook::TearDown();
  }

  // Counts the notes in the source the take has now, so the number changes once the source is
  // replaced: one note from the project, two from LilyPond's file.
  int Notes() {
    int notes = 0;
    (void)ReaperApi.MIDI_CountEvts(Take, &notes, nullptr, nullptr);
    return notes;
  }
  double Length() { return ReaperApi.GetMediaItemInfo_Value(Item, "D_LENGTH"); }
  // Searches the actions run since the test began, so a play started by an earlier message counts
  // too.
  bool Played() {
    for (const auto& run : Reaper->ActionsRun()) {
      if (run.Command == 40044) {
        return true;
      }
    }
    return false;
  }

  MediaItem* Item = nullptr;
  MediaItem_Take* Take = nullptr;
  std::string MidiFile;

private:
  TDirsRecord fDirs;
};

TEST_F(LilypondDone, TheTakesMidiFileBecomesItsSourceAndSetsTheItemsLength) {
  Folder.Write(MidiFile, LilypondMidiFile());
  PCM_source* before = ReaperApi.GetMediaItemTake_Source(Take);
  // WParam 0 asks for the new source without playback, and 1, further down, asks for playback as
  // well. LParam carries the take.
  Post(MsgLilypondDone, 0, reinterpret_cast<platform::LParam>(Take));
  EXPECT_EQ(Notes(), 2);
  EXPECT_DOUBLE_EQ(Length(), 3.0);
  EXPECT_NE(ReaperApi.GetMediaItemTake_Source(Take), before);
  // The old source was destroyed, the file deleted, and nothing played.
  EXPECT_FALSE(ReaperApi.ValidatePtr(before, "PCM_source*"));
  EXPECT_TRUE(sim::Session().OwnSources.empty());
  EXPECT_FALSE(platform::FileExists(Folder.Path(MidiFile)));
  EXPECT_FALSE(Played());

  // The first message deleted the file, so it is written again for the second.
  Folder.Write(MidiFile, LilypondMidiFile());
  Post(MsgLilypondDone, 1, reinterpret_cast<platform::LParam>(Take));
  EXPECT_TRUE(Played());
  EXPECT_TRUE(sim::Session().OwnSources.empty());
}

TEST_F(LilypondDone, AGoneTakeAMissingFileOrOneReaperCannotReadChangeNothing) {
  struct Case {
    const char* Name;
    bool Write;
    std::string Bytes;
    bool Alive;
  };
  // Each case breaks one condition. "cut short" keeps 30 bytes: 18 up to the track's length field
  // and 12 after it, although the header announces a longer track.
  const Case cases[] = {
      {"take gone", true, LilypondMidiFile(), false},
      {"no file", false, "", true},
      {"not a MIDI file", true, "MThd but not one", true},
      {"cut short", true, LilypondMidiFile().substr(0, 30), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Write) {
      Folder.Write(MidiFile, c.Bytes);
    }
    // For the take that is gone, the address of the case itself is sent, a valid address that
    // REAPER does not know as a take.
    const platform::LParam take =
        c.Alive ? reinterpret_cast<platform::LParam>(Take) : reinterpret_cast<platform::LParam>(&c);
    PCM_source* before = ReaperApi.GetMediaItemTake_Source(Take);
    // Playback is asked for each time, so the check below shows that a failed import does not play
    // the old notes.
    Post(MsgLilypondDone, 1, take);
    EXPECT_EQ(ReaperApi.GetMediaItemTake_Source(Take), before);
    EXPECT_EQ(Notes(), 1);
    EXPECT_DOUBLE_EQ(Length(), 4.0);
    EXPECT_FALSE(Played());
    // A file that was not used stays for a look at what went wrong.
    EXPECT_EQ(platform::FileExists(Folder.Path(MidiFile)), c.Write);
    EXPECT_TRUE(sim::Session().OwnSources.empty());
    // An unused file stays behind, and "no file" follows a case that leaves one, so the folder is
    // emptied after each round.
    std::filesystem::remove(Folder.Path(MidiFile));
  }
}

// Stands in for the desktop: it starts nothing, keeps each command line as one string with spaces
// between the arguments, and answers with Starts. A refused start is recorded too, so a test can
// tell a failed attempt from none.
class RecordingShell final : public TDesktopShell {
public:
  bool ShellOpen(const std::string&) override { return false; }
  bool StartProcess(const std::string& program, const std::vector<std::string>& args) override {
    Started.push_back(program);
    for (const std::string& arg : args) {
      Started.back() += " " + arg;
    }
    return Starts;
  }
  std::optional<TBrowser> DefaultBrowser() override { return std::nullopt; }
  void MessageBeep() override {}
  std::vector<std::string> Started;
  bool Starts = true;
};

class UpdaterNews : public MessageHook {
protected:
  void SetUp() override {
    MessageHook::SetUp();
    fDirs = TDirs;
    TDirs.Temporaries = Folder.Path("temporaries");
    TDirs.ExePath = Folder.Path("reaper");
    // The call returns the shell that was installed before, which TearDown must put back, because
    // Shell is destroyed along with the fixture.
    fPrevious = InstallDesktopShell(&Shell);
    // The update message carries no data: the handler takes the installer's name and version from
    // these globals, so they have to be set before it is posted.
    UpdateFileName = "setup-3.2.exe";
    UpdateVersion = "3.2";
  }
  void TearDown() override {
    InstallDesktopShell(fPrevious);
    UpdateFileName.clear();
    UpdateVersion.clear();
    TDirs = fDirs;
    MessageHook::TearDown();
  }
  bool Quit() {
    for (const auto& run : Reaper->ActionsRun()) {
      if (run.Command == 40004) {
        return true;
      }
    }
    return false;
  }

  RecordingShell Shell;

private:
  TDirsRecord fDirs;
  TDesktopShell* fPrevious = nullptr;
};

TEST_F(UpdaterNews, AnInstallerRunsOnYesAndIsListedForDeletionEitherWay) {
  const std::string installer = platform::JoinPath(TDirs.Temporaries, "setup-3.2.exe");
  // The answer is queued first, because the box opens and is answered while Post is still running
  // the loop.
  Sim.System().QueueMessageBoxAnswer(7); // no
  Post(MsgAppUpdateReady);
  auto boxes = Sim.System().MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "install version 3.2?");
  EXPECT_EQ(boxes[0].caption, "Qev");
  // Type 4 is a box with Yes and No buttons.
  EXPECT_EQ(boxes[0].type, 4u);
  EXPECT_TRUE(Shell.Started.empty());
  EXPECT_FALSE(Quit());
  EXPECT_EQ(Main("delete_files"), installer);

  Sim.System().QueueMessageBoxAnswer(6); // yes
  Post(MsgAppUpdateReady);
  EXPECT_EQ(Shell.Started,
            (std::vector<std::string>{installer + " /DIR=" + TDirs.ExePath + " /QEV"}));
  EXPECT_TRUE(Quit());
  // Paths are appended with "|" between them and repeats are kept, so the same installer is listed
  // twice after two messages.
  EXPECT_EQ(Main("delete_files"), installer + "|" + installer);
  EXPECT_NE(Folder.Read("configurations/qev.ini").find("delete_files="), std::string::npos);
}

TEST_F(UpdaterNews, AnInstallerThatDoesNotStartLeavesReaperRunningAndNoneAsksNothing) {
  Shell.Starts = false;
  Sim.System().QueueMessageBoxAnswer(6);
  Post(MsgAppUpdateReady);
  EXPECT_EQ(Shell.Started.size(), 1u);
  // REAPER is told to quit only after the installer has started. Here the start was tried and
  // refused, so it keeps running.
  EXPECT_FALSE(Quit());

  UpdateFileName.clear();
  conf->Sections("main").SetParams("delete_files", std::string());
  Post(MsgAppUpdateReady);
  // The one box is from the first message: with an empty file name there is nothing to ask and
  // nothing to list for deletion.
  EXPECT_EQ(Sim.System().MessageBoxes().size(), 1u);
  EXPECT_EQ(Main("delete_files"), "");
}

// REAPER's function table holds plain function pointers, which cannot capture anything, so the
// path that TestResources returns has to be a global.
std::string gResourcePath;
const char* TestResources() {
  return gResourcePath.c_str();
}

TEST_F(UpdaterNews, NewAlgorithmsMergeTheKeymapIntoReapersBindingsAndSpeakTheVersion) {
  const TDirsRecord dirs = TDirs;
  SetDirsBase(TDirs, Folder.Path("base"));
  // The two files bind different keys, so finding the first binding in REAPER's file afterwards
  // shows that it came from the keymap.
  Folder.Write("base/keymaps/advanced/reaper-kb.ini", "KEY 1 112 40001 0\r\n");
  Folder.Write("reaper/reaper-kb.ini", "KEY 1 113 40002 0\r\n");
  auto* const savedPath = ReaperApi.GetResourcePath;
  ReaperApi.GetResourcePath = &TestResources;
  // Without REAPER's folder nothing is written, but the news is told.
  gResourcePath.clear();
  Post(MsgAlgorithmsUpdated);
  EXPECT_EQ(Folder.Read("reaper/reaper-kb.ini"), "KEY 1 113 40002 0\r\n");
  gResourcePath = Folder.Path("reaper");
  Post(MsgAlgorithmsUpdated);
  // The table and the folders are shared with other tests, so both are restored before the last
  // checks.
  ReaperApi.GetResourcePath = savedPath;
  TDirs = dirs;
  EXPECT_NE(Folder.Read("reaper/reaper-kb.ini").find("KEY 1 112 40001 0"), std::string::npos);
  // Spoken is not cleared between the two messages, so the version is expected twice, once without
  // a merge and once with it.
  EXPECT_EQ(Spoken, (std::vector<std::string>(2, "algorithms 3.2 installed")));
}

} // namespace
} // namespace qev::ext::testing
