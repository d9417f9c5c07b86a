// The extension's menu in REAPER's menu bar as the algorithms fill it: sub-menus, entries showing
// one of REAPER's actions, and entries with a handler and a check mark, reached through
// reaper.mainMenu. Entries cross as handles: one freed by Clear reads as nil or raises a reported
// error. Errors are reported at "TReaMenus." and the script goes on.
#include "extension/commands/reacommands.bindings.h"
#include "extension/commands/reacommands.bindings.slots.h"
#include "extension/commands/reamenus.h"
#include "extension/model/ureaper.h"

#include <memory>
#include <stdexcept>

namespace qev::ext {

using script::Call;
using script::Value;

namespace {

// One prefix serves all five menu classes. Each class sets it for itself right after it is added,
// including those whose parent already has it.
constexpr const char* MenusPrefix = "TReaMenus.";

// The class an entry shows itself as to scripts.
const char* ClassOf(TReaCustomMenu* entry) {
  // The order of the tests matters. To scripts TReaMainMenu is a kind of TReaSubMenu, so a main
  // menu tested for TReaSubMenu first could be shown under the parent's name. A null entry fails
  // each cast and ends as "TReaCustomMenu".
  if (dynamic_cast<TReaMainMenu*>(entry) != nullptr) {
    return "TReaMainMenu";
  }
  if (dynamic_cast<TReaSubMenu*>(entry) != nullptr) {
    return "TReaSubMenu";
  }
  if (dynamic_cast<TReaCommandMenu*>(entry) != nullptr) {
    return "TReaCommandMenu";
  }
  if (dynamic_cast<TReaActionMenu*>(entry) != nullptr) {
    return "TReaActionMenu";
  }
  return "TReaCustomMenu";
}

// Scripts get an entry under the class of the object itself, not the type of the C++ pointer. An
// element of items is declared as treacustommenu, yet a sub-menu read there arrives as TReaSubMenu
// and offers Count and Clear.
Value EntryValue(script::Engine& engine, TReaCustomMenu* entry) {
  return ModelObjectValue(engine, entry, ClassOf(entry));
}

// A menu outlives the program that filled it only until the next set replaces both; a click in
// between must not reach a program that is gone.
TNotifyEvent Handler(script::Engine& engine, const Value& routine) {
  // A routine arrives as text holding its name. An empty text or "0" stands for no routine and
  // gives an empty TNotifyEvent, which is how a script takes a handler away.
  const std::string name = routine.ToString();
  if (name.empty() || name == "0") {
    return nullptr;
  }
  const script::RoutineRef ref = engine.FindRoutine(name);
  // An unknown name is refused when the handler is set, not later at the click, so the script line
  // that gave the name gets the error.
  if (!ref) {
    throw std::runtime_error("Method event not found: " + name);
  }
  TFrameHost* host = FrameHostOf(engine);
  // The weak pointer watches the host's life without prolonging it. With no host it is empty, and
  // an empty weak pointer counts as expired, so a handler made that way does nothing when clicked.
  std::weak_ptr<void> alive = host != nullptr ? host->Alive : std::weak_ptr<void>();
  script::Engine* target = &engine;
  return [alive, target, ref](TObject* sender) {
    // This test must stay ahead of any use of target, which is a bare pointer and says nothing
    // about whether the engine still exists.
    if (alive.expired()) {
      return;
    }
    // The routine gets the clicked entry as its single argument. A sender that is not a menu entry
    // becomes null in the cast.
    Value args[1] = {EntryValue(*target, dynamic_cast<TReaCustomMenu*>(sender))};
    (void)target->CallRoutine(ref, args);
  };
}

// Parents are added before the classes that name them. The members keep no state of their own:
// each finds its object with ModelSelf and its engine in the call, so the same definitions serve
// every engine.
void AddReaMenuClasses(script::Library& lib) {
  script::ClassDef& custom = lib.AddClass("TReaCustomMenu", "TObject");
  custom.SetErrorPrefixes({MenusPrefix});
  custom.AddMethod("procedure Update;", [](Call& c) { ModelSelf<TReaCustomMenu>(c).Update(); });
  custom.AddProperty("Name", "string",
                     [](Call& c) { c.result = Value(ModelSelf<TReaCustomMenu>(c).Name()); });
  custom.AddProperty("Index", "LongInt", [](Call& c) {
    c.result = Value(std::int64_t{ModelSelf<TReaCustomMenu>(c).Index()});
  });
  custom.AddProperty("Owner", "TReaSubMenu", [](Call& c) {
    c.result = EntryValue(c.engine, ModelSelf<TReaCustomMenu>(c).Owner());
  });

  script::ClassDef& sub = lib.AddClass("TReaSubMenu", "TREACUSTOMMENU");
  sub.SetErrorPrefixes({MenusPrefix});
  sub.AddMethod("procedure Clear;", [](Call& c) { ModelSelf<TReaSubMenu>(c).Clear(); });
  sub.AddMethod("function insertSubMenu(aIndex: Integer; aName: String): TReaSubMenu;",
                [](Call& c) {
                  c.result = EntryValue(c.engine, ModelSelf<TReaSubMenu>(c).insertSubMenu(
                                                      IntArg(c, 0), c.params[1].ToString()));
                });
  sub.AddMethod("function addSubMenu(aName: string) : TReaSubMenu;", [](Call& c) {
    c.result = EntryValue(c.engine, ModelSelf<TReaSubMenu>(c).addSubMenu(c.params[0].ToString()));
  });
  sub.AddMethod("function insertActionMenu(aIndex: integer; aCommand: variant; aSection: "
                "Tsection=nil): TReaActionMenu;",
                [](Call& c) {
                  // The command is passed on as text whether the script gave a number or a name:
                  // 40044 goes to the model as "40044". The section is the optional third
                  // parameter.
                  c.result = EntryValue(
                      c.engine, ModelSelf<TReaSubMenu>(c).insertActionMenu(
                                    IntArg(c, 0), c.params[1].ToString(), SectionArg(c, 2)));
                });
  sub.AddMethod("function addActionMenu(aCommand: variant; aSection: Tsection=nil): "
                "TReaActionMenu;",
                [](Call& c) {
                  c.result = EntryValue(c.engine, ModelSelf<TReaSubMenu>(c).addActionMenu(
                                                      c.params[0].ToString(), SectionArg(c, 1)));
                });
  sub.AddMethod("function insertCommandMenu(aIndex: integer; aName: string; aOnClick: TEvent) : "
                "TReaCommandMenu;",
                [](Call& c) {
                  TReaSubMenu& self = ModelSelf<TReaSubMenu>(c);
                  // The handler is made before the entry is inserted. If the routine is unknown,
                  // Handler throws here and the menu stays as it was, with no entry left behind
                  // that has no action.
                  TNotifyEvent handler = Handler(c.engine, c.params[2]);
                  c.result = EntryValue(c.engine,
                                        self.insertCommandMenu(IntArg(c, 0), c.params[1].ToString(),
                                                               std::move(handler)));
                });
  sub.AddMethod(
      "function addCommandMenu(aName: string; aOnClick: TEvent) : TReaCommandMenu;", [](Call& c) {
        TReaSubMenu& self = ModelSelf<TReaSubMenu>(c);
        // As in insertCommandMenu, an unknown routine must fail before the entry is added.
        TNotifyEvent handler = Handler(c.engine, c.params[1]);
        c.result =
            EntryValue(c.engine, self.addCommandMenu(c.params[0].ToString(), std::move(handler)));
      });
  sub.AddDefaultProperty(
      "items", "integer", "treacustommenu",
      [](Call& c) {
        c.result = EntryValue(c.engine, ModelSelf<TReaSubMenu>(c).GetItems(IntArg(c, 0)));
      },
      true);
  sub.AddProperty("Count", "LongInt", [](Call& c) {
    c.result = Value(std::int64_t{ModelSelf<TReaSubMenu>(c).GetCount()});
  });

  // The main menu has no members of its own and takes its behaviour from TReaSubMenu, so a member
  // added there appears here too.
  lib.AddClass("TReaMainMenu", "TReaSubMenu").SetErrorPrefixes({MenusPrefix});

  script::ClassDef& command = lib.AddClass("TReaCommandMenu", "TREACUSTOMMENU");
  command.SetErrorPrefixes({MenusPrefix});
  // Data is not kept as a script value: ToSlot converts it when written and FromSlot turns it back
  // when read. A change to one needs the matching change to the other.
  command.AddProperty(
      "Data", "Variant",
      [](Call& c) { c.result = FromSlot(c, ModelSelf<TReaCommandMenu>(c).Data); },
      [](Call& c) { ModelSelf<TReaCommandMenu>(c).Data = ToSlot(c.params[0]); });
  command.AddProperty(
      "Checked", "Boolean",
      [](Call& c) { c.result = Value(ModelSelf<TReaCommandMenu>(c).GetChecked()); },
      [](Call& c) { ModelSelf<TReaCommandMenu>(c).SetChecked(c.params[0].ToBool()); });
  command.AddEvent("onClick", "TNotifyEvent", [](Call& c) {
    TReaCommandMenu& self = ModelSelf<TReaCommandMenu>(c);
    // Handler runs before the assignment, so an unknown name leaves the previous handler in place,
    // while an empty name replaces it with none.
    self.onClick = Handler(c.engine, c.params[0]);
  });

  script::ClassDef& action = lib.AddClass("TReaActionMenu", "TREACUSTOMMENU");
  action.SetErrorPrefixes({MenusPrefix});
  action.AddProperty("Command", "LongInt", [](Call& c) {
    c.result = Value(std::int64_t{ModelSelf<TReaActionMenu>(c).Command()});
  });
  action.AddProperty("Section", "TSection", [](Call& c) {
    TSection* section = ModelSelf<TReaActionMenu>(c).Section();
    // A section is wrapped directly, with its class looked up in the calling engine at each read.
    // An entry without a section reads as an empty value.
    c.result =
        section == nullptr ? Value() : Value::Object(section, c.engine.FindClass("TSection"));
  });

  // The extension's menu; nil before the first set made it.
  lib.ExtendClass("reaper")
      .SetErrorPrefixes({"REAPER."})
      .AddProperty("mainMenu", "TReaMainMenu", [](Call& c) {
        c.result = EntryValue(c.engine, dynamic_cast<TReaCustomMenu*>(reaper::mainMenu()));
      });
}

std::shared_ptr<const script::Library> MenuLibrary() {
  // The library is built on the first call and then shared, read-only, by every engine. It must
  // therefore hold nothing that belongs to one engine. C++ runs this initialisation once even if
  // several threads arrive together.
  static const std::shared_ptr<const script::Library> Shared = [] {
    auto lib = std::make_shared<script::Library>();
    AddReaMenuClasses(*lib);
    return std::shared_ptr<const script::Library>(std::move(lib));
  }();
  return Shared;
}

} // namespace

void RegisterMenuBindings(script::Engine& engine) {
  engine.AddLibrary(MenuLibrary());
}

} // namespace qev::ext
