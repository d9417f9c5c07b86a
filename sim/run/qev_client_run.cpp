// qev-client-run: the community client's part of `make run`. The test community service
// (qev-service, a real Prosody on loopback, with the example rooms) starts; the simulated REAPER
// loads the extension, whose command (F5) opens the client as it ships, pointed at the service as
// a user's installation is. Alice signs in there with her number and the code the service says it
// sent, and opens a chess room. Bob, a second user in a client process of his own (the client
// driver), signs in with his key, joins the room and gets ready; Alice invites him and starts,
// and they play the four-move mate. Every line a user is told is printed with the user who heard
// it ("Alice: White to move"); a line starting with "- " says what a user does.
//
//   qev-client-run [--display] FOLDER
//
// FOLDER holds both users' installations and the programs' logs (made afresh). With --display,
// Alice's client shows a window on this display; else it runs headless. The exit status is 0 once
// both users were told the mate, 1 when a step did not come about in its bound (the reason on
// the error output).
#include "sim/driver/client_process.h"
#include "sim/driver/line_process.h"
#include "sim/driver/room_keys.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qev::sim::LineProcess;

constexpr const char* AliceNumber = "79001234567";
constexpr const char* BobNumber = "79007654321";
// Bounds on what the programs do in real time, not measures: a busy machine stays well inside.
constexpr auto StepBound = 30s;
constexpr auto StartBound = 90s;

// Why the run stopped.
struct Stop {
  std::string Reason;
};

void Say(const std::string& line) {
  std::cout << line << std::endl;
}

void WriteFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A program hard-linked into a folder (copied where links cannot be made): a client finds its
// libraries beside the program it runs in, and a symbolic link would name the build's folder.
void PlaceProgram(const fs::path& program, const fs::path& folder) {
  const fs::path placed = folder / program.filename();
  std::error_code linked;
  fs::create_hard_link(program, placed, linked);
  if (linked) {
    fs::copy_file(program, placed, fs::copy_options::overwrite_existing);
  }
}

// qev-service with the example rooms: where it listens, the authority it is trusted by, the
// users' keys it lists and the codes it "phones", read from its lines as they come.
class Service {
public:
  explicit Service(const fs::path& folder)
      : fProcess({QEV_SERVICE_PROGRAM, QEV_ROOM_FIXTURES, QEV_ROOM_PACKAGES},
                 folder / "service-errors.log") {
    const Clock::time_point deadline = Clock::now() + StartBound;
    for (std::string line; fProcess.ReadLine(line, deadline);) {
      Note(line);
      if (line.starts_with("xmpp port ")) {
        fPort = line.substr(10);
      } else if (line.starts_with("ca ")) {
        fCa = line.substr(3);
      } else if (line == "ready") {
        return;
      }
    }
    throw Stop{"the community service did not start (" + (folder / "service-errors.log").string() +
               ")"};
  }
  ~Service() {
    if (fProcess.Send("quit")) {
      fProcess.WaitForExit(StepBound);
    }
  }

  std::string Host() const { return "127.0.0.1:" + fPort; }
  const std::string& Ca() const { return fCa; }
  std::string KeyOf(const std::string& number) const {
    for (const std::string& line : fLines) {
      const std::string listed = "user " + number + " key ";
      if (line.starts_with(listed)) {
        std::istringstream words(line.substr(listed.size()));
        std::string key;
        words >> key;
        return key;
      }
    }
    return {};
  }
  // The code the service sent the number, once it has said so.
  std::string CodeSent(const std::string& number) {
    const Clock::time_point deadline = Clock::now() + StepBound;
    for (;;) {
      for (const std::string& line : fLines) {
        const std::string sent = "code " + number + " ";
        if (line.starts_with(sent)) {
          return line.substr(sent.size());
        }
      }
      std::string line;
      if (!fProcess.ReadLine(line, deadline)) {
        throw Stop{"the service sent no code to " + number};
      }
      Note(line);
    }
  }
  // The open chess room's number, once the service hosts one.
  std::optional<std::string> ChessRoom() {
    fProcess.Send("rooms");
    std::optional<std::string> room;
    const Clock::time_point deadline = Clock::now() + StepBound;
    for (std::string line; fProcess.ReadLine(line, deadline) && line != "rooms listed";) {
      std::istringstream words(line);
      std::string word, id, path;
      if (words >> word >> id >> path && word == "room" && path == "rgam/chess") {
        room = id;
      } else {
        Note(line);
      }
    }
    return room;
  }

private:
  void Note(const std::string& line) { fLines.push_back(line); }

  LineProcess fProcess;
  std::string fPort;
  std::string fCa;
  std::vector<std::string> fLines;
};

// Alice's client: the simulated REAPER with the extension, in an installation of her own, whose
// command (F5) opens the client; her keys go to it through a file qev-sim types from, and what
// the screen-reader library is given comes back on its output.
class ReaperUser {
public:
  ReaperUser(const fs::path& folder, const Service& service, bool display)
      : fFolder(folder), fKeys(folder / "keys"), fClose(folder / "close") {
    const fs::path resources = folder / "resources";
    const fs::path program = folder / "program";
    fs::create_directories(program);
    fs::create_directories(resources / "Qev" / "languages");
    fs::copy_file(fs::path(QEV_SOURCE_DIR) / "extension" / "resources" / "languages" / "en.lng",
                  resources / "Qev" / "languages" / "en.lng");
    WriteFile(resources / "Qev" / "algorithms" / "version.qev", "1.0.0.0\n");
    WriteFile(resources / "reaper-kb.ini", "KEY 1 116 _QEV_COMMUNITY_CLIENT 0\n");
    // The user agreed to the privacy terms at an earlier start; no number is signed in yet.
    WriteFile(resources / "Qev" / "configurations" / "app.ini",
              "[init]\r\nhost=" + service.Host() +
                  "\r\naccept_of_privacy=1\r\n[accessibility]\r\nspeech_mode=libTolk\r\n");
    WriteFile(fKeys, "");
    PlaceProgram(QEV_SIM_PROGRAM, program);
    for (const fs::path library : {QEV_CLIENT_LIBRARY, QEV_TOLK_LIBRARY, QEV_TOLK32_LIBRARY}) {
      fs::create_symlink(library, program / library.filename());
    }
    std::vector<std::string> environment = {"SSL_CERT_FILE=" + service.Ca(), "QEV_TOLK_ECHO=-",
                                            "XDG_CONFIG_HOME=" + (folder / "config").string(),
                                            "XDG_CACHE_HOME=" + (folder / "cache").string()};
    if (!display) {
      environment.push_back("QEV_UI_BACKEND=headless");
    }
    fProcess = std::make_unique<LineProcess>(
        std::vector<std::string>{(program / fs::path(QEV_SIM_PROGRAM).filename()).string(),
                                 "--plugin", QEV_EXTENSION_LIBRARY, "--resource-path",
                                 resources.string(), "--exe-path", program.string(),
                                 display ? "--display" : "--real-time", "--run-ms", "100",
                                 "--keys-from", fKeys.string(), "--close-when", fClose.string(),
                                 "--keys", "wait-for:_QEV_COMMUNITY_CLIENT F5"},
        folder / "qev-sim-errors.log", environment);
    if (!fProcess->Started()) {
      throw Stop{fProcess->Failure()};
    }
    fLog.open(folder / "qev-sim.txt", std::ios::binary);
  }

  // Keys typed in the client's window, after those before.
  void Press(const std::string& keys) { std::ofstream(fKeys, std::ios::app) << keys << "\n"; }
  // Waits until Alice is told `text`; what she is told meanwhile is printed.
  void Hears(const std::string& text, std::chrono::seconds bound = StepBound) {
    Await("Alice was not told \"" + text + "\"", bound, [&](const std::string& line) {
      return line.starts_with("speech") && line.find(text) != std::string::npos;
    });
  }
  // Waits until the client shows the window of that caption (qev-sim tells each window shown as
  // it types the keys).
  void Shows(const std::string& caption) {
    Await("the window \"" + caption + "\" was not shown", StepBound,
          [&](const std::string& line) { return line == "  window \"" + caption + "\" shown"; });
  }
  // Prints what she is told for a while.
  void ListenFor(std::chrono::milliseconds time) {
    const Clock::time_point deadline = Clock::now() + time;
    while (Clock::now() < deadline) {
      Listen(deadline);
    }
  }
  // Alice closes the window in front (the client's main window), and REAPER unloads the
  // extension and ends; false when it did not unload it or ended badly. On a display, the leak
  // checker of the sanitizer build takes minutes at the process's end: Qt WebEngine leaves its
  // thread pool running after the application ends, and what the client library keeps for the
  // process's life (its never-freed singletons) is unreachable once the library is unloaded, with
  // allocation stacks in code that is gone, which the checker looks up afresh frame by frame.
  // There, a REAPER that has unloaded the extension and has not ended a while later is ended; a
  // build without the checker ends at once.
  bool Close(bool display) {
    WriteFile(fClose, "");
    Clock::time_point deadline = Clock::now() + StartBound;
    bool unloaded = false;
    for (std::string line; fProcess->ReadLine(line, deadline);) {
      fLog << line << "\n";
      if (line == "ReaperPluginEntry(instance, null) = 1: unloaded") {
        unloaded = true;
        deadline = std::min(deadline, Clock::now() + 10s);
      }
    }
    fLog.flush();
    const int status = fProcess->WaitForExit(display ? 10s : StartBound);
    if (status < 0 && display && unloaded) {
      std::cerr << "qev-client-run: the simulated REAPER had unloaded the extension but did not "
                   "end; it was ended\n";
      fProcess->Kill();
      return true;
    }
    return unloaded && status == 0;
  }

private:
  void Await(const std::string& failure, std::chrono::seconds bound,
             const std::function<bool(const std::string&)>& awaited) {
    const Clock::time_point deadline = Clock::now() + bound;
    for (;;) {
      const std::optional<std::string> line = Listen(deadline);
      if (line && awaited(*line)) {
        return;
      }
      if (Clock::now() >= deadline) {
        throw Stop{failure + " (" + (fFolder / "qev-sim.txt").string() + ")"};
      }
    }
  }
  // The next line of qev-sim's output, read until the deadline; a line that told Alice something
  // is printed.
  std::optional<std::string> Listen(Clock::time_point deadline) {
    std::string line;
    if (!fProcess->ReadLine(line, deadline)) {
      if (fProcess->WaitForExit(0ms) >= 0) {
        throw Stop{"the simulated REAPER ended (" + (fFolder / "qev-sim.txt").string() + ")"};
      }
      return std::nullopt;
    }
    fLog << line << "\n";
    fLog.flush();
    for (const char* prefix : {"speech: ", "speech (interrupting): "}) {
      if (line.starts_with(prefix)) {
        Say("Alice: " + line.substr(std::string(prefix).size()));
      }
    }
    return line;
  }

  fs::path fFolder;
  fs::path fKeys;
  fs::path fClose;
  std::unique_ptr<LineProcess> fProcess;
  std::ofstream fLog;
};

// Bob's client in a process of its own, steered through the client driver: headless, on a clock
// that moves when the run says so, speaking through this system's screen-reader library, whose
// echo is his record of what he was told.
class DrivenUser {
public:
  DrivenUser(const fs::path& folder, const Service& service) {
    const fs::path program = folder / "program";
    const fs::path speech = folder / "speech";
    fs::create_directories(program);
    fs::create_directories(speech);
    PlaceProgram(QEV_CLIENT_DRIVER, program);
    PlaceProgram(QEV_TOLK32_LIBRARY, program);
    qev::sim::ClientProcessSetup setup;
    setup.Data = folder / "data";
    setup.Host = service.Host();
    setup.Ca = service.Ca();
    setup.Login = BobNumber;
    setup.Key = service.KeyOf(BobNumber);
    // The driver reads the record of what the library was given where a speech-dispatcher's
    // logger would write it; no daemon listens there, so only Alice's client is heard aloud.
    setup.SpeechDispatcher = speech;
    setup.Environment = {"QEV_TOLK_ECHO=" + (speech / "spoken.log").string()};
    fProcess = std::make_unique<qev::sim::ClientProcess>(
        (program / fs::path(QEV_CLIENT_DRIVER).filename()).string(), setup);
    if (!fProcess->Ready()) {
      throw Stop{"Bob's client did not start: " + fProcess->Failure() + "\n" +
                 fProcess->Diagnostics()};
    }
  }
  ~DrivenUser() { fProcess->Quit(StepBound); }

  void Press(const std::string& keys) { Ok("keys " + keys); }
  void Advance(int ms) { Ok("advance " + std::to_string(ms)); }
  bool Sees(const std::string& text) {
    return fProcess->Command("until-tree " + std::to_string(Ms(StepBound)) + " " + text).Ok();
  }
  // Waits (the clock standing) until Bob is told `text`; what he was told is printed.
  bool Hears(const std::string& text, std::chrono::milliseconds bound = StepBound) {
    const bool heard =
        fProcess->Command("until-spoken " + std::to_string(Ms(bound)) + " " + text).Ok();
    Print();
    return heard;
  }
  void Print() {
    for (const std::string& line : Ok("spoken").Lines) {
      for (const char* prefix : {"speech: ", "speech (interrupting): "}) {
        if (line.starts_with(prefix)) {
          Say("Bob: " + line.substr(std::string(prefix).size()));
        }
      }
    }
  }
  std::string Diagnostics() const { return fProcess->Diagnostics(); }

private:
  static long Ms(std::chrono::milliseconds time) { return static_cast<long>(time.count()); }
  qev::sim::DriverAnswer Ok(const std::string& command) {
    qev::sim::DriverAnswer answer = fProcess->Command(command);
    if (!answer.Ok()) {
      throw Stop{"Bob's client: " + command + ": " + answer.Line + "\n" + Diagnostics()};
    }
    return answer;
  }

  std::unique_ptr<qev::sim::ClientProcess> fProcess;
};

// Looks every 100 ms until `done` holds, at most `bound`.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound = StepBound) {
  const Clock::time_point deadline = Clock::now() + bound;
  while (!done()) {
    if (Clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

void Require(bool done, const std::string& what) {
  if (!done) {
    throw Stop{what + " did not come about"};
  }
}

// The keys that type the digits, each followed by a blank.
std::string TypedKeys(const std::string& digits) {
  std::string keys;
  for (const char digit : digits) {
    keys += std::string(1, digit) + " ";
  }
  return keys;
}

void Play(const fs::path& folder, bool display) {
  Service service(folder);
  Say("- the test community service listens on " + service.Host());
  ReaperUser alice(folder / "alice", service, display);

  // The sign-in: her number, then the code the service says it sent.
  alice.Hears("Sign in with your phone number", StartBound);
  Say("- Alice types her number, " + std::string(AliceNumber) + ", and Enter");
  alice.Press(TypedKeys(AliceNumber) + "Enter");
  alice.Hears("We have sent you a confirmation code");
  const std::string code = service.CodeSent(AliceNumber);
  Say("- the service sent the code " + code + "; Alice types it and Enter");
  alice.Press(TypedKeys(code) + "Enter");
  alice.Hears("online");
  // The main window's package from the service builds its room list after the sign-in.
  alice.ListenFor(2s);

  // A new chess room from the main window's list; its settings as they are.
  Say("- Alice opens a new chess room and passes its settings");
  alice.Press(qev::sim::OpenRoomKeys(1, "", display ? 2 : 3));
  alice.Shows("Chess Preparing");
  alice.ListenFor(1s);
  alice.Press("Enter");
  std::optional<std::string> room;
  Require(WaitFor([&] { return (room = service.ChessRoom()).has_value(); }), "the chess room");
  Say("- the chess room " + *room + " is open");

  DrivenUser bob(folder / "bob", service);
  // The session waits on the client's clock before its first attempt.
  bool online = false;
  for (int attempt = 0; attempt < 10 && !online; ++attempt) {
    bob.Advance(200);
    online = bob.Hears("online", 3s);
  }
  Require(online, "Bob's sign-in");
  Require(bob.Sees("\"Rooms\""), "Bob's main window");
  Say("- Bob enters room " + *room + " and gets ready");
  bob.Press(qev::sim::OpenRoomKeys(1, *room));
  Require(bob.Sees("Button role=43 \"Ready to play\""), "Bob's offer to get ready");
  // A role changes once a second at most.
  bob.Advance(1100);
  bob.Press("Tab Space");
  alice.Hears("Bobby wants to play");
  // Her role, too, changes once a second at most.
  alice.ListenFor(1100ms);
  Say("- Alice invites Bob and starts the game");
  // Bob's row of the players; once he is a player, the start button is there past the chat's
  // message, its button, its history and the choice of all users.
  alice.Press("Down Space");
  Require(bob.Hears("You are a player"), "Bob's invitation");
  alice.ListenFor(1s);
  alice.Press("Tab Tab Tab Tab Tab Space");
  Require(bob.Sees("\"white rook A1\""), "the game's start");
  // White is told it is her move; Bob's window tells him the screen changed.
  alice.Hears("White to move");
  bob.Print();
  // Both go to the board, past the chat's message, its button and its history. On a display
  // Alice's message edit has the focus as the game's screen shows; headless no control has it
  // yet. Bob, who got ready with his chat on, waits on its history, by the button he pressed,
  // and the start leaves him there: the board is next.
  alice.Press(display ? "Tab Tab Tab" : "Tab Tab Tab Tab");
  bob.Press("Tab");

  // The four-move mate: white's queen and bishop against f7.
  const char* moves[][2] = {{"e2e4", "e7e5"}, {"f1c4", "b8c6"}, {"d1h5", "g8f6"}, {"h5f7", ""}};
  for (const auto& [white, black] : moves) {
    Say(std::string("- Alice moves ") + white);
    alice.Press(qev::sim::MoveKeys(white));
    if (*black == '\0') {
      break;
    }
    Require(bob.Hears("Black to move"), std::string("Bob's turn after ") + white);
    // What Alice was told of her move comes before Bob's.
    alice.ListenFor(300ms);
    Say(std::string("- Bob moves ") + black);
    bob.Press(qev::sim::ChooseSquareKeys(std::string(black).substr(0, 2)));
    bob.Press(qev::sim::ChooseSquareKeys(std::string(black).substr(2, 2)));
    alice.Hears("White to move");
    bob.Print();
  }
  alice.Hears("Checkmate");
  Require(bob.Hears("Checkmate"), "the mate told to Bob");
  alice.ListenFor(1s);
  Say("- Alice leaves the room and closes the client");
  alice.Press("Alt+F4");
  alice.ListenFor(1s);
  Require(alice.Close(display), "the simulated REAPER's unloading and end");
}

} // namespace

int main(int argc, char** argv) {
  bool display = false;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--display") {
      display = true;
    } else if (folder.empty() && !argument.starts_with("-")) {
      folder = argument;
    } else {
      folder.clear();
      break;
    }
  }
  if (folder.empty()) {
    std::fputs("usage: qev-client-run [--display] FOLDER\n", stderr);
    return 2;
  }
  try {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    Play(fs::absolute(folder), display);
  } catch (const Stop& stop) {
    std::cerr << "qev-client-run: " << stop.Reason << "\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "qev-client-run: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
