// The short-cut edit: a read-only text edit that shows a key combination, set by scripts from the
// code a window's shortcut handler receives (virtual key in bits 0 to 7, 0x2000 Shift, 0x4000
// Ctrl, 0x8000 Alt).
#pragma once

#include "client/cross_controls/CC.textedit.h"

#include <cstdint>
#include <string>

namespace qev::client {

class TShortCutEdit : public TTextEdit {
public:
  TShortCutEdit(TObject* aOwner, std::u16string aName, int64_t aShortCut = 0);
  std::u16string ClassName() const override { return u"TShortCutEdit"; }
  bool InheritsFrom(std::u16string_view className) const override;

  int32_t shortcut() const { return fShortCut; }
  // Keeps the low 16 bits and shows their text, which raises onChanged when the text changes.
  void Setshortcut(int64_t value);

private:
  uint16_t fShortCut = 0;
};

// "Ctrl+", "Alt+" and "Shift+" (in this order, each when its bit is set) and the key's name;
// empty when the key has no name.
std::u16string ShortCutText(uint16_t shortCut);

// Registers TShortCutEdit with the engine.
void RegisterShortCutEditScript(THtScriptParser& engine);
// addshortcutedit for the container's handler: name and code.
THandlerFactory ShortCutEditFactory();

} // namespace qev::client
