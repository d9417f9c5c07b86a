// The virtual dialogs as the algorithms see them: a dialog made, filled with controls, shown and
// closed by a script, its events and its controls' events bound to routines by name, and
// reaper.activeDialog. A script may keep a dialog or control after the dialog closed and freed
// it; every member looks first whether the object is still alive and raises a script error when
// it is not.
#include "extension/commands/reacommands.bindings.h"
#include "extension/commands/reacommands.bindings.slots.h"
#include "extension/commands/reacommands.dialoghost.h"
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/model/reafxs.h"
#include "extension/script/stdclasses.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

namespace qev::ext {

using script::Call;
using script::Value;

namespace {

// Builds the script library for virtual dialogs, their controls and their popup menus, and
// registers it with an engine. A script call arrives as a Call; its lambda checks the instance
// with Live, reads the arguments by position, calls the native object or touches its field, and
// wraps native objects again with Result. Routine names given to events are resolved through the
// dialog that owns the object, since controls and menus go to their dialog for this. ToSlot and
// FromSlot carry free values between script variables and the native Data and Obj slots.
constexpr const char* DialogsPrefix = "TVirtcontrols.";
constexpr const char* ClosedDialogMessage = "The dialog was closed: its controls are gone";

// The pointer is only handed to IsLiveDialogObject until that check has passed. The order matters:
// a dynamic_cast on a freed object would already read its memory, so every cast to a concrete
// class has to come after this function.
TObject* LiveObject(Call& c) {
  auto* object = static_cast<TObject*>(c.instance);
  if (!IsLiveDialogObject(object)) {
    throw std::runtime_error(ClosedDialogMessage);
  }
  return object;
}

// Checks in two steps: first that the object is alive, then that it is a T. An object of a class
// derived from T passes as well, which lets the TControl members serve every kind of control. The
// reference is good only while the dialog keeps the object, so use it within the call and do not
// store it.
template <class T> T& Live(Call& c) {
  T* object = dynamic_cast<T*>(LiveObject(c));
  if (object == nullptr) {
    throw std::runtime_error("Not a control of this kind");
  }
  return *object;
}

// A plain Boolean field of a live dialog object, read and written as it stands.
template <class T, bool T::*Field> void AddBoolField(script::ClassDef& cls, const char* name) {
  // Field is a template argument, so the lambdas need no capture. The setter writes the member
  // directly and calls no method of the object, so use this only for fields whose change needs no
  // further action.
  cls.AddProperty(
      name, "boolean", [](Call& c) { c.result = Value(Live<T>(c).*Field); },
      [](Call& c) { Live<T>(c).*Field = c.params[0].ToBool(); });
}

// Takes the base pointer, so dialogs, controls, menus and menu items all become script values in
// the same way.
Value Result(Call& c, TObject* object) {
  return DialogObjectValue(c.engine, object);
}

// Anything that is not an array gives an empty list, which covers the nil default of addListBox.
// Null and empty elements become empty strings instead of being dropped, so positions hold: an
// array of 'a', nil, 'b' gives three items, and index 2 is still 'b'.
std::vector<std::string> Items(const Value& value) {
  std::vector<std::string> items;
  if (value.IsArray()) {
    for (const Value& item : value.Items()) {
      items.push_back(item.IsNull() || item.IsEmpty() ? std::string() : item.ToString());
    }
  }
  return items;
}

// What a script keeps in a free slot that the dialogs cannot hold themselves: objects and arrays
// stay script values, kept alive by the slot.
class TScriptValueBox final : public TVariantBox {
public:
  explicit TScriptValueBox(Value value) : Kept(std::move(value)) {}
  // Fixed once the box is made, because ToSlot hands the box out as a pointer to const; copies of
  // a slot share one box.
  Value Kept;
};

} // namespace

// Simple kinds are turned into plain native values that code without knowledge of the script
// engine can read; everything else is boxed. Empty and Null share one state, so an Empty value
// stored here reads back from FromSlot as Null.
TVariantData ToSlot(const Value& value) {
  switch (value.Kind()) {
  case script::ValueKind::Empty:
  case script::ValueKind::Null:
    return std::monostate{};
  case script::ValueKind::Bool:
    return value.RawBool();
  case script::ValueKind::Int:
    return value.RawInt();
  case script::ValueKind::Double:
    return value.RawDouble();
  case script::ValueKind::String:
    // Builds a std::string of its own, so the slot does not depend on the script value's text.
    return std::string(value.RawString());
  default:
    // Objects, arrays and any kind not listed above land here. The box holds a script Value, and
    // the slot shares ownership of the box.
    return std::make_shared<const TScriptValueBox>(value);
  }
}

// The reverse of ToSlot. An integer 5 was stored as std::int64_t and comes back as an integer
// Value, not as a double, and a boxed value comes back as it was kept.
Value FromSlot(Call& c, const TVariantData& slot) {
  // One overload for each alternative of TVariantData. A new alternative needs its own overload
  // here, or it fails to compile or slips into another one by conversion.
  struct TRead {
    Call& C;
    Value operator()(std::monostate) const { return Value::Null(); }
    Value operator()(bool b) const { return Value(b); }
    Value operator()(std::int64_t i) const { return Value(i); }
    Value operator()(double d) const { return Value(d); }
    Value operator()(const std::string& s) const { return Value(s); }
    // ToSlot does not produce this alternative, so such a pointer was put in the slot by native
    // code. The slot does not keep the object alive, hence the check on each read.
    Value operator()(TObject* object) const {
      if (!IsLiveDialogObject(object)) {
        throw std::runtime_error(ClosedDialogMessage);
      }
      return DialogObjectValue(C.engine, object);
    }
    Value operator()(const std::shared_ptr<const TVariantBox>& box) const {
      // TVariantBox may have other subclasses, and their content means nothing to a script, so
      // they read as Null; an empty pointer ends the same way. A dialog object inside the box is
      // not checked here, but its members check it when the script uses them.
      const auto* kept = dynamic_cast<const TScriptValueBox*>(box.get());
      return kept != nullptr ? kept->Kept : Value::Null();
    }
  };
  return std::visit(TRead{c}, slot);
}

namespace {

// Obj keeps objects only; nil (or 0, nil as a number) empties it.
TVariantData ToObjectSlot(const Value& value) {
  if (value.IsObject()) {
    // An object value may carry no instance; that counts as nil and empties the slot instead of
    // storing a box around nothing.
    return value.Instance() == nullptr ? TVariantData() : ToSlot(value);
  }
  // Only an integer zero stands for nil. Assigning 0 empties Obj, while 5 or the double 0.0 falls
  // through to the error below.
  if (value.IsEmpty() || value.IsNull() || (value.IsInt() && value.RawInt() == 0)) {
    return std::monostate{};
  }
  throw std::runtime_error("Obj keeps an object");
}

// The notify event of a routine name, bound for the dialog's own program.
TNotifyEvent Notify(TDialog& dialog, const Value& routine) {
  return dialog.ResolveNotify(routine.ToString());
}

// The lambdas read params by position in the declared signature, without counting them. Changing,
// adding or moving a parameter in the signature text therefore means changing the indexes in the
// lambda too, which the C++ compiler cannot check.
void AddDialogClass(script::Library& lib) {
  script::ClassDef& dialog = lib.AddClass("TDialog", "TObject");
  dialog.SetErrorPrefixes({DialogsPrefix});
  dialog.AddConstructor(
      "Constructor Create(aName : string = ''; aOnOK: TEvent = nil);", [](Call& c) {
        // There is no instance yet, so Live is not used; the dialog gets the algorithms of the
        // calling engine instead. The TEvent argument is passed as the text of a routine name, as
        // in the add methods below.
        TDialog* made = TDialog::Create(DialogAlgorithms(c.engine), c.params[0].ToString(),
                                        c.params[1].ToString());
        c.result = Result(c, made);
      });
  dialog.AddMethod("procedure Show(spk: boolean=true);",
                   [](Call& c) { Live<TDialog>(c).Show(c.params[0].ToBool()); });
  dialog.AddMethod("procedure Close;", [](Call& c) { Live<TDialog>(c).Close(); });
  dialog.AddMethod("procedure Cancel;", [](Call& c) { Live<TDialog>(c).Cancel(); });
  dialog.AddMethod("procedure Clear;", [](Call& c) { Live<TDialog>(c).Clear(); });
  dialog.AddMethod("procedure Update;", [](Call& c) { Live<TDialog>(c).Update(); });
  dialog.AddMethod("procedure editValueOfCurrentControl;",
                   [](Call& c) { Live<TDialog>(c).editValueOfCurrentControl(); });
  dialog.AddMethod("function addLabel(aName : string) : TLabel;", [](Call& c) {
    c.result = Result(c, Live<TDialog>(c).addLabel(c.params[0].ToString()));
  });
  dialog.AddMethod(
      "function addButton(aName: string = ''; aOnClick: TEvent = nil): TButton;", [](Call& c) {
        c.result =
            Result(c, Live<TDialog>(c).addButton(c.params[0].ToString(), c.params[1].ToString()));
      });
  dialog.AddMethod("function addMenu(aName: string = ''): TMenu;", [](Call& c) {
    c.result = Result(c, Live<TDialog>(c).addMenu(c.params[0].ToString()));
  });
  dialog.AddMethod(
      "function addEdit(aName: string=''; aValue: string=''; aOnChanged : TEvent = nil) : TEdit;",
      [](Call& c) {
        c.result =
            Result(c, Live<TDialog>(c).addEdit(c.params[0].ToString(), c.params[1].ToString(),
                                               c.params[2].ToString()));
      });
  dialog.AddMethod("function addCheckbox(aName : string = ''; aChecked : boolean = false; "
                   "aOnClick : TEvent = nil) : TCheckbox;",
                   [](Call& c) {
                     c.result = Result(c, Live<TDialog>(c).addCheckbox(c.params[0].ToString(),
                                                                       c.params[1].ToBool(),
                                                                       c.params[2].ToString()));
                   });
  dialog.AddMethod("function addSlider(aName : string = ''; aValue : double = 0; aOnChange : "
                   "TEvent = nil; aMinValue : double = 0; aMaxValue : double = 100; aStep : "
                   "double = 1) : TSlider;",
                   [](Call& c) {
                     // The event stands third, before the limits and the step, so the indexes are
                     // easy to mix up. A script call addSlider('Gain', 5) gives the value 5, no
                     // routine, the range 0 to 100 and a step of 1.
                     c.result = Result(c, Live<TDialog>(c).addSlider(
                                              c.params[0].ToString(), c.params[1].ToDouble(),
                                              c.params[2].ToString(), c.params[3].ToDouble(),
                                              c.params[4].ToDouble(), c.params[5].ToDouble()));
                   });
  dialog.AddMethod("function addFXParamSlider(aParam: TFXParam): TFXParamSlider;", [](Call& c) {
    // Taken before the parameter is looked at, so a closed dialog is reported as such even when
    // the parameter is missing too.
    TDialog& owner = Live<TDialog>(c);
    auto* param = ModelParam<TFXParam>(c, 0, "TFXParam");
    // addFXParamSlider is given a reference, so a null pointer has to be stopped before it is
    // dereferenced.
    if (param == nullptr) {
      throw std::runtime_error("No FX parameter given");
    }
    c.result = Result(c, owner.addFXParamSlider(*param));
  });
  dialog.AddMethod("function addVolumeSlider(aName : string = ''; aValue : double = 1; aOnChange "
                   ": TEvent = nil) : TVolumeSlider;",
                   [](Call& c) {
                     c.result = Result(c, Live<TDialog>(c).addVolumeSlider(c.params[0].ToString(),
                                                                           c.params[1].ToDouble(),
                                                                           c.params[2].ToString()));
                   });
  dialog.AddMethod("function addPanSlider(aName : string = ''; aValue : double = 0; aOnChange : "
                   "TEvent = nil) : TPanSlider;",
                   [](Call& c) {
                     c.result = Result(c, Live<TDialog>(c).addPanSlider(c.params[0].ToString(),
                                                                        c.params[1].ToDouble(),
                                                                        c.params[2].ToString()));
                   });
  dialog.AddMethod("function addShapeSlider(aName : string = ''; aValue : integer = 0; aOnChange "
                   ": TEvent = nil) : TShapeSlider;",
                   [](Call& c) {
                     c.result = Result(c, Live<TDialog>(c).addShapeSlider(c.params[0].ToString(),
                                                                          IntArg(c, 1),
                                                                          c.params[2].ToString()));
                   });
  dialog.AddMethod("function addFadeShapeSlider(aName : string = ''; aValue : integer = 0; "
                   "aOnChange : TEvent = nil) : TFadeShapeSlider;",
                   [](Call& c) {
                     c.result = Result(
                         c, Live<TDialog>(c).addFadeShapeSlider(
                                c.params[0].ToString(), IntArg(c, 1), c.params[2].ToString()));
                   });
  dialog.AddMethod("function addWidthSlider(aName : string = ''; aValue : double = 0; aOnChange : "
                   "TEvent = nil) : TWidthSlider;",
                   [](Call& c) {
                     c.result = Result(c, Live<TDialog>(c).addWidthSlider(c.params[0].ToString(),
                                                                          c.params[1].ToDouble(),
                                                                          c.params[2].ToString()));
                   });
  dialog.AddMethod("function addPositionSlider(aName : string = ''; aValue : double = 0; "
                   "aOnChange : TEvent = nil) : TPositionSlider;",
                   [](Call& c) {
                     c.result = Result(c, Live<TDialog>(c).addPositionSlider(
                                              c.params[0].ToString(), c.params[1].ToDouble(),
                                              c.params[2].ToString()));
                   });
  dialog.AddMethod("function addLengthSlider(aName : string = ''; aValue : double = 0; aOffset: "
                   "double = 0; aOnChange : TEvent = nil) : TLengthSlider;",
                   [](Call& c) {
                     // The offset comes before the event here, so the routine name is parameter 3,
                     // where the other special sliders have it at 2. addLengthSlider('Len', 4, 1,
                     // 'Changed') passes the value 4, the offset 1 and the routine 'Changed'.
                     c.result = Result(c, Live<TDialog>(c).addLengthSlider(
                                              c.params[0].ToString(), c.params[1].ToDouble(),
                                              c.params[2].ToDouble(), c.params[3].ToString()));
                   });
  dialog.AddMethod("procedure manageFilters;", [](Call& c) { Live<TDialog>(c).manageFilters(); });
  dialog.AddMethod("procedure addFilter;", [](Call& c) { Live<TDialog>(c).addFilter(); });
  dialog.AddMethod("procedure invertFilter(all : boolean);",
                   [](Call& c) { Live<TDialog>(c).invertFilter(c.params[0].ToBool()); });
  dialog.AddMethod("procedure cancelFilter(all : boolean);",
                   [](Call& c) { Live<TDialog>(c).cancelFilter(c.params[0].ToBool()); });
  dialog.AddMethod("function addListBox(aName : string = ''; aItems : array of string = nil; "
                   "aItemIndex : integer = -1; aOnChanged : TEvent = nil) : TListBox;",
                   [](Call& c) {
                     // With the defaults, the nil array becomes an empty list through Items and
                     // the index is -1, so a list box can be made without any items.
                     c.result = Result(
                         c, Live<TDialog>(c).addListBox(c.params[0].ToString(), Items(c.params[1]),
                                                        IntArg(c, 2), c.params[3].ToString()));
                   });
  dialog.AddMethod("function findControl(aName: string): TControl;", [](Call& c) {
    c.result = Result(c, Live<TDialog>(c).findControl(c.params[0].ToString()));
  });
  dialog.AddIndexProperty("Controls", "integer", "TControl", [](Call& c) {
    // The index is handed on as given; no range is checked at this point.
    c.result = Result(c, Live<TDialog>(c).Controls(IntArg(c, 0)));
  });

  // LiveObject is enough here, because Result needs only a TObject. The check still runs, so a
  // closed dialog raises the error instead of returning a dead object.
  dialog.AddProperty("getSelf", "TDialog", [](Call& c) { c.result = Result(c, LiveObject(c)); });
  dialog.AddProperty(
      "Name", "string", [](Call& c) { c.result = Value(Live<TDialog>(c).Name()); },
      [](Call& c) { Live<TDialog>(c).SetName(c.params[0].ToString()); });
  dialog.AddProperty(
      "Caption", "string", [](Call& c) { c.result = Value(Live<TDialog>(c).Caption()); },
      [](Call& c) { Live<TDialog>(c).SetCaption(c.params[0].ToString()); });
  dialog.AddProperty(
      "indexFocused", "integer",
      [](Call& c) { c.result = Value(static_cast<std::int64_t>(Live<TDialog>(c).indexFocused())); },
      [](Call& c) {
        // An index out of range changes nothing.
        (void)Live<TDialog>(c).SetIndexFocused(IntArg(c, 0));
      });
  dialog.AddProperty(
      "Focused", "TControl", [](Call& c) { c.result = Result(c, Live<TDialog>(c).Focused()); },
      [](Call& c) {
        // A closed dialog raises an error here, but a freed control does not: it is treated like
        // nil below.
        TDialog& owner = Live<TDialog>(c);
        auto* control = static_cast<TObject*>(c.engine.InstanceOf(c.params[0], "TControl"));
        // The aliveness test comes first, as in Live, so dynamic_cast never reads a freed control.
        // Nil, a dead control and an object that is no TControl all give a null pointer, which is
        // passed to SetFocused.
        auto* focused = IsLiveDialogObject(control) ? dynamic_cast<TControl*>(control) : nullptr;
        // Owners are compared by address, so two dialogs with the same name still count as
        // different. Without this test a dialog could hold a pointer to a control that another
        // dialog frees.
        if (focused != nullptr && &focused->Owner() != &owner) {
          throw std::runtime_error("The control belongs to another dialog");
        }
        owner.SetFocused(focused);
      });
  dialog.AddProperty(
      "undoEnabled", "boolean", [](Call& c) { c.result = Value(Live<TDialog>(c).undoEnabled()); },
      [](Call& c) { Live<TDialog>(c).SetUndoEnabled(c.params[0].ToBool()); });
  dialog.AddProperty(
      "SaveFocus", "boolean", [](Call& c) { c.result = Value(Live<TDialog>(c).SaveFocus()); },
      [](Call& c) { Live<TDialog>(c).SetSaveFocus(c.params[0].ToBool()); });
  dialog.AddProperty(
      "QuietMode", "boolean", [](Call& c) { c.result = Value(Live<TDialog>(c).QuietMode()); },
      [](Call& c) { Live<TDialog>(c).SetQuietMode(c.params[0].ToBool()); });
  dialog.AddProperty(
      "Filter", "boolean", [](Call& c) { c.result = Value(Live<TDialog>(c).Filter()); },
      [](Call& c) { Live<TDialog>(c).SetFilter(c.params[0].ToBool()); });
  AddBoolField<TDialog, &TDialog::UnconditionalCreationConfig>(dialog,
                                                               "UnconditionalCreationConfig");
  dialog.AddProperty(
      "undoState", "integer",
      [](Call& c) { c.result = Value(static_cast<std::int64_t>(Live<TDialog>(c).undoState)); },
      [](Call& c) { Live<TDialog>(c).undoState = IntArg(c, 0); });
  dialog.AddProperty("countNoFilteredControls", "integer", [](Call& c) {
    c.result = Value(static_cast<std::int64_t>(Live<TDialog>(c).countNoFilteredControls()));
  });
  dialog.AddProperty(
      "Data", "variant", [](Call& c) { c.result = FromSlot(c, Live<TDialog>(c).Data); },
      [](Call& c) { Live<TDialog>(c).Data = ToSlot(c.params[0]); });
  dialog.AddProperty(
      "Obj", "TObject", [](Call& c) { c.result = FromSlot(c, Live<TDialog>(c).Obj); },
      [](Call& c) { Live<TDialog>(c).Obj = ToObjectSlot(c.params[0]); });
  dialog.AddProperty("Config", "TConfigManager", [](Call& c) {
    // The settings manager goes through a wrapper of its own instead of Result, which is for
    // dialog objects.
    c.result = SettingsManagerValue(c.engine, Live<TDialog>(c).Config());
  });
  dialog.AddProperty("popupMenu", "TPopupMenu",
                     [](Call& c) { c.result = Result(c, &Live<TDialog>(c).popupMenu()); });
  dialog.AddProperty("popupMenuExists", "boolean",
                     [](Call& c) { c.result = Value(Live<TDialog>(c).popupMenuExists()); });
  dialog.AddProperty("Initialized", "boolean",
                     [](Call& c) { c.result = Value(Live<TDialog>(c).Initialized()); });
  dialog.AddProperty("Canceled", "boolean",
                     [](Call& c) { c.result = Value(Live<TDialog>(c).Canceled()); });
  dialog.AddProperty("countControls", "integer", [](Call& c) {
    c.result = Value(static_cast<std::int64_t>(Live<TDialog>(c).countControls()));
  });
  dialog.AddProperty("countVisibleControls", "integer", [](Call& c) {
    c.result = Value(static_cast<std::int64_t>(Live<TDialog>(c).countVisibleControls()));
  });

  // The owner is fetched once because it is used twice: it resolves the routine name and it
  // receives the handler. An assignment replaces the earlier handler, so an event here has one
  // routine, unlike reaper.onInitialized, which collects them.
  dialog.AddEvent("onOK", "TNotifyEvent", [](Call& c) {
    TDialog& owner = Live<TDialog>(c);
    owner.onOK = Notify(owner, c.params[0]);
  });
  dialog.AddEvent("onClose", "TNotifyEvent", [](Call& c) {
    TDialog& owner = Live<TDialog>(c);
    owner.onClose = Notify(owner, c.params[0]);
  });
  dialog.AddEvent("onConfiguration", "TNotifyEvent", [](Call& c) {
    TDialog& owner = Live<TDialog>(c);
    owner.OnConfiguration = Notify(owner, c.params[0]);
  });
  dialog.AddEvent("onUpdate", "TNotifyEvent", [](Call& c) {
    TDialog& owner = Live<TDialog>(c);
    owner.OnUpdate = Notify(owner, c.params[0]);
  });
  dialog.AddEvent("onFocusControl", "TNotifyEvent", [](Call& c) {
    TDialog& owner = Live<TDialog>(c);
    owner.OnFocusControl = Notify(owner, c.params[0]);
  });
  dialog.AddEvent("onKeyPress", "TFSKeyPressEvent", [](Call& c) {
    TDialog& owner = Live<TDialog>(c);
    // Key events need more than a sender, so they keep the general script event that Resolve
    // returns, not the notify event made by Notify. The same holds for the keyboard preprocessor.
    owner.OnKeyPress = owner.Resolve(c.params[0].ToString());
  });
  dialog.AddEvent("onKeyboardPreprocessor", "TFSKeyboardPreprocessorEvent", [](Call& c) {
    TDialog& owner = Live<TDialog>(c);
    owner.onKeyboardPreprocessor = owner.Resolve(c.params[0].ToString());
  });
}

// TControl is added first because the other control classes name it as their parent, and TSlider
// likewise comes before the slider kinds. A member added to TControl is thereby meant for every
// control, so its lambda must cast to TControl and not to a narrower class.
void AddControlClasses(script::Library& lib) {
  script::ClassDef& control = lib.AddClass("TControl", "TObject");
  control.SetErrorPrefixes({DialogsPrefix});
  control.AddMethod("procedure Click;", [](Call& c) { Live<TControl>(c).Click(); });
  control.AddMethod("function Desc: string;",
                    [](Call& c) { c.result = Value(Live<TControl>(c).Desc()); });
  // Owner returns a reference, so a live control is always tied to a dialog and no null test is
  // needed here or in the events below.
  control.AddProperty("Owner", "TDialog",
                      [](Call& c) { c.result = Result(c, &Live<TControl>(c).Owner()); });
  control.AddProperty("getSelf", "TControl", [](Call& c) { c.result = Result(c, LiveObject(c)); });
  control.AddProperty(
      "Name", "string", [](Call& c) { c.result = Value(Live<TControl>(c).Name()); },
      [](Call& c) { Live<TControl>(c).SetName(c.params[0].ToString()); });
  control.AddProperty(
      "Caption", "string", [](Call& c) { c.result = Value(Live<TControl>(c).Caption()); },
      [](Call& c) { Live<TControl>(c).SetCaption(c.params[0].ToString()); });
  // Group is written straight into the field, while Name and Caption go through setters; keep to
  // the setters for those two.
  control.AddProperty(
      "Group", "string", [](Call& c) { c.result = Value(Live<TControl>(c).Group); },
      [](Call& c) { Live<TControl>(c).Group = c.params[0].ToString(); });
  AddBoolField<TControl, &TControl::Enabled>(control, "Enabled");
  AddBoolField<TControl, &TControl::Visible>(control, "Visible");
  AddBoolField<TControl, &TControl::readOnly>(control, "readOnly");
  AddBoolField<TControl, &TControl::ClickOnPressReturn>(control, "ClickOnPressReturn");
  AddBoolField<TControl, &TControl::CloseDialogOnClick>(control, "CloseDialogOnClick");
  control.AddProperty(
      "Data", "variant", [](Call& c) { c.result = FromSlot(c, Live<TControl>(c).Data); },
      [](Call& c) { Live<TControl>(c).Data = ToSlot(c.params[0]); });
  control.AddProperty("popupMenu", "TPopupMenu",
                      [](Call& c) { c.result = Result(c, &Live<TControl>(c).popupMenu()); });
  control.AddProperty("popupMenuExists", "boolean",
                      [](Call& c) { c.result = Value(Live<TControl>(c).popupMenuExists()); });
  control.AddProperty("Index", "integer", [](Call& c) {
    c.result = Value(static_cast<std::int64_t>(Live<TControl>(c).Index()));
  });
  control.AddProperty("visibleIndex", "integer", [](Call& c) {
    c.result = Value(static_cast<std::int64_t>(Live<TControl>(c).visibleIndex()));
  });
  control.AddProperty(
      "Gender", "TGender",
      [](Call& c) { c.result = Value(static_cast<std::int64_t>(Live<TControl>(c).Gender)); },
      [](Call& c) { Live<TControl>(c).Gender = EnumParam<TGender>(c.params[0], 3, "TGender"); });
  AddBoolField<TControl, &TControl::doNotFilter>(control, "doNotFilter");
  AddBoolField<TControl, &TControl::saveFocus>(control, "saveFocus");
  // Only a control of the same dialog: the dialog frees its controls together.
  control.AddProperty(
      "gotoAfterMidiHook", "TControl",
      [](Call& c) { c.result = Result(c, Live<TControl>(c).gotoAfterMidiHook); },
      [](Call& c) {
        TControl& owned = Live<TControl>(c);
        // Works like the setter of TDialog.Focused: nil or a freed control gives null and so
        // clears the target, and only a live control of another dialog raises an error.
        auto* target = static_cast<TObject*>(c.engine.InstanceOf(c.params[0], "TControl"));
        auto* control = IsLiveDialogObject(target) ? dynamic_cast<TControl*>(target) : nullptr;
        // The pointer is stored without ownership. Within one dialog both controls have the same
        // owner, so the target is not left to the lifetime of a different dialog.
        if (control != nullptr && &control->Owner() != &owned.Owner()) {
          throw std::runtime_error("The control belongs to another dialog");
        }
        owned.gotoAfterMidiHook = control;
      });
  control.AddEvent("onDestroy", "TNotifyEvent", [](Call& c) {
    TControl& owned = Live<TControl>(c);
    // A control resolves no names itself; its dialog does, so the routine is looked up in the
    // program that dialog belongs to. The other control events do the same.
    owned.OnDestroy = Notify(owned.Owner(), c.params[0]);
  });
  control.AddEvent("onClick", "TNotifyEvent", [](Call& c) {
    TControl& owned = Live<TControl>(c);
    owned.OnClick = Notify(owned.Owner(), c.params[0]);
  });
  control.AddEvent("onFocus", "TNotifyEvent", [](Call& c) {
    TControl& owned = Live<TControl>(c);
    owned.onFocus = Notify(owned.Owner(), c.params[0]);
  });
  control.AddEvent("onFormattedValue", "TFSFormattedValueEvent", [](Call& c) {
    TControl& owned = Live<TControl>(c);
    // The name is resolved once, at assignment, and the resulting event is copied into the lambda,
    // which then needs neither the Call nor the engine. The Call must not be captured, since it
    // belongs only to this assignment.
    TScriptEvent event = owned.Owner().Resolve(c.params[0].ToString());
    // Cleared before the test, so assigning a name that resolves to no event removes the earlier
    // handler instead of leaving it in place.
    owned.onFormattedValue = nullptr;
    if (event) {
      owned.onFormattedValue = [event](TObject* sender, std::string& value) {
        TEventCall call;
        call.Kind = TEventKind::FormattedValue;
        call.Sender = sender;
        // The text travels both ways: it goes into the call, the routine may change it, and the
        // result is copied back. With "50" going in, a routine that sets "50 percent" changes the
        // value to that, and one that leaves the text alone keeps "50".
        call.Text = value;
        event(call);
        value = call.Text;
      };
    }
  });

  // Labels and menus add no members; the classes exist so that scripts can name them as types, as
  // the signatures of addLabel and addMenu do.
  lib.AddClass("TLabel", "TControl").SetErrorPrefixes({DialogsPrefix});
  lib.AddClass("TMenu", "TControl").SetErrorPrefixes({DialogsPrefix});
  lib.AddClass("TButton", "TControl")
      .SetErrorPrefixes({DialogsPrefix})
      .AddProperty(
          "shortCut", "string", [](Call& c) { c.result = Value(Live<TButton>(c).shortCut); },
          [](Call& c) { Live<TButton>(c).shortCut = c.params[0].ToString(); });
  lib.AddClass("TEdit", "TControl")
      .SetErrorPrefixes({DialogsPrefix})
      .AddProperty(
          "Value", "string", [](Call& c) { c.result = Value(Live<TEdit>(c).Value()); },
          [](Call& c) { Live<TEdit>(c).SetValue(c.params[0].ToString()); });
  // Setting Checked writes the field only. No click is made here, so a script that wants its click
  // routine to run has to call Click.
  lib.AddClass("TCheckbox", "TControl")
      .SetErrorPrefixes({DialogsPrefix})
      .AddProperty(
          "Checked", "boolean", [](Call& c) { c.result = Value(Live<TCheckbox>(c).Checked); },
          [](Call& c) { Live<TCheckbox>(c).Checked = c.params[0].ToBool(); });
  script::ClassDef& list = lib.AddClass("TListBox", "TControl");
  list.SetErrorPrefixes({DialogsPrefix});
  list.AddProperty(
      "ItemIndex", "integer",
      [](Call& c) { c.result = Value(static_cast<std::int64_t>(Live<TListBox>(c).ItemIndex())); },
      [](Call& c) { (void)Live<TListBox>(c).SetItemIndex(IntArg(c, 0)); });
  list.AddProperty("valueStr", "string",
                   [](Call& c) { c.result = Value(Live<TListBox>(c).valueStr()); });
  // A copy of the items: the list box keeps its own.
  list.AddProperty("Items", "TStringList", [](Call& c) {
    // A new list is built on each read, item by item. A script that loops over the items does
    // better to keep the list in a variable than to read the property in every round.
    Value items = script::NewStringList(c.engine);
    for (const std::string& item : Live<TListBox>(c).Items) {
      script::AsStrings(items)->Add(item);
    }
    c.result = items;
  });
  AddBoolField<TListBox, &TListBox::sayPos>(list, "sayPos");
  AddBoolField<TListBox, &TListBox::speakAlterMode>(list, "speakAlterMode");
  list.AddEvent("onChanged", "TNotifyEvent", [](Call& c) {
    TListBox& owned = Live<TListBox>(c);
    owned.OnChanged = Notify(owned.Owner(), c.params[0]);
  });

  script::ClassDef& slider = lib.AddClass("TSlider", "TControl");
  slider.SetErrorPrefixes({DialogsPrefix});
  slider.AddProperty(
      "Value", "double", [](Call& c) { c.result = Value(Live<TSlider>(c).Value()); },
      [](Call& c) { Live<TSlider>(c).SetValue(c.params[0].ToDouble()); });
  slider.AddProperty("valueStr", "string",
                     [](Call& c) { c.result = Value(Live<TSlider>(c).valueStr()); });
  slider.AddProperty(
      "minValue", "double", [](Call& c) { c.result = Value(Live<TSlider>(c).minValue); },
      [](Call& c) { Live<TSlider>(c).minValue = c.params[0].ToDouble(); });
  slider.AddProperty(
      "maxValue", "double", [](Call& c) { c.result = Value(Live<TSlider>(c).maxValue); },
      [](Call& c) { Live<TSlider>(c).maxValue = c.params[0].ToDouble(); });
  slider.AddProperty(
      "Step", "double", [](Call& c) { c.result = Value(Live<TSlider>(c).Step); },
      [](Call& c) { Live<TSlider>(c).Step = c.params[0].ToDouble(); });
  AddBoolField<TSlider, &TSlider::ManualEditing>(slider, "ManualEditing");
  slider.AddEvent("onChanged", "TNotifyEvent", [](Call& c) {
    TSlider& owned = Live<TSlider>(c);
    owned.OnChanged = Notify(owned.Owner(), c.params[0]);
  });
  lib.AddClass("TFXParamSlider", "TSlider")
      .SetErrorPrefixes({DialogsPrefix})
      .AddProperty("Param", "TFXParam", [](Call& c) {
        // An engine may lack the TFXParam class, as that class is not added by this library. The
        // property then reads as an empty value instead of wrapping a parameter in an unknown
        // class.
        c.result = c.engine.FindClass("TFXParam") == nullptr
                       ? Value()
                       : ModelObjectValue(c.engine, Live<TFXParamSlider>(c).Param(), "TFXParam");
      });
  // These kinds have no script members of their own. What sets them apart lies in the native
  // objects, reached through the TSlider members; TLengthSlider is added separately because it
  // also has Offset.
  for (const char* name : {"TVolumeSlider", "TPanSlider", "TShapeSlider", "TFadeShapeSlider",
                           "TWidthSlider", "TPositionSlider"}) {
    lib.AddClass(name, "TSlider").SetErrorPrefixes({DialogsPrefix});
  }
  lib.AddClass("TLengthSlider", "TSlider")
      .SetErrorPrefixes({DialogsPrefix})
      .AddProperty(
          "Offset", "double", [](Call& c) { c.result = Value(Live<TLengthSlider>(c).Offset); },
          [](Call& c) { Live<TLengthSlider>(c).Offset = c.params[0].ToDouble(); });
}

// The handler of a menu item, bound for the program of the menu's dialog.
TNotifyEvent MenuHandler(TPopupMenu& menu, const Value& routine) {
  if (menu.Owner() == nullptr) {
    throw std::runtime_error("The menu has no dialog");
  }
  return Notify(*menu.Owner(), routine);
}

// A submenu is a TPopupMenu again, so the same members serve menus at any depth. Items are made
// only by the add and insert methods, since neither class has a script constructor.
void AddPopupMenuClasses(script::Library& lib) {
  script::ClassDef& menu = lib.AddClass("TPopupMenu", "TObject");
  menu.SetErrorPrefixes({DialogsPrefix});
  menu.AddMethod("function addSubMenu(aName: string): TPopupMenu;", [](Call& c) {
    c.result = Result(c, Live<TPopupMenu>(c).addSubMenu(c.params[0].ToString()));
  });
  menu.AddMethod(
      "function insertSubMenu(aIndex: integer; aName: string): TPopupMenu;", [](Call& c) {
        c.result =
            Result(c, Live<TPopupMenu>(c).insertSubMenu(IntArg(c, 0), c.params[1].ToString()));
      });
  menu.AddMethod(
      "function addAction(aCmdID: string; aOnClick: TEvent=nil) : TMenuAction;", [](Call& c) {
        TPopupMenu& owner = Live<TPopupMenu>(c);
        // The menu methods take a handler that is already bound, unlike the add methods of
        // TDialog, which take the routine name as text. That is why MenuHandler runs here.
        c.result =
            Result(c, owner.addAction(c.params[0].ToString(), MenuHandler(owner, c.params[1])));
      });
  menu.AddMethod("function insertAction(aIndex: integer; aCmdID: string; aOnClick: TEvent=nil) "
                 ": TMenuAction;",
                 [](Call& c) {
                   TPopupMenu& owner = Live<TPopupMenu>(c);
                   // The leading index moves the other arguments up by one compared with
                   // addAction: the command is parameter 1 and the routine is 2.
                   c.result = Result(c, owner.insertAction(IntArg(c, 0), c.params[1].ToString(),
                                                           MenuHandler(owner, c.params[2])));
                 });
  menu.AddMethod("function addCommand(aName: string; aOnClick: TEvent=nil; aCmdID: string='') : "
                 "TMenuCommand;",
                 [](Call& c) {
                   TPopupMenu& owner = Live<TPopupMenu>(c);
                   // The routine comes before the command ID, which is optional and last.
                   // addCommand('Reset', 'DoReset') passes the name, the bound handler and an
                   // empty ID.
                   c.result = Result(c, owner.addCommand(c.params[0].ToString(),
                                                         MenuHandler(owner, c.params[1]),
                                                         c.params[2].ToString()));
                 });
  menu.AddMethod("function insertCommand(aIndex: integer; aName: string; aOnClick: TEvent=nil; "
                 "aCmdID: string='') : TMenuCommand;",
                 [](Call& c) {
                   TPopupMenu& owner = Live<TPopupMenu>(c);
                   c.result = Result(c, owner.insertCommand(IntArg(c, 0), c.params[1].ToString(),
                                                            MenuHandler(owner, c.params[2]),
                                                            c.params[3].ToString()));
                 });
  menu.AddMethod("procedure Clear;", [](Call& c) { Live<TPopupMenu>(c).Clear(); });
  menu.AddProperty(
      "Name", "string", [](Call& c) { c.result = Value(Live<TPopupMenu>(c).Name); },
      [](Call& c) { Live<TPopupMenu>(c).Name = c.params[0].ToString(); });
  // Owner is a pointer here and may be null, as MenuHandler shows, whereas that of a control is a
  // reference.
  menu.AddProperty("Owner", "TDialog",
                   [](Call& c) { c.result = Result(c, Live<TPopupMenu>(c).Owner()); });
  menu.AddProperty(
      "Section", "TSection",
      [](Call& c) {
        // A section is wrapped directly as a TSection object, because it is no dialog object and
        // has no aliveness check here. A menu without a section gives an empty value.
        TSection* section = Live<TPopupMenu>(c).Section();
        c.result =
            section == nullptr ? Value() : Value::Object(section, c.engine.FindClass("TSection"));
      },
      [](Call& c) { Live<TPopupMenu>(c).SetSection(SectionArg(c, 0)); });

  script::ClassDef& item = lib.AddClass("TMenuItem", "TObject");
  item.SetErrorPrefixes({DialogsPrefix});
  item.AddProperty("Owner", "TDialog",
                   [](Call& c) { c.result = Result(c, Live<TMenuItem>(c).Owner()); });
  item.AddProperty(
      "Name", "string", [](Call& c) { c.result = Value(Live<TMenuItem>(c).Name); },
      [](Call& c) { Live<TMenuItem>(c).Name = c.params[0].ToString(); });
  item.AddProperty(
      "Data", "variant", [](Call& c) { c.result = FromSlot(c, Live<TMenuItem>(c).Data); },
      [](Call& c) { Live<TMenuItem>(c).Data = ToSlot(c.params[0]); });
  // Has no setter: a script gives the command when it makes the item and cannot change it through
  // this property.
  item.AddProperty("cmdID", "integer", [](Call& c) {
    c.result = Value(static_cast<std::int64_t>(Live<TMenuItem>(c).cmdID));
  });
  AddBoolField<TMenuItem, &TMenuItem::Visible>(item, "Visible");
  item.AddEvent("onClick", "TNotifyEvent", [](Call& c) {
    TMenuItem& owned = Live<TMenuItem>(c);
    // The item reaches its dialog through its parent menu, so assigning a handler raises the same
    // error as adding an item when that menu has no dialog.
    owned.onClick = MenuHandler(owned.Parent(), c.params[0]);
  });
  lib.AddClass("TMenuAction", "TMenuItem").SetErrorPrefixes({DialogsPrefix});
  lib.AddClass("TMenuCommand", "TMenuItem")
      .SetErrorPrefixes({DialogsPrefix})
      .AddProperty(
          "Checked", "boolean", [](Call& c) { c.result = Value(Live<TMenuCommand>(c).Checked()); },
          [](Call& c) { Live<TMenuCommand>(c).SetChecked(c.params[0].ToBool()); });
}

// Built on the first call and then shared by every engine. Nothing about an engine, dialog or
// script may be kept in it, which is why the lambdas take all they need from the Call.
std::shared_ptr<const script::Library> DialogLibrary() {
  static const std::shared_ptr<const script::Library> Shared = [] {
    auto lib = std::make_shared<script::Library>();
    // The menu and control classes name TDialog as a property type before AddDialogClass has added
    // it, so a type name may stand ahead of its class here.
    AddPopupMenuClasses(*lib);
    AddControlClasses(*lib);
    AddDialogClass(*lib);
    lib->SetFunctionErrorPrefix("funcAndProc.");
    // FrameLibrary adds the class reaper, so it is extended here and not added a second time.
    lib->ExtendClass("reaper")
        .SetErrorPrefixes({"REAPER."})
        .AddProperty("activeDialog", "TDialog",
                     [](Call& c) { c.result = DialogObjectValue(c.engine, ActiveDialog()); });
    // The same dialog as reaper.activeDialog, offered as a plain function. Both ask ActiveDialog
    // on each read, so two reads may differ if a dialog was shown or closed in between.
    lib->AddMethod("function activeDialog : TDialog;",
                   [](Call& c) { c.result = DialogObjectValue(c.engine, ActiveDialog()); });
    return std::shared_ptr<const script::Library>(std::move(lib));
  }();
  return Shared;
}

} // namespace

// Only adds the shared library; unlike RegisterFrameBindings it publishes no objects, as dialogs
// reach a script through Create, activeDialog or a member of another object.
void RegisterDialogBindings(script::Engine& engine) {
  engine.AddLibrary(DialogLibrary());
}

} // namespace qev::ext
