// Game data as room programs see it: the status constant, the focus and animation modes, the
// data, item and mover classes with their members, and the creator behind addCustomExData.
#include "client/cross_controls/funcs.h"
#include "client/games/exData.custom.h"
#include "client/games/gameEngine.custom.h"
#include "client/rooms/Room.custom.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.registry.h"

namespace qev::client {

namespace {

// Answers the item members that the class table registered below does not declare. It gives false
// for an instance of another class, for an assignment and for an unknown name, and in those cases
// leaves result untouched.
bool ItemMember(THtScriptParser&, TObject* instance, const std::u16string& member, TSlot*, int,
                Variant& result) {
  // dynamic_cast gives null both for a null instance and for an object of another class, so this
  // one test covers both.
  auto* item = dynamic_cast<TCustomExDataItem*>(instance);
  if (item == nullptr)
    return false;
  // The name is compared in lower case, so a name added to the chain below must be spelled in
  // lower case or it will never match.
  std::u16string name = LowerAscii(member);
  // Both names here are read-only: an assignment is turned away before the name is looked at.
  if (RoomAssignedName(name))
    return false;
  if (name == u"name")
    result = item->name();
  else if (name == u"engine")
    result = ObjectToVar(item->Engine());
  else
    return false;
  return true;
}

// Answers data members by bare name, and unlike the item and mover handlers it also takes
// assignments, for changed and statusautoreset. Reading begindataprepare or enddataprepare
// performs the call and leaves result as it was.
bool DataMember(THtScriptParser&, TObject* instance, const std::u16string& member, TSlot* args,
                int count, Variant& result) {
  auto* data = dynamic_cast<TCustomExData*>(instance);
  if (data == nullptr)
    return false;
  std::u16string name = LowerAscii(member);
  if (RoomAssignedName(name)) {
    // For an assignment the new value is the last argument. It is converted before the name is
    // checked, so the conversion runs for names that are then refused too.
    const bool value = TScriptArgs(args, count).Last().AsBoolean();
    if (name == u"changed")
      data->SetChanged(value);
    else if (name == u"statusautoreset")
      data->SetStatusAutoReset(value);
    else
      return false;
    return true;
  }
  // The two synch objects are handed out by address, so a program works on the data's own objects
  // and not on copies.
  if (name == u"halfsynch")
    result = ObjectToVar(&data->halfSynch());
  else if (name == u"stepsynch")
    result = ObjectToVar(&data->stepSynch());
  else if (name == u"statusautoreset")
    result = data->StatusAutoReset();
  else if (name == u"changed")
    result = data->Changed();
  else if (name == u"begindataprepare")
    data->beginDataPrepare();
  else if (name == u"enddataprepare")
    data->endDataPrepare();
  else if (name == u"animationenabled")
    result = data->animationEnabled();
  else
    return false;
  return true;
}

// Answers the mover's links back to its change and its owner. Assignments are refused, as for
// items; Allow and Error are set through the class table instead.
bool MoverMember(THtScriptParser&, TObject* instance, const std::u16string& member, TSlot* args,
                 int count, Variant& result) {
  auto* mover = dynamic_cast<TCustomExDataMover*>(instance);
  if (mover == nullptr)
    return false;
  std::u16string name = LowerAscii(member);
  if (RoomAssignedName(name))
    return false;
  // owneris compares object identity with the first argument. The count is tested before that
  // argument is read, so a call without arguments yields false as its result, yet still counts as
  // answered.
  if (name == u"changer")
    result = ObjectToVar(mover->Changer());
  else if (name == u"owner")
    result = ObjectToVar(mover->Owner());
  else if (name == u"owneris")
    result = count > 0 && VarToObject(TScriptArgs(args, count)[0]) == mover->Owner();
  else
    return false;
  return true;
}

// Builds game data for a room window and hands the ownership to the caller. The data bits are
// ignored. The owner comes in as a reference, so data made here has an owner, while data made by a
// program's Create() has none.
std::unique_ptr<TInterfaceExData> MakeCustomExData(TCustomInterf& owner,
                                                   const std::u16string& name,
                                                   const TExDataBits&) {
  return std::make_unique<TCustomExData>(&owner, name);
}

} // namespace

// Registers constants, then the three classes, then the creator. The early return skips all of it,
// the creator included, so anything added here runs only on the first pass for an engine.
void RegisterCustomExDataScript(THtScriptParser& engine) {
  // Once per engine: registered again (several test units share one engine), the classes lost
  // their property setters ("not found or is read-only").
  if (HostClassOf(engine, typeid(TCustomExData)) != nullptr)
    return;
  // The constant carries the same variant type as the Status property below, so a program compares
  // two values of one type.
  engine.SetConst(u"exdata_status_none", Variant::OfInt(varUInt64, 0));
  // The names run from fmDisableForAll to fmEnableForAll, the same two ends that the focusablemode
  // setter checks. A mode added outside them would be refused there.
  RegisterEnum(engine, {u"fmDisableForAll", u"fmDisableForPlayer", u"fmEnableForOwner",
                        u"fmEnableForAll"});
  // The ends of this list, amDisable and amAuto, are likewise the limits of the animationmode
  // setter.
  RegisterEnum(engine, {u"amDisable", u"amShift", u"amRaise", u"amAuto"});

  // Programs receive items from their data's Add and cannot construct them. The table declares the
  // typed members and ItemMember adds name and engine. A background colour keeps its low eight
  // bits only: 300 is stored as 44.
  RegisterScriptClass<TCustomExDataItem>(u"TCustomExDataItem", engine)
      .RawConstructor(u"Create()",
                      [](THtScriptParser& p, const TScriptFunc&, TObject*, TSlot*, int, Variant&) {
                        p.RuntimeError(u"TCustomExDataItem: an item is made by its game data "
                                       u"when a parameter of type cpExData is added");
                      })
      .Property(u"Owner", u"TCustomExData",
                [](TCustomExDataItem& i) -> TCustomExData* { return &i.Owner(); })
      .Field(u"soundEffects", u"boolean", &TCustomExDataItem::soundEffects)
      .Field(u"selectMode", u"boolean", &TCustomExDataItem::selectMode)
      .Field(u"SelectByClick", u"boolean", &TCustomExDataItem::SelectByClick)
      .Property(
          u"drawImageMode", u"byte",
          [](TCustomExDataItem& i) { return int32_t{i.GetdrawImageMode()}; },
          [](TCustomExDataItem& i, int32_t mode) {
            // A number outside the range is dropped without an error and the old mode stays. The
            // cast to the enum is made only after this check, so no undeclared mode above or below
            // the ends gets in.
            if (mode >= dimStart && mode <= dimStretchAdaptive)
              i.SetdrawImageMode(static_cast<TDrawImageMode>(mode));
          })
      .Property(
          u"backgroundColor", u"byte", [](TCustomExDataItem& i) { return i.GetbackgroundColor(); },
          [](TCustomExDataItem& i, int32_t color) { i.SetbackgroundColor(color & 0xFF); })
      .Property(
          u"focusablemode", u"byte", [](TCustomExDataItem& i) { return int32_t{i.focusablemode()}; },
          [](TCustomExDataItem& i, int32_t mode) {
            // The same silent refusal as for drawImageMode: a program that sets a wrong number
            // reads back the former mode.
            if (mode >= fmDisableForAll && mode <= fmEnableForAll)
              i.Setfocusablemode(static_cast<TFocusableMode>(mode));
          })
      .Event(u"onGetImage", &TCustomExDataItem::onGetImage)
      .Event(u"onChangeBounds", &TCustomExDataItem::onChangeBounds)
      .Event(u"onPopup", &TCustomExDataItem::onPopup)
      .Event(u"onFocusChanged", &TCustomExDataItem::onFocusChanged)
      .Event(u"onClick", &TCustomExDataItem::onClick)
      .Event(u"onStartLongClick", &TCustomExDataItem::onStartLongClick)
      .Event(u"onStopLongClick", &TCustomExDataItem::onStopLongClick)
      .Handler(ItemMember);

  // A program's own Create() makes data with no owner window. The two animation numbers are read
  // as 64-bit values, so large ones stay positive, and are cut to 32 bits when written: -1 is
  // stored as 4294967295.
  RegisterScriptClass<TCustomExData>(u"TCustomExData", engine)
      .Constructor(u"Create()", [] { return std::make_unique<TCustomExData>(nullptr, u""); })
      .Property(u"Name", u"string", [](TCustomExData& d) { return d.Name(); })
      .Property(u"Status", u"UInt64",
                [](TCustomExData& d) {
                  // The cast keeps all 64 bits and the type tag marks them as unsigned. A status
                  // with every bit set travels as -1 inside and still stands for the largest
                  // unsigned value.
                  return Variant::OfInt(varUInt64, static_cast<int64_t>(d.Status()));
                })
      .Property(
          u"privateDataExists", u"boolean", [](TCustomExData& d) { return d.privateDataExists(); },
          [](TCustomExData& d, bool v) { d.SetprivateDataExists(v); })
      .Field(u"soundEffects", u"boolean", &TCustomExData::soundEffects)
      .Property(
          u"animationDuration", u"cardinal",
          [](TCustomExData& d) { return int64_t{d.animationDuration}; },
          [](TCustomExData& d, int64_t v) { d.animationDuration = static_cast<uint32_t>(v); })
      .Property(
          u"animationFreq", u"cardinal", [](TCustomExData& d) { return int64_t{d.animationFreq}; },
          [](TCustomExData& d, int64_t v) { d.animationFreq = static_cast<uint32_t>(v); })
      .Property(
          u"animationmode", u"byte", [](TCustomExData& d) { return int32_t{d.animationmode()}; },
          [](TCustomExData& d, int32_t mode) {
            // Numbers outside amDisable to amAuto are ignored, so the current mode stays.
            if (mode >= amDisable && mode <= amAuto)
              d.Setanimationmode(static_cast<TAnimationMode>(mode));
          })
      .Event(u"onPrepareParams", &TCustomExData::onPrepareParams)
      .Event(u"onMoveQuery", &TCustomExData::onMoveQuery)
      .Event(u"onStatus", &TCustomExData::onStatus)
      .Event(u"onGetImage", &TCustomExData::onGetImage)
      .Method(u"InitConfig(aPrivateData: TConfigParam; aStatusData: TConfigParam)",
              [](TCustomExData& d, TConfigParam* priv, TConfigParam* status) {
                // Both parameters are passed on as pointers, null included, whereas Add below
                // needs a reference and has to test first.
                d.InitConfig(priv, status);
              })
      .Method(u"Add(aParam: TConfigParam; aPrivateDataExists: boolean): TCustomExDataItem",
              [](TCustomExData& d, TConfigParam* param, bool priv) -> TCustomExDataItem* {
                // Add takes a reference, so a null parameter must stop here; the program then gets
                // a null item back.
                return param != nullptr ? d.Add(*param, priv) : nullptr;
              })
      .Method(u"Remove(aItem: TCustomExDataItem)",
              [](TCustomExData& d, TCustomExDataItem* item) { d.Remove(item); })
      .Method(u"UpdateData()", [](TCustomExData& d) { d.UpdateData(); })
      .Method(u"Over()", [](TCustomExData& d) { d.Over(); })
      .Method(u"registerParams()", [](TCustomExData& d) { d.registerParams(); })
      .Method(u"Clear()", [](TCustomExData& d) { d.Clear(); })
      .Method(u"halfSynch(): TCustomExData",
              [](TCustomExData& d) -> TCustomExData* { return &d.halfSynch(); })
      .Method(u"stepSynch(): TCustomExData",
              [](TCustomExData& d) -> TCustomExData* { return &d.stepSynch(); })
      .Method(u"copyEngine(aEngine: TObject; aExcept: TCustomExDataItem)",
              [](TCustomExData& d, TObject* engine, TCustomExDataItem* except) {
                // The script signature accepts any object. One that is not a game engine becomes
                // null in this cast, and copyEngine is still called with that null.
                d.copyEngine(dynamic_cast<TCustomGameEngine*>(engine), except);
              })
      .Method(u"beginDataPrepare()", [](TCustomExData& d) { d.beginDataPrepare(); })
      .Method(u"endDataPrepare()", [](TCustomExData& d) { d.endDataPrepare(); })
      .Method(u"beginUpdate()", [](TCustomExData& d) { d.beginUpdate(); })
      .Method(u"endUpdate()", [](TCustomExData& d) { d.endUpdate(); })
      .Method(u"isAllowAddingCards(): boolean",
              [](TCustomExData& d) { return d.isAllowAddingCards(); })
      .Method(u"animationEnabled(): boolean",
              [](TCustomExData& d) { return d.animationEnabled(); })
      .Method(u"Done()", [](TCustomExData& d) { d.Done(); })
      .Enumerator<TCustomExDataEnumerator>()
      .Handler(DataMember);

  // Programs may build movers themselves from an item. Allow and Error are the writable members,
  // while MoverMember supplies the changer and the owner.
  RegisterScriptClass<TCustomExDataMover>(u"TCustomExDataMover", engine)
      .Constructor(u"Create(aOwner: TCustomExDataItem)",
                   [](TCustomExDataItem* owner) {
                     return std::make_unique<TCustomExDataMover>(owner);
                   })
      .Field(u"Allow", u"boolean", &TCustomExDataMover::Allow)
      .Property(
          u"Error", u"string", [](TCustomExDataMover& m) { return m.Error(); },
          [](TCustomExDataMover& m, std::u16string text) { m.SetError(text); })
      .Handler(MoverMember);

  // Binds the Custom kind to the factory above, so data of that kind is built with the window that
  // owns it.
  SetExDataCreator(TExDataKind::Custom, &MakeCustomExData);
}

} // namespace qev::client
