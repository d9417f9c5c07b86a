// The add... operations of a dialog: each resolves its event name first, so a control whose
// event does not exist is never added.
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/host/funcs.h"
#include "extension/model/reafxs.h"

#include <algorithm>

namespace qev::ext {

// Builds each kind of control and appends it to the dialog through AddControl, which takes
// ownership and hands back a plain pointer for the caller to configure. The order of calls is the
// order of the controls, because each one goes to the end of the list. Where a handler is
// accepted, it is attached after the starting value is in place. The simple sliders share one
// template helper, while the other controls are put together by hand.
TLabel* TDialog::addLabel(const std::string& name) {
  return AddControl(std::make_unique<TLabel>(*this, name));
}

TButton* TDialog::addButton(const std::string& name, const std::string& onClick) {
  // The lower-cased copy serves the scheme test only; the link keeps the spelling it was given,
  // since paths can be case-sensitive.
  const std::string lower = LowerCaseAscii(onClick);
  const bool link = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
  // A link is not a procedure name, so it must bypass ResolveNotify, which would raise on it as
  // unknown.
  TNotifyEvent event = link ? TNotifyEvent() : ResolveNotify(onClick);
  auto button = std::make_unique<TButton>(*this, name);
  button->ClickOnPressReturn = true;
  if (link) {
    button->LinkUrl = onClick;
  } else {
    button->OnClick = std::move(event);
  }
  return AddControl(std::move(button));
}

TMenu* TDialog::addMenu(const std::string& name) {
  return AddControl(std::make_unique<TMenu>(*this, name));
}

TEdit* TDialog::addEdit(const std::string& name, const std::string& value,
                        const std::string& onChanged) {
  TNotifyEvent event = ResolveNotify(onChanged);
  auto edit = std::make_unique<TEdit>(*this, name);
  // The value goes in before onChanged is set, so filling the field cannot reach the script's
  // handler.
  edit->InitValue(value);
  edit->onChanged = std::move(event);
  return AddControl(std::move(edit));
}

TCheckbox* TDialog::addCheckbox(const std::string& name, bool checked, const std::string& onClick) {
  TNotifyEvent event = ResolveNotify(onClick);
  auto box = std::make_unique<TCheckbox>(*this, name);
  box->Checked = checked;
  box->OnClick = std::move(event);
  return AddControl(std::move(box));
}

TListBox* TDialog::addListBox(const std::string& name, const std::vector<std::string>& items,
                              int itemIndex, const std::string& onChanged) {
  TNotifyEvent event = ResolveNotify(onChanged);
  auto list = std::make_unique<TListBox>(*this, name);
  // The index is judged against this same list: with three items 0 to 2 are kept, while 3 or -5
  // becomes -1.
  list->Items = items;
  // An index outside the items selects nothing.
  list->InitItemIndex(itemIndex >= 0 && itemIndex < static_cast<int>(items.size()) ? itemIndex
                                                                                   : -1);
  list->OnChanged = std::move(event);
  return AddControl(std::move(list));
}

TSlider* TDialog::addSlider(const std::string& name, double value, const std::string& onChange,
                            double minValue, double maxValue, double step) {
  TNotifyEvent event = ResolveNotify(onChange);
  // The range and step reach the constructor together with the value, although callers pass them
  // after the handler name.
  auto slider = std::make_unique<TSlider>(*this, name, value, minValue, maxValue, step);
  slider->OnChanged = std::move(event);
  return AddControl(std::move(slider));
}

// Takes no event name and leaves OnChanged alone; the slider is built directly on the caller's
// parameter.
TFXParamSlider* TDialog::addFXParamSlider(TFXParam& param) {
  return AddControl(std::make_unique<TFXParamSlider>(*this, param));
}

namespace {

// Expects an event that is already resolved. Callers pass ResolveNotify(...) as an argument, so a
// raise happens before this body runs and nothing has been built. The remaining arguments go to
// T's constructor after the dialog, so their order must match it.
template <class T, class... Args> T* AddNamed(TDialog& dialog, TNotifyEvent event, Args&&... args) {
  auto slider = std::make_unique<T>(dialog, std::forward<Args>(args)...);
  slider->OnChanged = std::move(event);
  return dialog.AddControl(std::move(slider));
}

} // namespace

TVolumeSlider* TDialog::addVolumeSlider(const std::string& name, double value,
                                        const std::string& onChange) {
  return AddNamed<TVolumeSlider>(*this, ResolveNotify(onChange), name, value);
}

TPanSlider* TDialog::addPanSlider(const std::string& name, double value,
                                  const std::string& onChange) {
  return AddNamed<TPanSlider>(*this, ResolveNotify(onChange), name, value);
}

TShapeSlider* TDialog::addShapeSlider(const std::string& name, int value,
                                      const std::string& onChange) {
  return AddNamed<TShapeSlider>(*this, ResolveNotify(onChange), name, value);
}

TFadeShapeSlider* TDialog::addFadeShapeSlider(const std::string& name, int value,
                                              const std::string& onChange) {
  return AddNamed<TFadeShapeSlider>(*this, ResolveNotify(onChange), name, value);
}

TWidthSlider* TDialog::addWidthSlider(const std::string& name, double value,
                                      const std::string& onChange) {
  return AddNamed<TWidthSlider>(*this, ResolveNotify(onChange), name, value);
}

TPositionSlider* TDialog::addPositionSlider(const std::string& name, double value,
                                            const std::string& onChange) {
  return AddNamed<TPositionSlider>(*this, ResolveNotify(onChange), name, value);
}

TLengthSlider* TDialog::addLengthSlider(const std::string& name, double value, double offset,
                                        const std::string& onChange) {
  // The only helper call with a third constructor argument: offset follows value here, ahead of
  // the handler in the public signature.
  return AddNamed<TLengthSlider>(*this, ResolveNotify(onChange), name, value, offset);
}

} // namespace qev::ext
