// The single-line text edit: phone numbers, codes, chat messages and settings. Its caption is the
// edit's accessible name; Enter goes to OnReturnKeyPressed when that is assigned; every change of
// the text raises onChanged. The keyboard type names an on-screen keyboard and is stored only.
#pragma once

#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/CC.control.h"

#include <string>

namespace qev::platform::ui {
class Edit;
}

namespace qev::client {

enum TKeyboardType : int32_t {
  ktDefault = 0,
  ktNumbersAndPunctuation = 1,
  ktNumberPad = 2,
  ktPhonePad = 3,
  ktNamePhonePad = 4,
  ktEmailAddress = 5,
  ktDecimalPad = 6,
  ktURL = 7,
  ktAlphabet = 8,
};

inline constexpr const char16_t* InvalidTextEditOwnerError =
    u"Invalid aOwner parameter for TTextEdit constructor!";

class TTextEdit : public TControl {
public:
  // A negative selection start and length make the edit select its whole text on each focus.
  TTextEdit(TObject* aOwner, std::u16string aName, const std::u16string& aText = u"",
            int32_t aKeyboardType = ktDefault, int32_t aSelectionStart = -1,
            int32_t aSelectionLength = -1);
  ~TTextEdit() override;
  std::u16string ClassName() const override { return u"TTextEdit"; }
  bool InheritsFrom(std::u16string_view className) const override;

  void UpdateSize() override;
  int32_t GetfontSize() override;
  void SetfontSize(int32_t value) override;
  bool GetAutosize() override { return fAutosize; }
  void SetAutosize(bool value) override { fAutosize = value; }
  void setFocus() override;
  TMenuItemList* Menu() override;
  int32_t GetbackgroundColor() override;
  void SetbackgroundColor(int32_t value) override;
  void SetDescription(const std::u16string& value) override;
  void KeyDown(int& key, int shift) override;
  void KeyUp(int& key, int shift) override;

  std::u16string Text() const;
  void SetText(const std::u16string& value);
  const std::u16string& Caption() const { return fCaption; }
  void SetCaption(const std::u16string& value);
  bool Password() const;
  void SetPassword(bool value);
  bool readOnly() const;
  void SetreadOnly(bool value);
  bool autoSelect() const;
  void SetautoSelect(bool value);
  int32_t keyboardType() const { return fKeyboardType; }
  void SetkeyboardType(int32_t value) { fKeyboardType = value; }
  int32_t selectionStart() const;
  void SetselectionStart(int32_t value);
  int32_t selectionLength() const;
  void SetselectionLength(int32_t value);
  int32_t maxLength() const;
  void SetmaxLength(int32_t value);
  void selectAll();
  // There is no on-screen keyboard on this platform.
  void showKeyboard() {}
  platform::ui::Edit& EditObj() const;

  TScriptEvent OnReturnKeyPressed;
  TScriptEvent onChanged;

private:
  void UpdateEventHooks() override;
  // A key the edit itself takes as text or as its own Enter, never as a press.
  bool TypedKey(int key) const;

  int32_t fKeyboardType = ktDefault;
  std::u16string fCaption;
  bool fAutosize = true;
};

// Registers TKeyboardType and TTextEdit with the engine.
void RegisterTextEditScript(THtScriptParser& engine);
// addtextedit for the container's handler: name, text, keyboard type, selection start and length.
THandlerFactory TextEditFactory();

} // namespace qev::client
