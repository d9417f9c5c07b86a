// The global script functions of interfaces as tables: the constants, the functions that take the
// raw argument stack (with the declaration shown to script authors and the most arguments a call
// may give) and the typed ones. The service's scripts call them by these names, so names,
// argument orders and results stay as they are; what a call cannot mean is a script error.
#include "client/shell/Interf.custom.globals.h"

#include "client/cross_controls/funcs.codec.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/funcs.langtext.h"
#include "client/cross_controls/funcs.system.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/funcs.lookups.h"
#include "client/services/lang.h"
#include "client/shell/Interf.custom.globals.internal.h"
#include "client/shell/Interf.custom.h"
#include "client/shell/glob.h"
#include "client/shell/glob.session.h"
#include "client/shell/glob.system.h"
#include "common/utf.h"
#include "platform/clock.h"
#include "platform/textcase.h"
#include "platform/ui/webview.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace qev::client {

// --- The generator --------------------------------------------------------------------------

void TProcessRandom::Seed(uint32_t seed) {
  // Holding the lock across both steps means a draw on another thread sees either the unseeded
  // state or the fully seeded engine, not a mix.
  std::lock_guard<std::mutex> guard(fLock);
  fEngine.seed(seed);
  // From here on Below and Stream draw from the seeded engine instead of the secure source, so one
  // seed and one order of calls repeat the same results.
  fSeeded = true;
}

// Gives a number from 0 to range - 1. Ranges 0 and 1 both give 0 without a draw, so they leave the
// state of a seeded engine as it was. ArrayShuffle relies on this for two elements: Below(1) is 0,
// and its step past i then picks the other position.
uint32_t TProcessRandom::Below(uint32_t range) {
  if (range < 2)
    return 0;
  std::lock_guard<std::mutex> guard(fLock);
  if (!fSeeded)
    return fSecure.Below(range);
  // The distribution includes both its bounds, hence range - 1. A range of 0 would wrap round to
  // the largest value here; the early return keeps it out.
  return std::uniform_int_distribution<uint32_t>(0, range - 1)(fEngine);
}

TRandomStream TProcessRandom::Stream() {
  std::lock_guard<std::mutex> guard(fLock);
  if (!fSeeded)
    return TRandomStream::Secure();
  // The first draw is kept in its own variable to fix the order of the two. Inside one expression
  // the compiler could call them in either order, and a seed could then give a different stream
  // after a rebuild.
  const uint64_t high = fEngine();
  return TRandomStream((high << 32) | fEngine());
}

TProcessRandom& ProcessRandom() {
  // Made on the first call, which the language guards against several threads at once. Callers
  // share this one object, so seeding it affects the shuffles and streams of the whole process.
  static TProcessRandom random;
  return random;
}

namespace globals {

// Runs the variable's get hook and then reads the value, so each call for the same argument runs
// the hook again. The index is not checked: the caller must know that the call gave that argument.
// The result is a reference, so a function that goes on to change the argument takes a copy first,
// as ArrayAdd does.
const Variant& Arg(TSlot* args, int index) {
  if (args[index].Var)
    args[index].Var->RunGetHook();
  return args[index].Get();
}

// Raises the script error for a wrong number of arguments. The leading word of the declaration is
// cut off because the message brings its own: "function copy(...)" and "procedure writeLog(...)"
// both end up after "mismatch for function".
void CountMismatch(THtScriptParser& p, std::u16string_view declaration) {
  for (std::u16string_view word : {u"function ", u"procedure "})
    if (declaration.starts_with(word)) {
      declaration.remove_prefix(word.size());
      break;
    }
  // Callers go straight on to read their arguments after this call, so they depend on RuntimeError
  // not returning.
  p.RuntimeError(u"Parameter count mismatch for function " + std::u16string(declaration));
}

// An argument that is not a variable, such as a number written in the call, has nowhere to take
// the value; the result is then dropped without an error.
void WriteBack(TSlot& slot, Variant value) {
  if (slot.Var)
    slot.Var->SetValue(std::move(value));
}

} // namespace globals

namespace {

using globals::Arg;

// --- Texts ----------------------------------------------------------------------------------

void ExplodeFunction(THtScriptParser& p, TSlot* args, int count, Variant& result,
                     const TGlobalFunctionInfo& info, bool variants) {
  // The table gives both explode functions -1 for the arguments they read, so no count has been
  // checked before this point.
  if (count != 2 && count != 3)
    globals::CountMismatch(p, info.Declaration);
  const int limit = count == 3 ? Arg(args, 2).AsInteger() : 0;
  VarArray a;
  a.ElementType = variants ? varVariant : varUString;
  const Variant& text = Arg(args, 1);
  const std::u16string separator = Arg(args, 0).ToText();
  // A text variable is read where it lies; pieces go straight into the array.
  const std::u16string copied = text.IsString() ? std::u16string() : text.ToText();
  // The pieces are views into this text, whether it lies in the script's variable or in the copy.
  // It must stay unchanged until the batch has made the last piece.
  const std::u16string& source = text.IsString() ? text.RawString() : copied;
  // The pieces are found first, then their texts are made together: one call of the allocator
  // for all their cells (and one to free them) instead of one for each. The list of pieces is
  // the thread's, kept for the next split while it is not huge.
  thread_local std::vector<std::u16string_view> pieces;
  // The list still holds the views of this thread's previous split, whose text may be gone by now.
  // Clearing drops them but keeps the memory for reuse.
  pieces.clear();
  // The lambda needs no capture, since a thread_local variable can be named in it directly.
  ExplodeEach(separator, source, limit,
              [](std::u16string_view piece) { pieces.push_back(piece); });
  a.Items.reserve(pieces.size());
  // The batch is told the number of pieces beforehand, and the loop below calls Make exactly once
  // for each of them.
  TTextBatch batch(pieces.size());
  for (const std::u16string_view piece : pieces)
    a.Items.push_back(batch.Make(varUString, piece));
  // Above 1048576 views the list is given back, so one huge split does not hold its memory for the
  // rest of the thread's life. The swap with an empty vector frees it, where clear() would keep
  // the capacity.
  constexpr size_t KeptPieces = size_t{1} << 20;
  if (pieces.capacity() > KeptPieces)
    std::vector<std::u16string_view>().swap(pieces);
  result = Variant::OfArray(std::move(a));
}

// The elements of an array argument; unassigned and Null stand for no elements.
const VarArray& ArrayArgument(THtScriptParser& p, const Variant& value) {
  // Callers may pass an unassigned variable, so implode on one gives an empty text. For other
  // values the function ends in RuntimeError without a return of its own, which again depends on
  // that call not returning.
  if (value.IsArray() || value.IsEmptyOrNull())
    return value.RawArray();
  p.RuntimeError(u"Array expected");
}

void ImplodeFunction(THtScriptParser& p, TSlot* args, Variant& result) {
  // The glue is turned into a text of its own before the array argument is read, so that
  // argument's get hook cannot alter it.
  const std::u16string glue = Arg(args, 0).ToText();
  const VarArray& pieces = ArrayArgument(p, Arg(args, 1));
  std::u16string text;
  for (size_t i = 0; i < pieces.Items.size(); ++i) {
    // The glue goes before each piece but the first, so n pieces get n - 1 of them: "a", Null and
    // "c" with "," give "a,,c". An empty array gives an empty text.
    if (i > 0)
      text = JoinTexts(text, glue);
    // A Null element, which ToText reads as empty, counts as an empty piece.
    text = JoinTexts(text, pieces.Items[i].ToText());
  }
  result = Variant(std::move(text));
}

// The text with every occurrence (or the first) of `what` replaced, found without regard to case.
std::u16string ReplaceIgnoringCase(const std::u16string& text, const std::u16string& what,
                                   const std::u16string& with, bool all) {
  // An empty text is found at every position and has no length to move past, so the loop below
  // would never end.
  if (what.empty())
    return text;
  // Folding keeps every letter's length, so positions in the folded text are positions in the
  // text itself.
  const std::u16string foldedText = platform::FoldTextCase(text);
  // Both sides are folded in the same way; the folded texts serve for searching, while the result
  // is put together from the text as given.
  const std::u16string foldedWhat = platform::FoldTextCase(what);
  std::u16string out;
  size_t from = 0;
  for (;;) {
    // The search runs over the original text and not over the output, so a replacement that
    // contains the searched text is not replaced again. In "aXbx" with "x" replaced by "xy",
    // matches at 1 and 3 give "axybxy".
    const size_t at = foldedText.find(foldedWhat, from);
    if (at == std::u16string::npos)
      break;
    out.append(text, from, at - from);
    out = JoinTexts(out, with);
    // Goes on behind the match, so matches do not overlap: "aaa" holds "aa" once.
    from = at + what.size();
    if (!all)
      break;
  }
  // Adds what follows the last match. When the match ended the text, from equals its length, which
  // append accepts and takes as nothing.
  out.append(text, from, std::u16string::npos);
  return JoinTexts(out, u"");
}

// Characters of a text from a 1-based position: the positions a script gives, clipped as
// scripts have always had them.
std::u16string CopyFunction(const std::u16string& s, int64_t offset, std::optional<int64_t> len) {
  // The length is made signed so that it can be compared with, and added to, the negative offsets
  // a script may give.
  const auto length = static_cast<int64_t>(s.size());
  if (!len) {
    // Without a length, a negative offset counts from the end: for "hello" and -2 it becomes 5 - 2
    // + 1 = 4, which gives "lo".
    if (offset < 0)
      offset = length + offset + 1;
    // An offset of 0, or one beyond either end, gives the whole text. For an empty text this sets
    // the offset to 1, and substr(0) is still valid there.
    if (offset < 1 || offset > length)
      offset = 1;
    return s.substr(static_cast<size_t>(offset - 1));
  }
  // With a length, an offset below 1 is not counted from the end but moved to the start, and the
  // length is not shortened for it: "hello", -1, 2 gives "he".
  if (offset < 1)
    offset = 1;
  // Here an offset past the end gives an empty text, unlike the form without a length. The test
  // also keeps substr from throwing on such a start and a negative length from turning into a huge
  // unsigned one.
  if (offset > length || *len <= 0)
    return {};
  // The length may reach past the end, since substr stops there: "hello", 4, 10 gives "lo".
  return s.substr(static_cast<size_t>(offset - 1), static_cast<size_t>(*len));
}

// Positions count from 1, and 0 means not found. An empty searched text gives 0 as well, although
// find would report a match for it.
int32_t PosFunction(const std::u16string& what, const std::u16string& in, int64_t offset) {
  if (what.empty() || offset < 1 || offset > static_cast<int64_t>(in.size()))
    return 0;
  const size_t at = in.find(what, static_cast<size_t>(offset - 1));
  // The search starts at the offset but the result still counts from the start of the text: "l" in
  // "hello" gives 3 from offset 1 and 4 from offset 4.
  return at == std::u16string::npos ? 0 : static_cast<int32_t>(at + 1);
}

// Whether every argument has the last one's type and equals it.
bool EqualsFunction(TSlot* args, int count) {
  // Nothing to compare counts as not equal. This also keeps the index count - 1 from being -1 in a
  // call without arguments.
  if (count < 2)
    return false;
  // A copy, so the value the others are compared with stays put while their get hooks run. It is
  // read outside the try block, so an error of its own hook is not turned into false.
  const Variant last = Arg(args, count - 1);
  try {
    for (int i = 0; i < count - 1; ++i) {
      const Variant& v = Arg(args, i);
      // No conversion takes place: an integer 1 and a float 1 are not equal here.
      if (v.Type() != last.Type())
        return false;
      // The types are known to match by now, so two unassigned values, or two Nulls, are equal
      // without looking further.
      if (v.IsEmptyOrNull())
        continue;
      // Objects are equal when they are the same object, whatever they contain, and whole numbers
      // are compared by their raw value. Booleans are left to VarEquals.
      if (v.IsObject() || (v.IsOrdinal() && v.Type() != varBoolean)) {
        if (v.RawInt() != last.RawInt())
          return false;
        continue;
      }
      if (!VarEquals(v, last))
        return false;
    }
  } catch (const std::exception& error) {
    // A comparison or get hook that throws in the loop makes the result false and leaves a line in
    // the log, instead of stopping the script.
    WriteLogUtf8(error.what());
    return false;
  }
  return true;
}

// --- Dates ----------------------------------------------------------------------------------

// The first and the last moment of the years 1 to 9999, in days since 1899-12-30.
constexpr double MinDateTime = -693593.0;
// Day 2958465 is 9999-12-31, so this is the midnight that ends it.
constexpr double MaxDateTime = 2958466.0;

// Days of 1899-12-30, the day scripts count dates from, since the system's epoch.
constexpr int64_t DateEpochDays = -25569;

std::optional<double> EncodeDateParts(int64_t year, int64_t month, int64_t day) {
  // The ranges are tested on the 64-bit values before they are narrowed. Otherwise a month of
  // 4294967297 would become 1 in the cast and pass as January.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
    return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(year)),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // Catches days within 1 to 31 that the month lacks, such as 31 April or 29 February outside a
  // leap year.
  if (!date.ok())
    return std::nullopt;
  // The system counts from 1970-01-01. Taking away the negative constant adds 25569, so that day
  // becomes 25569 and 1899-12-30 becomes 0.
  return static_cast<double>(std::chrono::sys_days(date).time_since_epoch().count() -
                             DateEpochDays);
}

// Gives the time as a fraction of a day, from 0 to just below 1. Hour 24 and second 60 are refused
// rather than carried over.
std::optional<double> EncodeTimeParts(int64_t hour, int64_t minute, int64_t second,
                                      int64_t millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999)
    return std::nullopt;
  // The sum stays in whole milliseconds and is divided once, so there is a single rounding: 6:00
  // is 21600000 / 86400000 = 0.25.
  return static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) /
         86400000.0;
}

// The zeros double as the answer for a value that cannot be decoded; a real date cannot be
// mistaken for it, since its month and day are at least 1.
struct TDateParts {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

TDateParts DecodeDateTime(double value) {
  TDateParts parts;
  // Tested before the cast below, because turning NaN or a number too large for the integer type
  // into an integer is undefined. The limit of 3000000 days is roughly 8200 years either way from
  // 1899, which a calendar year can hold.
  if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
    return parts;
  // Rounding down, not towards zero, keeps the remaining fraction from 0 to 1 for days before
  // 1899-12-30 too: -1.25 is day -2 with 0.75 left, which is 18:00.
  const double whole = std::floor(value);
  const std::chrono::year_month_day date{
      std::chrono::sys_days(std::chrono::days(static_cast<int64_t>(whole) + DateEpochDays))};
  parts.Year = static_cast<int>(date.year());
  parts.Month = static_cast<int>(static_cast<unsigned>(date.month()));
  parts.Day = static_cast<int>(static_cast<unsigned>(date.day()));
  // Most times of day have no exact binary fraction. Cutting off instead of rounding could show a
  // full second as the one before it with 999 milliseconds.
  int64_t ms = std::llround((value - whole) * 86400000.0);
  // Rounding the last half millisecond of a day gives 86400000, which would be hour 24. The limit
  // holds it at 23:59:59.999 of the same day.
  ms = std::min<int64_t>(ms, 86399999);
  parts.Hour = static_cast<int>(ms / 3600000);
  // Each part is the count of its units, less the whole larger ones: 45296789 milliseconds give 12
  // hours, 34 minutes, 56 seconds and 789 milliseconds.
  parts.Minute = static_cast<int>(ms / 60000 % 60);
  parts.Second = static_cast<int>(ms / 1000 % 60);
  parts.Millisecond = static_cast<int>(ms % 1000);
  return parts;
}

// Marks the number as a date, so the script gets a date value and not a plain float.
Variant DateValue(double days) {
  return Variant::OfDouble(varDate, days);
}

// Points to a clock owned elsewhere, which must outlive the calls that ask for the time. There is
// one for the process, so the latest registration decides the time for engines registered earlier
// too.
const platform::Clock* gClock = nullptr;

double NowAsDateTime() {
  static platform::RealClock real;
  // Before the first registration there is no clock set, and the real one stands in.
  const platform::Clock& clock = gClock ? *gClock : real;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      clock.WallNow().time_since_epoch())
                      .count();
  // Milliseconds since 1970 become days, then move to the scripts' day count: 43200000 gives 0.5 +
  // 25569 = 25569.5.
  return static_cast<double>(ms) / 86400000.0 - static_cast<double>(DateEpochDays);
}

// The number of arguments picks the direction: four split a date into three variables, three build
// a date from year, month and day. Other counts give -1 and no script error.
void DecodeDateFunction(TSlot* args, int count, Variant& result) {
  if (count == 4) {
    // The value is decoded in full before the first write, so a script may name the same variable
    // as the date and as one of the targets.
    const TDateParts parts = DecodeDateTime(Arg(args, 0).AsDouble());
    globals::WriteBack(args[1], Variant(static_cast<int32_t>(parts.Year)));
    globals::WriteBack(args[2], Variant(static_cast<int32_t>(parts.Month)));
    globals::WriteBack(args[3], Variant(static_cast<int32_t>(parts.Day)));
    return;
  }
  if (count == 3) {
    const auto date =
        EncodeDateParts(Arg(args, 0).AsInt64(), Arg(args, 1).AsInt64(), Arg(args, 2).AsInt64());
    // An impossible date, such as 29 February 2023, gives the present moment with its time of day,
    // not an error. A script cannot tell this from a real result by its type.
    result = DateValue(date ? *date : NowAsDateTime());
    return;
  }
  result = Variant(int32_t{-1});
}

// Works like DecodeDateFunction with one part more: five arguments split a time, four build one,
// other counts give -1.
void DecodeTimeFunction(TSlot* args, int count, Variant& result) {
  if (count == 5) {
    const TDateParts parts = DecodeDateTime(Arg(args, 0).AsDouble());
    globals::WriteBack(args[1], Variant(static_cast<int32_t>(parts.Hour)));
    globals::WriteBack(args[2], Variant(static_cast<int32_t>(parts.Minute)));
    globals::WriteBack(args[3], Variant(static_cast<int32_t>(parts.Second)));
    globals::WriteBack(args[4], Variant(static_cast<int32_t>(parts.Millisecond)));
    return;
  }
  if (count == 4) {
    const auto time = EncodeTimeParts(Arg(args, 0).AsInt64(), Arg(args, 1).AsInt64(),
                                      Arg(args, 2).AsInt64(), Arg(args, 3).AsInt64());
    // An impossible time gives 0, which is midnight; here the present moment is not used as it is
    // for dates.
    result = DateValue(time ? *time : 0.0);
    return;
  }
  result = Variant(int32_t{-1});
}

// --- Files and the client -------------------------------------------------------------------

bool DeleteTempFile(const std::u16string& given) {
  const std::u16string name = CleanTempFileName(given);
  // Both parts are needed: without a name only the folder itself would be left to delete, and
  // without a temp folder the name would have no folder to go under.
  if (name.empty() || TDirs.Temp.empty())
    return false;
  return DeleteFileSafe(JoinPathU(TDirs.Temp, name));
}

TLangTextSource* ClientLanguage(TDeclension& declension) {
  TCustomLang* language = ShellClientContext().Language();
  // The declension is set on both paths, because callers pass a variable they have not
  // initialised. Without a language they get English together with a null source.
  declension = language ? language->Declension() : TDeclension::english;
  return language;
}

Variant InterfaceValue(TOpenInterface* interf) {
  // The cast goes across to the script's object type. A null interface, or one that is no such
  // object, ends as a null object value, the same as a failed search.
  return ObjectToVar(dynamic_cast<TObject*>(interf));
}

Variant FindInterfaceFunction(const Variant& key) {
  const TClientContext& client = ShellClientContext();
  if (key.IsString()) {
    const std::u16string text = key.ToText();
    // Two passes: a match with the flag set wins, and the search without it runs when the first
    // found nothing.
    TOpenInterface* found = FindInterfaceByName(client, text, true);
    return InterfaceValue(found ? found : FindInterfaceByName(client, text, false));
  }
  // A number is taken as a room. Texts were dealt with above, so a text made of digits is still
  // looked up as a name.
  if (key.IsOrdinal() || key.IsFloat())
    return InterfaceValue(FindRoomInterface(client, key.AsInt64()));
  return ObjectToVar(nullptr);
}

bool WebBrowserIsFull() {
  // Without engines the answer is false, the same as for a loader that reports an initialisation
  // error.
  platform::ui::WebEngines* engines = Globals().WebEngines.get();
  return engines && !engines->Loader().InitializationError();
}

// --- The tables -----------------------------------------------------------------------------

using TBody = globals::TGlobalBody*;

// One row of the function table. The info holds the most arguments a call may give and Reads the
// fewest, so the two together bound the count.
struct TMagicEntry {
  TGlobalFunctionInfo Info;
  // The arguments the body reads: a call with fewer is a count mismatch. -1: the body has its
  // own rule for every count.
  int Reads;
  // A plain function pointer, so the lambdas in the table cannot capture; what they need comes
  // through their parameters or from global state.
  TBody Body;
};

Variant Text(std::u16string text) {
  return Variant(std::move(text));
}

// The registered functions keep pointers to these rows, so the table must last as long as the
// engines do. A row with -1 for Reads gets its body called without a check for too few arguments,
// so that body must look at the count before it reads one.
const TMagicEntry MagicEntries[] = {
    {{u"setencodingutf8", u"procedure setEncodingUTF8(var v: variant)", 1}, 1,
     [](THtScriptParser&, TSlot*, int, Variant&, const TGlobalFunctionInfo&) {
       // String lists read and write UTF-8 already: there is no other default to leave.
     }},
    {{u"lang", u"function lang(iso: string; isGame: boolean=false): TCustomLang", -1}, -1,
     [](THtScriptParser& p, TSlot*, int, Variant& r, const TGlobalFunctionInfo&) {
       r = globals::CallerLanguage(p);
     }},
    {{u"Explode",
      u"function explode(const separator, s: string; limit: longint = 0): array of string", -1},
     -1,
     [](THtScriptParser& p, TSlot* a, int n, Variant& r, const TGlobalFunctionInfo& info) {
       // The flag chooses the element type: false makes an array of strings, true, as in the next
       // row, one of variants.
       ExplodeFunction(p, a, n, r, info, false);
     }},
    {{u"Explodev",
      u"function explodeV(const separator, s: string; limit: longint = 0): array of variant", -1},
     -1,
     [](THtScriptParser& p, TSlot* a, int n, Variant& r, const TGlobalFunctionInfo& info) {
       ExplodeFunction(p, a, n, r, info, true);
     }},
    {{u"Implode", u"function implode(const glue: string; const pieces: array of string): string",
      2},
     2,
     [](THtScriptParser& p, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       ImplodeFunction(p, a, r);
     }},
    {{u"Implodev",
      u"function implodeV(const glue: string; const pieces: array of variant): string", 2},
     2,
     [](THtScriptParser& p, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       ImplodeFunction(p, a, r);
     }},
    {{u"username", u"function userName(): string", 0}, 0,
     [](THtScriptParser&, TSlot*, int, Variant& r, const TGlobalFunctionInfo&) {
       r = Text(Library().LastLogin);
     }},
    {{u"checknickname", u"function checkNickname(s: string): string", 1}, 1,
     [](THtScriptParser&, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       r = Text(CheckNickname(Arg(a, 0).ToText()));
     }},
    {{u"decodedate", u"procedure decodeDate(date: TDateTime; Year, Month, Day: integer)", 4}, -1,
     [](THtScriptParser&, TSlot* a, int n, Variant& r, const TGlobalFunctionInfo&) {
       DecodeDateFunction(a, n, r);
     }},
    {{u"decodetime",
      u"procedure decodeTime(time: TDateTime; var hour, min, sec, msec: integer)", 5},
     -1,
     [](THtScriptParser&, TSlot* a, int n, Variant& r, const TGlobalFunctionInfo&) {
       DecodeTimeFunction(a, n, r);
     }},
    {{u"extractresult", u"function extractResult(aMethod: function()): variant", 1}, 1,
     [](THtScriptParser& p, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       // The cast gives null for any object that is not a script function, so those end in the
       // same script error.
       auto* routine = dynamic_cast<TScriptFunc*>(VarToObject(Arg(a, 0)));
       if (!routine)
         p.RuntimeError(u"Procedure value expected");
       r = p.RunFunction(*routine, {});
     }},
    {{u"extractfilename", u"function extractFileName(aPath: string): string", 1}, 1,
     [](THtScriptParser&, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       r = Text(ExtractFileNameEx(Arg(a, 0).ToText()));
     }},
    {{u"deletetempfile", u"function deleteTempFile(aFileName: string): boolean", 1}, 1,
     [](THtScriptParser&, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       r = Variant(DeleteTempFile(Arg(a, 0).ToText()));
     }},
    {{u"arrayadd", u"function arrayAdd(var a: variant; v: variant): integer", 2}, 2,
     &globals::ArrayAdd},
    {{u"arrayinsert", u"function arrayInsert(var a: variant; i: integer; v: variant): integer", 3},
     3, &globals::ArrayInsert},
    {{u"arraychange", u"procedure arrayChange(var a: variant; i: integer; v: variant)", 3}, 3,
     &globals::ArrayChange},
    {{u"arraydelete", u"function arrayDelete(var a: variant; i: integer): integer", 2}, 2,
     &globals::ArrayDelete},
    {{u"arrayclear", u"procedure arrayClear(var a: variant)", 1}, 1, &globals::ArrayClear},
    {{u"arrayshuffle", u"procedure arrayShuffle(var a: variant)", 1}, 1, &globals::ArrayShuffle},
    {{u"arrayindexof", u"function arrayIndexOf(a: variant; v: variant): integer", 2}, 2,
     [](THtScriptParser& p, TSlot* a, int n, Variant& r, const TGlobalFunctionInfo& info) {
       // The search compares texts, so the number 5 finds an element holding the text "5". The
       // result counts from the array's own low bound.
       r = Variant(globals::ArrayIndexOf(p, a, n, info));
     }},
    {{u"arrayvalueexists", u"function arrayValueExists(a: variant; v: variant): boolean", 2}, 2,
     [](THtScriptParser& p, TSlot* a, int n, Variant& r, const TGlobalFunctionInfo& info) {
       r = Variant(globals::ArrayIndexOf(p, a, n, info) >= 0);
     }},
    {{u"genderStr", u"function genderStr(s: string; g: TGender): string", 2}, 2,
     [](THtScriptParser&, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       TDeclension declension;
       // Called in a statement of its own because it also fills in the declension. As an argument
       // of GenderStr it could run after the declension had been read.
       TLangTextSource* language = ClientLanguage(declension);
       r = Text(GenderStr(Arg(a, 0).ToText(), Arg(a, 1).AsInteger(), language, declension));
     }},
    {{u"genderNum", u"function genderNum(s: string; g: TGender; n: longint): string", 3}, 3,
     [](THtScriptParser&, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       TDeclension declension;
       TLangTextSource* language = ClientLanguage(declension);
       r = Text(GenderNum(Arg(a, 0).ToText(), Arg(a, 1).AsInteger(), Arg(a, 2).AsInteger(),
                          language, declension));
     }},
    {{u"writelog", u"procedure writeLog(s: string)", 1}, 1,
     [](THtScriptParser&, TSlot* a, int, Variant&, const TGlobalFunctionInfo&) {
       WriteLog(Arg(a, 0).ToText());
     }},
    {{u"debase64", u"function deBase64(s: string): string", 1}, 1,
     [](THtScriptParser&, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       r = Text(DecodeBase64Line(Arg(a, 0).ToText()));
     }},
    {{u"enbase64", u"function enBase64(s: string): string", 1}, 1,
     [](THtScriptParser&, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       r = Text(EncodeBase64Line(Arg(a, 0).ToText()));
     }},
    {{u"equals", u"function equals(p1, p2, p3: variant): boolean", -1}, -1,
     [](THtScriptParser&, TSlot* a, int n, Variant& r, const TGlobalFunctionInfo&) {
       r = Variant(EqualsFunction(a, n));
     }},
    {{u"addcustomexdata", u"function addCustomExData(aName: string): TCustomExData", 1}, 1,
     [](THtScriptParser& p, TSlot* a, int n, Variant& r, const TGlobalFunctionInfo&) {
       r = globals::AddExData(p, a, n, TExDataKind::Custom);
     }},
    {{u"addcardsexdata",
      u"function addCardsExData(aName: string; aNumBitsOfIndex: byte; aNumBitsOfValue: byte; "
      u"aNumBitsOfSuit: byte): TCardsExData",
      -1},
     -1,
     [](THtScriptParser& p, TSlot* a, int n, Variant& r, const TGlobalFunctionInfo&) {
       // This row has no count check, so the number of arguments is handed on to AddExData along
       // with the kind.
       r = globals::AddExData(p, a, n, TExDataKind::Cards);
     }},
    {{u"addboardexdata", u"function addBoardExData(aName: string): TBoardExData", 1}, 1,
     [](THtScriptParser& p, TSlot* a, int n, Variant& r, const TGlobalFunctionInfo&) {
       r = globals::AddExData(p, a, n, TExDataKind::Board);
     }},
    {{u"adddiceexdata", u"function addDiceExData(aName: string;): TDiceExData", 1}, 1,
     [](THtScriptParser& p, TSlot* a, int n, Variant& r, const TGlobalFunctionInfo&) {
       r = globals::AddExData(p, a, n, TExDataKind::Dice);
     }},
    {{u"datetimetounix", u"function DateTimeToUnix(d: TDateTime): int64", 1}, 1,
     [](THtScriptParser& p, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       // The range test below is written as a negated "inside", so NaN, for which both comparisons
       // are false, is refused as well.
       const double date = Arg(a, 0).AsDouble();
       // Dates run from year 1 to 9999; beyond them the seconds leave every integer type.
       if (!(date >= MinDateTime && date <= MaxDateTime))
         p.RuntimeError(u"DateTimeToUnix: date out of range");
       r = Variant(DateTimeToUnixTime(date));
     }},
    {{u"unixtodatetime", u"function UnixToDateTime(d: int64): TDateTime", 1}, 1,
     [](THtScriptParser&, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       r = DateValue(UnixTimeToDateTime(Arg(a, 0).AsInt64()));
     }},
    {{u"booltobyte", u"function BoolToByte(b: boolean): byte", 1}, 1,
     [](THtScriptParser&, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       // The result has the byte type, not boolean or integer. This matters to equals, where a
       // byte and a 32-bit integer of the same value differ.
       r = Variant::OfInt(varByte, Arg(a, 0).AsBoolean() ? 1 : 0);
     }},
    {{u"vartostr", u"function VarToStr(i: integer): string", 1}, 1,
     [](THtScriptParser&, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       r = Text(Arg(a, 0).ToText());
     }},
    {{u"md5", u"function md5(const text: string): string", 2}, 1,
     [](THtScriptParser&, TSlot* a, int n, Variant& r, const TGlobalFunctionInfo&) {
       // The last argument is hashed: with one argument that is the first, with two the second,
       // and the first is then ignored.
       r = Text(MD5Hex(Arg(a, n - 1).ToText()));
     }},
    {{u"pos", u"function Pos(const Substr, Str: string): integer", 2}, 2,
     [](THtScriptParser&, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       r = Variant(PosFunction(Arg(a, 0).ToText(), Arg(a, 1).ToText(), 1));
     }},
    {{u"posex", u"function PosEx(const Substr, Str: string; Offset: integer): integer", 3}, 3,
     [](THtScriptParser&, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       r = Variant(PosFunction(Arg(a, 0).ToText(), Arg(a, 1).ToText(), Arg(a, 2).AsInt64()));
     }},
    {{u"encryptstring", u"function encryptString(const source, password: string): string", 2}, 2,
     [](THtScriptParser&, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       r = Text(EncryptString(Arg(a, 0).ToText(), Arg(a, 1).ToText()));
     }},
    {{u"decryptstring", u"function decryptString(const source, password: string): string", 2}, 2,
     [](THtScriptParser&, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       r = Text(DecryptString(Arg(a, 0).ToText(), Arg(a, 1).ToText()));
     }},
    {{u"copy", u"function Copy(const Str: string; Offset, len: integer): string", -1}, -1,
     [](THtScriptParser& p, TSlot* a, int n, Variant& r, const TGlobalFunctionInfo& info) {
       if (n != 2 && n != 3)
         globals::CountMismatch(p, info.Declaration);
       // A missing length is not the same as 0: without one CopyFunction returns the rest of the
       // text and lets a negative offset count from the end, while 0 gives an empty text.
       const std::optional<int64_t> len =
           n == 3 ? std::optional<int64_t>(Arg(a, 2).AsInt64()) : std::nullopt;
       r = Text(CopyFunction(Arg(a, 0).ToText(), Arg(a, 1).AsInt64(), len));
     }},
    {{u"lowercase", u"function LowerCase(const Str: string): string", 1}, 1,
     [](THtScriptParser&, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       r = Text(platform::LowerCaseText(Arg(a, 0).ToText()));
     }},
    {{u"uppercase", u"function UpperCase(const Str: string): string", 1}, 1,
     [](THtScriptParser&, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       r = Text(platform::UpperCaseText(Arg(a, 0).ToText()));
     }},
    {{u"replace",
      u"function replace(subStr, repStr, origStr: variant; replaceAll: boolean=true): string", -1},
     -1,
     [](THtScriptParser&, TSlot* a, int n, Variant& r, const TGlobalFunctionInfo&) {
       // Too few arguments give an unassigned value here and not the count mismatch that copy and
       // explode raise.
       if (n < 3) {
         r = Variant();
         return;
       }
       // Without a fourth argument every occurrence is replaced; the count is tested first, so a
       // missing argument is not read.
       const bool all = n < 4 || Arg(a, 3).AsBoolean();
       r = Text(ReplaceIgnoringCase(Arg(a, 0).ToText(), Arg(a, 1).ToText(), Arg(a, 2).ToText(),
                                    all));
     }},
    {{u"trimcoinleft", u"function trimCoinLeft(const Str, templ: string): string", 2}, 2,
     [](THtScriptParser&, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       r = Text(TrimCoinLeft(Arg(a, 0).ToText(), Arg(a, 1).ToText()));
     }},
    {{u"copytoclipboard", u"function copyToClipboard(const Str: string): string", 1}, 1,
     [](THtScriptParser&, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       r = Text(CopyToClipboard(Arg(a, 0).ToText()));
     }},
    {{u"getdevelopmentdirectories",
      u"function getDevelopmentDirectories(aGroup: String): array of string", 1},
     1,
     [](THtScriptParser&, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       VarArray folders;
       // Set before the loop, so a group without folders still gives an array of strings.
       folders.ElementType = varUString;
       for (std::u16string& name :
            GetDevelopmentDirectories(ShellClientContext(), Arg(a, 0).ToText()))
         folders.Items.emplace_back(std::move(name));
       r = Variant::OfArray(std::move(folders));
     }},
    {{u"findinterface", u"function findInterface(aNameOrId: Variant): TCustomInterf", 1}, 1,
     [](THtScriptParser&, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       r = FindInterfaceFunction(Arg(a, 0));
     }},
    {{u"isaccessibilityenabled", u"function isAccessibilityEnabled: boolean", 0}, 0,
     [](THtScriptParser&, TSlot*, int, Variant& r, const TGlobalFunctionInfo&) {
       r = Variant(IsScreenReaderActive());
     }},
    {{u"isfullwebbrowser", u"function isFullWebbrowser: boolean", 0}, 0,
     [](THtScriptParser&, TSlot*, int, Variant& r, const TGlobalFunctionInfo&) {
       r = Variant(WebBrowserIsFull());
     }},
    {{u"leaveonlynumbers", u"function LeaveOnlyNumbers(s: string): string", 1}, 1,
     [](THtScriptParser&, TSlot* a, int, Variant& r, const TGlobalFunctionInfo&) {
       r = Text(LeaveOnlyNumbers(Arg(a, 0).ToText()));
     }},
};

// The infos are copied out of the table because a span needs them side by side, and in the rows
// the read counts and bodies lie between them. This happens during static initialisation, so a
// static initialiser of another file could still find a null pointer here.
const TGlobalFunctionInfo* const MagicInfos = [] {
  // Static, so the array outlives the lambda that fills it and the returned pointer stays valid.
  static TGlobalFunctionInfo infos[std::size(MagicEntries)];
  for (size_t i = 0; i < std::size(MagicEntries); ++i)
    infos[i] = MagicEntries[i].Info;
  return infos;
}();

// The language text of a key, or the key itself before the client has a language.
std::u16string LanguageText(const std::u16string& key) {
  TCustomLang* language = ShellClientContext().Language();
  return language ? language->Get(key, 0, false) : key;
}

TObject* MainInterfaceObject() {
  TShellMainInterface* main = LiveMainInterface();
  return main != nullptr ? main->ScriptObject() : nullptr;
}

// RegisterTypedFunctions picks these by position. A declaration added or moved here shifts the
// numbers there, and a function would then be registered under another one's name.
constexpr std::u16string_view TypedDeclarations[] = {
    u"Beep()",
    u"RoomModeToStr(aRM: integer): String",
    u"userRoleToStr(aUR: integer): String",
    u"qevAr(): TMainInterf",
    u"main(): TMainInterf",
    u"getAuthorizationCode(): int64",
    u"getIPAddress(): String",
};

void RegisterTypedFunctions(THtScriptParser& engine) {
  RegisterFunction(engine, std::u16string(TypedDeclarations[0]), [] { ShellSystem().Beep(); });
  RegisterFunction(engine, std::u16string(TypedDeclarations[1]), [](int32_t mode) {
    // The low seven bits alone choose the mode, so 131 (0x83) is looked up as 3. A mode without a
    // key gives an empty text.
    const std::optional<std::u16string> key = RoomModeToStr(mode & 0x7f);
    return key ? LanguageText(*key) : std::u16string();
  });
  RegisterFunction(engine, std::u16string(TypedDeclarations[2]),
                   [](int32_t role) { return userRoleToStr(role); });
  RegisterFunction(engine, std::u16string(TypedDeclarations[3]), [] {
    return MainInterfaceObject();
  });
  // A second name for the object that the function above returns.
  RegisterFunction(engine, std::u16string(TypedDeclarations[4]), [] {
    return MainInterfaceObject();
  });
  RegisterFunction(engine, std::u16string(TypedDeclarations[5]), [] {
    // The session is looked up on each call and not at registration, so the result follows a
    // session that starts or ends later. Without one the result is 0.
    TShellSession* session = Globals().Session.get();
    return int64_t{session ? session->ReadAuthKey() : 0};
  });
  RegisterFunction(engine, std::u16string(TypedDeclarations[6]), [] {
    TShellSession* session = Globals().Session.get();
    return session ? common::Utf8ToUtf16(session->SessionValues().ClientAddress)
                   : std::u16string();
  });
}

void RegisterConstants(THtScriptParser& engine) {
  engine.RegisterConst(u"NOTIFICATION_RATING_CHANGED", Variant(u"ratingchanged"));
  engine.RegisterConst(u"NOTIFICATION_USER_RATING_CHANGED", Variant(u"userratingchanged"));
  engine.RegisterConst(u"NOTIFICATION_NOTIFICATION", Variant(u"notification"));
  // The braces make the compiler refuse a constant that does not fit 32 bits, where a cast would
  // cut it without a word.
  engine.RegisterConst(u"g_male", Variant(int32_t{g_male}));
  engine.RegisterConst(u"g_female", Variant(int32_t{g_female}));
  engine.RegisterConst(u"g_neuter", Variant(int32_t{g_neuter}));
  engine.RegisterConst(u"g_plural", Variant(int32_t{g_plural}));
  engine.RegisterConst(u"g_yourself", Variant(int32_t{g_yourself}));
  engine.RegisterConst(u"qev_version_num", Variant(static_cast<int32_t>(ClientVersionNumber)));
  engine.RegisterConst(u"qev_version_str", Variant(std::u16string(ClientVersionText)));
}

} // namespace

std::span<const TGlobalFunctionInfo> InterfaceGlobalFunctions() {
  return {MagicInfos, std::size(MagicEntries)};
}

std::span<const std::u16string_view> InterfaceTypedFunctions() {
  return TypedDeclarations;
}

// Registers the constants, the table's functions and the typed ones with one engine. The clock is
// kept by address and not copied, so it must live as long as scripts can ask for the time.
void RegisterInterfaceGlobals(THtScriptParser& engine, const platform::Clock& clock) {
  gClock = &clock;
  RegisterConstants(engine);
  for (const TMagicEntry& entry : MagicEntries) {
    // The registered function outlives this loop, so it holds a pointer to the table's row, which
    // stays in place.
    const TMagicEntry* e = &entry;
    engine.RegisterMagic(
        std::u16string(entry.Info.Name), entry.Info.MaxCount,
        [e](THtScriptParser& p, TSlot* args, int count, Variant& result) {
          // This check is what lets the bodies read their arguments by index without looking at
          // the count. Rows with -1 skip it.
          if (e->Reads >= 0 && count < e->Reads)
            globals::CountMismatch(p, e->Info.Declaration);
          try {
            e->Body(p, args, count, result, e->Info);
          } catch (const ScriptException&) {
            // An error that is already the script's goes on unchanged. This handler and the next
            // must stand before the general one, since handlers are tried in order and the first
            // that fits is taken.
            throw;
          } catch (const EVariantError&) {
            // Variant errors also keep their type on the way to the engine, instead of becoming a
            // plain runtime error with the same text.
            throw;
          } catch (const std::exception& error) {
            // Settings refusing a value, a conversion of a text: the script's error, not the
            // host's.
            p.RuntimeError(common::Utf8ToUtf16(error.what()));
          }
        },
        std::u16string(entry.Info.Declaration));
  }
  RegisterTypedFunctions(engine);
}

void RegisterInterfaceGlobalsScript(THtScriptParser& engine) {
  // Static because its address is kept after this function returns.
  static platform::RealClock real;
  RegisterInterfaceGlobals(engine, real);
}

} // namespace qev::client
