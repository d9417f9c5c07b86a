// Dice as room programs see them: the varieties and query modes, the die, the set with its rolls
// and selection, the data with its roll sound, the mover of the change query, and the creator
// behind addDiceExData.
#include "client/cross_controls/funcs.h"
#include "client/games/exData.dice.h"
#include "client/rooms/Room.custom.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"

namespace qev::client {

namespace {

// Exposes the dice classes to scripts in two layers: typed methods, properties and events
// registered on the classes, and handlers that resolve further names at run time. A handler
// answers true for a name it served. The set, the data and the mover pass a name they do not know
// to the handler of their parent class; that handler is fetched during registration, so the
// parents must be registered first. Handler names are compared in lower case. Registration ends by
// installing the creator that builds a TDiceExData for the Dice kind.
uint8_t ByteArg(const TScriptArgs& args, int index, uint8_t fallback) {
  return index < args.Count() ? static_cast<uint8_t>(args[index].AsInteger() & 0xFF) : fallback;
}

// The handler of the registered parent: names a class does not know go there.
TGenericHandler ParentHandler(THtScriptParser& engine, const std::type_info& parent) {
  TScriptClass* cls = HostClassOf(engine, parent);
  // An unregistered parent yields an empty handler. The handlers below test for that before
  // calling it, so an unknown name then comes back as not handled.
  if (cls == nullptr)
    return {};
  // A parent without a handler of its own hands on the one it inherited, so the chain does not
  // stop at a class that adds no dynamic names.
  return cls->GenericHandler ? cls->GenericHandler : cls->InheritedGenericHandler;
}

bool DieMember(TObject* instance, const std::u16string& member, TSlot* args, int count,
               Variant& result) {
  auto* die = dynamic_cast<TDice*>(instance);
  if (die == nullptr)
    return false;
  std::u16string name = LowerAscii(member);
  const TScriptArgs a(args, count);
  // An assignment carries its new value as the last argument. Data and selected can be assigned
  // here; value and rolled are refused with false, so they stay read-only through this handler.
  if (RoomAssignedName(name)) {
    if (name == u"data")
      die->SetData(static_cast<uint64_t>(a.Last().AsInt64()));
    else if (name == u"selected")
      die->SetSelected(a.Last().AsBoolean());
    else
      return false;
    return true;
  }
  if (name == u"owner")
    result = ObjectToVar(&die->Owner());
  else if (name == u"value")
    result = Variant(int32_t{die->value()});
  else if (name == u"data")
    result = Variant::OfInt(varUInt64, static_cast<int64_t>(die->data()));
  else if (name == u"selected")
    result = die->selected();
  else if (name == u"rolled")
    result = die->rolled();
  else if (name == u"update")
    die->update();
  else if (name == u"focused")
    result = die->focused();
  else
    return false;
  return true;
}

// Missing arguments have defaults: get takes position 0, roll passes false, and add uses value 0,
// dvPoints and 6 faces. ByteArg keeps the low byte before the variety is clamped, so 9 becomes
// dvCustom (5) while 256 wraps to 0, dvPoints.
bool SetMember(TObject* instance, const std::u16string& member, TSlot* args, int count,
               Variant& result) {
  auto* set = dynamic_cast<TDiceExDataItem*>(instance);
  if (set == nullptr)
    return false;
  const std::u16string name = LowerAscii(member);
  const TScriptArgs a(args, count);
  if (name == u"get")
    result = ObjectToVar(set->get(count > 0 ? a[0].AsInteger() : 0));
  else if (name == u"rolled")
    result = set->rolled();
  else if (name == u"requested")
    result = set->requested();
  else if (name == u"roll")
    result = set->Roll(count > 0 && a[0].AsBoolean());
  else if (name == u"add")
    result = ObjectToVar(set->add(
        ByteArg(a, 0, 0),
        static_cast<TDiceVariety>(std::min<uint8_t>(ByteArg(a, 1, dvPoints), uint8_t{dvCustom})),
        ByteArg(a, 2, 6)));
  else if (name == u"selectall")
    set->selectAll();
  else if (name == u"unselectall")
    set->unselectAll();
  else
    return false;
  return true;
}

// The three flags are read from one Mode, so for a mode of the enumeration exactly one of them is
// true.
bool MoverMember(TObject* instance, const std::u16string& member, Variant& result) {
  auto* mover = dynamic_cast<TDiceExDataMover*>(instance);
  if (mover == nullptr)
    return false;
  const std::u16string name = LowerAscii(member);
  if (name == u"dice")
    result = ObjectToVar(mover->Die);
  else if (name == u"isroll")
    result = mover->Mode == dmRoll;
  else if (name == u"ischange")
    result = mover->Mode == dmChange;
  else if (name == u"isselect")
    result = mover->Mode == dmSelect;
  else
    return false;
  return true;
}

// Raises instead of constructing: a TDice needs its data, its set and a global index, none of
// which a script's Create() supplies.
void RaiseMadeByItsOwner(THtScriptParser& p, const TScriptFunc&, TObject*, TSlot*, int, Variant&) {
  p.RuntimeError(u"TDice: a die is made by the add of its set of dice");
}

std::unique_ptr<TInterfaceExData> MakeDiceExData(TCustomInterf& owner, const std::u16string& name,
                                                 const TExDataBits&) {
  return std::make_unique<TDiceExData>(&owner, name);
}

} // namespace

void RegisterDiceExDataScript(THtScriptParser& engine) {
  // The names stand in the order of TDiceVariety, because add casts a script's number straight to
  // that type; dvCustom has to be 5 on both sides.
  RegisterEnum(engine, {u"dvPoints", u"dvArabic", u"dvArithmetic", u"dvProperties", u"dvCardSuits",
                        u"dvCustom"});
  RegisterEnum(engine, {u"dmRoll", u"dmChange", u"dmSelect"});

  // This handler returns DieMember's answer as it is, with no parent to fall back on. The
  // background colour is cut to its low byte, so 256 is passed on as 0.
  RegisterScriptClass<TDice>(u"TDice", engine)
      .RawConstructor(u"Create()", &RaiseMadeByItsOwner)
      .Method(u"caption(aGender: integer = 0): String",
              [](TDice& d, int32_t gender) { return d.caption(gender); })
      .Method(u"item(): TDiceExItem", [](TDice& d) { return d.ItemObject(); })
      .Method(u"setFocus()", [](TDice& d) { d.setFocus(); })
      .Property(u"Index", u"integer", [](TDice& d) { return int32_t{d.Index()}; })
      .Property(u"globalIndex", u"integer", [](TDice& d) { return int32_t{d.globalIndex()}; })
      .Property(
          u"backgroundColor", u"byte", [](TDice& d) { return d.backgroundColor(); },
          [](TDice& d, int32_t color) { d.SetbackgroundColor(color & 0xFF); })
      .Handler([](THtScriptParser&, TObject* instance, const std::u16string& member, TSlot* args,
                  int count,
                  Variant& result) { return DieMember(instance, member, args, count, result); });

  // Captured by value here; a parent registered later would leave this handler empty and lose the
  // inherited names.
  TGenericHandler itemBase = ParentHandler(engine, typeid(TCustomExDataItem));
  RegisterScriptClass<TDiceExDataItem, TCustomExDataItem>(u"TDiceExDataItem", engine)
      .RawConstructor(u"Create()", &RaiseMadeByItsOwner)
      .Method(u"firstSelected(): TDice", [](TDiceExDataItem& s) { return s.firstSelected(); })
      .Method(u"Focused(): TDice", [](TDiceExDataItem& s) { return s.Focused(); })
      .Method(u"UpdateData()", [](TDiceExDataItem& s) { s.UpdateData(); })
      .Method(u"Clear()", [](TDiceExDataItem& s) { s.Clear(); })
      .Property(u"Count", u"integer", [](TDiceExDataItem& s) { return int32_t{s.Count()}; })
      .Event(u"onChanged", &TDiceExDataItem::onChanged)
      .Event(u"onSelect", &TDiceExDataItem::onSelect)
      .Enumerator<TDiceExDataItemEnumerator>()
      .Handler([itemBase](THtScriptParser& p, TObject* instance, const std::u16string& member,
                          TSlot* args, int count, Variant& result) {
        // The set's own names win: get, roll or add reach SetMember even where the parent knows
        // the same name.
        if (SetMember(instance, member, args, count, result))
          return true;
        return itemBase && itemBase(p, instance, member, args, count, result);
      });

  TGenericHandler dataBase = ParentHandler(engine, typeid(TCustomExData));
  RegisterScriptClass<TDiceExData, TCustomExData>(u"TDiceExData", engine)
      .Constructor(u"Create()", [] { return std::make_unique<TDiceExData>(nullptr, u""); })
      .Method(u"soundDiceRoll(num: word): cardinal",
              [](TDiceExData& d, int32_t num) {
                // The count is cut to 16 bits to match the declared word, so 65537 plays as 1. The
                // result is widened to int64_t because an unsigned 32-bit length may not fit
                // int32_t.
                return int64_t{d.soundDiceRoll(static_cast<uint32_t>(num & 0xFFFF))};
              })
      .Method(u"clearDice()", [](TDiceExData& d) { d.clearDice(); })
      .Method(u"pGetDice(aIndex: integer): TDice",
              [](TDiceExData& d, int32_t index) { return d.Die(index); })
      .Property(u"Count", u"integer", [](TDiceExData& d) { return int32_t{d.DiceCount()}; })
      .Property(u"Initialized", u"boolean", [](TDiceExData& d) { return d.GetInitialized(); })
      .Property(
          u"Size", u"integer", [](TDiceExData& d) { return int32_t{d.Size()}; },
          [](TDiceExData& d, int32_t size) { d.SetSize(size); })
      .Event(u"OnGetDiceCaption", &TDiceExData::OnGetDiceCaption)
      .Handler([dataBase](THtScriptParser& p, TObject* instance, const std::u16string& member,
                          TSlot* args, int count, Variant& result) {
        auto* data = dynamic_cast<TDiceExData*>(instance);
        // Tested before the parent's handler, so the data's own get takes precedence. Without an
        // argument it reads die 0.
        if (data != nullptr && LowerAscii(member) == u"get") {
          result = ObjectToVar(data->Die(count > 0 ? TScriptArgs(args, count)[0].AsInteger() : 0));
          return true;
        }
        return dataBase && dataBase(p, instance, member, args, count, result);
      });

  TGenericHandler moverBase = ParentHandler(engine, typeid(TCustomExDataMover));
  RegisterScriptClass<TDiceExDataMover, TCustomExDataMover>(u"TDiceExDataMover", engine)
      .RawConstructor(u"Create()",
                      [](THtScriptParser& p, const TScriptFunc&, TObject*, TSlot*, int, Variant&) {
                        p.RuntimeError(u"TDiceExDataMover: a mover is made by the change query");
                      })
      .Handler([moverBase](THtScriptParser& p, TObject* instance, const std::u16string& member,
                           TSlot* args, int count, Variant& result) {
        // Whatever else a script asks of a mover, beyond the die and the mode flags, goes on to
        // the parent.
        if (MoverMember(instance, member, result))
          return true;
        return moverBase && moverBase(p, instance, member, args, count, result);
      });

  // Links the Dice kind to MakeDiceExData, so code that creates data by kind gets a TDiceExData.
  SetExDataCreator(TExDataKind::Dice, &MakeDiceExData);
}

} // namespace qev::client
