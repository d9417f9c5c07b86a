#include "client/shell/Dev.dialog.h"

#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/text_manager.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/shell/Interf.gui.h"

#include <filesystem>

namespace qev::client {

std::u16string DefaultDialogProgram(const std::u16string& name) {
  return u"self.title := lang." + name +
         u"; self.menu.addItem('close','esc',true).onClick := procedure(sender) begin "
         u"self.close(); end;";
}

TDialogDev::TDialogDev(TGuiInterf* aInterf, std::u16string aName)
    : TCustomDev(aInterf, std::move(aName), u"dlgs") {}

void TDialogDev::Load() {
  TCustomDev::Load();
  TGuiInterf* interf = Interf();
  if (interf == nullptr)
    return;
  TTextManager& store = interf->Text();
  TDevPlainNames plain(store);
  if (!store.Exists(u"main.pas"))
    store.items(u"main.pas").SetText(DefaultDialogProgram(Name()));
  const std::u16string language = JoinPathU(LanguagePath(), interf->LanguageId() + u".lng");
  std::error_code ec;
  if (std::filesystem::is_regular_file(ToFsPath(language), ec))
    LoadDevText(*interf, u"lng", language);
}

void RegisterDevScript(THtScriptParser& engine) {
  // A package a script makes belongs to no window: its Load reads nothing.
  RegisterScriptClass<TCustomDev, TObject>(u"TCustomDev", engine)
      .Constructor(u"Create(aName: string)", [](std::u16string name) {
        return std::make_unique<TCustomDev>(nullptr, std::move(name));
      });
  RegisterScriptClass<TDialogDev, TCustomDev>(u"TDialogDev", engine)
      .Constructor(u"Create(aName: string)", [](std::u16string name) {
        return std::make_unique<TDialogDev>(nullptr, std::move(name));
      });
}

} // namespace qev::client
