// The Erlang-term form of settings exchanged with the service and kept in room saves: writing
// managers, sections and parameters, and reading them back through the change protocol.
#include "client/services/config_manager.erlang.h"

#include "client/cross_controls/funcs.codec.h"
#include "client/cross_controls/funcs.h"
#include "client/services/config_manager.h"
#include "common/utf.h"

namespace qev::client {

namespace {

// The result points into the caller's text, which has to outlive it. Control characters are cut
// along with blanks.
std::u16string_view TrimView(std::u16string_view text) {
  while (!text.empty() && text.front() <= 32)
    text.remove_prefix(1);
  while (!text.empty() && text.back() <= 32)
    text.remove_suffix(1);
  return text;
}

// These stand between quotes in a term, which hides any braces in them from TakeNextTerm. Writing
// and reading both ask here, so the two stay in step.
bool IsQuotedType(TConfigParamType type) {
  return type == cpStr || type == cpUStr || type == cpDynArr || type == cpExData;
}

// Written as unsigned whatever the sign of the stored number: -1 goes out as 4294967295.
bool IsUnsigned32Type(TConfigParamType type) {
  return type == cpUint || type == cpPlayer || type == cpCard || type == cpSquare || type == cpDice;
}

[[noreturn]] void NotAnInteger(std::u16string_view text) {
  throw EConvertError("'" + common::Utf16ToUtf8(text) + "' is not a valid integer value");
}

int64_t DecimalInt64(std::u16string_view text) {
  auto value = TryTextToInt64(text);
  if (!value)
    NotAnInteger(text);
  return *value;
}

// The unsigned 32-bit range, or the signed form of the same bits.
uint32_t DecimalUInt32(std::u16string_view text) {
  // Both -1 and 4294967295 are accepted and give the same 32 bits.
  int64_t value = DecimalInt64(text);
  if (value < INT32_MIN || value > UINT32_MAX)
    NotAnInteger(text);
  return static_cast<uint32_t>(value);
}

// Applied once to a manager's finished text and undone before it is split into terms, so no code
// for sections or parameters meets these escapes.
constexpr TCharEscape ManagerEscapeTable[] = {{u'|', u"&#124;"}, {u'\'', u"&#39;"}};

std::u16string ManagerEscapes(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  AppendEscaped(out, text, ManagerEscapeTable);
  return out;
}

std::u16string UndoManagerEscapes(std::u16string_view text) {
  return Unescaped(text, ManagerEscapeTable);
}

// A parameter with nothing to send yields an empty term; skipping it here keeps stray commas out
// of the list.
void AppendTerm(std::u16string& terms, const std::u16string& term) {
  if (term.empty())
    return;
  if (!terms.empty())
    terms += u',';
  terms += term;
}

// "{name,[terms]}", or nothing when there are no terms: an empty list is never written.
std::u16string NamedList(std::u16string_view name, const std::u16string& terms) {
  if (terms.empty())
    return {};
  return u"{" + std::u16string(name) + u",[" + terms + u"]}";
}

// Walks the terms of a list, handing each to apply; false when apply refuses one or when text is
// left that holds no complete term: a term cut off in transit is a failed update, though the terms
// before it stay applied and the fragment is logged. A blank before the comma between two terms
// ends the list there, as peers have always read it.
template <typename Apply>
bool WalkTerms(std::u16string_view list, TConfigManager* logTo, Apply apply) {
  while (true) {
    std::u16string term = TakeNextTerm(list);
    if (term.empty()) {
      const std::u16string_view rest = TrimView(list);
      if (rest.empty() || rest.front() == u',')
        return true;
      if (logTo)
        logTo->Log(u"Broken settings term: " + std::u16string(rest.substr(0, 200)));
      return false;
    }
    if (!apply(term))
      return false;
  }
}

} // namespace

// Cuts the first term off the front: "{a,1},{b,2}" gives "{a,1}" and leaves "{b,2}". When there is
// no complete term the result is empty and list stays untouched, so WalkTerms can look at what was
// left.
std::u16string TakeNextTerm(std::u16string_view& list) {
  const std::u16string_view t = TrimView(list);
  if (t.size() <= 4 || t.front() != u'{')
    return {};
  // One pass over the term only: quotes hide the braces between them, and a term that runs out
  // before its closing brace is broken. Looking ahead for the next quote instead would read the
  // rest of the list for every term.
  int64_t depth = 1;
  bool inQuotes = false;
  size_t pos = 1;
  for (; pos < t.size(); ++pos) {
    const char16_t c = t[pos];
    if (c == u'"')
      inQuotes = !inQuotes;
    else if (!inQuotes && c == u'{')
      ++depth;
    else if (!inQuotes && c == u'}' && --depth == 0)
      break;
  }
  // The shortest term is five characters, as in "{a,1}", so its closing brace can't stand before
  // index 4.
  if (pos == t.size() || pos < 4)
    return {};
  std::u16string term(t.substr(0, pos + 1));
  std::u16string_view rest = t.substr(pos + 1);
  // The comma goes only if something follows it. Otherwise a tail of fewer than six characters is
  // dropped, and a longer one stays for the next call to judge.
  if (rest.size() > 1 && rest.front() == u',')
    rest.remove_prefix(1);
  else if (rest.size() < 6)
    rest = {};
  list = rest;
  return term;
}

// Copies the remaining text after each term, so a walk over a long list is better done with the
// view form.
std::u16string TakeNextTerm(std::u16string& list) {
  std::u16string_view view = list;
  std::u16string term = TakeNextTerm(view);
  if (!term.empty())
    list = std::u16string(view);
  return term;
}

// Splits at the first comma, so the rest may hold commas and terms of its own: "{main,[{a,1}]}"
// gives "main" and "{a,1}". The value may be empty. A blank name gets through as empty, which
// callers check. On false both outputs are unchanged.
bool SplitTerm(std::u16string_view term, std::u16string& name, std::u16string& rest) {
  const std::u16string_view t = TrimView(term);
  if (t.size() < 4 || t.front() != u'{' || t.back() != u'}')
    return false;
  const std::u16string_view inner = t.substr(1, t.size() - 2);
  const size_t comma = inner.find(u',');
  if (comma == std::u16string_view::npos || comma < 1)
    return false;
  name = std::u16string(TrimView(inner.substr(0, comma)));
  rest = StripListBrackets(TrimView(inner.substr(comma + 1)));
  return true;
}

// Takes off one outer pair only. Text without brackets passes as it is, because SplitTerm sends
// plain parameter values through here too.
std::u16string StripListBrackets(std::u16string_view text) {
  if (text == u"[]")
    return {};
  if (text.size() > 2 && text.front() == u'[' && text.back() == u']')
    return std::u16string(text.substr(1, text.size() - 2));
  return std::u16string(text);
}

// ---------------------------------------------------------------------------------------------
// Parameters

std::u16string TConfigParam::TypedText(const Variant& value) const {
  // The type decides the form, but a value of another kind than its type expects falls through to
  // VarToParamStr at the end. TypedValueFromText reads these forms back.
  switch (fType) {
  case cpUStr:
    return EncodeBase64Line(value.ToText());
  case cpDynArr:
  case cpExData:
    // The list is encoded with the types of its items, and Base64 keeps quotes and braces in them
    // out of the term.
    return EncodeBase64Line(
        EncodeTypedList(value.IsArray() ? value.RawArray().Items : std::vector<Variant>{value}));
  case cpUInt64:
    if (value.IsOrdinal())
      return UIntToText(value.AsUInt64());
    break;
  case cpFloat:
    if (value.IsOrdinal() || value.IsFloat())
      return FloatToText(value.AsDouble());
    break;
  default:
    if (IsUnsigned32Type(fType) && value.IsOrdinal())
      return UIntToText(static_cast<uint32_t>(value.AsInt64()));
    break;
  }
  return VarToParamStr(value, false);
}

// A number that is malformed or out of range throws, so SetValue is never reached and the old
// value stays.
Variant TConfigParam::TypedValueFromText(std::u16string_view text) const {
  switch (fType) {
  case cpBool:
    // Anything but exactly "true" is false, without an error.
    return Variant(text == u"true");
  case cpInt: {
    int64_t value = DecimalInt64(text);
    if (value < INT32_MIN || value > INT32_MAX)
      NotAnInteger(text);
    return Variant(static_cast<int32_t>(value));
  }
  case cpInt64:
    return Variant(DecimalInt64(text));
  case cpUInt64: {
    auto value = TryTextToUInt64(text);
    if (!value)
      NotAnInteger(text);
    return Variant::OfInt(varUInt64, static_cast<int64_t>(*value));
  }
  case cpFloat: {
    auto value = TryTextToFloat(text);
    if (!value)
      throw EConvertError("'" + common::Utf16ToUtf8(text) +
                          "' is not a valid floating point value");
    return Variant(*value);
  }
  case cpStr:
    // Undoes only the escaped quote, which can't stand bare within a quoted term.
    return Variant(ReplaceAll(text, u"&#34;", u"\""));
  case cpUStr:
    return Variant(DecodeBase64Line(text));
  case cpDynArr:
  case cpExData:
    return ArrayValue(DecodeTypedList(DecodeBase64Line(text)));
  case cpEnum:
    return Variant::OfInt(varLongWord, static_cast<uint32_t>(DecimalInt64(text)));
  case cpSet:
    // Sets are signed 32-bit values: 2147483648 and -2147483648 both mean bit 31 alone.
    return Variant(static_cast<int32_t>(static_cast<uint32_t>(DecimalInt64(text))));
  default:
    return Variant::OfInt(varLongWord, DecimalUInt32(text));
  }
}

// With step 3 and value 15 the text is "3/15". In a batch this is the waiting value, since it
// comes from GetValue.
std::u16string TConfigParam::ValueToText() const {
  std::u16string text = TypedText(GetValue());
  if (isStepSynch())
    return UIntToText(fStepSynch) + u"/" + text;
  return text;
}

// Nothing is returned for a stale value. With the counter at 4, "3/10" is stale, while "4/10" and
// "6/10" both give "10", the latter raising the counter to 6. Text without a prefix is taken
// whole.
std::optional<std::u16string> TConfigParam::StripStepPrefix(std::u16string_view value) {
  if (!isStepSynch())
    return std::u16string(value);
  // Only the first slash divides; later ones, which Base64 text may contain, belong to the value.
  const size_t slash = value.find(u'/');
  if (slash == std::u16string_view::npos || slash < 1)
    return std::u16string(value);
  const std::u16string_view digits = value.substr(0, slash);
  for (char16_t c : digits)
    if (c < u'0' || c > u'9')
      NotAnInteger(digits);
  auto step = TryTextToUInt64(digits);
  if (!step || *step > UINT32_MAX)
    NotAnInteger(digits);
  if (*step < fStepSynch)
    return std::nullopt;
  fStepSynch = static_cast<uint32_t>(*step);
  return std::u16string(value.substr(slash + 1));
}

void TConfigParam::LogFailure(std::u16string_view what, const std::exception& error) {
  if (TConfigManager* manager = Manager())
    manager->Log(std::u16string(what) + fName + u"\r" + common::Utf8ToUtf16(error.what()));
}

// Empty means there is nothing to send. A local parameter is never written, even when
// ignorsynchmode overrides the modes.
std::u16string TConfigParam::SerializeErlang(bool onlychanged, bool resetchangedflag,
                                             bool ignorsynchmode) {
  if (fLocal || (onlychanged && !fChanged))
    return {};
  TConfigManager* manager = Manager();
  if (!ignorsynchmode && !fParamSynchModes.Has(hsSerialize)) {
    // The exception for halfSynch on a developer's side: the parameter isn't sent in general, but
    // it is for SynchRole 2 in a room store.
    bool transferring = fParamSynchModes.Has(hsDeveloper) && manager && manager->IsRoomStore() &&
                        manager->SynchRole() == 2;
    if (!transferring)
      return {};
  }
  std::u16string term;
  try {
    const std::u16string quote = IsQuotedType(fType) ? u"\"" : u"";
    term = u"{" + fName + u"," + quote + ValueToText() + quote + u"}";
  } catch (const std::exception& error) {
    LogFailure(u"Exception serialize ", error);
    throw;
  }
  // Cleared only once the term is built, so a parameter that failed to serialize still counts as
  // changed. Writing everything leaves the flags alone.
  if (onlychanged && resetchangedflag)
    fChanged = false;
  return term;
}

// True also when the value was ignored, for its mode or for an old step; a failure shows as an
// exception, which is logged here and passed on.
bool TConfigParam::UnserializeErlang(std::u16string_view value, bool ignorSynchMode) {
  if (!ignorSynchMode && !fParamSynchModes.Has(hsUnserialize))
    return true;
  try {
    std::u16string text(value);
    if (IsQuotedType(fType))
      text = UnquoteStr(text);
    std::optional<std::u16string> current = StripStepPrefix(text);
    if (!current)
      return true;
    // Goes through SetValue, so received values meet the same batch, query and read-only rules as
    // those set locally.
    SetValue(TypedValueFromText(*current));
  } catch (const std::exception& error) {
    LogFailure(u"Exception unserialize ", error);
    throw;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Sections and managers

std::u16string TConfigSection::SerializeErlang(bool onlychanged, bool resetchangedflag,
                                               bool ignorsynchmode) {
  // With nothing to write the section yields no term at all, not an empty one.
  std::u16string terms;
  for (auto& p : fParams)
    AppendTerm(terms, p->SerializeErlang(onlychanged, resetchangedflag, ignorsynchmode));
  return NamedList(fName, terms);
}

// An unknown parameter or a malformed term stops the walk with false; the parameters before it
// keep their new values.
bool TConfigSection::UnserializeParams(std::u16string_view text, bool ignorSynchMode) {
  return WalkTerms(text, fOwner, [&](const std::u16string& term) {
    std::u16string name, value;
    if (!SplitTerm(term, name, value) || name.empty())
      return false;
    TConfigParam* param = Find(name);
    if (!param)
      return false;
    param->UnserializeErlang(value, ignorSynchMode);
    return true;
  });
}

// Data has the form that SerializeErlang gives. It goes through the manager so that
// OnConfigChanged is called as for a whole update, and a term for another section is refused. The
// section needs an owner for this.
bool TConfigSection::UnserializeErlang(std::u16string_view data, bool ignorSynchMode) {
  return fOwner->WalkSectionTerms(data, ignorSynchMode, this);
}

// Walks section terms, for one section or for all. OnConfigChanged follows a complete walk outside
// a batch; within one, EndUpdate calls it.
bool TConfigManager::WalkSectionTerms(std::u16string_view list, bool ignorSynchMode,
                                      const TConfigSection* onlySection) {
  bool result = true;
  auto notify = [&] {
    if (result && !fUpdating && OnConfigChanged)
      OnConfigChanged(*this);
  };
  try {
    result = WalkTerms(list, this, [&](const std::u16string& term) {
      std::u16string name, params;
      if (!SplitTerm(term, name, params) || name.empty())
        return false;
      TConfigSection* section = nullptr;
      if (onlySection)
        section = name == onlySection->Name() ? const_cast<TConfigSection*>(onlySection) : nullptr;
      else
        section = Find(name);
      return section && section->UnserializeParams(params, ignorSynchMode);
    });
  } catch (...) {
    // The assignment to result never happened, so it is still true and listeners hear of the
    // values applied before the failure. A refused term, in contrast, makes it false and stays
    // silent.
    notify();
    throw;
  }
  notify();
  return result;
}

// Without all, only the first fOrdinaryCount sections are written. The result looks like
// "{room,[{main,[{size,5}]}]}." with its final dot, or is empty when no section has anything to
// send.
std::u16string TConfigManager::Serialize(bool onlychanged, bool all, bool resetchangedflag,
                                         bool skipServerSections, bool ignorsynchmode) {
  const size_t count = all ? fSections.size() : static_cast<size_t>(fOrdinaryCount);
  std::u16string terms;
  for (size_t i = 0; i < count && i < fSections.size(); ++i) {
    TConfigSection& section = *fSections[i];
    if (skipServerSections && !IsSerializedSection(section.Name()))
      continue;
    AppendTerm(terms, section.SerializeErlang(onlychanged, resetchangedflag, ignorsynchmode));
  }
  if (terms.empty())
    return {};
  return ManagerEscapes(NamedList(fName, terms) + u".");
}

// Refuses text meant for a manager of another name; the names must match exactly, as no ConfigKey
// is applied here.
bool TConfigManager::Unserialize(std::u16string_view data, bool ignorSynchMode) {
  std::u16string text = TrimStr(UndoManagerEscapes(data));
  // The dot is the last thing written, so text that has lost its end is refused before any value
  // is touched.
  if (text.size() < 2 || text.back() != u'.')
    return false;
  text.pop_back();
  std::u16string name, sections;
  if (!SplitTerm(text, name, sections) || name != fName)
    return false;
  return WalkSectionTerms(sections, ignorSynchMode, nullptr);
}

} // namespace qev::client
