// The global functions that reach the interface whose script calls them (its script global
// self): its language, and its game data, which the rooms and games make through the creators
// they register for each kind.
#include "client/cross_controls/funcs.h"
#include "client/shell/Interf.custom.globals.internal.h"
#include "client/shell/Interf.custom.h"

namespace qev::client::globals {

namespace {

TCustomInterf& Caller(THtScriptParser& p) {
  TCustomInterf* interf = TCustomInterf::CallingInterface(p);
  if (!interf)
    p.RuntimeError(u"Game data belongs to an interface: the script has none");
  return *interf;
}

const char16_t* ClassOf(TExDataKind kind) {
  switch (kind) {
  case TExDataKind::Cards:
    return u"TCardsExData";
  case TExDataKind::Board:
    return u"TBoardExData";
  case TExDataKind::Dice:
    return u"TDiceExData";
  case TExDataKind::Custom:
    break;
  }
  return u"TCustomExData";
}

} // namespace

Variant CallerLanguage(THtScriptParser& p) {
  TCustomInterf* interf = TCustomInterf::CallingInterface(p);
  return ObjectToVar(interf ? interf->Lang() : nullptr);
}

Variant AddExData(THtScriptParser& p, TSlot* args, int count, TExDataKind kind) {
  const bool cards = kind == TExDataKind::Cards;
  // Card data is found by its first argument: without one there is nothing to find or make.
  if (cards && count < 1)
    p.RuntimeError(u"Invalid count params: addCardsExData");
  TCustomInterf& interf = Caller(p);
  const std::u16string name = Arg(args, 0).ToText();
  TInterfaceExData* data = interf.findExData(name);
  if (!data) {
    if (cards && count > 4)
      p.RuntimeError(u"Invalid count params: addCardsExData");
    TExDataBits bits;
    if (cards) {
      int* const counts[] = {&bits.Index, &bits.Value, &bits.Suit};
      for (int i = 1; i < count; ++i)
        *counts[i - 1] = Arg(args, i).AsInteger();
    }
    const TExDataCreator* creator = FindExDataCreator(kind);
    std::unique_ptr<TInterfaceExData> made = creator ? (*creator)(interf, name, bits) : nullptr;
    if (!made)
      p.RuntimeError(std::u16string(u"Game data of class ") + ClassOf(kind) +
                     u" cannot be made here");
    data = &interf.AddExData(std::move(made));
  }
  p.SetObj(TrimStr(name), data);
  return ObjectToVar(data);
}

} // namespace qev::client::globals
