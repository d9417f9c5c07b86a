// Settings shown as controls: a control per parameter type that writes every change back through
// the parameter's change protocol, a section's and a manager's controls in a panel, and a room's
// settings panel with its "hide" choice, "done" button and "close" and "rules" commands.
#include "client/services/config_manager.h"

#include "client/cross_controls/CC.button.h"
#include "client/cross_controls/CC.checkbox.h"
#include "client/cross_controls/CC.combobox.h"
#include "client/cross_controls/CC.container.factories.h"
#include "client/cross_controls/CC.textedit.h"
#include "client/cross_controls/CC.trackbar.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/cc.scrollbox.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/msa.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.controls.h"
#include "client/services/config_manager.rooms.h"
#include "common/utf.h"

#include <charconv>

namespace qev::client {

namespace {

// The engine that owns no script, only the host routines the settings give controls and menu
// commands as their events. Made once and kept for the process, as the routines are.
THtScriptParser& HandlerEngine() {
  static THtScriptParser* engine = new THtScriptParser(u"");
  return *engine;
}

// A host routine as a control's or command's event. Controls hold it by handle: once it is freed
// their event is simply unset. What it runs may free its owner, and so the routine itself.
class TSettingsHandler : public TObject {
public:
  explicit TSettingsHandler(std::function<void(TObject* sender)> body)
      : fFunc(ParseHostDeclaration(HandlerEngine(), u"SettingsHandler(Sender: TObject)")) {
    fFunc->Invoke = [this, body = std::move(body)](THtScriptParser&, const TScriptFunc&, TObject*,
                                                   TSlot* args, int count, Variant&) {
      if (TSettingsHandlerRun::Retired(this))
        return;
      TSettingsHandlerRun running;
      const auto run = body; // the routine may go while its body runs
      run(count > 0 ? args[0].Get().AsObject() : nullptr);
    };
  }
  std::u16string ClassName() const override { return u"TSettingsHandler"; }
  TScriptEvent Event() const {
    TScriptEvent event;
    event.Set(fFunc.get(), &HandlerEngine());
    return event;
  }

private:
  std::unique_ptr<THtHostFunc> fFunc;
};

// The event of the controls of one kind: the parameter is the one the sending control shows.
// Made once and kept for the process, so that no handler is freed while it runs.
template <void (TConfigParam::*Handler)(TObject*)> TScriptEvent ParamHandler() {
  static TSettingsHandler* made = new TSettingsHandler([](TObject* sender) {
    auto* control = dynamic_cast<TControl*>(sender);
    auto* link = control ? dynamic_cast<TParamControl*>(control->fConfigParam) : nullptr;
    if (link && link->Param())
      (link->Param()->*Handler)(sender);
  });
  return made->Event();
}

std::u16string Translated(TContainer& parent, const std::u16string& key) {
  return parent.Interf() ? parent.Interf()->Translate(key) : key;
}

void SetAlignSelf(TCustomControl& control, TAlign align) {
  if (control.FlexBox())
    control.FlexBox()->SetAlignSelf(align);
}

// The panel of a labelled control: the parameter's name as its caption, the control its focus.
TPanel& LabelledPanel(TContainer& parent, const std::u16string& name, TLabel*& label) {
  TPanel& panel = AddPanel(parent, name, false, true, -1, -1, -1, -1);
  panel.SetAutosize(true);
  if (panel.FlexBox())
    panel.FlexBox()->SetAlignItems(TAlign::FlexStart);
  label = &AddLabel(panel, u"label", false);
  label->SetfontSize(10);
  label->SetCaption(Translated(parent, name));
  return panel;
}

// A control that a parameter's visualization adds to the panel beside the parameter's own (the
// bet's rank) has no label of its own: it is named by the language text of its own name, as the
// parameter's control is by the parameter's. A screen reader otherwise read only its entry.
void NameAddedControls(TContainer& panel, const TControl& own) {
  for (int i = 0; i < panel.Count(); ++i) {
    auto* child = dynamic_cast<TControl*>(panel.Child(i));
    if (child == nullptr || child == &own || child->Obj() == nullptr || child->Name().empty())
      continue;
    if (dynamic_cast<TComboBox*>(child) || dynamic_cast<TTextEdit*>(child) ||
        dynamic_cast<TTrackBar*>(child))
      SetAccName(*child->Obj(), Translated(panel, child->Name()), false);
  }
}

bool IsNumberType(TConfigParamType type) {
  return type == cpInt || type == cpUint || type == cpInt64 || type == cpUInt64;
}

// The edit's text as a signed 64-bit number; nothing when it is none.
std::optional<int64_t> ReadNumber(const std::u16string& text) {
  const std::string digits = common::Utf16ToUtf8(TrimStr(text));
  int64_t value = 0;
  const char* begin = digits.data();
  if (!digits.empty() && digits[0] == '+')
    ++begin;
  const auto [end, error] = std::from_chars(begin, digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  return value;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// A parameter's control

TObject* TConfigParam::Visualization(TObject* aParent) {
  auto* parent = dynamic_cast<TContainer*>(aParent);
  if (!parent)
    return nullptr;
  TControl* control = nullptr;
  TObject* sender = nullptr;
  TLabel* label = nullptr;
  TScriptEvent event;
  switch (fType) {
  case cpBool: {
    auto& box = AppendWidget(*parent, std::make_unique<TCheckBox>(parent, fName, false));
    box.SetChecked(fValue.AsBoolean());
    SetAlignSelf(box, TAlign::FlexStart);
    box.SetfontSize(10);
    box.SetCaption(Translated(*parent, fName));
    control = &box;
    sender = &box;
    event = ParamHandler<&TConfigParam::checkboxClickEvent>();
    break;
  }
  case cpFloat: {
    TPanel& panel = LabelledPanel(*parent, fName, label);
    const auto position = static_cast<int32_t>(RoundHalfEven(fValue.AsDouble() * 100));
    auto& bar =
        AppendWidget(panel, std::make_unique<TTrackBar>(&panel, u"trackbar", position, 0, 100));
    bar.SetMinWidth(200);
    control = &bar;
    sender = &panel;
    event = ParamHandler<&TConfigParam::TrackBarChangedEvent>();
    break;
  }
  case cpEnum: {
    TPanel& panel = LabelledPanel(*parent, fName, label);
    auto& combo = AppendWidget(panel, std::make_unique<TComboBox>(&panel, u"combobox"));
    combo.SetfontSize(10);
    std::vector<std::u16string> items;
    for (const auto& name : fEnums)
      items.push_back(Translated(*parent, name));
    combo.addItems(items);
    // Set before the handler is: showing the value is no change of it.
    combo.SetItemIndex(fValue.AsInteger());
    control = &combo;
    sender = &panel;
    event = ParamHandler<&TConfigParam::ComboBoxChangedEvent>();
    break;
  }
  case cpInt:
  case cpUint:
  case cpInt64:
  case cpUInt64:
  case cpStr:
  case cpUStr: {
    TPanel& panel = LabelledPanel(*parent, fName, label);
    auto& edit = AppendWidget(
        panel, std::make_unique<TTextEdit>(&panel, u"edit", fValue.ToText(),
                                           IsNumberType(fType) ? ktNumberPad : ktDefault));
    edit.SetMinWidth(50);
    control = &edit;
    sender = &panel;
    event = ParamHandler<&TConfigParam::textEditChangedEvent>();
    break;
  }
  default:
    return nullptr;
  }
  if (label)
    label->SetFocusControl(control);
  TParamControl::Bind(*this, *control);
  if (auto* box = dynamic_cast<TCheckBox*>(control))
    box->SetonClick(event);
  else if (auto* bar = dynamic_cast<TTrackBar*>(control))
    bar->onChanged = event;
  else if (auto* combo = dynamic_cast<TComboBox*>(control))
    combo->onChanged = event;
  else if (auto* edit = dynamic_cast<TTextEdit*>(control))
    edit->onChanged = event;
  if (OnVisualization) {
    OnVisualization(*this, *sender);
    if (auto* panel = dynamic_cast<TContainer*>(sender); panel && label)
      NameAddedControls(*panel, *control);
  }
  return control;
}

void TConfigParam::checkboxClickEvent(TObject* sender) {
  if (auto* box = fControl ? dynamic_cast<TCheckBox*>(sender) : nullptr)
    SetValue(Variant(box->Checked()));
}

void TConfigParam::TrackBarChangedEvent(TObject* sender) {
  if (auto* bar = fControl ? dynamic_cast<TTrackBar*>(sender) : nullptr)
    SetValue(Variant(bar->Pos() / 100.0));
}

void TConfigParam::textEditChangedEvent(TObject* sender) {
  auto* edit = fControl ? dynamic_cast<TTextEdit*>(sender) : nullptr;
  if (!edit)
    return;
  const std::u16string text = edit->Text();
  if (fType == cpStr || fType == cpUStr) {
    SetValue(Variant(text));
    return;
  }
  const std::optional<int64_t> number = ReadNumber(text);
  if (!number)
    SetValue(fDefVal);
  else if (fType == cpUint || fType == cpUInt64)
    SetValue(Variant::OfInt(varUInt64, std::max<int64_t>(*number, 0)));
  else
    SetValue(Variant(*number));
}

void TConfigParam::ComboBoxChangedEvent(TObject* sender) {
  // Local and global parameters alike: the chosen index through the change protocol.
  if (auto* combo = fControl ? dynamic_cast<TComboBox*>(sender) : nullptr)
    SetValue(Variant(int32_t{combo->ItemIndex()}));
}

void TConfigParam::resetVisualization() {
  if (!fControl || fControl->IsExDataItem())
    return;
  TObject* control = fControl->ViewObject();
  if (fType == cpBool) {
    if (auto* box = dynamic_cast<TCheckBox*>(control))
      SetValue(Variant(box->Checked()));
  } else if (fType == cpStr || fType == cpUStr) {
    if (auto* edit = dynamic_cast<TTextEdit*>(control))
      SetValue(Variant(edit->Text()));
  } else if (fType == cpEnum) {
    if (auto* combo = dynamic_cast<TComboBox*>(control))
      SetValue(Variant(int32_t{combo->ItemIndex()}));
  }
}

// ---------------------------------------------------------------------------------------------
// Sections and managers

TObject* TConfigSection::Visualization(TObject* aParent) {
  if (!isEditable())
    return nullptr;
  TObject* first = nullptr;
  for (size_t i = 0; i < fParams.size(); ++i) {
    TConfigParam& param = *fParams[i];
    if (!param.Visible())
      continue;
    TObject* made = param.Visualization(aParent);
    if (!first)
      first = made;
  }
  return first;
}

void TConfigSection::resetVisualization() {
  if (!isEditable())
    return;
  for (auto& param : fParams)
    if (param->Visible())
      param->resetVisualization();
}

TObject* TConfigManager::Show(TObject* aParent, std::u16string_view aSection) {
  auto* parent = dynamic_cast<TContainer*>(aParent);
  TConfigSection* section = Find(aSection);
  if (!parent || !section)
    return nullptr;
  if (TFlexBox* box = parent->FlexBox()) {
    box->SetFlexDirection(TFlexDirection::Column);
    box->SetJustifyContent(TJustify::SpaceAround);
  }
  parent->SetFlexGrow(1);
  TPanel& panel = AddPanel(*parent, fName + u"_panel", false, true, -1, -1, -1, -1);
  panel.SetFlexGrow(1);
  if (TFlexBox* box = panel.FlexBox()) {
    box->SetAlignContent(TAlign::Center);
    box->SetAlignItems(TAlign::Center);
    box->SetJustifyContent(TJustify::Center);
    box->SetFlexWrap(TWrap::Wrap);
  }
  return section->Visualization(&panel);
}

namespace {

// The "done" button of the room panel in the interface that sends a connection event.
void EnableDoneButton(TContainer& interf, const std::u16string& panelName, bool enabled) {
  auto* panel = dynamic_cast<TContainer*>(interf.find(panelName));
  auto* done = panel ? dynamic_cast<TButton*>(panel->find(u"done")) : nullptr;
  if (done)
    done->SetEnabled(enabled);
}

int64_t InfoValue(TConfigSection* info, std::u16string_view name) {
  TConfigParam* param = info ? info->Find(name) : nullptr;
  try {
    return param ? param->GetValue().AsInt64() : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

} // namespace

TObject* TConfigManager::Visualization(TSettingsRoom& aRoom, bool aHideChecked,
                                       std::function<void()> aOnClose,
                                       std::function<void()> aOnDone) {
  TContainer* interf = aRoom.AsContainer();
  if (!interf)
    return nullptr;
  RetirePanelHandlers();
  auto handler = [this](std::function<void(TObject*)> body) {
    fPanelHandlers.push_back(std::make_unique<TSettingsHandler>(std::move(body)));
    return static_cast<TSettingsHandler&>(*fPanelHandlers.back()).Event();
  };
  if (TFlexBox* box = interf->FlexBox()) {
    box->SetFlexDirection(TFlexDirection::Column);
    box->SetJustifyContent(TJustify::SpaceAround);
  }
  interf->SetFlexGrow(1);
  const std::u16string panelName = fName + u"_panel";
  auto& panel = AppendWidget(*interf, std::make_unique<TScrollBox>(interf, panelName));
  panel.SetFlexGrow(1);
  if (TFlexBox* box = panel.FlexBox()) {
    box->SetFlexDirection(TFlexDirection::Row);
    box->SetFlexWrap(TWrap::Wrap);
    box->SetAlignSelf(TAlign::Stretch);
    box->SetAlignItems(TAlign::Stretch);
    box->SetAlignContent(TAlign::SpaceAround);
    box->SetJustifyContent(TJustify::SpaceAround);
  }
  TObject* first = nullptr;
  for (auto& section : fSections) {
    TObject* made = section->Visualization(&panel);
    if (!first)
      first = made;
  }

  TConfigSection* info = Find(u"i__");
  TConfigParam* done = info ? info->Find(u"done") : nullptr;
  const bool roomOffline = info && info->paramExists(u"offline");
  bool roomDone = false;
  try {
    roomDone = done && done->GetValue().AsBoolean();
  } catch (const std::exception&) {
  }
  if (done && !roomOffline && !roomDone) {
    auto& hide = AppendWidget(panel, std::make_unique<TCheckBox>(&panel, u"hide", aHideChecked));
    SetAlignSelf(hide, TAlign::FlexStart);
    hide.SetfontSize(10);
    hide.SetonClick(handler([this](TObject* sender) {
      auto* box = dynamic_cast<TCheckBox*>(sender);
      TConfigSection* section = Find(u"i__");
      TConfigParam* mode = section ? section->Find(u"mode") : nullptr;
      if (box && mode)
        mode->compressValue(Variant(int32_t{box->Checked() ? 3 : 1}));
    }));
    if (!first)
      first = &hide;
  }

  auto& button = AppendWidget(panel, std::make_unique<TButton>(&panel, u"done"));
  button.SetEnabled(true);
  SetAlignSelf(button, TAlign::FlexStart);
  button.SetDefault(true);
  if (!first)
    first = &button;
  const bool clientOffline = AppSettingBool(u"init", u"offline");
  if (aRoom.IsGameRoom() && !clientOffline && !roomOffline) {
    button.SetEnabled(InfoValue(info, u"id") > 0);
    aRoom.SetConnectionEvents(
        [panelName](TContainer& sender) { EnableDoneButton(sender, panelName, false); },
        [panelName](TContainer& sender) { EnableDoneButton(sender, panelName, true); });
  }
  button.SetonClick(handler([aOnDone](TObject*) {
    if (aOnDone)
      aOnDone();
  }));

  if (TMenuItemList* menu = aRoom.Menu()) {
    if (TMenuItem* close = menu->addItem(u"close", u"esc", true, false))
      close->onClick = handler([aOnClose](TObject*) {
        if (aOnClose)
          aOnClose();
      });
    const bool infoCached = SettingsShell && SettingsShell->cacheDialogExists(
                                                 u"info", true, -1, {Variant(aRoom.InterfID())});
    if (aRoom.IsGameRoom() && !aRoom.HasDevelopmentPackage() && (!clientOffline || infoCached))
      if (TMenuItem* rules = menu->addItem(u"rules", u"f1", true, false))
        rules->onClick = handler([&aRoom](TObject*) { aRoom.Rules(); });
  }
  return first;
}

} // namespace qev::client
