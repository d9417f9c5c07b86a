// The development package of a dialog (kind folder "dlgs"): besides the program's files it gives
// the dialog a default program when the package has none, and the package's language texts.
#pragma once

#include "client/shell/Dev.custom.h"

namespace qev::client {

class THtScriptParser;

class TDialogDev : public TCustomDev {
public:
  TDialogDev(TGuiInterf* aInterf, std::u16string aName);
  std::u16string ClassName() const override { return u"TDialogDev"; }

  bool Load() override;
  std::u16string GetKind() const override { return u"dlgs"; }
};

// The program a dialog package without "main.pas" runs: its title is the language text named
// after the dialog, and its menu item "close" (Esc) closes it.
std::u16string DefaultDialogProgram(const std::u16string& name);

void RegisterDevScript(THtScriptParser& engine);

} // namespace qev::client
