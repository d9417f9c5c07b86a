// The member table behind the script global `platform`.
#include "client/cross_controls/uplatform.h"

#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.h"

namespace qev::client {

// Lowers the asked name once and scans the table for it. An empty optional means "no such fact"
// and is distinct from false, so callers must test the optional itself before its value.
std::optional<bool> TPlatform::Member(std::u16string_view name) const {
  struct Fact {
    std::u16string_view name;
    bool (TPlatform::*read)() const;
  };
  // Names here must stay in lower case: only the asked name is lowered before the comparison, so
  // an entry with a capital letter would never match.
  static constexpr Fact Facts[] = {
      {u"ismultiwin", &TPlatform::isMultiWin},
      {u"islibrary", &TPlatform::isLibrary},
      {u"ismobile", &TPlatform::isMobile},
      {u"isandroid", &TPlatform::isAndroid},
      {u"isios", &TPlatform::isIOs},
      {u"isdesktop", &TPlatform::isDeskTop},
      {u"iswindows", &TPlatform::isWindows},
      {u"ismacos", &TPlatform::isMacOs},
      {u"ispaymentsprohibited", &TPlatform::isPaymentsProhibited},
  };
  const std::u16string lower = LowerAscii(name);
  for (const auto& fact : Facts)
    if (fact.name == lower)
      return (this->*fact.read)();
  return std::nullopt;
}

void RegisterPlatformScript(THtScriptParser& engine) {
  engine.RegisterConst(u"MARKET_GOOGLE_PLAY", Variant(std::u16string(MARKET_GOOGLE_PLAY)));
  engine.RegisterConst(u"MARKET_RUSTORE", Variant(std::u16string(MARKET_RUSTORE)));
  TScriptClass* cls = engine.RegisterClass(u"TPlatform");
  cls->AddMethod(u"Create", 0, [](THtScriptParser& p, TSlot*, int, Variant& result) {
    result = ObjectToVar(p.CreateObject(std::make_unique<TPlatform>()));
  });
  // Answers in order: the facts, then `market`, then whatever TObject's own handler knows.
  // Returning true means that the member was handled.
  cls->GenericHandler = [](THtScriptParser& p, TObject* instance, const std::u16string& member,
                           TSlot* args, int count, Variant& result) {
    const auto* platform = dynamic_cast<const TPlatform*>(instance);
    if (platform) {
      // Tests for presence, not truth: isAndroid gives false, yet it is an answer and must not
      // fall through to the handlers below.
      if (auto fact = platform->Member(member)) {
        result = Variant(*fact);
        return true;
      }
      if (LowerAscii(member) == u"market") {
        result = Variant(platform->market());
        return true;
      }
    }
    // The result is false, meaning not handled, when TObject is not registered or has no generic
    // handler.
    TScriptClass* root = p.FindClass(u"TObject");
    return root && root->GenericHandler &&
           root->GenericHandler(p, instance, member, args, count, result);
  };
}

} // namespace qev::client
