// Library routines that work on the raw argument stack: they take any number of arguments,
// change the caller's variables, or compare values as the value model does.
#include "client/scripter/htscriptparse.expressions.h"
#include "client/scripter/htscriptparse.library.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/utf.h"

#include <algorithm>
#include <mutex>

namespace qev::client {

namespace {

// Runs the get hook first, so a variable computed on demand is up to date before its slot is read.
// The index is not checked against the count here: each caller makes sure that the argument
// exists.
const Variant& Value(TSlot* args, int index) {
  if (args[index].Var)
    args[index].Var->RunGetHook();
  return args[index].Get();
}

// For the routines that change their caller's variable: an argument without a variable behind it,
// such as a literal, raises the error. The get hook has run by the time the reference is returned,
// so FValue can be read directly.
TExVariable& Variable(THtScriptParser& p, TSlot* args, int count, int index,
                      const char16_t* routine) {
  if (index >= count || !args[index].Var)
    p.RuntimeError(std::u16string(u"Variable required for ") + routine + u" procedure");
  args[index].Var->RunGetHook();
  return *args[index].Var;
}

bool SmallOrdinal(TVarType t) {
  return t == varSmallint || t == varInteger || t == varWord || t == varLongWord;
}

// Takes an object out of the engine's auto-free list; null when the engine does not own it.
std::unique_ptr<TObject> TakeFromEngine(THtScriptParser& p, TObject* object) {
  auto& owned = p.ScriptObjects;
  auto it = std::find_if(owned.begin(), owned.end(),
                         [object](const auto& item) { return item.get() == object; });
  if (it == owned.end())
    return nullptr;
  // The pointer is moved out before its slot is erased; erasing first would destroy the object.
  // The caller then owns it, and dropping the result frees it.
  std::unique_ptr<TObject> taken = std::move(*it);
  owned.erase(it);
  return taken;
}

// Objects released from their engine live as long as the library, like host objects.
void KeepReleased(std::unique_ptr<TObject> object) {
  static std::mutex lock;
  // Allocated with new and never deleted, so that no destructor of a released object runs when the
  // process ends. The list is shared by all engines, hence the lock.
  static std::vector<std::unique_ptr<TObject>>* kept = new std::vector<std::unique_ptr<TObject>>;
  std::lock_guard<std::mutex> guard(lock);
  kept->push_back(std::move(object));
}

} // namespace

void RegisterLibraryMagic(THtScriptParser& g) {
  g.RegisterMagic(
      u"Decode", -1,
      [](THtScriptParser&, TSlot* args, int count, Variant& result) {
        if (count < 1)
          return;
        const Variant& x = Value(args, 0);
        // Steps over value and result pairs; the bound keeps a trailing default from being taken
        // for a value. Decode(2, 1, 'a', 2, 'b', 'c') has six arguments: slot 1 differs, slot 3
        // equals, so slot 4 gives 'b'.
        for (int i = 1; i + 1 < count; i += 2) {
          if (VarEquals(x, Value(args, i))) {
            result = Value(args, i + 1);
            return;
          }
        }
        // The tested value plus whole pairs make an odd count, so an even count means that a
        // default stands last. Decode(9, 1, 'a', 'z') has four arguments and gives 'z'; without
        // 'z' it gives Null.
        result = count % 2 == 0 ? Value(args, count - 1) : Variant::Null();
      },
      u"function Decode(Value1, Result1, [ValueN, ResultN,] [Result]): variant");
  g.RegisterMagic(
      u"StrIn", -1,
      [](THtScriptParser&, TSlot* args, int count, Variant& result) {
        bool found = false;
        // Stops at the first equal text. With a single argument the loop does not run and the
        // answer is false.
        for (int i = 1; i < count && !found && count > 0; ++i)
          found = VarEquals(Value(args, 0), Value(args, i));
        result = Variant(found);
      },
      u"function StrIn(s: string; a1, .. aN: string): boolean");
  g.RegisterMagic(
      u"InRange", 3,
      [](THtScriptParser&, TSlot* args, int count, Variant& result) {
        if (count < 3) {
          result = Variant(false);
          return;
        }
        const int low = VarCompare(Value(args, 0), Value(args, 1));
        const int high = VarCompare(Value(args, 0), Value(args, 2));
        // Both bounds belong to the range: for InRange(5, 1, 5) low is 1 and high is 0, so it is
        // true. The result 2 is ruled out by name, since low >= 0 alone would let it through.
        result = Variant(low != 2 && high != 2 && low >= 0 && high <= 0);
      },
      u"function InRange(Value, MinMax: integer): boolean");
  // One body for Max and Min, which differ only in the captured flag.
  auto extreme = [](bool wantMax) {
    return [wantMax](THtScriptParser&, TSlot* args, int count, Variant& result) {
      if (count < 2)
        return;
      const Variant& a = Value(args, 0);
      const Variant& b = Value(args, 1);
      // Small integers are compared as 64-bit values, so signed and unsigned types mix by value:
      // Max of the Integer -1 and the LongWord 5 is 5.
      if (SmallOrdinal(a.Type()) && SmallOrdinal(b.Type())) {
        const int64_t x = a.AsInt64(), y = b.AsInt64();
        result = Variant(static_cast<int32_t>(wantMax ? std::max(x, y) : std::min(x, y)));
        return;
      }
      const int c = VarCompare(a, b);
      // The first argument wins only when strictly greater (or less); equal values, and those
      // without an order, give the second.
      result = (wantMax ? c == 1 : c == -1) ? a : b;
    };
  };
  g.RegisterMagic(u"Max", 2, extreme(true), u"function Max(A, B: variant): variant");
  g.RegisterMagic(u"Min", 2, extreme(false), u"function Min(A, B: variant): variant");
  g.RegisterMagic(
      u"Format", 2,
      [](THtScriptParser& p, TSlot* args, int count, Variant& result) {
        if (count < 2 || !Value(args, 1).IsArray())
          p.RuntimeError(u"Format: array of values expected");
        result = Variant(FormatValues(Value(args, 0).ToText(), Value(args, 1).RawArray()));
      },
      u"function Format(AFormat: string; Values: array of variant]): string");
  g.RegisterMagic(
      u"Delete", 3,
      [](THtScriptParser& p, TSlot* args, int count, Variant&) {
        TExVariable& v = Variable(p, args, count, 0, u"Delete");
        std::u16string s = v.FValue.ToText();
        const int64_t start = count > 1 ? Value(args, 1).AsInt64() : 1;
        const int64_t n = count > 2 ? Value(args, 2).AsInt64() : 0;
        // Start counts from 1, and a start outside the text removes nothing. A count past the end
        // is cut by erase: Delete on 'abcdef' with 2 and 3 calls erase(1, 3) and leaves 'aef'.
        if (start >= 1 && start <= static_cast<int64_t>(s.size()) && n > 0)
          s.erase(start - 1, n);
        v.SetValue(Variant(std::move(s)));
      },
      u"procedure Delete(var s: string; Start, Count: integer)");
  g.RegisterMagic(
      u"Insert", 3,
      [](THtScriptParser& p, TSlot* args, int count, Variant&) {
        TExVariable& v = Variable(p, args, count, 1, u"Insert");
        std::u16string s = v.FValue.ToText();
        // Unlike the start in Delete, an index outside the text is moved to the nearest end: for
        // 'abc', 0 becomes 1 and inserts in front, 99 becomes 4 and appends.
        const int64_t at = std::clamp<int64_t>(count > 2 ? Value(args, 2).AsInt64() : 1, 1,
                                               static_cast<int64_t>(s.size()) + 1);
        s.insert(at - 1, Value(args, 0).ToText());
        v.SetValue(Variant(JoinTexts(s, u"")));
      },
      u"procedure Insert(Source: string; var Dest: sttring; Index: integer)");
  g.RegisterMagic(
      u"FreeAndNil", 1,
      [](THtScriptParser& p, TSlot* args, int count, Variant&) {
        if (count < 1 || !args[0].Var)
          p.RuntimeError(u"Variable required for FreeAndNil procedure");
        TExVariable& v = *args[0].Var;
        v.RunGetHook();
        // A variable that holds nothing is left as it is, without an error and without running its
        // set hook, so a second call does no harm.
        if (v.FValue.IsEmptyOrNull())
          return;
        if (v.FValue.Type() != varObject)
          p.RuntimeError(u"Object instance expected");
        if (TObject* o = v.FValue.AsObject())
          TakeFromEngine(p, o); // freed here, and never again by the engine
        // Done also for an object the engine does not own: that one is not freed, but the variable
        // still lets go of it. The value is written directly, so the set hook has to be run by
        // hand.
        v.FValue = Variant::Null();
        v.RunSetHook();
      },
      u"procedure FreeAndNil(var X: TObject)");
  g.RegisterMagic(
      u"ReleaseObject", -1,
      [](THtScriptParser& p, TSlot* args, int count, Variant& result) {
        if (count < 1 || Value(args, count - 1).Type() != varObject)
          p.RuntimeError(u"Object instance expected");
        result = Value(args, count - 1);
        // An object the engine does not own is returned unchanged, so releasing the same one twice
        // does not put it into the kept list twice.
        if (TObject* o = result.AsObject())
          if (auto taken = TakeFromEngine(p, o))
            KeepReleased(std::move(taken));
      },
      u"function ReleaseObject(Object: TObject)");
}

} // namespace qev::client
