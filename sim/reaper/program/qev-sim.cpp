// qev-sim: the simulated REAPER as a program. It loads the extension library the way REAPER
// does, lets its UI loop run for a while in virtual time, unloads it, and tells what happened.
// Between load and unload it can call the functions the extension published, as another
// extension would; the screen-reader library in its program folder echoes what it was given.
#include "common/fspath.h"
#include "common/utf.h"
#include "platform/clipboard.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "platform/thread.h"
#include "platform/win_sim.h"
#include "sim/reaper/program/sim_host.h"
#include "sim/reaper/program/sim_keys_inject.h"
#include "sim/reaper/program/sim_keys_script.h"
#include "sim/reaper/program/sim_pack.h"
#include "sim/reaper/sim_actions.h"
#include "sim/reaper/sim_client.h"
#include "sim/reaper/sim_keyboard.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using namespace qev;

// ExitCannotLoad covers more than a library that fails to load: a pack, keymap or project that
// cannot be prepared, a missing entry point, an exception caught in main and an unload that does
// not answer 1 all end with it. ExitRefused means only that the entry point ran and did not answer
// 1 to loading. --help ends with ExitUsage, as a wrong option does.
constexpr int ExitLoaded = 0;
constexpr int ExitUsage = 1;
constexpr int ExitCannotLoad = 2;
constexpr int ExitRefused = 3;

struct PostedMessage {
  std::uint32_t Message = 0;
  platform::WParam WParam = 0;
  platform::LParam LParam = 0;
};

// A step run once the extension is loaded: a call of a published function (with a text argument
// or none), or a wait in the host's time.
struct Step {
  // The kind decides which of the other fields count. Call uses Function and perhaps Text, Wait
  // uses Milliseconds and Keys uses Keys. LoadKeymap, Focus and ClientCallBack always have Text
  // set by ParseArguments, and RunSteps dereferences it without a test, so a new way of making
  // these steps must set it too.
  enum class Kind { Call, Wait, Keys, LoadKeymap, Focus, ClientCallBack } What = Kind::Call;
  std::string Function;
  std::optional<std::string> Text;
  // The time of a Wait; in a ClientCallBack step the same field carries the CODE given to the
  // client's callback, not a time.
  long Milliseconds = 0;
  std::vector<sim::ScriptedKey> Keys;
};

// A key pressed (down and up) in the focused window a while after the steps begin, or the window
// in front closed by the user (VirtualKey 0).
struct KeyPress {
  long AfterMilliseconds = 0;
  int VirtualKey = 0;
};
// The Windows message WM_CLOSE, spelled out here because windows.h is included on Windows only
// while CloseFrontWindow is built everywhere.
constexpr std::uint32_t WmClose = 0x0010;

// Keys typed in the focused window once a file exists, so that another program says when the
// window is ready for them (a screen that comes after a service has answered).
struct KeysWhen {
  std::string File;
  std::vector<sim::ScriptedKey> Keys;
};

struct Arguments {
  std::string Plugin;
  std::vector<Step> Steps;
  std::string Project; // opened in the first project tab before the extension loads
  // ResourcePath and ExePath may still be empty after parsing. Simulate fills them in before
  // anything reads them.
  sim::SimReaper::Options Reaper;
  long RunMilliseconds = 1000;
  std::vector<PostedMessage> Posts;
  std::vector<KeyPress> Presses;
  std::string Configurations;  // the extension's settings folder, for --load-keymap
  std::string Pack;            // an algorithms pack installed afresh before the start
  bool WithoutSources = false; // the installed pack's sources removed before the start
  bool Client = false;         // a community client published in REAPER's registry
  bool Display = false;        // real time, so that the extension's windows can be used
  bool RealTime = false;       // real time, for runs that wait on programs outside
  std::string CloseWhen;       // the window in front is closed once this file exists
  std::vector<KeysWhen> KeysWhenFiles;
  std::string KeysFrom; // keys typed as lines are added to this file
  // Answers for the menus to come, queued in the order given before the extension loads.
  std::vector<int> PopupChoices;
};

#if defined(_WIN32)
// The calling convention is part of the function's type: on 32-bit Windows a caller that disagrees
// with the export about who clears the arguments would ruin the stack. Elsewhere the macro is
// empty.
#define QEV_SIM_STDCALL __stdcall
#else
#define QEV_SIM_STDCALL
#endif
// The extension's export for outside programs that merge a keymap into REAPER's key bindings.
using LoadKeymapProc = bool(QEV_SIM_STDCALL*)(const char16_t* resources,
                                              const char16_t* configurations,
                                              const char16_t* keymapFolder, bool extractLocal);

void PrintUsage() {
  std::puts("usage: qev-sim --plugin PATH [--resource-path DIR] [--exe-path DIR] [--hide NAME]...\n"
            "               [--run-ms N] [--post MESSAGE[:WPARAM[:LPARAM]]]... [--project FILE]\n"
            "Loads a REAPER extension as REAPER does, runs its UI loop for N milliseconds of\n"
            "virtual time (default 1000), unloads it and reports what it did.\n"
            "  --hide NAME   REAPER lacks the function NAME (may be given again)\n"
            "  --post ...    posts this message to REAPER's main window once the extension is\n"
            "                loaded, before the loop runs (C notation; may be given again)\n"
            "  --project FILE  opens the REAPER project FILE (.RPP) in the first tab\n"
            "  --call NAME[=TEXT]  once loaded, calls the published function NAME with TEXT (or\n"
            "                with no argument) as another extension would (may be given again)\n"
            "  --wait N      between calls, runs the UI loop for N ms (may be given again)\n"
            "  --keys KEYS   presses keys in the focused window, such as \"Ctrl+F5 F6:600\n"
            "                pause:300 wait-for:_QEV_ABOUT\" (a key held past 500 ms repeats;\n"
            "                wait-for runs the loop until REAPER knows that command); REAPER\n"
            "                runs what reaper-kb.ini binds them to\n"
            "  --load-keymap DIR  calls the export LoadKeymap by name, as an outside program\n"
            "                would, to merge the keymap in folder DIR into REAPER's key bindings\n"
            "                (settings folder: --configurations DIR, default the resource path)\n"
            "  --pack DIR    installs the algorithms pack DIR (its folders algorithms and\n"
            "                keymaps) into the resource path afresh, as an installation does:\n"
            "                what an earlier run compiled goes, and the keymap advanced is\n"
            "                merged into REAPER's key bindings by the extension's LoadKeymap\n"
            "  --without-sources  removes the installed pack's sources before the start, so\n"
            "                that only the program compiled from them runs (a second start)\n"
            "  --focus NAME  gives the keyboard focus to REAPER's window NAME: trackview, or in\n"
            "                the simulated window system \"REAPER dialog\", combobox (Small,\n"
            "                Medium, Large; Medium chosen), \"empty combobox\" or listview\n"
            "  --press-after MS:VK  MS ms after the calls begin, presses the key of virtual-key\n"
            "                code VK in the focused window, REAPER's track view (may be given\n"
            "                again; the simulated window system only)\n"
            "  --close-after MS  MS ms after the calls begin, the user closes the window in\n"
            "                front, as its close button does (may be given again)\n"
            "  --close-when FILE  the user closes the window in front once FILE exists (looked\n"
            "                for every 20 ms), so that another program says when it is done\n"
            "  --keys-when FILE=KEYS  once FILE exists (looked for every 20 ms), types KEYS,\n"
            "                separated by \",\" (\"7,9,Enter\", pause:N between), in the focused\n"
            "                window, one key each 50 ms (may be given again)\n"
            "  --keys-from FILE  types each line added to FILE (looked at every 20 ms) as KEYS\n"
            "                in the focused window (blanks between keys; pause:N), one key each\n"
            "                50 ms, a line after the one before, so that another program steers\n"
            "                the user's keys as it hears what was said; each window shown is\n"
            "                reported as it shows\n"
            "  --real-time   runs in real time without a display, for runs that wait on\n"
            "                programs outside (a service on loopback)\n"
            "  --popup-choice N  the user chooses item N (1 the first, 0 dismisses) of the next\n"
            "                pop-up menu shown (may be given again; the simulated window system\n"
            "                only); each menu shown is reported\n"
            "  --display     runs in real time, so that the extension's windows (the LilyPond\n"
            "                editor) can be used where a display exists; the actions REAPER\n"
            "                runs are reported as they run\n"
            "  --client      another extension has published a community client in REAPER's\n"
            "                registry: the extension's bridge takes it\n"
            "  --client-callback CODE=TEXT  the client calls the extension back with CODE and\n"
            "                TEXT (3 runs the REAPER action TEXT names)\n"
            "Calls and waits run in the order given. The screen-reader library in the program\n"
            "folder (--exe-path) prints what it is given as \"speech: ...\" lines.");
}

// "MESSAGE[:WPARAM[:LPARAM]]", each number decimal, 0x-hexadecimal or octal.
std::optional<PostedMessage> ParsePost(const std::string& text) {
  PostedMessage post;
  std::size_t at = 0;
  try {
    // Each turn takes one field and puts `at` behind its colon. "0x111:40001" has 11 characters:
    // the first field ends at 5, so `at` becomes 6; the second finds no further colon, ends at 11
    // and leaves `at` at 12, which stops the loop. In "5:" `at` is 2, equal to the size, so an
    // empty second field is still tried and std::stoll refuses it.
    for (int field = 0; at <= text.size() && field < 3; ++field) {
      const std::size_t end = std::min(text.find(':', at), text.size());
      const std::string number = text.substr(at, end - at);
      std::size_t used = 0;
      const long long value = std::stoll(number, &used, 0);
      // std::stoll stops quietly at the first character that is no digit, so "12x" would pass as
      // 12 without this test. Base 0 makes the prefix choose the notation: "010" is 8 and "0x10"
      // is 16.
      if (used != number.size()) {
        return std::nullopt;
      }
      if (field == 0) {
        post.Message = static_cast<std::uint32_t>(value);
      } else if (field == 1) {
        post.WParam = static_cast<platform::WParam>(value);
      } else {
        post.LParam = static_cast<platform::LParam>(value);
      }
      at = end + 1;
    }
  } catch (...) {
    // std::stoll throws both for text without a number and for a number too large for long long;
    // either makes the whole option invalid.
    return std::nullopt;
  }
  // After the last field of a complete text `at` is the size plus one. "1:2:3" (5 characters)
  // leaves 6 and passes; "1:2:3:4" (7 characters) also leaves 6, so something is left over and the
  // text is refused.
  if (at <= text.size()) {
    return std::nullopt; // more than three fields
  }
  return post;
}

// Fills `out` from left to right: a single-valued option given twice keeps its last value, while
// steps, posts, presses and the like are appended in the order given. False means that the usage
// is to be shown, for --help as well as for a mistake, and `out` may then be partly filled.
bool ParseArguments(int argc, char** argv, Arguments& out) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--help" || option == "-h") {
      return false;
    }
    // Options without a value have to be recognised before the test for a following value below;
    // otherwise one at the end of the line would be refused and one in the middle would swallow
    // the next option.
    if (option == "--without-sources") {
      out.WithoutSources = true;
      continue;
    }
    if (option == "--display") {
      out.Display = true;
      continue;
    }
    if (option == "--client") {
      out.Client = true;
      continue;
    }
    if (option == "--real-time") {
      out.RealTime = true;
      continue;
    }
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "qev-sim: %s needs a value\n", option.c_str());
      return false;
    }
    // The next argument is taken as the value whatever it looks like, so "--project --display"
    // names a project file "--display" and does not turn the display on.
    const std::string& value = args[++i];
    if (option == "--plugin") {
      out.Plugin = value;
    } else if (option == "--resource-path") {
      out.Reaper.ResourcePath = value;
    } else if (option == "--exe-path") {
      out.Reaper.ExePath = value;
    } else if (option == "--project") {
      out.Project = value;
    } else if (option == "--hide") {
      out.Reaper.Hidden.insert(value);
    } else if (option == "--post") {
      const auto post = ParsePost(value);
      if (!post) {
        std::fprintf(stderr, "qev-sim: --post wants MESSAGE[:WPARAM[:LPARAM]], not \"%s\"\n",
                     value.c_str());
        return false;
      }
      out.Posts.push_back(*post);
    } else if (option == "--call") {
      const auto equals = value.find('=');
      // Split at the first "=", so TEXT may contain further ones. Without "=" substr takes the
      // whole value and Text stays unset; "NAME=" sets Text to an empty string. CallPublished
      // tells these two apart and uses a different signature for each.
      Step call{Step::Kind::Call, value.substr(0, equals), std::nullopt, 0, {}};
      if (equals != std::string::npos) {
        call.Text = value.substr(equals + 1);
      }
      out.Steps.push_back(std::move(call));
    } else if (option == "--wait") {
      try {
        out.Steps.push_back({Step::Kind::Wait, {}, std::nullopt, std::stol(value), {}});
      } catch (...) {
        std::fprintf(stderr, "qev-sim: --wait wants a number, not \"%s\"\n", value.c_str());
        return false;
      }
    } else if (option == "--press-after") {
      const std::size_t colon = value.find(':');
      try {
        if (colon == std::string::npos) {
          throw std::invalid_argument(value);
        }
        // The delay is decimal and the key may be decimal, hexadecimal or octal: "1500:0x74"
        // presses key 0x74 after 1500 ms. "1500:0" means the same as --close-after 1500, since a
        // virtual key of 0 stands for closing the window in front.
        out.Presses.push_back(
            {std::stol(value.substr(0, colon)), std::stoi(value.substr(colon + 1), nullptr, 0)});
      } catch (...) {
        std::fprintf(stderr, "qev-sim: --press-after wants MS:VK, not \"%s\"\n", value.c_str());
        return false;
      }
    } else if (option == "--close-after") {
      try {
        out.Presses.push_back({std::stol(value), 0});
      } catch (...) {
        std::fprintf(stderr, "qev-sim: --close-after wants a number, not \"%s\"\n", value.c_str());
        return false;
      }
    } else if (option == "--close-when") {
      out.CloseWhen = value;
    } else if (option == "--keys-when") {
      const std::size_t equals = value.find('=');
      std::string script = equals == std::string::npos ? std::string() : value.substr(equals + 1);
      // Commas become blanks because the key script is separated by blanks: "ready=7,9,Enter"
      // gives the file "ready" and the script "7 9 Enter".
      std::replace(script.begin(), script.end(), ',', ' ');
      const auto keys = sim::ParseKeyScript(script);
      // A wait-for entry needs the host to run the loop until a command is known. These keys are
      // typed from timer callbacks, which have no host to run, so such scripts are refused here
      // and not ignored later.
      const bool waits = keys && std::any_of(keys->begin(), keys->end(), [](const auto& key) {
                           return !key.WaitForCommand.empty();
                         });
      if (equals == std::string::npos || !keys || keys->empty() || waits) {
        std::fprintf(stderr, "qev-sim: --keys-when wants FILE=KEYS such as \"ready=7,9,Enter\", "
                             "not \"%s\"\n",
                     value.c_str());
        return false;
      }
      out.KeysWhenFiles.push_back({value.substr(0, equals), *keys});
    } else if (option == "--keys-from") {
      out.KeysFrom = value;
    } else if (option == "--keys") {
      const auto keys = sim::ParseKeyScript(value);
      if (!keys) {
        std::fprintf(stderr,
                     "qev-sim: --keys wants keys such as \"Ctrl+F5:600 pause:300\", "
                     "not \"%s\"\n",
                     value.c_str());
        return false;
      }
      Step step{Step::Kind::Keys, {}, std::nullopt, 0, {}};
      step.Keys = *keys;
      out.Steps.push_back(std::move(step));
    } else if (option == "--popup-choice") {
      try {
        out.PopupChoices.push_back(std::stoi(value));
      } catch (...) {
        std::fprintf(stderr, "qev-sim: --popup-choice wants a number, not \"%s\"\n", value.c_str());
        return false;
      }
    } else if (option == "--client-callback") {
      const auto equals = value.find('=');
      Step step{Step::Kind::ClientCallBack, {}, std::nullopt, 0, {}};
      try {
        if (equals == std::string::npos) {
          throw std::invalid_argument(value);
        }
        step.Milliseconds = std::stol(value.substr(0, equals));
      } catch (...) {
        std::fprintf(stderr, "qev-sim: --client-callback wants CODE=TEXT, not \"%s\"\n",
                     value.c_str());
        return false;
      }
      // `equals` is a real position here, because the missing "=" threw above and returned.
      step.Text = value.substr(equals + 1);
      out.Steps.push_back(std::move(step));
    } else if (option == "--focus") {
      // The window name is not checked while parsing, since no window exists yet. RunSteps looks
      // it up and reports an unknown one without ending the run.
      out.Steps.push_back({Step::Kind::Focus, {}, value, 0, {}});
    } else if (option == "--pack") {
      out.Pack = value;
    } else if (option == "--configurations") {
      out.Configurations = value;
    } else if (option == "--load-keymap") {
      Step step{Step::Kind::LoadKeymap, {}, value, 0, {}};
      out.Steps.push_back(std::move(step));
    } else if (option == "--run-ms") {
      try {
        // This run comes after all steps have been carried out, on top of the time that the steps
        // took.
        out.RunMilliseconds = std::stol(value);
      } catch (...) {
        std::fprintf(stderr, "qev-sim: --run-ms wants a number, not \"%s\"\n", value.c_str());
        return false;
      }
    } else {
      std::fprintf(stderr, "qev-sim: unknown option %s\n", option.c_str());
      return false;
    }
  }
  if (out.Plugin.empty()) {
    std::fprintf(stderr, "qev-sim: --plugin is required\n");
    return false;
  }
  return true;
}

// The error_code overloads keep a failure from throwing. Without a temporary folder the path is
// the relative "qev-sim-resources". The folder is not emptied here, so runs without
// --resource-path share it.
std::string DefaultResourcePath() {
  std::error_code error;
  const auto path = std::filesystem::temp_directory_path(error) / "qev-sim-resources";
  std::filesystem::create_directories(path, error);
  return path.string();
}

// `from` is the number of registrations that existed before the phase being reported. Simulate
// notes that size first and passes it here afterwards, so that each phase lists its own.
void ReportNewRegistrations(const sim::SimReaper& reaper, std::size_t from) {
  const auto& all = reaper.Registrations();
  for (std::size_t i = from; i < all.size(); ++i) {
    std::printf("  registered \"%s\"\n", all[i].Key.c_str());
  }
}

void ReportMessageBoxes(const sim::SimHost& host) {
  const auto boxes = host.MessageBoxes();
  std::printf("message boxes: %zu\n", boxes.size());
  for (const auto& box : boxes) {
    std::printf("  [%s] %s -> %d\n", box.caption.c_str(), box.text.c_str(), box.answer);
  }
}

// The update checks the extension asked for, held here instead of sent: each on one line.
void ReportUpdateChecks(const sim::SimReaper& reaper) {
  std::printf("update checks held: %zu\n", reaper.UpdateChecks().size());
  // Each request is copied because its line breaks are replaced for printing; the list held by the
  // simulated REAPER stays as it was.
  for (std::string request : reaper.UpdateChecks()) {
    std::replace(request.begin(), request.end(), '\n', ' ');
    std::printf("  update check: %s\n", request.c_str());
  }
}

void ReportMutexes(const sim::SimHost& host) {
  // An empty optional means that the names cannot be listed here, which is different from a list
  // without names.
  const auto names = host.MutexNames();
  if (!names) {
    std::puts("  named mutexes: kept by the system, not listed");
    return;
  }
  if (names->empty()) {
    std::puts("  named mutexes: none");
  }
  for (const auto& name : *names) {
    std::printf("  named mutex \"%s\"\n", name.c_str());
  }
}

long ElapsedMilliseconds(platform::TimePoint start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(platform::Now() - start).count());
}

// Calls a published function the way another extension does: found under its "API_" key and
// called with the signature its definition gives.
void CallPublished(const sim::SimReaper& reaper, const Step& step, long at) {
  if (step.Text) {
    std::printf("[%ld ms] %s(\"%s\")\n", at, step.Function.c_str(), step.Text->c_str());
  } else {
    std::printf("[%ld ms] %s()\n", at, step.Function.c_str());
  }
  // The extension and the screen-reader library may write to the output by their own means.
  // Flushing before and after the call keeps their lines between this one and the next, and leaves
  // this line visible if the call never returns.
  std::fflush(stdout);
  void* function = reaper.Registered("API_" + step.Function);
  if (function == nullptr) {
    std::printf("  no function \"%s\" is registered\n", step.Function.c_str());
    return;
  }
  if (step.Text) {
    // The registered pointer carries no type. Whoever writes --call has to match the function's
    // real signature, one const char* with TEXT or no argument without it; a mismatch is undefined
    // behaviour. A returned value is not looked at.
    reinterpret_cast<void (*)(const char*)>(function)(step.Text->c_str());
  } else {
    reinterpret_cast<void (*)()>(function)();
  }
  std::fflush(stdout);
}

// The actions REAPER ran since the last report, with whether an extension's hook took them.
void ReportActions(const sim::SimReaper& reaper, std::size_t& reported) {
  const auto& actions = reaper.ActionsRun();
  for (; reported < actions.size(); ++reported) {
    const sim::SimReaper::ActionRun& run = actions[reported];
    const std::string section =
        run.Section != 0 ? " in section " + std::to_string(run.Section) : std::string();
    std::printf("  REAPER ran action %d%s%s\n", run.Command, section.c_str(),
                run.TakenByHook ? " (taken by a hook)" : "");
  }
  // REAPER's main window shown again (after the community client's window closed).
  static std::size_t shows = 0;
  // The cast gives null where the window system is the real one, and the shows are then not
  // reported. Command 0 is hiding, so any other command counts as a show. The place in this list
  // is static, hence shared by all callers, unlike `reported`.
  if (const auto* simulated =
          dynamic_cast<const platform::SimWindowSystem*>(&platform::Windows())) {
    const auto calls = simulated->ShowCalls();
    for (; shows < calls.size(); ++shows) {
      if (calls[shows].Window == reaper.MainWindow() && calls[shows].Command != 0) {
        std::puts("  REAPER's main window shown");
      }
    }
  }
}

std::string FocusName() {
  platform::WindowSystem& windows = platform::Windows();
  return windows.GetWindowName(windows.GetFocus());
}

// The texts put on the clipboard since the last report, where the clipboard is the process's own
// (the system's clipboard is not read back).
void ReportClipboard() {
  // The place in the list lasts as long as the process, so each text is printed once however often
  // the steps ask for a report.
  static std::size_t reported = 0;
  auto* own = dynamic_cast<platform::MemoryClipboard*>(&platform::SystemClipboard());
  if (own == nullptr) {
    return;
  }
  const std::vector<std::string> placed = own->Placed();
  for (; reported < placed.size(); ++reported) {
    std::printf("  clipboard: %s\n", placed[reported].c_str());
  }
}

// The pop-up menus shown since the last report, with the user's choice.
void ReportPopupMenus(const sim::SimHost& host) {
  static std::size_t reported = 0;
  const auto menus = host.PopupMenus();
  for (; reported < menus.size(); ++reported) {
    const auto& menu = menus[reported];
    std::string items;
    for (const std::string& text : menu.Texts) {
      // Builds a quoted list: the first text gets only a quotation mark in front and later ones a
      // comma too, so "Open" and "Close" give "Open", "Close".
      items += (items.empty() ? "\"" : ", \"") + text + "\"";
    }
    const std::size_t chosen = menu.Chosen;
    // Chosen counts from 1, so 0 or a number past the end is printed as dismissed, and item 2 is
    // Texts[1]. The string built for the choice lives until the whole printf call is done, which
    // keeps its c_str valid.
    std::printf("  pop-up menu %s: %s\n", items.c_str(),
                chosen >= 1 && chosen <= menu.Texts.size()
                    ? ("chose \"" + menu.Texts[chosen - 1] + "\"").c_str()
                    : "dismissed");
  }
}

// The client calling the extension back, as its REAPER installation manager does.
void ClientCallBack(const Step& step, long at) {
  std::printf("[%ld ms] the client calls back %ld \"%s\"\n", at, step.Milliseconds,
              step.Text->c_str());
  std::fflush(stdout);
  // The answer has three outcomes: no value where no client was initialised, otherwise what the
  // extension's callback returned.
  const std::optional<bool> answer =
      sim::SimClientCallBack(static_cast<std::int32_t>(step.Milliseconds), *step.Text);
  std::printf("  the callback answered %s\n", !answer   ? "nothing: no client was initialised"
                                              : *answer ? "true"
                                                        : "false");
  std::fflush(stdout);
}

// REAPER's main window, whose shows ReportActions tells apart.
platform::Hwnd gReaperMainWindow = nullptr;

// The other windows shown or hidden since the last report (a plug-in's window hidden by a key,
// shown again by a command), where the window system is the simulated one.
void ReportWindowShows() {
  // Walks the same list of shows as ReportActions but with a place of its own, so neither takes
  // entries from the other. The main window is left to ReportActions, which tells its shows but
  // not its hidings.
  static std::size_t reported = 0;
  const auto* simulated = dynamic_cast<const platform::SimWindowSystem*>(&platform::Windows());
  if (simulated == nullptr) {
    return;
  }
  const auto calls = simulated->ShowCalls();
  for (; reported < calls.size(); ++reported) {
    if (calls[reported].Window != gReaperMainWindow) {
      std::printf("  window \"%s\" %s\n",
                  platform::Windows().GetWindowName(calls[reported].Window).c_str(),
                  calls[reported].Command != 0 ? "shown" : "hidden");
    }
  }
  std::fflush(stdout);
}

// The user closes the window in front, as its close button does.
void CloseFrontWindow() {
  // Shows not yet told go first, so that the output names a window as shown before it names it as
  // closed.
  ReportWindowShows();
  platform::WindowSystem& windows = platform::Windows();
  const platform::Hwnd front = windows.GetForegroundWindow();
  std::printf("  the window in front \"%s\" closed\n", windows.GetWindowName(front).c_str());
  std::fflush(stdout);
  // Posted and not sent, so the timer callback returns at once and the window deals with the
  // message when the loop next hands it over.
  windows.PostWindowMessage(front, WmClose, 0, 0);
}

// Looks for the file from the UI loop's timers, so that it is seen while a call waits too.
void ScheduleCloseWhen(const std::string& file) {
  // The timers made here without a window are told apart by number alone: presses count up from
  // 0x5EED0000, the --keys-when files from 0x5EED2000, --keys-from has 0x5EED3000 and this one
  // stands apart from them. A new timer needs a number outside these ranges.
  constexpr std::uintptr_t Id = 0x5EEDC105;
  // The callback runs long after this function has returned, so it holds its own copy of the file
  // name and not a reference to the argument.
  platform::Windows().SetTimer(nullptr, Id, std::chrono::milliseconds(20),
                               [file](platform::Hwnd, std::uintptr_t) {
                                 std::error_code error;
                                 // With an error_code a failed look counts as "not there" and does
                                 // not throw out of the timer; the next tick looks again.
                                 if (!std::filesystem::exists(file, error)) {
                                   return;
                                 }
                                 // The timer goes on firing until it is killed, and the file stays
                                 // where it is, so without this the window in front would be
                                 // closed every 20 ms.
                                 platform::Windows().KillTimer(nullptr, Id);
                                 CloseFrontWindow();
                               });
}

// Presses the key (down and up, with its modifiers) in the focused window and says so; false
// where keys cannot be pressed.
bool PressScriptedKey(const sim::ScriptedKey& key) {
  ReportWindowShows();
  // The name of the focused window is read before the key goes in, since the key itself may move
  // the focus.
  std::printf("  key %s pressed in \"%s\"\n", key.Text.c_str(), FocusName().c_str());
  std::fflush(stdout);
  bool injected = true;
  for (const int modifier : key.Modifiers) {
    // InjectKey stands on the left of && so that it is called even after an earlier failure. The
    // other way round, one failure would skip the rest, including the releases below, and could
    // leave a modifier down.
    injected = sim::InjectKey(modifier, true) && injected;
  }
  injected = sim::InjectKey(key.VirtualKey, true) && injected;
  injected = sim::InjectKey(key.VirtualKey, false) && injected;
  // Modifiers come up in the reverse of the order they went down: Ctrl+Shift+F5 is Ctrl, Shift and
  // F5 down, then F5, Shift and Ctrl up.
  for (auto modifier = key.Modifiers.rbegin(); modifier != key.Modifiers.rend(); ++modifier) {
    injected = sim::InjectKey(*modifier, false) && injected;
  }
  if (!injected) {
    std::puts("  key presses cannot be made here");
  }
  return injected;
}

// Types the keys from `next` on, each from a timer of its own, so that what a key starts (a
// focus moving on) is done before the next key comes.
void TypeKeys(std::shared_ptr<const KeysWhen> typing, std::size_t next, std::uintptr_t base) {
  if (next >= typing->Keys.size()) {
    return;
  }
  const sim::ScriptedKey& key = typing->Keys[next];
  // An entry without a virtual key is a pause and its hold time becomes the delay. For
  // "7,pause:200,9" the 7 comes 50 ms after the start, the pause ends at 250 ms and the 9 comes at
  // 300 ms.
  const long delay = key.VirtualKey == 0 ? key.HoldMilliseconds : 50;
  const std::uintptr_t id = base + next;
  platform::Windows().SetTimer(
      nullptr, id, std::chrono::milliseconds(delay),
      [typing, next, base, id](platform::Hwnd, std::uintptr_t) {
        // Each key wants a single firing of a timer that would otherwise repeat. The next key gets
        // a timer of its own only after this one has been pressed.
        platform::Windows().KillTimer(nullptr, id);
        const sim::ScriptedKey& key = typing->Keys[next];
        // Where keys cannot be pressed the chain ends here, so the message is printed once and not
        // for each remaining key. A pause skips the press and just goes on.
        if (key.VirtualKey != 0 && !PressScriptedKey(key)) {
          return;
        }
        TypeKeys(typing, next + 1, base);
      });
}

// The keys of the lines added to a file, typed in order from one timer: the file is read from
// where the last look stopped, and only whole lines are taken.
struct KeysFromFile {
  std::string File;
  // The number of bytes already taken, which is where the next look starts. It moves by whole
  // lines only.
  std::uintmax_t Read = 0;
  std::deque<sim::ScriptedKey> Pending;
  // Time left before the next entry of Pending may be taken, counted down by the timer's ticks.
  long WaitMilliseconds = 0;
};

// Relies on the file only growing: bytes before `Read` are not looked at again, so a line changed
// after it was taken has no effect.
void TakeNewLines(KeysFromFile& from) {
  // Opened in binary so that `Read` counts the bytes of the file. Text mode on Windows turns two
  // line-end characters into one, and the count would fall behind the real position.
  std::ifstream in(from.File, std::ios::binary);
  if (!in) {
    return;
  }
  in.seekg(static_cast<std::streamoff>(from.Read));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A line still being written is left for a later look. With "7 9\nEnt" the last line end is at
  // 3, so four bytes are taken and "Ent" is read again next time, together with the rest of its
  // line.
  const std::size_t whole = text.rfind('\n');
  if (whole == std::string::npos) {
    return;
  }
  from.Read += whole + 1;
  std::istringstream lines(text.substr(0, whole + 1));
  for (std::string line; std::getline(lines, line);) {
    const auto keys = sim::ParseKeyScript(line);
    const bool waits = keys && std::any_of(keys->begin(), keys->end(), [](const auto& key) {
                         return !key.WaitForCommand.empty();
                       });
    // wait-for is refused for the same reason as in --keys-when. Only this line is dropped; `Read`
    // has already passed it, so it is reported once and the lines after it are still typed.
    if (!keys || waits) {
      std::printf("  keys not understood: \"%s\"\n", line.c_str());
      std::fflush(stdout);
      continue;
    }
    from.Pending.insert(from.Pending.end(), keys->begin(), keys->end());
  }
}

void ScheduleKeysFrom(const std::string& file) {
  constexpr std::uintptr_t Id = 0x5EED3000;
  constexpr long Tick = 20;
  constexpr long BetweenKeys = 50;
  // Shared with the timer's callback, which keeps the queue and the file position from one tick to
  // the next after this function has returned.
  auto from = std::make_shared<KeysFromFile>();
  from->File = file;
  // Unlike the other timers that this program starts for keys, this one is not killed after its
  // work: lines may arrive during all the steps and the final run.
  platform::Windows().SetTimer(nullptr, Id, std::chrono::milliseconds(Tick),
                               [from](platform::Hwnd, std::uintptr_t) {
                                 // The program that steers the keys learns which window is up.
                                 ReportWindowShows();
                                 // New lines are read even while a wait is running. They join the
                                 // end of the queue, so they cannot overtake keys that are still
                                 // pending.
                                 TakeNewLines(*from);
                                 if (from->WaitMilliseconds > 0) {
                                   from->WaitMilliseconds -= Tick;
                                   return;
                                 }
                                 if (from->Pending.empty()) {
                                   return;
                                 }
                                 // Copied, because pop_front destroys the entry.
                                 const sim::ScriptedKey key = from->Pending.front();
                                 from->Pending.pop_front();
                                 if (key.VirtualKey == 0) {
                                   from->WaitMilliseconds = key.HoldMilliseconds;
                                   return;
                                 }
                                 PressScriptedKey(key);
                                 // Counted down in whole ticks: the 30 left falls to 10 and then
                                 // to -10 on the next two ticks, and the third tick takes the next
                                 // entry.
                                 from->WaitMilliseconds = BetweenKeys - Tick;
                               });
}

void ScheduleKeysWhen(const std::vector<KeysWhen>& all) {
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Each file owns a block of 0x100 timer numbers: the first watches for the file and the others
    // are for its keys, with room for 255. The second file watches with 0x5EED2100, and its third
    // key uses 0x5EED2103.
    const std::uintptr_t id = 0x5EED2000 + i * 0x100;
    auto typing = std::make_shared<const KeysWhen>(all[i]);
    platform::Windows().SetTimer(nullptr, id, std::chrono::milliseconds(20),
                                 [typing, id](platform::Hwnd, std::uintptr_t) {
                                   std::error_code error;
                                   if (!std::filesystem::exists(typing->File, error)) {
                                     return;
                                   }
                                   // The file keeps existing, so the watch must end before the
                                   // typing begins, or the script would start again on each tick.
                                   platform::Windows().KillTimer(nullptr, id);
                                   TypeKeys(typing, 0, id + 1);
                                 });
  }
}

// Presses run from the UI loop's timers, so they come while a call waits too.
void SchedulePresses(const std::vector<KeyPress>& presses) {
  // All delays count from this moment and not from the press before: 1000 and 1500 give two
  // presses 500 ms apart, in whatever order they were written.
  for (std::size_t i = 0; i < presses.size(); ++i) {
    const std::uintptr_t id = 0x5EED0000 + i;
    const KeyPress press = presses[i];
    platform::Windows().SetTimer(
        nullptr, id, std::chrono::milliseconds(press.AfterMilliseconds),
        [press, id](platform::Hwnd, std::uintptr_t) {
          platform::Windows().KillTimer(nullptr, id);
          if (press.VirtualKey == 0) {
            CloseFrontWindow();
            return;
          }
          ReportWindowShows();
          std::printf("  key 0x%X pressed in \"%s\"\n", press.VirtualKey, FocusName().c_str());
          // The key is released only if it went down. These presses carry no modifiers, so there
          // is nothing else to let go of.
          if (!sim::InjectKey(press.VirtualKey, true) || !sim::InjectKey(press.VirtualKey, false)) {
            std::puts("  key presses cannot be made here");
          }
        });
  }
}

// Runs the loop until REAPER knows the named command, in steps, at most the key's limit.
void WaitForCommand(const sim::ScriptedKey& key, sim::SimHost& host, platform::TimePoint start) {
  using Lookup = int (*)(const char*);
  const auto lookup = reinterpret_cast<Lookup>(sim::ActionFunction("NamedCommandLookup"));
  constexpr long Step = 20;
  long waited = 0;
  // For a wait-for entry the hold time is the longest wait. With a limit of 60 the loop runs for
  // at most three steps of 20 ms, and a command that is known already costs no time at all.
  while (lookup(key.WaitForCommand.c_str()) == 0 && waited < key.HoldMilliseconds) {
    host.RunFor(std::chrono::milliseconds(Step));
    waited += Step;
  }
  std::fflush(stdout);
  // Asked once more after the loop, so that a command registered during the last step still counts
  // as known. A command that stays unknown is only reported, and the keys after it are pressed all
  // the same.
  std::printf(lookup(key.WaitForCommand.c_str()) != 0 ? "[%ld ms] REAPER knows %s\n"
                                                      : "[%ld ms] REAPER does not know %s\n",
              ElapsedMilliseconds(start), key.WaitForCommand.c_str());
  std::fflush(stdout);
}

// Keys pressed in the focused window as the keyboard sends them: modifiers first, the key, its
// repeats while held past the repeat delay, then everything up in reverse order.
void PressKeys(const std::vector<sim::ScriptedKey>& keys, const sim::SimReaper& reaper,
               sim::SimHost& host, platform::TimePoint start, std::size_t& reported) {
  for (const sim::ScriptedKey& key : keys) {
    // Tested before the pause, so that an entry with a command name is handled as a wait whatever
    // its virtual key is; both kinds use HoldMilliseconds, one as a limit and one as a length.
    if (!key.WaitForCommand.empty()) {
      WaitForCommand(key, host, start);
      continue;
    }
    if (key.VirtualKey == 0) {
      host.RunFor(std::chrono::milliseconds(key.HoldMilliseconds));
      std::fflush(stdout);
      std::printf("[%ld ms] paused %ld ms\n", ElapsedMilliseconds(start), key.HoldMilliseconds);
      std::fflush(stdout);
      continue;
    }
    std::fflush(stdout);
    std::printf("[%ld ms] key %s in \"%s\"\n", ElapsedMilliseconds(start), key.Text.c_str(),
                FocusName().c_str());
    std::fflush(stdout);
    bool injected = true;
    for (const int modifier : key.Modifiers) {
      injected = sim::InjectKey(modifier, true) && injected;
    }
    injected = sim::InjectKey(key.VirtualKey, true) && injected;
    // Gives up the remaining keys of this step. The steps after it still run.
    if (!injected) {
      std::puts("  key presses cannot be made here");
      return;
    }
    // What the press set going is finished before the hold time starts to pass, and likewise after
    // each repeat.
    host.RunUntilIdle();
    long held = 0;
    int repeats = 0;
    // Repeats come at the delay, then one period later each time, as long as that moment lies
    // before the release. A hold exactly as long as the delay therefore gives none. `held` is the
    // time already run, so each pass runs only the difference.
    for (long next = sim::KeyRepeatDelay; next < key.HoldMilliseconds;
         next += sim::KeyRepeatPeriod) {
      host.RunFor(std::chrono::milliseconds(next - held));
      held = next;
      sim::InjectKey(key.VirtualKey, true);
      host.RunUntilIdle();
      ++repeats;
    }
    // Runs what is left of the hold, so that the key is down for HoldMilliseconds in all; without
    // repeats that is the whole time.
    host.RunFor(std::chrono::milliseconds(key.HoldMilliseconds - held));
    sim::InjectKey(key.VirtualKey, false);
    for (auto modifier = key.Modifiers.rbegin(); modifier != key.Modifiers.rend(); ++modifier) {
      sim::InjectKey(*modifier, false);
    }
    // The releases are handled before the reports are made, so an action, a menu or a clipboard
    // text that they caused is listed under this key.
    host.RunUntilIdle();
    std::fflush(stdout);
    if (repeats > 0) {
      std::printf("  key %s repeated %d times\n", key.Text.c_str(), repeats);
    }
    ReportActions(reaper, reported);
    ReportPopupMenus(host);
    ReportClipboard();
    std::fflush(stdout);
  }
}

// Used for --load-keymap, in the middle of a run: a missing export or a false answer is printed
// and the steps go on. MergePackKeymap calls the same export during preparation, where a failure
// ends the program. The default settings folder differs too: the resource path itself here,
// Qev/configurations under it there.
void CallLoadKeymap(const Arguments& args, const platform::DynamicLibrary& library,
                    const std::string& keymap, long at) {
  const auto function = library.Function<LoadKeymapProc>("LoadKeymap");
  if (function == nullptr) {
    std::printf("[%ld ms] LoadKeymap(\"%s\")\n  no function \"LoadKeymap\" is exported\n", at,
                keymap.c_str());
    return;
  }
  // The converted strings are kept in variables because the export gets bare pointers, which must
  // stay valid for the whole call.
  const std::u16string resources = common::Utf8ToUtf16(args.Reaper.ResourcePath);
  const std::u16string configurations = common::Utf8ToUtf16(
      args.Configurations.empty() ? args.Reaper.ResourcePath : args.Configurations);
  const std::u16string folder = common::Utf8ToUtf16(keymap);
  const bool written = function(resources.c_str(), configurations.c_str(), folder.c_str(), false);
  std::printf("[%ld ms] LoadKeymap(\"%s\") = %s\n", at, keymap.c_str(), written ? "true" : "false");
  std::fflush(stdout);
}

void RunSteps(const Arguments& args, const platform::DynamicLibrary& library,
              const sim::SimReaper& reaper, sim::SimHost& host) {
  // The zero of all the "[N ms]" marks, taken once loading is over.
  const platform::TimePoint start = platform::Now();
  std::size_t reported = 0;
  // The timers are set before the first step so that they count from the same start. They fire
  // only while a loop runs, be it in a wait, a key step, a window of the extension or the final
  // run.
  SchedulePresses(args.Presses);
  if (!args.CloseWhen.empty()) {
    ScheduleCloseWhen(args.CloseWhen);
  }
  ScheduleKeysWhen(args.KeysWhenFiles);
  if (!args.KeysFrom.empty()) {
    ScheduleKeysFrom(args.KeysFrom);
  }
  for (const Step& step : args.Steps) {
    if (step.What == Step::Kind::Focus) {
      const platform::Hwnd window = reaper.WindowNamed(*step.Text);
      std::printf("[%ld ms] focus \"%s\"%s\n", ElapsedMilliseconds(start), step.Text->c_str(),
                  window != nullptr ? "" : ": no such window");
      // An unknown window leaves the focus where it was, and the keys that follow go there.
      if (window != nullptr) {
        platform::Windows().SetFocus(window);
      }
      continue;
    }
    if (step.What == Step::Kind::LoadKeymap) {
      CallLoadKeymap(args, library, *step.Text, ElapsedMilliseconds(start));
      continue;
    }
    if (step.What == Step::Kind::Call) {
      CallPublished(reaper, step, ElapsedMilliseconds(start));
      ReportActions(reaper, reported);
      ReportPopupMenus(host);
      continue;
    }
    if (step.What == Step::Kind::ClientCallBack) {
      ClientCallBack(step, ElapsedMilliseconds(start));
      ReportActions(reaper, reported);
      continue;
    }
    if (step.What == Step::Kind::Keys) {
      PressKeys(step.Keys, reaper, host, start, reported);
      continue;
    }
    // What is left is Wait. A new kind of step needs a branch of its own above, or it would end up
    // here as a wait of its Milliseconds.
    host.RunFor(std::chrono::milliseconds(step.Milliseconds));
    std::fflush(stdout);
    std::printf("[%ld ms] waited %ld ms\n", ElapsedMilliseconds(start), step.Milliseconds);
    ReportActions(reaper, reported);
    ReportPopupMenus(host);
  }
  std::fflush(stdout);
}

// The pack of --pack installed afresh, or the installed one's sources removed (--without-sources).
bool PreparePack(const Arguments& args) {
  std::string error;
  if (!args.Pack.empty()) {
    if (!sim::InstallPack(args.Pack, args.Reaper.ResourcePath, error)) {
      std::fprintf(stderr, "qev-sim: %s\n", error.c_str());
      return false;
    }
    std::printf("installed the pack %s\n", args.Pack.c_str());
  }
  if (args.WithoutSources) {
    if (!sim::RemovePackSources(args.Reaper.ResourcePath, error)) {
      std::fprintf(stderr, "qev-sim: %s\n", error.c_str());
      return false;
    }
    std::puts("removed the algorithm sources");
  }
  return true;
}

// The pack's keymap merged into REAPER's key file by the extension's own export, as the
// installation does before REAPER first starts with it.
bool MergePackKeymap(const Arguments& args, const platform::DynamicLibrary& library) {
  const std::string keymap = sim::InstalledKeymapFolder(args.Reaper.ResourcePath);
  const auto function = library.Function<LoadKeymapProc>("LoadKeymap");
  const std::u16string resources = common::Utf8ToUtf16(args.Reaper.ResourcePath);
  const std::u16string configurations =
      common::Utf8ToUtf16(args.Configurations.empty()
                              ? common::PathToUtf8(common::PathFromUtf8(args.Reaper.ResourcePath) /
                                                   "Qev" / "configurations")
                              : args.Configurations);
  const std::u16string folder = common::Utf8ToUtf16(keymap);
  // A missing export and a merge that answers false are treated alike. The test for null comes
  // first so that the call is not made through a null pointer.
  if (function == nullptr ||
      !function(resources.c_str(), configurations.c_str(), folder.c_str(), false)) {
    std::fprintf(stderr, "qev-sim: the keymap %s was not merged into REAPER's key bindings\n",
                 keymap.c_str());
    return false;
  }
  return true;
}

int Simulate(Arguments& args) {
#if !defined(_WIN32)
  // The screen-reader library of this system tells what it is given on the standard output,
  // unless the caller sent it elsewhere.
  setenv("QEV_TOLK_ECHO", "-", 0);
#endif
  // Installed before the simulated REAPER, the windows and the timers are touched. Locals are
  // destroyed in reverse order, so the keyboard goes first, then the library, then the simulated
  // REAPER and the host last; keep this order when moving declarations.
  const auto host = sim::SimHost::Install(args.Display || args.RealTime);

  // The defaults are written back into `args` because preparing the pack, merging keymaps and
  // reading the key bindings later take the path from there and not from `reaper`.
  if (args.Reaper.ResourcePath.empty()) {
    args.Reaper.ResourcePath = DefaultResourcePath();
  }
  if (args.Reaper.ExePath.empty()) {
    args.Reaper.ExePath = platform::ProgramFolder();
  }
  sim::SimReaper reaper(args.Reaper);
  gReaperMainWindow = reaper.MainWindow();
#if defined(_WIN32)
  // REAPER's main window is on screen while extensions run, so a show they ask of it changes
  // nothing; a hidden one would come to the front over the window that has it (the community
  // client's). The simulated window system only records shows.
  constexpr int ShowWithoutActivating = 4;
  platform::Windows().ShowWindow(reaper.MainWindow(), ShowWithoutActivating);
#endif
  if (!PreparePack(args)) {
    return ExitCannotLoad;
  }
  if (args.Client) {
    sim::PublishSimClient(reaper);
    std::puts("a community client is published in REAPER's registry");
  }
  for (const int choice : args.PopupChoices) {
    // The first choice that cannot be queued ends the loop, so the message comes once. The run
    // itself goes on.
    if (!host->QueuePopupMenuChoice(choice)) {
      std::puts("  pop-up menus cannot be answered here");
      break;
    }
  }
  // As in REAPER after it starts, the track view has the keyboard focus.
  platform::Windows().SetFocus(reaper.TrackView());
  if (!args.Project.empty()) {
    std::string projectError;
    sim::SimProject& project = sim::Session().CurrentProject();
    if (!project.LoadFile(args.Project, projectError)) {
      std::fprintf(stderr, "qev-sim: cannot open the project %s\n", projectError.c_str());
      return ExitCannotLoad;
    }
    std::printf("project %s: %zu tracks\n", args.Project.c_str(), project.Tracks.size());
  }

  std::string error;
  auto library = platform::DynamicLibrary::Load(args.Plugin, &error);
  if (library == nullptr) {
    std::fprintf(stderr, "qev-sim: cannot load %s: %s\n", args.Plugin.c_str(), error.c_str());
    return ExitCannotLoad;
  }
  const auto entry = library->Function<ext::TReaperPluginEntryProc>("ReaperPluginEntry");
  if (entry == nullptr) {
    std::fprintf(stderr, "qev-sim: %s exports no ReaperPluginEntry\n", args.Plugin.c_str());
    return ExitCannotLoad;
  }

  // The extension's LoadKeymap is called here before ReaperPluginEntry has been, so the export has
  // to work without anything that loading sets up.
  if (!args.Pack.empty() && !MergePackKeymap(args, *library)) {
    return ExitCannotLoad;
  }
  // REAPER's key bindings: a key that reaches its windows runs the action bound to it. REAPER
  // reads them as it starts, after an installation has merged a keymap into them.
  const sim::SimKeyboard keyboard(reaper, args.Reaper.ResourcePath);

  std::printf("REAPER (simulated): resource path %s, program folder %s\n",
              args.Reaper.ResourcePath.c_str(), args.Reaper.ExePath.c_str());
  for (const auto& hidden : args.Reaper.Hidden) {
    std::printf("  lacking %s\n", hidden.c_str());
  }
  // Counted once the library is in the process but before its entry point runs, so the comparison
  // at the end is about threads the extension started after that. The value is empty where the
  // system cannot tell.
  const std::optional<std::size_t> threadsBefore = platform::ProcessThreadCount();
  std::printf("loading %s\n", args.Plugin.c_str());
  // REAPER's protocol uses one function for both ends: called with the record it loads and answers
  // 1 to stay, called with null it unloads.
  const int loaded = entry(library->Handle(), reaper.PluginInfo());
  std::printf("ReaperPluginEntry(instance, record) = %d: %s\n", loaded,
              loaded == 1 ? "loaded" : "refused");
  std::printf("  functions looked up: %zu, found: %zu\n", reaper.Lookups().size(),
              reaper.Answered());
  ReportNewRegistrations(reaper, 0);
  ReportMutexes(*host);
  // An extension that refused gets no steps and no unloading call. The message boxes are listed
  // first, since they may say why it refused.
  if (loaded != 1) {
    ReportMessageBoxes(*host);
    return ExitRefused;
  }

  // The messages only enter the queue here. They are handled when a loop first runs, so a --call
  // placed before any wait or key takes place ahead of them.
  for (const PostedMessage& post : args.Posts) {
    const bool posted = platform::Windows().PostWindowMessage(reaper.MainWindow(), post.Message,
                                                              post.WParam, post.LParam);
    std::printf("posted message 0x%X (%llu, %lld) to REAPER's main window: %s\n",
                static_cast<unsigned>(post.Message), static_cast<unsigned long long>(post.WParam),
                static_cast<long long>(post.LParam), posted ? "ok" : "failed");
  }
  RunSteps(args, *library, reaper, *host);
  // Taken after the steps, so the list printed after the final run holds just what was registered
  // during that run.
  const std::size_t beforeRun = reaper.Registrations().size();
  // On a display the user's keys reach the extension's windows while the loop runs: what REAPER
  // runs for them is told at once.
  std::size_t actionsReported = reaper.ActionsRun().size();
  constexpr std::uintptr_t ActionReportTimer = 0x5157;
  if (args.Display) {
    // The callback refers to locals of this function, so the timer must be killed before they go,
    // which happens right after the run and before the extension unloads. The flush lets someone
    // at the display see each action as it runs.
    platform::Windows().SetTimer(reaper.MainWindow(), ActionReportTimer,
                                 std::chrono::milliseconds(20), [&](platform::Hwnd, std::uintptr_t) {
                                   ReportActions(reaper, actionsReported);
                                   std::fflush(stdout);
                                 });
  }
  host->RunFor(std::chrono::milliseconds(args.RunMilliseconds));
  if (args.Display) {
    platform::Windows().KillTimer(reaper.MainWindow(), ActionReportTimer);
  }
  std::fflush(stdout);
  std::printf("ran the UI loop for %ld ms of %s time\n", args.RunMilliseconds, host->TimeKind());
  ReportNewRegistrations(reaper, beforeRun);
  ReportUpdateChecks(reaper);

  const std::size_t before = reaper.Registrations().size();
  const int unloaded = entry(library->Handle(), nullptr);
  // Lets the loop finish what the unloading has queued before threads, registrations, mutexes and
  // message boxes are counted.
  host->RunUntilIdle();
  std::printf("ReaperPluginEntry(instance, null) = %d: %s\n", unloaded,
              unloaded == 1 ? "unloaded" : "unexpected result");
  // Printed only where both counts are known. The numbers are for the reader: a difference does
  // not change the exit code.
  if (const std::optional<std::size_t> threadsAfter = platform::ProcessThreadCount();
      threadsBefore && threadsAfter) {
    std::printf("  threads: %zu before loading, %zu after unloading\n", *threadsBefore,
                *threadsAfter);
  }

  ReportNewRegistrations(reaper, before);
  ReportMutexes(*host);
  ReportMessageBoxes(*host);
  // The exit code judges the unloading by its answer alone; failed steps, unknown functions and
  // keys that could not be pressed appear only in the output.
  return unloaded == 1 ? ExitLoaded : ExitCannotLoad;
}

} // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!ParseArguments(argc, argv, args)) {
    PrintUsage();
    return ExitUsage;
  }
  // Parsing stays outside because it deals with its own bad numbers. An exception derived from
  // std::exception that leaves Simulate becomes one line on the error output and an exit code.
  try {
    return Simulate(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qev-sim: %s\n", e.what());
    return ExitCannotLoad;
  }
}
