// qev-client-driver: the community client in a process of its own, as it runs for a user, steered
// by a test over its standard input and output (sim/driver/driver_protocol.h,
// docs/client-driver.md). It keeps its own data folder, points the client at a test service by
// the application settings and the trusted authority, and runs the client's UI on a clock that
// moves only when the test says so; only its sockets are real. Every wait is bounded: a watchdog
// ends the process with a clear message when a command or the start takes too long.
#include "client/cross_controls/msa.h"
#include "client/qevAr.services.h"
#include "client/services/memini.h"
#include "client/services/request.h"
#include "client/shell/glob.h"
#include "client/shell/lib_qev.h"
#include "client/shell/main.h"
#include "common/utf.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "platform/win_sim.h"
#include "sim/driver/driver_commands.h"
#include "sim/driver/driver_protocol.h"
#include "sim/driver/held_clock.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace qev::sim {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr const char* Usage =
    "usage: qev-client-driver --data DIR [--host HOST:PORT] [--ca FILE]\n"
    "                         [--login NUMBER [--key KEY]] [--setting SECTION.NAME=VALUE]...\n"
    "                         [--language CODE] [--start-bound SECONDS] [--speech-dispatcher DIR]\n"
    "  --data DIR        the user's folders: the client's data, settings, logs, temporary\n"
    "                    files, and the application-data folder where its sign-in keys lie\n"
    "  --host HOST:PORT  the service's address (the setting init.host)\n"
    "  --ca FILE         the authority the service's certificate is trusted by\n"
    "  --login NUMBER    the last login; with --key its saved key signs it in\n"
    "  --setting S.N=V   one more application setting\n"
    "  --start-bound S   how long the client's window may take to come up (default 60)\n"
    "  --speech-dispatcher DIR  the client speaks to the speech-dispatcher listening at\n"
    "                    DIR/run/speech-dispatcher/speechd.sock, and spoken reads what its\n"
    "                    logger wrote to DIR/spoken.log\n"
    "Then commands on standard input, one answer each on standard output "
    "(docs/client-driver.md).\n";

constexpr std::uint32_t WmRunCommand = platform::WmUser + 1;
constexpr std::uint32_t WmLookForWindow = platform::WmUser + 2;
constexpr milliseconds WatchEvery{50};

struct Options {
  fs::path Data;
  std::string Host;
  std::string Ca;
  std::string Login;
  std::string Key;
  std::vector<std::pair<std::string, std::string>> Settings; // "section.name", value
  std::string Language = "en";
  milliseconds StartBound{60'000};
  fs::path SpeechDispatcher;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) {
      return std::nullopt;
    }
    const std::string value = argv[++i];
    if (option == "--data") {
      options.Data = fs::absolute(value);
    } else if (option == "--host") {
      options.Host = value;
    } else if (option == "--ca") {
      options.Ca = fs::absolute(value).string();
    } else if (option == "--login") {
      options.Login = value;
    } else if (option == "--key") {
      options.Key = value;
    } else if (option == "--language") {
      options.Language = value;
    } else if (option == "--setting") {
      const std::size_t equals = value.find('=');
      const std::size_t dot = value.find('.');
      if (equals == std::string::npos || dot == std::string::npos || dot == 0 || dot > equals) {
        return std::nullopt;
      }
      options.Settings.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    } else if (option == "--speech-dispatcher") {
      options.SpeechDispatcher = fs::absolute(value);
    } else if (option == "--start-bound") {
      // Whole seconds, up to an hour.
      const std::optional<milliseconds> seconds = ParseMilliseconds(value, milliseconds(3600));
      if (!seconds || seconds->count() == 0) {
        return std::nullopt;
      }
      options.StartBound = std::chrono::seconds(seconds->count());
    } else {
      return std::nullopt;
    }
  }
  if (options.Data.empty() || (!options.Key.empty() && options.Login.empty())) {
    return std::nullopt;
  }
  return options;
}

// Standard output, written whole lines at a time from any thread.
class Output {
public:
  void Write(const std::string& text) {
    std::lock_guard lock(fLock);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

private:
  std::mutex fLock;
};

// Ends the process at once: nothing of the client may hold it.
[[noreturn]] void Die(Output& out, const std::string& why, int code) {
  out.Write(std::string(ErrorPrefix) + why + "\n");
  std::fprintf(stderr, "qev-client-driver: %s\n", why.c_str());
  std::fflush(stderr);
  std::_Exit(code);
}

// The command in flight between the thread that reads the test's lines and the UI thread: one at
// a time, so that answers come in the order of the commands.
class CommandSlot {
public:
  void Submit(std::string line) {
    std::lock_guard lock(fLock);
    fLine = std::move(line);
    fDeadline = std::chrono::steady_clock::now() + DriverCommands::RealBound(fLine);
    fInFlight = true;
  }
  std::string Line() {
    std::lock_guard lock(fLock);
    return fLine;
  }
  void Answered() {
    {
      std::lock_guard lock(fLock);
      fInFlight = false;
    }
    fDone.notify_all();
  }
  void AwaitAnswer() {
    std::unique_lock lock(fLock);
    fDone.wait(lock, [this] { return !fInFlight; });
  }
  // The command that has overrun its bound, if any.
  std::optional<std::string> Overdue() {
    std::lock_guard lock(fLock);
    if (fInFlight && std::chrono::steady_clock::now() > fDeadline) {
      return fLine;
    }
    return std::nullopt;
  }

private:
  std::mutex fLock;
  std::condition_variable fDone;
  std::string fLine;
  std::chrono::steady_clock::time_point fDeadline;
  bool fInFlight = false;
};

// The client's application settings: the service's address, the stand-in screen reader, the
// last login and what the test adds; other settings of an earlier run are kept.
bool WriteSettings(const Options& options, const fs::path& config) {
  const fs::path file = config / "app.ini";
  client::TMemIniFile ini;
  if (std::ifstream in{file, std::ios::binary}) {
    std::ostringstream text;
    text << in.rdbuf();
    ini.SetText(text.str());
  }
  const auto set = [&ini](std::string_view section, std::string_view name, std::string_view value) {
    ini.WriteString(common::Utf8ToUtf16(section), common::Utf8ToUtf16(name),
                    common::Utf8ToUtf16(value));
  };
  if (!options.Host.empty()) {
    set("init", "host", options.Host);
  }
  if (!options.Login.empty()) {
    set("init", "lastauth", options.Login);
  }
  set("accessibility", "speech_mode", "libTolk");
  for (const auto& [key, value] : options.Settings) {
    const std::size_t dot = key.find('.');
    set(key.substr(0, dot), key.substr(dot + 1), value);
  }
  const fs::path temporary = config / "app.ini.new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << ini.Text();
    if (!out) {
      return false;
    }
  }
  std::error_code error;
  fs::rename(temporary, file, error);
  return !error;
}

// The stand-in screen reader the client loads from its program folder: the driver reads the
// same library's record.
SpeechRecord StandInReader() {
  std::shared_ptr<platform::DynamicLibrary> library = platform::DynamicLibrary::LoadResident(
      platform::JoinPath(platform::ProgramFolder(), client::ClientTolkLibraryName));
  if (!library) {
    return {};
  }
  const auto log = library->Function<const char* (*)()>("FakeTolk_Log");
  const auto reset = library->Function<void (*)()>("FakeTolk_Reset");
  if (log == nullptr || reset == nullptr) {
    return {};
  }
  return {[library, log] { return std::string(log()); }, [library, reset] { reset(); }};
}

// What a speech-dispatcher's logger module wrote (a line a message) since the last clearing: the
// record of a client that speaks through this system's screen-reader library. Read and cleared
// on the UI thread only.
SpeechRecord LoggedSpeech(const fs::path& log) {
  struct Seen {
    std::size_t Cleared = 0; // the log's length at the last clearing
    std::size_t Read = 0;    // its length at the last reading
  };
  auto seen = std::make_shared<Seen>();
  return {[log, seen] {
            std::ifstream in(log, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            const std::string all = text.str();
            seen->Read = all.size();
            return seen->Cleared < all.size() ? all.substr(seen->Cleared) : std::string();
          },
          // What came after the last reading stays for the next.
          [seen] { seen->Cleared = seen->Read; }};
}

int Main(int argc, char** argv) {
  const std::optional<Options> parsed = ParseOptions(argc, argv);
  if (!parsed) {
    std::fputs(Usage, stderr);
    return 1;
  }
  const Options& options = *parsed;
  Output out;

  // The user's own places, the display the client has (none) and the authority it trusts, all
  // before the client reads any of them.
  const fs::path home = options.Data / "home";
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("QEV_UI_BACKEND", "headless", 1);
  if (!options.Ca.empty()) {
    setenv("SSL_CERT_FILE", options.Ca.c_str(), 1);
  }
  if (!options.SpeechDispatcher.empty()) {
    const fs::path socket = options.SpeechDispatcher / "run" / "speech-dispatcher" / "speechd.sock";
    setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket.string()).c_str(), 1);
  }
  const fs::path config = options.Data / "config";
  std::error_code made;
  for (const fs::path& folder : {config, options.Data / "logs", options.Data / "tmp", home}) {
    fs::create_directories(folder, made);
  }
  if (made || !WriteSettings(options, config)) {
    Die(out, "cannot write the settings in " + config.string(), 2);
  }
  if (!options.Key.empty() &&
      !client::SaveAuthKey(home / "config" / common::Utf16ToUtf8(client::ServiceFolderName),
                           options.Login, client::ReadThisDevice().FileNumber, options.Key)) {
    Die(out, "cannot save the sign-in key", 2);
  }

  HeldClock clock;
  platform::SimWindowSystem windows(&clock);
  platform::InstallWindowSystem(&windows);
  DriverCommands commands(clock, windows,
                          options.SpeechDispatcher.empty()
                              ? StandInReader()
                              : LoggedSpeech(options.SpeechDispatcher / "spoken.log"));
  CommandSlot slot;
  std::atomic<bool> ready{false};

  const platform::Hwnd driverWindow =
      windows.CreateHiddenWindow("qev-client-driver", [&](platform::Hwnd, std::uint32_t message,
                                                          platform::WParam, platform::LParam) {
        client::TMainForm* main = client::Library().MainForm;
        if (message == WmLookForWindow && !ready && main != nullptr && main->Showing()) {
          ready = true;
          commands.WindowCameUp();
          // A quit that came before the window: the window goes at once.
          if (commands.QuitAsked()) {
            main->Close();
          } else {
            out.Write("ready\n");
          }
        }
        if (message == WmRunCommand) {
          const std::string answer = commands.Run(slot.Line());
          if (!answer.empty()) {
            out.Write(answer);
            slot.Answered();
          }
        }
        return platform::LResult{0};
      });

  static const client::TClientLibraryServices services = client::MakeClientServices();
  const auto folder = [&](const fs::path& path) { return common::Utf8ToUtf16(path.string()); };
  if (!client::ClientInitialize(services, nullptr, folder(options.Data).c_str(),
                                folder(config).c_str(), folder(options.Data / "logs").c_str(),
                                folder(options.Data / "tmp").c_str())) {
    Die(out, "the client library did not initialise", 2);
  }

  // The test's lines, one command at a time; the end of the input is a quit.
  std::thread([&] {
    std::string line;
    bool more = true;
    while (more) {
      more = static_cast<bool>(std::getline(std::cin, line));
      slot.Submit(more ? line : "quit");
      windows.PostWindowMessage(driverWindow, WmRunCommand, 0, 0);
      slot.AwaitAnswer();
    }
  }).detach();
  // The watchdog; it also tells the test when the client's window is up, looking from the UI
  // thread, whose clock stands still meanwhile.
  const auto startDeadline = std::chrono::steady_clock::now() + options.StartBound;
  std::thread([&] {
    for (;;) {
      std::this_thread::sleep_for(WatchEvery);
      if (!ready) {
        if (std::chrono::steady_clock::now() > startDeadline) {
          Die(out,
              "the client's window did not come up within " +
                  std::to_string(options.StartBound.count() / 1000) + " s",
              3);
        }
        windows.PostWindowMessage(driverWindow, WmLookForWindow, 0, 0);
      }
      if (const std::optional<std::string> overdue = slot.Overdue()) {
        Die(out,
            "watchdog: \"" + *overdue + "\" did not finish within " +
                std::to_string(DriverCommands::RealBound(*overdue).count()) + " ms",
            3);
      }
    }
  }).detach();

  const std::u16string language = common::Utf8ToUtf16(options.Language);
  const bool started = client::ClientStart(language.c_str(), u"main", u"");
  client::ClientStop();
  if (!started) {
    Die(out, "the client did not start (see its log in " + (options.Data / "logs").string() + ")",
        2);
  }
  // The window closed without a quit (a key closed it): commands are still answered, as errors,
  // until the test quits.
  while (!commands.QuitAsked()) {
    windows.RunUntilIdle();
    std::this_thread::sleep_for(milliseconds(5));
  }
  out.Write("bye\n");
  std::fflush(stderr);
  std::_Exit(0);
}

} // namespace
} // namespace qev::sim

int main(int argc, char** argv) {
  return qev::sim::Main(argc, argv);
}
