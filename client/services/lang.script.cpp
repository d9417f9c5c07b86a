// The script side of the language view: the class TLang and the member handler through which
// scripts read texts by key (Lang.close, Lang.get('key', subject), Lang.secondsago(n), ...).
#include "client/services/lang.h"

#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.library.classes.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/scriptargs.h"

namespace qev::client {

namespace {

// The subject is itself looked up as a key through Get, with the same gender as the result. A
// right-to-left language puts the subject's text in front, the others behind, with one space
// between.
std::u16string Joined(TCustomLang& lang, std::u16string result, const std::u16string& subject,
                      int gender) {
  std::u16string t = lang.Get(subject, gender, false);
  return lang.IsRightToLeft() ? t + u" " + result : result + u" " + t;
}

// get(key [, second [, third]]): a string second argument names a subject whose gender (its
// text's leading mark) chooses the key's forms and whose text joins the result.
Variant GetMember(TCustomLang& lang, TScriptArgs args) {
  args = args.LastOnes(3);
  const std::u16string key = args[0].ToText();
  if (args.Count() == 1)
    return lang.Get(key, 0, false);
  const Variant& second = args[1];
  // The third argument has two roles: beside a string second it is the default gender, beside a
  // number it is the flag or the number that picks the form.
  const bool hasThird = args.Count() >= 3;
  int g = 0;
  std::u16string s;
  if (second.IsString()) {
    // The gender is settled in steps: the third argument, or 0, is the default for the key's
    // source text, and what that yields is the default for the subject's own mark.
    const int g0 = lang.CheckGender(lang.GetSrc(key), hasThird ? args[2].AsInteger() : 0);
    s = lang.GetSrc(second.ToText());
    g = ExtractGenderPrefix(s, g0);
  } else {
    g = second.AsInteger();
  }
  // A subject whose text is empty joins nothing and falls through like a numeric second argument.
  // A third argument already used as default gender is then read again below as flag or number.
  if (!s.empty())
    return Joined(lang, lang.Get(key, g, false), s, g);
  if (!hasThird)
    return lang.Get(key, g, false);
  const Variant& third = args[2];
  // The type has to be tested before the value is read as a number: get('k', 1, true) becomes
  // Get(k, 1, true), while get('k', 1, 5) becomes GetNum(k, 1, 5).
  if (third.Type() == varBoolean)
    return lang.Get(key, g, third.AsBoolean());
  return lang.GetNum(key, g, third.AsInteger());
}

// The member name is the key, so the arguments sit one place earlier than in get: first the
// gender, then a flag or number. No subject is accepted here; the first argument is read as an
// integer whatever its type.
Variant KeyMember(TCustomLang& lang, const std::u16string& key, TScriptArgs args) {
  if (args.Count() == 0)
    return lang.Get(key, 0, false);
  if (args.Count() == 1)
    return lang.Get(key, args[0].AsInteger(), false);
  if (args[1].Type() == varBoolean)
    return lang.Get(key, args[0].AsInteger(), args[1].AsBoolean());
  return lang.GetNum(key, args[0].AsInteger(), args[1].AsInteger());
}

// A string is taken as a language code even if it holds digits; anything else is an index into the
// language list. An unknown code raises an error, so the -1 of IndexOfCode is not passed on as an
// index.
bool InitMember(TCustomLang& lang, const Variant& choice) {
  if (!choice.IsString())
    return lang.SelectLanguage(choice.AsInteger());
  const int index = lang.IndexOfCode(choice.ToText());
  if (index < 0)
    RaiseScriptError(u"Unknown language code " + choice.ToText());
  return lang.SelectLanguage(index);
}

bool LangMember(TCustomLang& lang, const std::u16string& member, TScriptArgs args,
                Variant& result) {
  const std::u16string name = LowerName(TrimStr(member));
  // Any name not matched further down is treated as a text key, so these must be turned away
  // first. Count, ID and fullID are registered as properties below; without this test they would
  // be looked up as texts.
  if (name == u"count" || name == u"id" || name == u"fullid" || name == u"getall" ||
      name.ends_with(u"__set"))
    return false;
  if (name == u"items" && args.Count() == 0) {
    result = ObjectToVar(lang.Items());
  } else if (name == u"namefromindex") {
    result = lang.NameFromIndex(args[0].AsInteger());
  } else if (name == u"titlefromindex") {
    result = lang.TitleFromIndex(args[0].AsInteger());
  } else if (name == u"get") {
    if (args.Count() == 0)
      return false;
    result = GetMember(lang, args);
  } else if (name == u"getsrc") {
    result = lang.GetSrc(args[0].ToText());
  } else if (name == u"checkgender") {
    result = Variant(int32_t{lang.CheckGender(args[0].ToText(), args[1].AsInteger())});
  } else if (name == u"secondsago") {
    // Reading 64 bits keeps counts above 2147483647 intact; the cast then keeps the low 32 bits.
    result = lang.SecondsAgo(static_cast<uint32_t>(args[0].AsInt64()));
  } else if (name == u"exists") {
    result = lang.Exists(args[0].ToText());
  } else if (name == u"translit") {
    result = lang.Translit(args[0].ToText());
  } else if (name == u"translitexists") {
    result = lang.TranslitExists();
  } else if (name == u"addconst") {
    lang.AddConst(args[0].ToText(), args[1].ToText());
    result = Variant();
  } else if (name == u"parseconsts") {
    result = lang.ParseConsts(args[0].ToText());
  } else if (name == u"compareglobalconsts") {
    auto* list = dynamic_cast<TStrings*>(VarToObject(args[0]));
    if (!list)
      RaiseScriptError(u"compareGlobalConsts needs a string list");
    result = lang.CompareGlobalConsts(*list);
  } else if (name == u"overload") {
    result = ObjectToVar(lang.GetOverload());
  } else if (name == u"conf") {
    // The settings manager reaches scripts once the settings classes have their script binding.
    result = Variant();
  } else if (name == u"init") {
    if (args.Count() != 1)
      return false;
    result = InitMember(lang, args[0]);
  } else if (name == u"reinit") {
    result = lang.Init();
  } else {
    // The fixed names above win over texts with the same key, which scripts can still reach
    // through get('exists') and the like. More than two arguments are refused because KeyMember
    // looks at no more than two.
    if (args.Count() > 2)
      return false;
    result = KeyMember(lang, name, args);
  }
  return true;
}

} // namespace

void RegisterLangScript(THtScriptParser& engine) {
  RegisterScriptClass<TLang>(u"TLang", engine)
      .Constructor(u"Create()",
                   []() -> std::unique_ptr<TLang> {
                     RaiseScriptError(u"A TLang is made by its interface; scripts use Lang");
                   })
      .Property(u"Count", u"integer", [](TLang& self) { return int32_t{self.Count()}; })
      .Property(u"ID", u"string", [](TLang& self) { return self.ID(); })
      .Property(u"fullID", u"string", [](TLang& self) { return self.fullID(); })
      .Property(u"Items", u"TObject", [](TLang& self) -> TObject* { return self.Items(); })
      .Handler([](THtScriptParser&, TObject* instance, const std::u16string& member, TSlot* args,
                  int count, Variant& result) {
        // The cast yields null for a null instance or one of another class, and the handler then
        // reports the member as not handled.
        auto* lang = dynamic_cast<TCustomLang*>(instance);
        return lang && LangMember(*lang, member, TScriptArgs(args, count), result);
      });
}

} // namespace qev::client
