/*
 * Completes a dialog package after the base has read its files: fills in a default "main.pas" when
 * the store has none, then reads the language file. A failed base load stops both.
 */
#include "client/shell/Dev.dialog.h"

#include "client/cross_controls/text_manager.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/shell/Interf.gui.h"

namespace qev::client {

std::u16string DefaultDialogProgram(const std::u16string& name) {
  return u"self.title := lang." + name +
         u"; self.menu.addItem('close','esc',true).onClick := procedure(sender) begin "
         u"self.close(); end;";
}

TDialogDev::TDialogDev(TGuiInterf* aInterf, std::u16string aName)
    : TCustomDev(aInterf, std::move(aName), u"dlgs") {}

bool TDialogDev::Load() {
  if (!TCustomDev::Load())
    return false;
  {
    TTextManager& store = Interf()->Text();
    // This scope must end before LoadLanguage, whose own guard would switch the prefix back on
    // while this one still lived.
    TDevPlainNames plain(store);
    if (!store.Exists(u"main.pas"))
      store.items(u"main.pas").SetText(DefaultDialogProgram(Name()));
  }
  return LoadLanguage();
}

void RegisterDevScript(THtScriptParser& engine) {
  RegisterDevClass<TCustomDev, TObject>(engine, u"TCustomDev");
  RegisterDevClass<TDialogDev, TCustomDev>(engine, u"TDialogDev");
}

} // namespace qev::client
