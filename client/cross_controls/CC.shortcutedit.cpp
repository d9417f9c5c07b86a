// The short-cut edit: the text of a code, and its script side with the container's
// addshortcutedit.
#include "client/cross_controls/CC.shortcutedit.h"

#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.registry.h"
#include "platform/ui/shortcuts.h"

namespace qev::client {

namespace {

// "Ctrl+Alt+Shift+" and the longest key name, with room to spare.
constexpr int32_t ShortCutMaxLength = 30;

} // namespace

std::u16string ShortCutText(uint16_t shortCut) {
  // Every key name is ASCII: the text widens unit by unit.
  const std::string text = platform::ui::ShortCutToText(shortCut);
  return std::u16string(text.begin(), text.end());
}

TShortCutEdit::TShortCutEdit(TObject* aOwner, std::u16string aName, int64_t aShortCut)
    : TTextEdit(aOwner, std::move(aName)) {
  SetmaxLength(ShortCutMaxLength);
  SetautoSelect(false);
  Setshortcut(aShortCut);
  SetreadOnly(true);
}

bool TShortCutEdit::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TShortCutEdit") || TTextEdit::InheritsFrom(className);
}

void TShortCutEdit::Setshortcut(int64_t value) {
  fShortCut = static_cast<uint16_t>(value & 0xFFFF);
  SetText(ShortCutText(fShortCut));
}

namespace {

bool ShortCutEditScriptHandler(THtScriptParser& sender, TObject* instance,
                               const std::u16string& member, TSlot* args, int count,
                               Variant& result) {
  if (auto* edit = dynamic_cast<TShortCutEdit*>(instance)) {
    const std::u16string name = LowerName(TrimStr(member));
    if (name == u"shortcut") {
      result = Variant(static_cast<int64_t>(edit->shortcut()));
      return true;
    }
    if (name == u"shortcut__set") {
      edit->Setshortcut(TScriptArgs(args, count).Last().AsInt64());
      return true;
    }
  }
  return CustomControlScriptHandler(sender, instance, member, args, count, result);
}

} // namespace

void RegisterShortCutEditScript(THtScriptParser& engine) {
  RegisterScriptClass<TShortCutEdit, TTextEdit>(u"TShortCutEdit", engine)
      .Constructor(u"Create(aOwner: TObject; aName: string; aShortCut: Cardinal = 0)",
                   [](TObject* owner, std::u16string name, int64_t code) {
                     return std::make_unique<TShortCutEdit>(owner, std::move(name), code);
                   })
      .Handler(ShortCutEditScriptHandler);
}

THandlerFactory ShortCutEditFactory() {
  return {2, [](TContainer& owner, const TScriptArgs& args) {
            // The low 32 bits of the value as a 64-bit integer; the edit keeps the low 16.
            const int64_t code =
                args[1].IsEmptyOrNull()
                    ? 0
                    : static_cast<int64_t>(static_cast<uint32_t>(args[1].AsInt64()));
            TShortCutEdit& edit = AppendWidget(
                owner, std::make_unique<TShortCutEdit>(&owner, args[0].ToText(), code));
            return ObjectToVar(&edit);
          }};
}

} // namespace qev::client
