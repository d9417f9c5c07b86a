// The driver's commands, run on the client's UI thread between the messages its loop handles.
#include "sim/driver/driver_commands.h"

#include "client/cross_controls/CC.control.h"
#include "client/shell/glob.h"
#include "client/shell/main.h"
#include "common/utf.h"
#include "platform/ui/driver.h"
#include "platform/ui/listbox.h"
#include "platform/ui/listview.h"
#include "platform/ui/menus.h"
#include "platform/ui/shortcuts.h"
#include "platform/ui/statusbar.h"
#include "platform/win_sim.h"
#include "sim/driver/driver_protocol.h"
#include "sim/reaper/program/sim_keys_script.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace qev::sim {

namespace {

using std::chrono::milliseconds;

// Time a command may take beyond the wait it asks for: a busy machine, a sanitizer build.
constexpr milliseconds RealSlack{30'000};
// A move of the clock runs every timer on the way, each in real time.
constexpr milliseconds AdvanceBound{120'000};
// Closing the client waits for its threads (the session's, the animations').
constexpr milliseconds QuitBound{60'000};
// How long a bounded wait sleeps between two looks at the messages: what it waits for comes
// over real sockets.
constexpr milliseconds LookEvery{2};

std::string Error(const std::string& text) {
  return std::string(ErrorPrefix) + text + "\n";
}

// The client's start still runs: its main window exists, shown or hidden behind a dialog.
bool ClientWindowUp() {
  return client::Library().MainForm != nullptr;
}

void AddUnique(std::vector<client::TMirelForm*>& forms, client::TMirelForm* form) {
  if (form != nullptr && std::find(forms.begin(), forms.end(), form) == forms.end()) {
    forms.push_back(form);
  }
}

// Shown as far as its window: the window itself may be hidden.
bool VisibleInForm(const platform::ui::Control& control) {
  for (const platform::ui::Control* at = &control; at != nullptr && at->Parent() != nullptr;
       at = at->Parent()) {
    if (!at->Visible()) {
      return false;
    }
  }
  return true;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// What the tree's lines leave out and a screen reader reads: the rows of the lists (with their
// columns and states) and the status line's texts, in the controls' order.
std::string Contents(const platform::ui::Form& form) {
  namespace ui = platform::ui;
  std::string text;
  for (const ui::Control* control : form.CreationOrder()) {
    if (!VisibleInForm(*control)) {
      continue;
    }
    const std::string name = Quoted(control->SpokenName());
    if (const auto* list = dynamic_cast<const ui::ListView*>(control)) {
      for (int i = 0; i < list->Count(); ++i) {
        const ui::ListRow& row = list->Row(i);
        text += "row of " + name + ":";
        for (const std::string& column : row.columns) {
          text += " " + Quoted(column);
        }
        text += (row.state & ui::LvisFocused) != 0 ? " focused" : "";
        text += (row.state & ui::LvisSelected) != 0 ? " selected" : "";
        text += (row.state & ui::LvisChecked) != 0 ? " checked" : "";
        text += "\n";
      }
    } else if (const auto* box = dynamic_cast<const ui::ListBox*>(control)) {
      for (int i = 0; i < box->Count(); ++i) {
        text += "item of " + name + ": " + Quoted(box->Text(i)) +
                (box->Selected(i) ? " selected" : "") + "\n";
      }
    } else if (const auto* bar = dynamic_cast<const ui::StatusBar*>(control)) {
      for (const ui::StatusBar::Panel& panel : bar->Panels()) {
        if (!panel.Text.empty()) {
          text += "status " + Quoted(panel.Text) + "\n";
        }
      }
    }
  }
  return text;
}

// The shown items below `item` as a menu shows them, one a line, indented by their depth: the
// caption, and the key's text where the item has one.
void AddMenuLines(const platform::ui::MenuItem& item, int depth, std::string& text) {
  for (int i = 0; i < item.Count(); ++i) {
    const platform::ui::MenuItem& entry = item.Item(i);
    if (!entry.Visible) {
      continue;
    }
    const std::string keys = platform::ui::ShortCutToText(entry.ShortCut);
    text += std::string(static_cast<size_t>(depth) * 2, ' ') + "item " + Quoted(entry.Caption) +
            (keys.empty() ? "" : " key " + Quoted(keys)) + (entry.Enabled ? "" : " unavailable") +
            "\n";
    AddMenuLines(entry, depth + 1, text);
  }
}

} // namespace

DriverCommands::DriverCommands(HeldClock& clock, platform::SimWindowSystem& windows,
                               SpeechRecord speech)
    : fClock(clock), fWindows(windows),
      fSpeech(std::move(speech)), fHandlers{{"keys", &DriverCommands::Keys},
                                            {"tree", &DriverCommands::Tree},
                                            {"spoken", &DriverCommands::Spoken},
                                            {"events", &DriverCommands::Events},
                                            {"advance", &DriverCommands::Advance},
                                            {"until-spoken", &DriverCommands::UntilSpoken},
                                            {"until-tree", &DriverCommands::UntilTree},
                                            {"menu", &DriverCommands::Menu},
                                            {"menus", &DriverCommands::Menus},
                                            {"quit", &DriverCommands::Quit}} {}

std::string DriverCommands::Run(std::string_view line) {
  const DriverCommand command = ParseDriverCommand(line);
  const auto handler = fHandlers.find(command.Name);
  if (handler == fHandlers.end()) {
    return Error("unknown command \"" + command.Name + "\"");
  }
  if (command.Name != "quit" && !(fWindowCameUp && ClientWindowUp())) {
    return Error("the client's window is not up");
  }
  return (this->*handler->second)(command.Rest);
}

milliseconds DriverCommands::RealBound(std::string_view line) {
  const DriverCommand command = ParseDriverCommand(line);
  if (command.Name == "until-spoken" || command.Name == "until-tree") {
    const std::optional<DriverWait> wait = ParseDriverWait(command.Rest, LongestWait);
    return (wait ? wait->Bound : milliseconds(0)) + RealSlack;
  }
  if (command.Name == "advance" || command.Name == "keys") {
    return AdvanceBound;
  }
  if (command.Name == "quit") {
    return QuitBound;
  }
  return RealSlack;
}

std::string DriverCommands::Keys(const std::string& rest) {
  const std::optional<std::vector<ScriptedKey>> keys = ParseKeyScript(rest);
  if (!keys || keys->empty()) {
    return Error("keys wants a key script such as \"Tab Ctrl+Home 7 pause:100 Enter\"");
  }
  for (const ScriptedKey& key : *keys) {
    if (!key.WaitForCommand.empty()) {
      return Error("keys: \"" + key.Text + "\" waits for REAPER, which the driver has not");
    }
  }
  for (const ScriptedKey& key : *keys) {
    if (key.VirtualKey == 0) {
      RunClock(milliseconds(key.HoldMilliseconds));
      continue;
    }
    // The keys reach the window the way the keyboard sends them: through the window system's
    // input queue, its keyboard hooks and key state, to the focused window.
    for (const int modifier : key.Modifiers) {
      fWindows.InjectKey(modifier, true);
    }
    fWindows.InjectKey(key.VirtualKey, true);
    fWindows.InjectKey(key.VirtualKey, false);
    for (auto modifier = key.Modifiers.rbegin(); modifier != key.Modifiers.rend(); ++modifier) {
      fWindows.InjectKey(*modifier, false);
    }
    fWindows.RunUntilIdle();
  }
  return "ok\n";
}

std::string DriverCommands::Tree(const std::string& rest) {
  if (!rest.empty() && rest != "all") {
    return Error("tree takes nothing or \"all\"");
  }
  return BlockAnswer(Trees(rest == "all"));
}

std::string DriverCommands::Spoken(const std::string& rest) {
  if (!rest.empty()) {
    return Error("spoken takes nothing");
  }
  if (!fSpeech.Read) {
    return Error("no stand-in screen reader beside the driver");
  }
  const std::string record = fSpeech.Read();
  fSpeech.Clear();
  return BlockAnswer(record);
}

std::string DriverCommands::Events(const std::string& rest) {
  if (!rest.empty()) {
    return Error("events takes nothing");
  }
  std::string text;
  for (client::TMirelForm* form : ClientForms(true)) {
    for (const std::string& line : form->Log().Lines()) {
      text += line + "\n";
    }
    form->Log().Clear();
  }
  return BlockAnswer(text);
}

std::string DriverCommands::Advance(const std::string& rest) {
  const std::optional<milliseconds> span = ParseMilliseconds(rest, LongestAdvance);
  if (!span) {
    return Error("advance wants milliseconds from 0 to " + std::to_string(LongestAdvance.count()));
  }
  RunClock(*span);
  return "ok " +
         std::to_string(std::chrono::duration_cast<milliseconds>(fClock.Elapsed()).count()) + "\n";
}

std::string DriverCommands::UntilSpoken(const std::string& rest) {
  const std::optional<DriverWait> wait = ParseDriverWait(rest, LongestWait);
  if (!wait) {
    return Error("until-spoken wants milliseconds and a text");
  }
  if (!fSpeech.Read) {
    return Error("no stand-in screen reader beside the driver");
  }
  if (!ServeUntil(wait->Bound,
                  [&] { return fSpeech.Read().find(wait->Text) != std::string::npos; })) {
    return Error("timeout: \"" + wait->Text + "\" not spoken within " +
                 std::to_string(wait->Bound.count()) + " ms");
  }
  return "ok\n";
}

std::string DriverCommands::UntilTree(const std::string& rest) {
  const std::optional<DriverWait> wait = ParseDriverWait(rest, LongestWait);
  if (!wait) {
    return Error("until-tree wants milliseconds and a text");
  }
  if (!ServeUntil(wait->Bound,
                  [&] { return Trees(false).find(wait->Text) != std::string::npos; })) {
    return Error("timeout: \"" + wait->Text + "\" not in the window in front within " +
                 std::to_string(wait->Bound.count()) + " ms");
  }
  return "ok\n";
}

std::string DriverCommands::Menu(const std::string& rest) {
  if (rest.empty()) {
    return Error("menu wants the caption of an item");
  }
  // A pop-up menu that a control of the window in front has shown since an item of it was last
  // chosen: with no display to show it, the user's choice of its item is made here.
  for (client::TMirelForm* form : ClientForms(false)) {
    for (const platform::ui::Control* control : form->CreationOrder()) {
      platform::ui::PopupMenu* menu = client::TControl::NativePopupMenuOf(*control);
      if (menu == nullptr || menu->PopupCount <= fMenusChosenFrom[menu]) {
        continue;
      }
      for (int i = 0; i < menu->Count(); ++i) {
        platform::ui::MenuItem& item = menu->Item(i);
        if (item.Visible && item.Caption == rest) {
          fMenusChosenFrom[menu] = menu->PopupCount;
          item.Click();
          fWindows.RunUntilIdle();
          return "ok\n";
        }
      }
    }
  }
  return Error("no pop-up menu shown in the window in front has the item \"" + rest + "\"");
}

std::string DriverCommands::Menus(const std::string& rest) {
  if (!rest.empty()) {
    return Error("menus takes nothing");
  }
  std::string text;
  for (client::TMirelForm* form : ClientForms(false)) {
    AddMenuLines(form->MainMenu(), 0, text);
  }
  return BlockAnswer(text);
}

std::string DriverCommands::Quit(const std::string& rest) {
  if (!rest.empty()) {
    return Error("quit takes nothing");
  }
  fQuitAsked = true;
  // The user's close of the main window ends the client's start; the driver answers once it
  // has returned.
  if (client::TMainForm* main = client::Library().MainForm) {
    main->Close();
  }
  return {};
}

void DriverCommands::RunClock(milliseconds span) {
  const platform::TimePoint until = fClock.Now() + span;
  fClock.Release(until);
  fWindows.RunUntil(until);
  fClock.Hold();
}

bool DriverCommands::ServeUntil(milliseconds bound, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    fWindows.RunUntilIdle();
    if (done()) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(LookEvery);
  }
}

std::vector<client::TMirelForm*> DriverCommands::ClientForms(bool all) {
  std::vector<client::TMirelForm*> forms;
  if (all) {
    AddUnique(forms, client::Library().MainForm);
    for (client::TShellInterface* open : client::OpenInterfaces()) {
      AddUnique(forms, open->Form());
    }
  } else {
    client::TMirelForm* front = client::TMirelForm::ActiveForm();
    AddUnique(forms, front != nullptr ? front : client::Library().MainForm);
  }
  return forms;
}

std::string DriverCommands::Trees(bool all) {
  std::string text;
  for (client::TMirelForm* form : ClientForms(all)) {
    text += "window \"" + common::Utf16ToUtf8(form->Caption()) + "\"" +
            (form->Showing() ? "" : " hidden") + "\n";
    text += platform::ui::TestDriver(*form).DumpTree();
    text += Contents(*form);
  }
  return text;
}

} // namespace qev::sim
