// Board data as room programs see it: the squares with their named fields, the boards with
// their size, rotation and events, the data with its field table, the movers of the move query,
// and the creator behind addBoardExData.
#include "client/cross_controls/funcs.h"
#include "client/games/exData.board.h"
#include "client/games/gameEngine.custom.h"
#include "client/rooms/Room.custom.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/utf.h"

namespace qev::client {

namespace {

// Whether the class (or a parent) registers a member of the name: registered members come
// before the square's fields.
bool RegisteredMember(THtScriptParser& p, const TObject& object, const std::u16string& name) {
  // A lookup without arguments is enough here, as only the existence of the name matters.
  const TScriptClass* cls = p.ClassOfObject(object);
  return cls != nullptr &&
         (FindProperty(*cls, name) != nullptr || FindMethodFor(*cls, name, {}, false) != nullptr);
}

// The board's errors reach the script as script errors, which its try .. except catches.
template <typename F> auto AsScriptErrors(THtScriptParser& p, F handler) -> decltype(handler()) {
  // A script error passes through unchanged; other runtime errors are raised again with their text
  // converted from UTF-8 to UTF-16.
  try {
    return handler();
  } catch (const ScriptException&) {
    throw;
  } catch (const std::runtime_error& e) {
    // The board's own errors, a refused change, a value that does not convert.
    p.RuntimeError(common::Utf8ToUtf16(e.what()));
  }
  // The default result, false or an empty optional, is what the callers read as a member not
  // handled.
  return {};
}

// Resolves a member in a fixed order: registered members, then owner, swap and update, then the
// data's fields. Whatever is left over counts as a field name, so a misspelled member ends in the
// error for an unknown field.
bool SquareFields(THtScriptParser& p, TObject* instance, const std::u16string& member, TSlot* args,
                  int count, Variant& result) {
  auto* square = dynamic_cast<TSquare*>(instance);
  if (square == nullptr)
    return false;
  std::u16string name = LowerAscii(member);
  const bool assign = RoomAssignedName(name);
  // Returning false leaves the member to its registration, so a field with the same name as a
  // registered member cannot be reached by this route.
  if (RegisteredMember(p, *square, name))
    return false;
  const TScriptArgs a(args, count);
  // The three names here are tested for reads and calls only. A field called owner is therefore
  // hidden when read, while an assignment to it still goes to SetData.
  if (!assign && name == u"owner") {
    result = ObjectToVar(&square->owner());
    return true;
  }
  if (!assign && name == u"swap") {
    // A missing argument, nil or an object of another class becomes a null pointer and is reported
    // before the square is used.
    auto* other = count > 0 ? dynamic_cast<TSquare*>(VarToObject(a[0])) : nullptr;
    if (other == nullptr)
      p.RuntimeError(u"TSquare.swap: a square is expected");
    result = ObjectToVar(&square->swap(*other));
    return true;
  }
  if (!assign && name == u"update") {
    square->update();
    return true;
  }
  // The member's name as the script wrote it goes into the error text.
  std::u16string written = member;
  // An assignment arrives under the member's name with a five-character ending. It is cut off
  // here, so that SetData looks for the bare field name.
  if (assign)
    written.resize(written.size() - 5);
  if (assign)
    square->SetData(written, a.Last());
  else
    result = square->GetData(written);
  return true;
}

bool SquareMember(THtScriptParser& p, TObject* instance, const std::u16string& member, TSlot* args,
                  int count, Variant& result) {
  // The one place where errors from field access, swap and update are turned into script errors,
  // so SquareFields can let them pass.
  return AsScriptErrors(p, [&] { return SquareFields(p, instance, member, args, count, result); });
}

// A handler of the members T adds; the others go to its base class's handler.
using TOwnMembers = bool (*)(THtScriptParser& p, TObject& self, const std::u16string& name,
                             const std::u16string& member, const TScriptArgs& a, Variant& result);
// Both handlers are captured by value, so the result stays usable after the registration has
// returned. The lowered name is for comparing and the original member for error texts.
TGenericHandler Chained(TOwnMembers own, TGenericHandler baseHandler) {
  return [own, baseHandler](THtScriptParser& p, TObject* instance, const std::u16string& member,
                            TSlot* args, int count, Variant& result) {
    if (instance == nullptr)
      return false;
    if (own(p, *instance, LowerAscii(member), member, TScriptArgs(args, count), result))
      return true;
    // The base handler may be empty, when the base class has none; the member then counts as not
    // handled.
    return baseHandler && baseHandler(p, instance, member, args, count, result);
  };
}

bool ItemMembers(THtScriptParser& p, TObject& self, const std::u16string& name,
                 const std::u16string&, const TScriptArgs& a, Variant& result) {
  auto* item = dynamic_cast<TBoardExDataItem*>(&self);
  if (item == nullptr)
    return false;
  // The number of arguments is part of the match: setSize with one argument is not taken here and
  // goes on to the base class's handler.
  if (name == u"setsize" && a.Count() == 2)
    return AsScriptErrors(p, [&] {
      // Returns the board itself, so a script can chain further calls. A side outside the
      // permitted range reaches the script as an error.
      result = ObjectToVar(&item->setSize(a[0].AsInteger(), a[1].AsInteger()));
      return true;
    });
  // Takes column and row on this board and gives nil outside it, whereas get on the data takes a
  // global index.
  if (name == u"get" && a.Count() == 2) {
    result = ObjectToVar(item->get(a[0].AsInteger(), a[1].AsInteger()));
    return true;
  }
  if (name == u"chessgameengine" && (a.Count() == 1 || a.Count() == 2)) {
    // The history is optional; a second argument that is not a TConfigParam counts as none given.
    auto* history = a.Count() == 2 ? dynamic_cast<TConfigParam*>(VarToObject(a[1])) : nullptr;
    result = ObjectToVar(item->chessGameEngine(a[0].AsInteger(), history));
    return true;
  }
  return false;
}

bool DataMembers(THtScriptParser& p, TObject& self, const std::u16string& name,
                 const std::u16string&, const TScriptArgs& a, Variant& result) {
  auto* data = dynamic_cast<TBoardExData*>(&self);
  if (data == nullptr)
    return false;
  if (name == u"adddata" && a.Count() == 2)
    return AsScriptErrors(p, [&] {
      // Only the low 8 bits of the width are kept, as a field stores its width in one byte: 260
      // becomes 4.
      const int64_t bits = a[1].AsInt64();
      result = ObjectToVar(&data->addData(a[0].AsString(), static_cast<uint8_t>(bits & 0xFF)));
      return true;
    });
  if (name == u"get" && a.Count() == 1) {
    // The index runs over the squares of all boards. With two boards of 64 squares, 64 is the
    // first square of the second one.
    result = ObjectToVar(data->pGetSquare(a[0].AsInteger()));
    return true;
  }
  return false;
}

bool MoverMembers(THtScriptParser& p, TObject& self, const std::u16string& name,
                  const std::u16string& member, const TScriptArgs&, Variant& result) {
  auto* mover = dynamic_cast<TBoardExDataMover*>(&self);
  if (mover == nullptr)
    return false;
  // The fixed names are tested before the prefixes. A member that matches neither gives false, and
  // Chained passes it to the base class's handler.
  if (name == u"srcsquare")
    result = ObjectToVar(mover->fSrcSquare);
  else if (name == u"dstsquare" || name == u"square")
    result = ObjectToVar(mover->fDstSquare);
  else if (name == u"isswap")
    result = mover->fMode == bmSwap;
  else if (name == u"ismove")
    result = mover->fMode == bmMove;
  else if (name == u"ischange")
    result = mover->fMode == bmChange;
  else if (std::optional<Variant> field =
               AsScriptErrors(p, [&] { return mover->ReadPrefixed(member); }))
    result = *field;
  else
    return false;
  return true;
}

// Copies the handler the class has at this moment, so the base class must be registered before the
// classes that chain to it. Otherwise the copy is empty and the inherited members it serves are
// not found.
TGenericHandler BaseHandlerOf(THtScriptParser& engine, const std::type_info& type) {
  const TScriptClass* cls = HostClassOf(engine, type);
  return cls != nullptr ? cls->GenericHandler : TGenericHandler();
}

// Walks the squares of one board ("for .. in"); the count is fixed when the loop starts.
class TBoardExDataItemEnumerator : public THtScriptEnumerator {
public:
  // The count comes from the stored array and not from the columns and rows; a board without a
  // parameter gives an empty loop.
  explicit TBoardExDataItemEnumerator(TBoardExDataItem& aItem)
      : fItem(aItem),
        fCount(aItem.Param() != nullptr
                   ? static_cast<int32_t>(aItem.Param()->GetValue().RawArray().Items.size())
                   : 0) {}
  // The position starts at -1, so the first call moves to entry 0, and an empty array ends the
  // loop at once.
  bool Next() override { return ++fPosition < fCount; }
  void GetCurrent(Variant& value) override {
    // Local positions become global ones by adding the board's start: on a board starting at 64,
    // position 3 is square 67. The start is read anew at each step.
    value = ObjectToVar(fItem.Data().pGetSquare(fItem.OwnerStart() + fPosition));
  }

private:
  // Held by reference, so the board has to outlive the loop.
  TBoardExDataItem& fItem;
  int32_t fPosition = -1;
  int32_t fCount;
};

// The new data belongs to the caller through the returned pointer.
std::unique_ptr<TInterfaceExData> MakeBoardExData(TCustomInterf& owner, const std::u16string& name,
                                                  const TExDataBits&) {
  return std::make_unique<TBoardExData>(&owner, name);
}

} // namespace

// Registers the classes with their handlers. Those of the mover, the board and the data chain to
// the handlers of their base classes, which must already be registered with this engine.
void RegisterBoardExDataScript(THtScriptParser& engine) {
  // The names stand in the order of TBoardExDataMoverMode, which keeps script and C++ values
  // equal.
  RegisterEnum(engine, {u"bmChange", u"bmSwap", u"bmMove"});

  RegisterScriptClass<TBoardExDataMover, TCustomExDataMover>(u"TBoardExDataMover", engine)
      .Constructor(u"Create(aOwner: TBoardExDataItem)",
                   [](TBoardExDataItem* owner) {
                     // A mover made by a script has no changer and starts without squares or
                     // values, so a read of a known field gives 0 or False until something is set.
                     return std::make_unique<TBoardExDataMover>(owner, nullptr);
                   })
      .Handler(Chained(&MoverMembers, BaseHandlerOf(engine, typeid(TCustomExDataMover))));

  // Registered without a parent class, so its handler is used directly and not through Chained.
  // The constructor only raises an error, because a square needs its data and board.
  RegisterScriptClass<TSquare>(u"TSquare", engine)
      .RawConstructor(u"Create()",
                      [](THtScriptParser& p, const TScriptFunc&, TObject*, TSlot*, int, Variant&) {
                        p.RuntimeError(u"TSquare: squares are made by their board");
                      })
      .Property(u"Index", u"integer", [](TSquare& s) { return s.Index(); })
      .Property(u"X", u"integer", [](TSquare& s) { return s.X(); })
      .Property(u"Y", u"integer", [](TSquare& s) { return s.Y(); })
      .Property(u"globalIndex", u"integer", [](TSquare& s) { return int32_t{s.globalIndex()}; })
      .Property(u"posStr", u"string", [](TSquare& s) { return s.posStr(); })
      .Property(
          u"backgroundColor", u"TColor", [](TSquare& s) { return s.GetbackgroundColor(); },
          [](TSquare& s, int32_t color) { s.SetbackgroundColor(color); })
      .Property(
          u"selected", u"boolean", [](TSquare& s) { return s.Getselected(); },
          [](TSquare& s, bool value) { s.Setselected(value); })
      .Method(u"caption(aGender: integer = 0): String",
              [](TSquare& s, int32_t gender) { return s.caption(gender); })
      .Method(u"description(aGender: integer = 0): String",
              [](TSquare& s, int32_t gender) { return s.description(gender); })
      .Method(u"item(): TObject", [](TSquare& s) { return s.item(); })
      .Method(u"setFocus()", [](TSquare& s) { s.setFocus(); })
      .Handler(SquareMember);

  // Members with a fixed signature are registered one by one; setSize, get and chessGameEngine are
  // served by ItemMembers.
  RegisterScriptClass<TBoardExDataItem, TCustomExDataItem>(u"TBoardExDataItem", engine)
      .RawConstructor(u"Create()",
                      [](THtScriptParser& p, const TScriptFunc&, TObject*, TSlot*, int, Variant&) {
                        p.RuntimeError(u"TBoardExDataItem: a board is made by its board data "
                                       u"when a parameter of type cpExData is added");
                      })
      .Method(u"updateSize()", [](TBoardExDataItem& i) { i.updateSize(); })
      .Method(u"UpdateData()", [](TBoardExDataItem& i) { i.UpdateData(); })
      .Method(u"firstSelected(): TSquare", [](TBoardExDataItem& i) { return i.firstSelected(); })
      .Method(u"Focused(): TSquare", [](TBoardExDataItem& i) { return i.Focused(); })
      .Method(u"unselectAll()", [](TBoardExDataItem& i) { i.unselectAll(); })
      .Property(u"numCols", u"integer", [](TBoardExDataItem& i) { return i.numCols(); })
      .Property(u"numRows", u"integer", [](TBoardExDataItem& i) { return i.numRows(); })
      .Property(
          u"Rotation", u"integer", [](TBoardExDataItem& i) { return i.GetRotation(); },
          [](TBoardExDataItem& i, int32_t value) { i.SetRotation(value); })
      .Event(u"onMoved", &TBoardExDataItem::onMoved)
      .Event(u"onChanged", &TBoardExDataItem::onChanged)
      .Enumerator<TBoardExDataItemEnumerator>()
      .Handler(Chained(&ItemMembers, BaseHandlerOf(engine, typeid(TCustomExDataItem))));

  // Data made by a script's Create has no owner, unlike data made through MakeBoardExData.
  RegisterScriptClass<TBoardExData, TCustomExData>(u"TBoardExData", engine)
      .Constructor(u"Create()", [] { return std::make_unique<TBoardExData>(nullptr, u""); })
      .Method(u"Swap(s1: TSquare; s2: TSquare)",
              [](TBoardExData& d, TSquare* s1, TSquare* s2) {
                // A nil square makes this call do nothing, while swap on a square raises an error
                // for it.
                if (s1 != nullptr && s2 != nullptr)
                  d.Swap(*s1, *s2);
              })
      .Property(u"Count", u"integer", [](TBoardExData& d) { return int32_t{d.Count()}; })
      .Property(u"Initialized", u"boolean", [](TBoardExData& d) { return d.GetInitialized(); })
      .Event(u"onGetSquareCaption", &TBoardExData::onGetSquareCaption)
      .Event(u"onGetSquareDescription", &TBoardExData::onGetSquareDescription)
      .Event(u"OnBorderItem", &TBoardExData::OnBorderItem)
      .Handler(Chained(&DataMembers, BaseHandlerOf(engine, typeid(TCustomExData))));

  SetExDataCreator(TExDataKind::Board, &MakeBoardExData);
}

} // namespace qev::client
