// Cards as room programs see them: the status constants, the card enumerations, the classes of
// cards, card sets, card data and card movers with their members, and the creator behind
// addCardsExData.
#include "client/cross_controls/funcs.h"
#include "client/games/exData.cards.h"
#include "client/rooms/Room.custom.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/scripter/htscriptparse.variables.h"

namespace qev::client {

namespace {

// The handler of the registered base class, for the names a class leaves to it.
TGenericHandler CardsBaseHandler(THtScriptParser& engine, std::type_index type) {
  // HostClassOf yields nil when the engine has no class for this type. The empty handler returned
  // then makes PassToBase answer false, so a missing base class shows up as an unknown member and
  // not as a crash.
  const TScriptClass* cls = HostClassOf(engine, type);
  if (cls == nullptr)
    return nullptr;
  // A class without a handler of its own still hands on the one it inherited, so names known
  // further up the hierarchy stay reachable.
  return cls->GenericHandler ? cls->GenericHandler : cls->InheritedGenericHandler;
}

// Answers false both when there is no base handler and when the base does not take the name. The
// script handlers below return this answer as their own, so false travels up as "not handled
// here".
bool PassToBase(const TGenericHandler& base, THtScriptParser& p, TObject* instance,
                const std::u16string& member, TSlot* args, int count, Variant& result) {
  return base && base(p, instance, member, args, count, result);
}

// A room program's order function of two cards: true when they must change places.
TCardsExDataItem::TCardOrder CardOrderOf(THtScriptParser& p, const Variant& routine) {
  // An empty or null argument becomes nil before VarToObject is called, and the cast of nil is nil
  // again. It therefore ends in the same error as an object that is no script function.
  auto* func = dynamic_cast<TScriptFunc*>(routine.IsEmptyOrNull() ? nullptr : VarToObject(routine));
  // The function returned below dereferences both func and its Owner without a check, so neither
  // may be nil past this point.
  if (func == nullptr || func->Owner == nullptr)
    p.RuntimeError(u"TCardsExDataItem.sort: a function of two cards is expected");
  // The function is held by a bare pointer and is not kept alive by the order, so the order must
  // not outlive it.
  return [func](TCard& a, TCard& b) {
    THtScriptParser& engine = *func->Owner;
    // The comparison runs on the engine that owns the function, with two argument slots taken from
    // that engine's run stack for each call.
    TSlotRun slots(engine.RunStack, 2);
    slots.Base()[0].Set(ObjectToVar(&a));
    slots.Base()[1].Set(ObjectToVar(&b));
    Variant result;
    func->Run(engine, nullptr, slots.Base(), 2, result);
    // True asks for a swap. With a function that returns a.Value > b.Value, neighbours 9 and 4
    // give true and change places, while 4 and 9 give false and stay. A strict comparison leaves
    // equal cards alone.
    return result.AsBoolean();
  };
}

// Stands in for default parameters: an argument left out takes the fallback, one that is given is
// converted. The indexes count from 0, so index 2 needs at least three arguments.
int64_t CardIntArg(const TScriptArgs& a, int index, int64_t fallback) {
  return a.Count() > index ? a[index].AsInt64() : fallback;
}

bool CardBoolArg(const TScriptArgs& a, int index, bool fallback) {
  return a.Count() > index ? a[index].AsBoolean() : fallback;
}

// The entries of addset's first argument: an array of values and [value, suit, ...] arrays.
TVariantDynArray CardValueSuitsOf(const TScriptArgs& a) {
  // A call without arguments yields an empty list, so AddSet and cardsGameEngine are still called
  // and decide themselves what that means.
  if (a.Count() == 0)
    return {};
  const Variant& v = a[0];
  // A single value is wrapped, so addset(5) equals addset([5]). A flat array is a list of values:
  // [5, 2] means two entries, and one card of value 5 and suit 2 has to be written [[5, 2]].
  return v.IsArray() ? v.RawArray().Items : TVariantDynArray{v};
}

// Serves the card members whose arguments may be left out or that are assigned through the
// handler. Everything else goes to the base with the member name as it came, not the lowered copy.
bool CardScriptMember(const TGenericHandler& base, THtScriptParser& p, TObject* instance,
                      const std::u16string& member, TSlot* args, int count, Variant& result) {
  auto* card = dynamic_cast<TCard*>(instance);
  if (card == nullptr)
    return false;
  // Not const, because RoomAssignedName works on it: after it answers true the name is compared
  // bare with "defined". Assignments must be sorted out first, or writing defined would be taken
  // for reading it.
  std::u16string name = LowerAscii(member);
  const TScriptArgs a(args, count);
  if (RoomAssignedName(name)) {
    if (name != u"defined")
      return PassToBase(base, p, instance, member, args, count, result);
    // In an assignment the new value is the last argument. The result is left untouched.
    card->SetDefined(a.Last().AsBoolean());
    return true;
  }
  // The false says that the script asks for the caption and not the card's visual item. Without an
  // argument the gender form is 0.
  if (name == u"caption")
    result = card->caption(static_cast<int>(CardIntArg(a, 0, 0)), false);
  else if (name == u"owner")
    result = ObjectToVar(card->owner());
  else if (name == u"prevowner")
    result = ObjectToVar(card->prevowner());
  else if (name == u"defined")
    result = card->GetDefined();
  else if (name == u"publish")
    result = card->publish();
  else if (name == u"depublish")
    result = card->depublish();
  else
    return PassToBase(base, p, instance, member, args, count, result);
  return true;
}

// Handles the members of a set whose arguments are optional or of varying type. The fallbacks
// repeat the default arguments of the C++ methods and must be changed together with them.
bool CardsItemScriptMember(const TGenericHandler& base, THtScriptParser& p, TObject* instance,
                           const std::u16string& member, TSlot* args, int count, Variant& result) {
  auto* item = dynamic_cast<TCardsExDataItem*>(instance);
  if (item == nullptr)
    return false;
  const std::u16string name = LowerAscii(member);
  const TScriptArgs a(args, count);
  if (name == u"get") {
    // Without an index -1 is passed, which Get takes as the last card of the set.
    result = ObjectToVar(item->Get(static_cast<int>(CardIntArg(a, 0, -1))));
  } else if (name == u"put") {
    // There is no sensible default for what to put, so a call without arguments counts as not
    // handled.
    if (count == 0)
      return false;
    TObject* what = VarToObject(a[0]);
    const bool defined = CardBoolArg(a, 1, true);
    const int index = static_cast<int>(CardIntArg(a, 2, -1));
    // The type of the first argument picks the overload: a set goes to the one for sets, anything
    // else is tried as a card. An object that is neither reaches Put as a nil card.
    if (auto* set = dynamic_cast<TCardsExDataItem*>(what))
      result = ObjectToVar(item->Put(set, defined, index));
    else
      result = ObjectToVar(item->Put(dynamic_cast<TCard*>(what), defined, index));
  } else if (name == u"putallcards") {
    result = ObjectToVar(
        item->putAllCards(CardBoolArg(a, 0, true), static_cast<int>(CardIntArg(a, 1, -1))));
  } else if (name == u"find") {
    // Arguments left out keep the defaults of Find, so find(12) becomes Find(12, -1, -1, 0) and
    // starts at the first position.
    result = ObjectToVar(item->Find(CardIntArg(a, 0, -1), CardIntArg(a, 1, -1),
                                    CardIntArg(a, 2, -1), static_cast<int>(CardIntArg(a, 3, 0))));
  } else if (name == u"count") {
    result = int32_t{item->Count(CardIntArg(a, 0, -1), CardIntArg(a, 1, -1), CardIntArg(a, 2, -1),
                                 static_cast<int>(CardIntArg(a, 3, 0)))};
  } else if (name == u"player") {
    result = ObjectToVar(item->GetPlayer());
  } else if (name == u"publish") {
    result = item->publish();
  } else if (name == u"depublish") {
    result = item->depublish();
  } else if (name == u"add") {
    // The face-up flag comes before the value: add(true, 12, 3) makes a face-up cvKing of csHeart.
    // Plain add() makes a face-down card with value 0 and suit 0, the numbers of cvAce and
    // csSpade.
    result = ObjectToVar(item->Add(CardBoolArg(a, 0, false), CardIntArg(a, 1, 0),
                                   CardIntArg(a, 2, 0), CardIntArg(a, 3, 0)));
  } else if (name == u"shuffle") {
    item->Shuffle(CardBoolArg(a, 0, true));
  } else if (name == u"sort") {
    // Raises the same message as CardOrderOf does for a wrong argument, so a script sees one error
    // for both mistakes.
    if (count == 0)
      p.RuntimeError(u"TCardsExDataItem.sort: a function of two cards is expected");
    item->sort(CardOrderOf(p, a[0]));
  } else if (name == u"addset") {
    // The number of copies has to lie in 0 .. 255, since the cast keeps only the low eight bits:
    // 257 would arrive as 1.
    result =
        ObjectToVar(item->AddSet(CardValueSuitsOf(a), static_cast<uint8_t>(CardIntArg(a, 1, 1))));
  } else if (name == u"cardsgameengine") {
    result = ObjectToVar(item->cardsGameEngine(CardValueSuitsOf(a),
                                               static_cast<uint8_t>(CardIntArg(a, 1, 1)),
                                               static_cast<uint8_t>(CardIntArg(a, 2, 0))));
  } else if (name == u"delete") {
    if (count == 0)
      return false;
    // Detaching is the default here, although Delete itself has none. An argument that is not a
    // card is passed on as nil.
    result = item->Delete(dynamic_cast<TCard*>(VarToObject(a[0])), CardBoolArg(a, 1, true));
  } else {
    return PassToBase(base, p, instance, member, args, count, result);
  }
  return true;
}

bool CardsDataScriptMember(const TGenericHandler& base, THtScriptParser& p, TObject* instance,
                           const std::u16string& member, TSlot* args, int count, Variant& result) {
  auto* data = dynamic_cast<TCardsExData*>(instance);
  if (data == nullptr)
    return false;
  const std::u16string name = LowerAscii(member);
  const TScriptArgs a(args, count);
  // Unlike get of a set, this one needs its index. Without one the name is left to the base
  // handler.
  if (name == u"get" && count > 0)
    result = ObjectToVar(data->pGetCard(static_cast<int>(a[0].AsInt64())));
  else
    return PassToBase(base, p, instance, member, args, count, result);
  return true;
}

// moveQuery uses one local mover for all its questions and Prepare overwrites card and mode each
// time. A room program should therefore read these members inside its handler and not keep the
// mover for later.
bool CardsMoverScriptMember(const TGenericHandler& base, THtScriptParser& p, TObject* instance,
                            const std::u16string& member, TSlot* args, int count, Variant& result) {
  auto* mover = dynamic_cast<TCardsExDataMover*>(instance);
  if (mover == nullptr)
    return false;
  const std::u16string name = LowerAscii(member);
  if (name == u"card")
    result = ObjectToVar(mover->Card());
  else if (name == u"isget")
    result = mover->Mode() == cmGet;
  else if (name == u"isput")
    result = mover->Mode() == cmPut;
  else if (name == u"isdata")
    result = mover->Mode() == cmData;
  else
    return PassToBase(base, p, instance, member, args, count, result);
  return true;
}

// Matches the creator signature that SetExDataCreator expects and hands ownership of the new data
// to the caller. The widths of index, value and suit are narrowed to bytes.
std::unique_ptr<TInterfaceExData> MakeCardsExData(TCustomInterf& owner, const std::u16string& name,
                                                  const TExDataBits& bits) {
  return std::make_unique<TCardsExData>(&owner, name, static_cast<uint8_t>(bits.Index),
                                        static_cast<uint8_t>(bits.Value),
                                        static_cast<uint8_t>(bits.Suit));
}

// Shared by the constructors of cards and sets. Both classes are registered so that scripts can
// use their objects, but Create on either one ends in this error.
void CardMadeByItsData(THtScriptParser& p, const char16_t* what) {
  p.RuntimeError(std::u16string(what) + u": made by its card data");
}

} // namespace

// The base classes have to be registered in the engine beforehand: their handlers are looked up
// here once and copied into the lambdas, so a base added later would not be found.
void RegisterCardsExDataScript(THtScriptParser& engine) {
  // Once per engine: registered again (several test units share one engine), the classes lost
  // their property setters ("not found or is read-only").
  if (HostClassOf(engine, typeid(TCard)) != nullptr)
    return;
  // The status constants are single bits and can be combined: creation and shuffle together give 1
  // + 2 = 3. They are registered as unsigned 64-bit values like their C++ counterparts.
  engine.SetConst(u"exdata_status_deck_creation",
                  Variant::OfInt(varUInt64, exdata_status_deck_creation));
  engine.SetConst(u"exdata_status_shuffle", Variant::OfInt(varUInt64, exdata_status_shuffle));
  engine.SetConst(u"exData_status_deck_shuffle",
                  Variant::OfInt(varUInt64, exData_status_deck_shuffle));
  // The names carry no numbers, so their order must stay that of TCardsExDataMoverMode. The same
  // goes for the two lists below and their enums.
  RegisterEnum(engine, {u"cmGet", u"cmPut", u"cmData"});
  // Runs from cvAce = 0 to cvJoker = 13, which fits the default value width of 4 bits (0 .. 15).
  RegisterEnum(engine,
               {u"cvAce", u"cvTwo", u"cvThree", u"cvFour", u"cvFive", u"cvSix", u"cvSeven",
                u"cvEight", u"cvNine", u"cvTen", u"cvJack", u"cvQueen", u"cvKing", u"cvJoker"});
  // Four suits, 0 to 3, fill the default suit width of 2 bits exactly.
  RegisterEnum(engine, {u"csSpade", u"csClub", u"csDiamond", u"csHeart"});

  const TGenericHandler objectBase = CardsBaseHandler(engine, typeid(TObject));
  // Value and Suit have no setter, and like Data they read -1 while this client does not know the
  // face. Data passes as 64 bits because its mask can be 32 bits wide, and 4294967295 would not
  // fit a signed 32-bit integer.
  RegisterScriptClass<TCard>(u"TCard", engine)
      .RawConstructor(u"Create()", [](THtScriptParser& p, const TScriptFunc&, TObject*, TSlot*, int,
                                      Variant&) { CardMadeByItsData(p, u"TCard"); })
      .Property(
          u"Rotation", u"integer", [](TCard& c) { return c.Rotation(); },
          [](TCard& c, int32_t v) { c.SetRotation(v); })
      .Property(u"globalIndex", u"integer", [](TCard& c) { return int32_t{c.globalIndex()}; })
      .Property(u"Index", u"integer", [](TCard& c) { return int32_t{c.Index()}; })
      .Property(u"Value", u"integer", [](TCard& c) { return static_cast<int32_t>(c.Value()); })
      .Property(u"Suit", u"integer", [](TCard& c) { return static_cast<int32_t>(c.Suit()); })
      .Property(
          u"Data", u"integer", [](TCard& c) { return c.GetData(); },
          [](TCard& c, int64_t v) { c.SetData(v); })
      .Property(
          u"selected", u"boolean", [](TCard& c) { return c.selected(); },
          [](TCard& c, bool v) { c.Setselected(v); })
      .Method(u"setFocus()", [](TCard& c) { c.setFocus(); })
      .Method(u"control(): TObject",
              [](TCard& c) -> TObject* {
                // A script gets nil in two cases: no item shows the card, or the item has no
                // script object.
                return c.control() != nullptr ? c.control()->ScriptObject() : nullptr;
              })
      .Method(u"update()", [](TCard& c) { c.update(); })
      .Handler([objectBase](THtScriptParser& p, TObject* i, const std::u16string& m, TSlot* a,
                            int n,
                            Variant& r) { return CardScriptMember(objectBase, p, i, m, a, n, r); });

  const TGenericHandler itemBase = CardsBaseHandler(engine, typeid(TCustomExDataItem));
  // Members with fixed signatures are declared here, those with optional arguments come through
  // the handler. A for .. in loop asks for the set's length at every step, so it follows a set
  // that grows or shrinks while it is walked.
  RegisterScriptClass<TCardsExDataItem, TCustomExDataItem>(u"TCardsExDataItem", engine)
      .RawConstructor(u"Create()", [](THtScriptParser& p, const TScriptFunc&, TObject*, TSlot*, int,
                                      Variant&) { CardMadeByItsData(p, u"TCardsExDataItem"); })
      .Method(u"setFocus()",
              [](TCardsExDataItem& i) {
                // A set without a card panel ignores the call.
                if (TCardsPanelView* panel = i.CardsPanel())
                  panel->SetFocus();
              })
      .Method(u"firstSelected(): TCard",
              [](TCardsExDataItem& i) { return dynamic_cast<TCard*>(i.firstSelected()); })
      .Method(u"Focused(): TCard",
              [](TCardsExDataItem& i) { return dynamic_cast<TCard*>(i.Focused()); })
      .Method(u"unselectAll()", [](TCardsExDataItem& i) { i.unselectAll(); })
      .Property(u"Player", u"TObject", [](TCardsExDataItem& i) { return i.GetPlayer(); })
      .Event(u"onGet", &TCardsExDataItem::onGet)
      .Event(u"onPut", &TCardsExDataItem::onPut)
      .Event(u"onChanged", &TCardsExDataItem::onChanged)
      .Event(u"onDefined", &TCardsExDataItem::onDefined)
      .Enumerator<TCardsExDataItemEnumerator>()
      .Handler(
          [itemBase](THtScriptParser& p, TObject* i, const std::u16string& m, TSlot* a, int n,
                     Variant& r) { return CardsItemScriptMember(itemBase, p, i, m, a, n, r); });

  const TGenericHandler dataBase = CardsBaseHandler(engine, typeid(TCustomExData));
  // Card data, unlike cards and sets, can be created by a script and then has no owner. Count is
  // the number of cards, while countItems reports Count() of the data.
  RegisterScriptClass<TCardsExData, TCustomExData>(u"TCardsExData", engine)
      .Constructor(u"Create()", [] { return std::make_unique<TCardsExData>(nullptr, u""); })
      .Property(
          u"numBitsOfIndex", u"byte", [](TCardsExData& d) { return int32_t{d.numBitsOfIndex()}; },
          [](TCardsExData& d, int32_t v) { d.SetnumBitsOfIndex(static_cast<uint8_t>(v)); })
      .Property(
          u"numBitsOfValue", u"byte", [](TCardsExData& d) { return int32_t{d.numBitsOfValue()}; },
          [](TCardsExData& d, int32_t v) { d.SetnumBitsOfValue(static_cast<uint8_t>(v)); })
      .Property(
          u"numBitsOfSuit", u"byte", [](TCardsExData& d) { return int32_t{d.numBitsOfSuit()}; },
          [](TCardsExData& d, int32_t v) { d.SetnumBitsOfSuit(static_cast<uint8_t>(v)); })
      .Property(u"Count", u"integer", [](TCardsExData& d) { return int32_t{d.CardCount()}; })
      .Property(u"countItems", u"integer", [](TCardsExData& d) { return int32_t{d.Count()}; })
      .Property(u"Initialized", u"boolean", [](TCardsExData& d) { return d.GetInitialized(); })
      .Field(u"Width", u"integer", &TCardsExData::Width)
      .Field(u"Height", u"integer", &TCardsExData::Height)
      .Field(u"cardBackName", u"string", &TCardsExData::cardBackName)
      .Field(u"playerCardsVisible", u"boolean", &TCardsExData::playerCardsVisible)
      .Property(u"Deck", u"TCardsExDataItem", [](TCardsExData& d) { return d.Deck(); })
      .Event(u"onGetCardCaption", &TCardsExData::onGetCardCaption)
      .Method(u"pGetCard(aIndex: integer): TCard",
              [](TCardsExData& d, int32_t i) { return d.pGetCard(i); })
      .Method(u"pGetItem(aIndex: integer): TCardsExDataItem",
              [](TCardsExData& d, int32_t i) { return d.pGetItem(i); })
      .Method(u"SoundCardPickPlay()", [](TCardsExData& d) { d.SoundCardPickPlay(); })
      .Method(u"SoundCardTurnPlay()", [](TCardsExData& d) { d.SoundCardTurnPlay(); })
      .Method(u"SoundCardThrewPlay()", [](TCardsExData& d) { d.SoundCardThrewPlay(); })
      .Method(u"SoundCardMovePlay()", [](TCardsExData& d) { d.SoundCardMovePlay(); })
      .Handler(
          [dataBase](THtScriptParser& p, TObject* i, const std::u16string& m, TSlot* a, int n,
                     Variant& r) { return CardsDataScriptMember(dataBase, p, i, m, a, n, r); });

  const TGenericHandler moverBase = CardsBaseHandler(engine, typeid(TCustomExDataMover));
  // newData carries a value only in a cmData question. For cmGet and cmPut moveQuery passes -1,
  // which is also what a mover made by a script starts with.
  RegisterScriptClass<TCardsExDataMover, TCustomExDataMover>(u"TCardsExDataMover", engine)
      .Constructor(u"Create(aOwner: TCardsExDataItem; aCard: TCard; aMode: TCardsExDataMoverMode)",
                   [](TCardsExDataItem* owner, TCard* card, int32_t mode) {
                     // A number outside 0 .. 2, such as 7 or -1, becomes cmGet. Mode thus holds a
                     // named value and exactly one of isGet, isPut and isData is true.
                     const auto m = mode >= cmGet && mode <= cmData
                                        ? static_cast<TCardsExDataMoverMode>(mode)
                                        : cmGet;
                     // No changer is given, so a mover made by a script is not tied to a pending
                     // change of the room.
                     return std::make_unique<TCardsExDataMover>(owner, card, m);
                   })
      .Property(u"newData", u"integer", [](TCardsExDataMover& m) { return m.newData(); })
      .Handler(
          [moverBase](THtScriptParser& p, TObject* i, const std::u16string& m, TSlot* a, int n,
                      Variant& r) { return CardsMoverScriptMember(moverBase, p, i, m, a, n, r); });

  // The call takes no engine, so the creator is not bound to this one. Registering a further
  // engine sets the same function again.
  SetExDataCreator(TExDataKind::Cards, &MakeCardsExData);
}

} // namespace qev::client
