// The dialogs' host over the command system: named events are routines of the engine whose
// program made the dialog, sections and commands are the published ones, keys translate through
// REAPER's accelerator tables, and the linked actions of the sections reach the menu accelerator
// state of the keyboard hook.
#include "extension/commands/reacommands.dialoghost.h"

#include "extension/commands/reacommands.h"
#include "extension/commands/reacommands.press.h"
#include "extension/commands/reacommands.reaper.h"
#include "extension/commands/reacommands.sections.h"
#include "extension/commands/reacommands.startup.h"
#include "extension/dialogs/dialoghost.h"
#include "extension/dialogs/keyboardhook.h"
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/host/funcs.commands.h"
#include "extension/host/funcs.log.h"
#include "extension/host/funcs.shortcuts.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/screenreader.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace qev::ext {

using script::Value;

namespace {

// An engine as the dialogs know it.
class TEngineAlgorithms final : public TObject {
public:
  // Only a reference is kept, so the token must not outlive its engine; EngineFreed takes it out
  // of the map before the engine goes.
  explicit TEngineAlgorithms(script::Engine& engine) : Engine(engine) {}
  script::Engine& Engine;
};

// The engines whose programs made dialogs. Made on the UI thread; EngineFreed may look from the
// compile thread, which frees the engines of builds that never ran.
struct TEngineTokens {
  // Guards Made and is held just for the lookup or change. It is not recursive, so code that may
  // run script handlers, which can come back to DialogAlgorithms, must run after it is released.
  std::mutex Lock;
  // Keyed by the engine's address. The unique_ptr keeps each token at a fixed address, which
  // dialogs hold as their owner and EngineFreed compares. An entry left behind could be taken for
  // a later engine allocated at the same address.
  std::map<const script::Engine*, std::unique_ptr<TEngineAlgorithms>> Made;
};

TEngineTokens& Tokens() {
  static TEngineTokens tokens;
  return tokens;
}

// Finds the class name under which scripts see an object. The casts also match base classes, so
// the first match wins and the order of the tests decides the result.
const char* ClassNameOf(const TObject* object) {
  if (dynamic_cast<const TDialog*>(object) != nullptr) {
    return "TDialog";
  }
  struct TKnown {
    bool (*Is)(const TObject*);
    const char* Name;
  };
  // Specific classes must stand before their bases: a slider also passes the TControl test, so
  // with TControl placed above TSlider it would reach the script as a plain TControl. A new
  // control class belongs above the class it derives from.
  static constexpr TKnown known[] = {
      {[](const TObject* o) { return dynamic_cast<const TFXParamSlider*>(o) != nullptr; },
       "TFXParamSlider"},
      {[](const TObject* o) { return dynamic_cast<const TVolumeSlider*>(o) != nullptr; },
       "TVolumeSlider"},
      {[](const TObject* o) { return dynamic_cast<const TPanSlider*>(o) != nullptr; },
       "TPanSlider"},
      {[](const TObject* o) { return dynamic_cast<const TWidthSlider*>(o) != nullptr; },
       "TWidthSlider"},
      {[](const TObject* o) { return dynamic_cast<const TShapeSlider*>(o) != nullptr; },
       "TShapeSlider"},
      {[](const TObject* o) { return dynamic_cast<const TFadeShapeSlider*>(o) != nullptr; },
       "TFadeShapeSlider"},
      {[](const TObject* o) { return dynamic_cast<const TPositionSlider*>(o) != nullptr; },
       "TPositionSlider"},
      {[](const TObject* o) { return dynamic_cast<const TLengthSlider*>(o) != nullptr; },
       "TLengthSlider"},
      {[](const TObject* o) { return dynamic_cast<const TSlider*>(o) != nullptr; }, "TSlider"},
      {[](const TObject* o) { return dynamic_cast<const TButton*>(o) != nullptr; }, "TButton"},
      {[](const TObject* o) { return dynamic_cast<const TEdit*>(o) != nullptr; }, "TEdit"},
      {[](const TObject* o) { return dynamic_cast<const TLabel*>(o) != nullptr; }, "TLabel"},
      {[](const TObject* o) { return dynamic_cast<const TCheckbox*>(o) != nullptr; }, "TCheckbox"},
      {[](const TObject* o) { return dynamic_cast<const TMenu*>(o) != nullptr; }, "TMenu"},
      {[](const TObject* o) { return dynamic_cast<const TListBox*>(o) != nullptr; }, "TListBox"},
      {[](const TObject* o) { return dynamic_cast<const TControl*>(o) != nullptr; }, "TControl"},
      {[](const TObject* o) { return dynamic_cast<const TPopupMenu*>(o) != nullptr; },
       "TPopupMenu"},
      {[](const TObject* o) { return dynamic_cast<const TMenuAction*>(o) != nullptr; },
       "TMenuAction"},
      {[](const TObject* o) { return dynamic_cast<const TMenuCommand*>(o) != nullptr; },
       "TMenuCommand"},
      {[](const TObject* o) { return dynamic_cast<const TMenuItem*>(o) != nullptr; }, "TMenuItem"},
  };
  for (const TKnown& k : known) {
    if (k.Is(object)) {
      return k.Name;
    }
  }
  // Reached when no test matched, which includes a null object, since casting null gives null.
  return "TObject";
}

// Before the first compile is published there are no algorithms to report through, so the message
// goes to the log instead.
void ReportEventError(const std::string& routine, const std::string& message) {
  const std::string where = "TVirtcontrols." + routine;
  if (TCompiledAlgorithms* algorithms = CommandState.PublishedAlgorithms.load()) {
    algorithms->ReportError(where, message);
  } else {
    writelog(where + "\r" + message);
  }
}

class TCommandDialogHost final : public TDialogHost {
public:
  // Turns a routine name into a callback. The routine is looked up here, once, so a misspelt name
  // throws when the event is assigned and not when it fires.
  TScriptEvent GetEventMethod(TObject* algorithms, const std::string& name) override {
    // An empty name or "0" means no handler and gives an empty event, while any other name that is
    // not found throws.
    if (name.empty() || name == "0") {
      return {};
    }
    // An owner that is null or not a token from DialogAlgorithms leaves the routine empty and ends
    // in the same exception, so owner is not null further down.
    auto* owner = dynamic_cast<TEngineAlgorithms*>(algorithms);
    const script::RoutineRef routine =
        owner != nullptr ? owner->Engine.FindRoutine(name) : script::RoutineRef{};
    if (!routine) {
      throw std::runtime_error("Method event not found: " + name);
    }
    // The callback captures the bare engine pointer and does not keep the engine alive. This is
    // why EngineFreed closes dialogs before the engine goes.
    script::Engine* engine = &owner->Engine;
    return [engine, routine, name](TEventCall& call) {
      std::vector<Value> args;
      // Six is the longest list, that of KeyboardPreprocessor: sender, key, down, alt, shift,
      // ctrl. KeyPress passes five, FormattedValue two and Notify the sender alone.
      args.reserve(6);
      args.push_back(DialogObjectValue(*engine, call.Sender));
      switch (call.Kind) {
      case TEventKind::Notify:
        break;
      case TEventKind::FormattedValue:
        args.emplace_back(call.Text);
        break;
      case TEventKind::KeyPress:
      case TEventKind::KeyboardPreprocessor:
        args.emplace_back(static_cast<int>(call.Key));
        // The down flag sits between the key and the modifiers, so the two key events have
        // different parameter lists and a routine written for one does not fit the other.
        if (call.Kind == TEventKind::KeyboardPreprocessor) {
          args.emplace_back(call.Down);
        }
        args.emplace_back(call.Alt);
        args.emplace_back(call.Shift);
        args.emplace_back(call.Ctrl);
        break;
      }
      // A handler's error is reported and never reaches the keyboard hook or the dialog: the
      // by-reference value stays as it came in.
      if (!engine->CallRoutine(routine, args)) {
        ReportEventError(name, engine->ErrorMessage());
        return;
      }
      // The by-reference value is read back from args[1], the slot after the sender. Notify has no
      // such slot and must stay excluded.
      if (call.Kind == TEventKind::FormattedValue) {
        call.Text = args[1].ToString();
      } else if (call.Kind != TEventKind::Notify) {
        // Keeps the low 16 bits of what the script left: 0x10041 becomes 0x0041, and -1 becomes
        // 0xFFFF.
        call.Key =
            static_cast<std::uint16_t>(static_cast<std::uint64_t>(args[1].ToInt()) & 0xFFFFu);
      }
    };
  }

  // Alt+Down in one of REAPER's own combo boxes.
  void ShowComboBoxDialog(platform::Hwnd combo) override {
    TSectionCommon::ShowComboBoxDialog(combo);
  }

  bool TrainingMode() override { return CommandState.TrainingMode; }
  bool MultiPressPending() override { return TPressTimers::Multipress().Enabled(); }

  TSection* SectionMain() override { return sections::Main(true); }
  TSection* SectionVirtualDialogs() override { return sections::VirtualDialogs(true); }
  std::string CommandPrefix(TSection* section) override {
    return section != nullptr ? section->prefix() : std::string();
  }
  std::vector<TSectionCommandInfo> Commands(TSection* section) override {
    std::vector<TSectionCommandInfo> commands;
    if (section != nullptr) {
      for (int i = 0; i < section->Count(); ++i) {
        const TCommand& command = section->Command(i);
        commands.push_back({command.Name(), command.ID});
      }
    }
    return commands;
  }
  std::vector<std::string> Shortcuts(TSection* section, std::int32_t id) override {
    const TStringList texts = CommandShortcutsText(section, id);
    return {texts.begin(), texts.end()};
  }
  std::string CommandText(TSection* section, std::int32_t id) override {
    // Without a section the text comes from the main section, whose info is itself null when there
    // is no main section.
    return std::string(
        reaper_calls::ActionText(id, section != nullptr ? section->info() : SectionInfoOfMain()));
  }
  std::int32_t ParseCommand(std::string& reference, TSection*& section) override {
    const sections::TByReference published(true);
    // The parser may move view to another section, so the caller's pointer is updated afterwards
    // only if it changed.
    const TSectionView* view = section;
    const std::int32_t id = ParseSectionCommand(reference, view, &published);
    if (view != section) {
      // The parser works on a const view while the dialogs need a mutable TSection. The cast gives
      // null if the view is not a TSection, so callers must expect a null section.
      section = const_cast<TSection*>(dynamic_cast<const TSection*>(view));
    }
    return id;
  }
  int ToggleState(TSection* section, std::int32_t id) override {
    // A null section is asked about as id 0, REAPER's main section.
    return reaper_calls::GetToggleCommandStateEx(section != nullptr ? section->UniqueId() : 0, id);
  }
  void CommandExecute(TSection* section, std::int32_t id) override {
    if (section != nullptr) {
      (void)section->CommandExecute(id, false, nullptr, -1, -1, -1, true);
    }
  }
  int TranslateAccelerator(TSection* section, const platform::Message& message) override {
    // Zero tells the caller that no binding took the key.
    if (section == nullptr || section->info() == nullptr ||
        ReaperApi.kbd_translateAccelerator == nullptr) {
      return 0;
    }
    // REAPER gets a local copy with the time and the cursor position set to zero.
    TMsg msg{message.hwnd, message.message, message.wParam, message.lParam, 0, 0, 0};
    const auto translate =
        reinterpret_cast<TKbdTranslateAcceleratorProc>(ReaperApi.kbd_translateAccelerator);
    // REAPER runs the command bound to the key inside the translation.
    return translate(MainHwnd, &msg, section->info());
  }

private:
  static KbdSectionInfo* SectionInfoOfMain() {
    const TSection* main = sections::Main(true);
    return main != nullptr ? main->info() : nullptr;
  }
};

// The linked actions of addActions and addCommands meet the keyboard hook's accelerator state.
class TDialogLinksOverHook final : public TDialogLinks {
public:
  void SetPendingMenuCommand(std::int32_t id) override { MenuAccelerators().PendingCommand = id; }
  void SetLinkedAction(bool on) override { MenuAccelerators().LinkedAction = on; }
  bool TranslatingAccelerator() override { return MenuAccelerators().Translating; }
  // The ext:: prefix is needed: unqualified, the name would find this method and call itself
  // without end.
  void ClickMenuCommand(std::int32_t id) override { ext::ClickMenuCommand(id); }
};

TCommandDialogHost gHost;
TDialogLinksOverHook gLinks;

void DialogStackChanged(bool anyOpen) {
  // There may be no compile thread, and then the change is dropped. Otherwise the flag holds back
  // new compiles while a dialog is open.
  if (TThreadCompiler* compiler = CompileThread()) {
    compiler->SetDialogActive(anyOpen);
  }
}

} // namespace

Value DialogObjectValue(script::Engine& engine, TObject* object) {
  if (object == nullptr) {
    return Value();
  }
  // A class the engine does not know gives an empty value, just as a null object does, so a
  // handler can receive an empty sender.
  const script::ClassDef* cls = engine.FindClass(ClassNameOf(object));
  return cls == nullptr ? Value() : Value::Object(object, cls);
}

void ConnectVirtualDialogs() {
  SetDialogHost(&gHost);
  CommandState.Dialogs = &gLinks;
  OnDialogStackChanged = &DialogStackChanged;
  // After a joined text is spoken the top dialog learns whether it is active again, and speaks
  // itself when it is.
  OnSpeechDelayElapsed = [] { (void)IsVirtualDialogActive(); };
}

// The callbacks go first and the host last, so neither callback can fire into dialogs that have
// already lost their host.
void DisconnectVirtualDialogs() {
  OnSpeechDelayElapsed = nullptr;
  OnDialogStackChanged = nullptr;
  // Cleared only while it still points to these links, so a replacement installed by other code
  // stays.
  if (CommandState.Dialogs == &gLinks) {
    CommandState.Dialogs = nullptr;
  }
  SetDialogHost(nullptr);
}

TObject* DialogAlgorithms(script::Engine& engine) {
  TEngineTokens& tokens = Tokens();
  const std::lock_guard lock(tokens.Lock);
  // Indexing adds an empty slot for a new engine, filled below under the same lock. Later calls
  // return the same token, so the dialogs of one program share one owner.
  std::unique_ptr<TEngineAlgorithms>& made = tokens.Made[&engine];
  if (!made) {
    made = std::make_unique<TEngineAlgorithms>(engine);
  }
  return made.get();
}

// Call this while the engine still works, because cancelling dialogs can run its handlers. An
// engine without a token returns early and touches no dialog, which is what lets the compile
// thread call it.
void EngineFreed(script::Engine& engine) {
  // Declared outside the locked block so that the token outlives the lock and its address stays
  // valid for the comparison with each dialog's owner.
  std::unique_ptr<TEngineAlgorithms> token;
  {
    TEngineTokens& tokens = Tokens();
    const std::lock_guard lock(tokens.Lock);
    const auto found = tokens.Made.find(&engine);
    if (found == tokens.Made.end()) {
      return;
    }
    token = std::move(found->second);
    tokens.Made.erase(found);
  }
  // Only a program that ran (on the UI thread) made a token, so this is the UI thread.
  CancelAllDialogs();
  // A handler that opened a dialog of the same program while the others were cancelled leaves it
  // holding routines of an engine about to go: it goes first.
  std::vector<TDialog*> left;
  // The dialogs are collected first and deleted in a second loop, since deleting one may change
  // the stack being walked.
  for (TDialog* dialog : DialogStack()) {
    if (dialog->Algorithms() == token.get()) {
      left.push_back(dialog);
    }
  }
  for (TDialog* dialog : left) {
    delete dialog;
  }
}

} // namespace qev::ext
