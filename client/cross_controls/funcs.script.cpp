// The system routines of the shared unit as the service's scripts call them: each bound directly
// to its routine with the signature scripts know, and copytoclipboard, which gives its text back.
#include "client/cross_controls/funcs.h"

#include "client/cross_controls/funcs.system.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/scripter/htscriptparse.variables.h"

namespace qev::client {

void RegisterSystemRoutinesScript(THtScriptParser& engine) {
  RegisterFunction(engine, u"openUrl(s: string): boolean",
                   [](const std::u16string& s) { return openUrl(s); });
  RegisterFunction(engine, u"openFile(name: string; params: string=''): boolean",
                   [](const std::u16string& name, const std::u16string& params) {
                     return openFile(name, params);
                   });
  RegisterFunction(engine, u"getVersion(aFN: string): string",
                   [](const std::u16string& file) { return getVersion(file); });
  RegisterFunction(engine, u"getBitDepth(aFN: string): byte",
                   [](const std::u16string& file) { return int32_t{getBitDepth(file)}; });
  RegisterFunction(engine, u"ShowMessage(const txt: string)",
                   [](const std::u16string& text) { ShowMessage(text); });
  RegisterFunction(engine, u"ShowMessageErr(const txt: string)",
                   [](const std::u16string& text) { ShowMessageErr(text); });
  engine.RegisterMagic(
      u"copytoclipboard", 1,
      [](THtScriptParser&, TSlot* args, int count, Variant& result) {
        if (count < 1)
          return;
        Variant text;
        VarResult(args[count - 1], text);
        VarResult(Variant(CopyToClipboard(text.ToText())), result);
      },
      u"function copytoclipboard(s: string): string");
}

} // namespace qev::client
