// A development chat room end to end, in one process and in virtual time: the package
// tests/client/rooms/packages/rcha/lobby opened from the main window as its serving window, two
// test clients connected from its development menu, each a local user of its own. The user's
// side is a transcript: the keys pressed on a window's form in, what the screen reader says and
// the sounds the client plays out. The screen reader is the stand-in Tolk library that records
// what it is given, and once this system's Tolk library over a speech-dispatcher daemon of the
// test's own, whose logger writes what it speaks to a file (speech-dispatcher comes from
// scripts/install-deps.sh).
#include "client/cross_controls/CC.chatpanel.h"
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/CC.textedit.h"
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/msa.h"
#include "client/rooms/Interf.chatroom.h"
#include "client/shell/Interf.main.h"
#include "common/utf.h"
#include "platform/textcase.h"
#include "platform/ui/driver.h"
#include "platform/ui/shortcuts.h"
#include "tests/client/cross_controls/speech/speech_fixture.h"
#include "tests/client/rooms/chat_room_fixture.h"
#include "tests/client/rooms/dev_package_fixture.h"
#include "tests/client/rooms/transcript_record.h"
#include "tests/client/shell/main_interf_fixture.h"
#include "tests/common/speechd_daemon.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace qev::client::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ui::ScAlt;
using platform::ui::ScCtrl;
using platform::ui::ScShift;

constexpr int VkReturn = 0x0D, VkF5 = 0x74;

// The lines of a record: the stand-in's calls, or what the daemon's logger spoke.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

class DevChatRoomEndToEnd : public MainInterfTest {
protected:
  DevChatRoomEndToEnd() {
    RegisterChatRoomScripts();
    // The main window opens real chat room windows.
    RegisterChatRoomConstructor();
  }
  ~DevChatRoomEndToEnd() override {
    for (TChatRoomInterf* window : {fClient2, fClient1, fServer})
      if (window != nullptr && IsOpen(window))
        window->Close(true);
    Drain();
    SpeechDone();
    SetSpeechSettings(fOldSettings);
  }

  // The client signed in, speaking through the Tolk library in `readers`, and the lobby package
  // in its development folder.
  void StartClient(const std::string& readers) {
    Start();
    Drain();
    SignInForRooms(*session, 1);
    AppParam(u"accessibility", u"blind_mode").SetValue(Variant(true));
    fReader.Mode = 1;
    fReader.Folder = readers;
    fOldSettings = SetSpeechSettings(&fReader);
    SpeechInit();
    ASSERT_TRUE(TolkLibraryLoaded());
    CopyFixturePackage(u"rcha", u"lobby");
  }

  static bool IsOpen(const TShellInterface* interf) {
    for (TShellInterface* open : OpenInterfaces())
      if (open == interf)
        return true;
    return false;
  }
  static platform::ui::TestDriver Keys(TChatRoomInterf& window) {
    return platform::ui::TestDriver(*window.Form());
  }
  // The sounds the client played since the last look, in lower case.
  std::string Sounds() { return PlayedSounds(Main().Audio()); }
  // The users' generated names in a text as the transcript calls them.
  std::string Named(std::string text) const {
    // The longer names first: "user1" is the start of "user12".
    std::vector<std::pair<std::string, std::string>> names = fNames;
    std::sort(names.begin(), names.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [name, said] : names)
      for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
        text.replace(at, name.size(), said);
    return text;
  }
  void Name(TChatRoomInterf& window, const std::string& said) {
    ASSERT_NE(window.User(), nullptr);
    fNames.emplace_back(common::Utf16ToUtf8(window.User()->StoredName()), said);
  }

  // What one step does, then what follows of it in virtual time: "> step", then what was said
  // and played. `spoken` gives the screen reader's new texts.
  void Step(const std::string& what, const std::function<void()>& act,
            const std::function<std::vector<std::string>()>& spoken) {
    act();
    Pass(300ms);
    fTranscript += "> " + what + "\n";
    for (const std::string& text : spoken())
      fTranscript += "  says: " + text + "\n";
    if (const std::string played = Sounds(); !played.empty())
      fTranscript += "  plays: " + played + "\n";
  }

  // The run every reader hears: the lobby opened, two clients connected with Alt+Shift+Ctrl+C,
  // a message typed in the first client, the second client's chat switched off with Ctrl+F5,
  // and the first client leaving.
  void Run(const std::function<std::vector<std::string>()>& spoken) {
    Step(
        "the main window opens the room @lobby",
        [&] {
          fServer = dynamic_cast<TChatRoomInterf*>(Main().startChatRoom(u"@lobby", 0));
          Drain();
        },
        spoken);
    ASSERT_NE(fServer, nullptr);
    ASSERT_TRUE(IsOpen(fServer)) << LogText();
    // The room's settings panel: its default button "done".
    Step(
        "server: enter", [&] { Keys(*fServer).Press(VkReturn); }, spoken);
    ASSERT_EQ(fServer->roomState(), rsDone);
    ASSERT_NE(fServer->ChatPanel(), nullptr);
    Name(*fServer, "Server");
    const auto connect = [&](TChatRoomInterf*& made) {
      const size_t before = OpenInterfaces().size();
      Keys(*fServer).Press('C', ScAlt | ScShift | ScCtrl);
      Drain();
      if (OpenInterfaces().size() > before)
        made = dynamic_cast<TChatRoomInterf*>(OpenInterfaces().front());
    };
    Step(
        "server: alt+shift+ctrl+c", [&] { connect(fClient1); }, spoken);
    ASSERT_NE(fClient1, nullptr);
    Name(*fClient1, "First");
    Step(
        "server: alt+shift+ctrl+c", [&] { connect(fClient2); }, spoken);
    ASSERT_NE(fClient2, nullptr);
    Name(*fClient2, "Second");
    for (TChatRoomInterf* window : {fServer, fClient1, fClient2}) {
      ASSERT_EQ(window->roomState(), rsDone);
      ASSERT_NE(window->ChatPanel(), nullptr);
      ASSERT_EQ(window->Control()->countUsers(), 3);
    }

    Step(
        "first, in its chat edit: shift+h, i, enter",
        [&] {
          fClient1->ChatPanel()->Edit()->setFocus();
          Keys(*fClient1).Press('H', ScShift);
          Keys(*fClient1).Press('I');
          Keys(*fClient1).Press(VkReturn);
        },
        spoken);
    EXPECT_EQ(common::Utf16ToUtf8(fClient1->ChatPanel()->Edit()->Text()), "");
    // The user who turns his chat off is told so in his chat; the others get no line for it, and
    // every window's copy of the user changes.
    Step(
        "second: ctrl+f5", [&] { Keys(*fClient2).Press(VkF5, ScCtrl); }, spoken);
    for (TChatRoomInterf* window : {fServer, fClient1, fClient2}) {
      TUser* second = window->Control()->findUserByID(fClient2->User()->ID());
      ASSERT_NE(second, nullptr);
      ASSERT_NE(second->PublicSection(), nullptr);
      EXPECT_FALSE(second->PublicSection()->Get(u"chat").GetValue().AsBoolean());
    }
    Step(
        "first closes its window",
        [&] {
          fClient1->Close(false);
          Drain();
        },
        spoken);
    EXPECT_FALSE(IsOpen(fClient1));
    fClient1 = nullptr;
    EXPECT_TRUE(IsOpen(fServer));
    EXPECT_TRUE(IsOpen(fClient2));
    EXPECT_EQ(fServer->Control()->countUsers(), 2);
    EXPECT_EQ(fClient2->Control()->countUsers(), 2);
  }

  // What the reader says and plays in the run, the users' names as the transcript calls them.
  // Each line reaches the windows of the others, the sender's own line only its window.
  static constexpr const char* Heard = R"(> the main window opens the room @lobby
> server: enter
  plays: user_connected.ogg
> server: alt+shift+ctrl+c
  says: First joins…
  plays: user_connected.ogg
> server: alt+shift+ctrl+c
  says: Second joins…
  says: Second joins…
  plays: user_connected.ogg
> first, in its chat edit: shift+h, i, enter
  says: you: Hi
  says: First: Hi
  says: First: Hi
  plays: message_out.ogg message_in.ogg
> second: ctrl+f5
  says: you turn the chat off…
  plays: chat_off.ogg
> first closes its window
  says: First leaves…
  says: First leaves…
  plays: user_disconnected.ogg
)";

  TTestSpeechSettings fReader;
  TSpeechSettings* fOldSettings = nullptr;
  TChatRoomInterf* fServer = nullptr;
  TChatRoomInterf* fClient1 = nullptr;
  TChatRoomInterf* fClient2 = nullptr;
  std::vector<std::pair<std::string, std::string>> fNames;
  std::string fTranscript;
};

TEST_F(DevChatRoomEndToEnd, JoinsAMessageTheChatSwitchAndALeaveAsTheUsersHearThem) {
  StartClient(std::string(QEV_FAKE_READERS) + "/full");
  TFakeTolk tolk;
  tolk.Take();
  Run([&] { return SpokenTexts(tolk.Take()); });
  EXPECT_EQ(Named(fTranscript), Heard);
}

TEST_F(DevChatRoomEndToEnd, ASpeechDispatcherDaemonSpeaksTheRun) {
#ifndef QEV_TOLK32_FOLDER
  FAIL() << "libTolk32.so was not built: libspeechd-dev is missing (scripts/install-deps.sh)";
#else
  ASSERT_TRUE(qev::testing::ProgramInstalled("speech-dispatcher") &&
              qev::testing::ProgramInstalled("spd-say"))
      << "speech-dispatcher is not installed (scripts/install-deps.sh installs it)";
  const fs::path folder =
      fs::temp_directory_path() / ("qev-rooms-speechd-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  qev::testing::UseSpeechdConfiguration(folder);
  unsetenv("QEV_TOLK_ECHO");
  // spd-say starts the test's daemon, and -w waits until the module has spoken: nothing here
  // waits on a clock.
  ASSERT_EQ(std::system("spd-say -w ready > /dev/null 2>&1"), 0);
  StartClient(QEV_TOLK32_FOLDER);
  Run([] { return std::vector<std::string>{}; });
  // While the library is still connected: the daemon drops what a client leaves unspoken.
  ASSERT_EQ(std::system("spd-say -w -P message done > /dev/null 2>&1"), 0);
  SpeechDone();
  std::vector<std::string> spoken;
  for (const std::string& line : Lines(qev::testing::ReadTextFile(folder / "spoken.log")))
    spoken.push_back(Named(line));
  std::vector<std::string> heard{"ready"};
  for (const std::string& line : Lines(Heard))
    if (line.starts_with("  says: ")) {
      // The daemon speaks the ellipsis as three dots.
      std::string said = line.substr(8);
      for (size_t at = said.find("\u2026"); at != std::string::npos; at = said.find("\u2026"))
        said.replace(at, std::string("\u2026").size(), "...");
      heard.push_back(said);
    }
  heard.push_back("done");
  EXPECT_EQ(spoken, heard);
  fs::remove_all(folder);
#endif
}

} // namespace
} // namespace qev::client::testing
