// The script side of named colours: one constant per table entry and the functions invertColor,
// ColorToString and StringToColor.
#include "client/cross_controls/colors.h"

#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.variables.h"

namespace qev::client {

namespace {

// A missing argument reads as an empty Variant; it is static so that the returned reference stays
// valid after the call.
const Variant& ScriptArg(TSlot* args, int count, int index) {
  static const Variant none{};
  if (index >= count)
    return none;
  // The hook has to run before the slot is read, so that a value it sets is the one returned.
  if (args[index].Var)
    args[index].Var->RunGetHook();
  return args[index].Get();
}

// "pale_green" gives "clrPaleGreen"; entry 118 keeps the spelling scripts already use.
std::u16string ConstantName(int index) {
  // The rule below would give "clrMediumAquamarine", since the table's name has no underscore
  // before "marine".
  if (index == clrMediumAquaMarine)
    return u"clrMediumAquaMarine";
  std::u16string name = u"clr";
  bool upper = true;
  for (char16_t c : ColorToString(index)) {
    if (c == u'_') {
      upper = true;
      continue;
    }
    // Raises only the first letter and those after an underscore; 32 is the ASCII distance between
    // the cases, so 'p' (112) becomes 'P' (80).
    name += upper && c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    upper = false;
  }
  return name;
}

// Colours that functions return are bytes, wide enough for 0..144, whereas the constants are
// registered as 32-bit integers.
Variant ByteValue(int value) {
  return Variant::OfInt(varByte, value);
}

} // namespace

void RegisterColorScript(THtScriptParser& engine) {
  for (int i = 0; i < ColorCount; ++i)
    engine.RegisterConst(ConstantName(i), Variant(int32_t{i}));
  // Registered apart from the loop because 144 is no table index.
  engine.RegisterConst(u"clrDefault", Variant(int32_t{clrDefault}));
  engine.RegisterMagic(
      u"invertcolor", 1,
      [](THtScriptParser&, TSlot* args, int count, Variant& result) {
        result = ByteValue(invertColor(ScriptArg(args, count, 0).AsInt64()));
      },
      u"function invertColor(aColor: TColor): TColor");
  engine.RegisterMagic(
      u"colortostring", 1,
      [](THtScriptParser&, TSlot* args, int count, Variant& result) {
        result = Variant(ColorToString(ScriptArg(args, count, 0).AsInt64()));
      },
      u"function ColorToString(aColor: TColor): String");
  engine.RegisterMagic(
      u"stringtocolor", 1,
      [](THtScriptParser&, TSlot* args, int count, Variant& result) {
        // Text that names no table entry comes back as 144, clrDefault.
        result = ByteValue(StringToColor(ScriptArg(args, count, 0).ToText()));
      },
      u"function StringToColor(aColor: String): TColor");
}

} // namespace qev::client
