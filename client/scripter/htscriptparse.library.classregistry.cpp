// The library's container and ini-file classes registered for scripts: their constructors,
// methods and properties as a script names them.
#include "client/scripter/htscriptparse.library.classes.h"

#include "client/scripter/htscriptparse.library.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/utf.h"

#include <algorithm>

namespace qev::client {

namespace {

using std::u16string;

// The message of every list's index check, for a component's list of the components it owns.
[[noreturn]] void ComponentIndexError(int32_t index) {
  // The offending index goes into the message in decimal, so asking for component 5 of a smaller
  // list reports "List index out of bounds (5)".
  throw EVariantError("List index out of bounds (" + std::to_string(index) + ")");
}

// Turns an object argument into a reference for host methods that take one. A script may pass nil,
// and dereferencing that would be undefined behaviour, so nil becomes an error the script sees.
// The reference is to the caller's object, not to a copy.
template <typename T> T& Required(T* object) {
  if (!object)
    throw EVariantError("Object is nul");
  return *object;
}

// Backs the setters of Delimiter, QuoteChar and NameValueSeparator, which each hold a single
// UTF-16 unit. An empty text is refused, and so is a character beyond the basic plane, because it
// takes two units. The setters assign only after this returns, so a refused text leaves the old
// character in place.
char16_t OneCharacter(const u16string& text) {
  if (text.size() != 1)
    throw EVariantError("One character expected: '" + common::Utf16ToUtf8(text) + "'");
  return text[0];
}

// Copies a script array into host texts, converting each item with ToText, so numbers in the array
// are accepted as well. An empty array gives an empty vector, while a value that is no array
// raises an error.
std::vector<u16string> TextArray(const Variant& value) {
  std::vector<u16string> texts;
  if (!value.IsArray())
    throw EVariantError("Array of string expected");
  for (const Variant& item : value.RawArray().Items)
    texts.push_back(item.ToText());
  return texts;
}

// A script routine handed to a host method (@Compare), called back with values.
TScriptFunc& Routine(TObject* routine) {
  // A dynamic_cast of a null pointer gives null, so nil and an object of another class fail the
  // same test. The Owner test belongs here because CallBack dereferences Owner without looking
  // again.
  auto* f = dynamic_cast<TScriptFunc*>(routine);
  if (!f || !f->Owner)
    throw EVariantError("Routine expected");
  return *f;
}

// Calls a script routine from host code, as the sort methods do once for each comparison. The
// routine runs in the engine that owns it, and its arguments lie on that engine's own RunStack. An
// error raised by the script leaves through here and through the host method that asked for the
// call.
Variant CallBack(TScriptFunc& routine, std::initializer_list<Variant> args) {
  THtScriptParser& engine = *routine.Owner;
  // The slots are held by a local object, so they stay reserved for as long as the call runs. The
  // count must match the number of arguments, since the loop below writes one slot for each.
  TSlotRun slots(engine.RunStack, static_cast<int>(args.size()));
  int i = 0;
  for (const Variant& a : args)
    slots.Base()[i++].Set(a);
  // Run fills this variable, and it is returned by value, so the caller keeps nothing that refers
  // to the slots.
  Variant result;
  routine.Run(engine, nullptr, slots.Base(), static_cast<int>(args.size()), result);
  return result;
}

// Drives a script's loop over a list by index. Next has to return true before GetCurrent is
// called, because the index starts before the first item. Count is read again at each step, so
// items appended during the loop are visited too, and a list that shrinks below the index ends it.
// Deleting the current item shifts the next one into its place, and the loop then passes over it.
template <typename T> class TIndexEnumerator : public THtScriptEnumerator {
public:
  explicit TIndexEnumerator(T& list) : fList(list) {}
  bool Next() override { return ++fIndex < fList.Count(); }
  void GetCurrent(Variant& value) override;

private:
  // A reference, not a copy: the list has to outlive the enumerator.
  T& fList;
  // Minus one stands before the first item, so the first Next moves to 0 and an empty list ends at
  // once, as 0 < 0 is false.
  int32_t fIndex = -1;
};

// The two list classes differ only in what an item is, so GetCurrent is specialised for each. A
// string list yields the text alone; the object beside it has to be read through Objects.
template <> void TIndexEnumerator<TStrings>::GetCurrent(Variant& value) {
  value = Variant(fList.Get(fIndex));
}
// The list stores handles, so an item whose object was freed elsewhere reaches the loop as nil
// instead of ending it.
template <> void TIndexEnumerator<TList>::GetCurrent(Variant& value) {
  value = ObjectToVar(fList.Get(fIndex));
}

// The first lines of a string list, each behind its index, for a debugger's variable view.
class StringListVisualizer final : public THtScriptDebuggerVisualizer {
public:
  // Builds an HTML fragment for the debugger. The integer parameter is left unnamed because the
  // output doesn't depend on it.
  std::u16string GetVariableValue(const TExVariable& variable, int) override {
    // AsObject is asked only of a value that holds an object. Any other type becomes a null
    // pointer, so a number, a nil and an object that is no string list all take the "nil" exit
    // below.
    const auto* list = dynamic_cast<const TStrings*>(
        variable.FValue.Type() == varObject ? variable.FValue.AsObject() : nullptr);
    if (!list)
      return u"nil";
    std::u16string html;
    // Stops after 21 lines, indexes 0 to 20, so a huge list can't flood the view. The texts are
    // encoded because they are script data and may contain markup characters; the index needs no
    // encoding.
    for (int32_t i = 0; i < std::min<int32_t>(list->Count(), 21); ++i)
      html += u"<span style=\"color:blue\">" + IntToText(i) + u"</span> " +
              HtmlEncode(list->Get(i)) + u"<br>";
    return html;
  }
};

} // namespace

// Fills one engine with the constants and classes of the library. Each base class is registered
// ahead of the classes that name it as their parent: TStrings before TStringList, TList before
// TObjectList. The text beside each entry is the declaration scripts see, so its parameters and
// result must agree with the C++ callable next to it.
void RegisterLibraryClasses(THtScriptParser& g) {
  RegisterVisualizer(u"TStringList", std::make_unique<StringListVisualizer>());
  // The shift states of key and mouse events, each a byte.
  const char16_t* const shiftStates[] = {u"ssShift", u"ssAlt",    u"ssCtrl",   u"ssLeft",
                                         u"ssRight", u"ssMiddle", u"ssDouble", u"ssTouch",
                                         u"ssPen",   u"ssCommand"};
  // The value is the position in the array, from ssShift = 0 to ssCommand = 9. The bound is
  // written out, so it has to change together with the array.
  for (int i = 0; i < 10; ++i)
    g.RegisterConst(shiftStates[i], Variant::OfInt(varByte, i));
  // The names stand in the order of TDuplicates, whose values run from 0 to 2; the Duplicates
  // property converts between such integers and the enum.
  RegisterEnum(g, {u"dupIgnore", u"dupAccept", u"dupError"});
  // These follow the order of TListAssignOp, with laCopy as 0, which is also the default operator
  // of TList's Assign.
  RegisterEnum(g, {u"laCopy", u"laAnd", u"laOr", u"laXor", u"laSrcUnique", u"laDestUnique"});
  // There is no constructor here, so scripts create a TStringList and use these members through
  // it. Calls through a member pointer stay virtual: Add and Put on a sorted list reach the
  // overrides of TStringList. Lambdas are used where an adapter is needed, for example to refuse
  // nil or to turn a single character into a string.
  RegisterScriptClass<TStrings>(u"TStrings", g)
      .Method(u"Add(s: string): integer", &TStrings::Add)
      .Method(u"AddObject(s: string; AObject: TObject): integer", &TStrings::AddObject)
      .Method(u"Append(s: string)", [](TStrings& self, u16string s) { self.Add(std::move(s)); })
      .Method(u"AddPair(const Name, Value: string): TStrings",
              [](TStrings& self, u16string name, u16string value) {
                // The separator is the one set at this moment: name "a" and value "1" give "a=1",
                // or "a:1" after NameValueSeparator was set to ":". A later change of the
                // separator doesn't rewrite the line. The list itself is returned, so a script can
                // chain calls.
                self.Add(name + self.NameValueSeparator + value);
                return &self;
              })
      .Method(u"AddStrings(Strings: TStrings)",
              [](TStrings& self, TStrings* other) { self.AddStrings(Required(other)); })
      .Method(u"AddStrings(Strings: array of string)",
              [](TStrings& self, Variant texts) {
                // The whole array is converted before the first Add, so a value that is no array
                // raises an error while the list is still unchanged. The texts can be moved out
                // because the vector is a temporary of this loop.
                for (auto& s : TextArray(texts))
                  self.Add(std::move(s));
              })
      .Method(u"Assign(Source: TStrings)",
              [](TStrings& self, TStrings* other) { self.Assign(Required(other)); })
      .Method(u"Equals(Strings: TStrings): boolean",
              [](TStrings& self, TStrings* other) { return other && self.Equals(*other); })
      .Method(u"Insert(Index: integer; s: string)", &TStrings::Insert)
      .Method(u"InsertObject(Index: integer; s: string; AObject: TObject)", &TStrings::InsertObject)
      .Method(u"Delete(Index: integer)", &TStrings::Delete)
      .Method(u"Clear()", &TStrings::Clear)
      .Method(u"IndexOf(s: string): integer",
              [](TStrings& self, const u16string& s) { return self.IndexOf(s); })
      .Method(u"IndexOfName(Name: string): integer",
              [](TStrings& self, const u16string& name) { return self.IndexOfName(name); })
      .Method(u"IndexOfObject(AObject: TObject): integer",
              [](TStrings& self, TObject* o) { return self.IndexOfObject(o); })
      .Method(u"Exchange(Index1, Index2: integer)", &TStrings::Exchange)
      .Method(u"Move(CurIndex, NewIndex: integer)", &TStrings::Move)
      .Method(u"BeginUpdate()", &TStrings::BeginUpdate)
      .Method(u"EndUpdate()", &TStrings::EndUpdate)
      .Method(u"GetText(): string", &TStrings::GetText)
      .Method(u"SetText(Text: string)", [](TStrings& self, u16string text) { self.SetText(text); })
      .Method(u"ToStringArray(): array of string",
              [](TStrings& self) {
                // The element type is set before any item is added, so an empty list also gives an
                // array of strings and not an untyped one.
                VarArray a;
                a.ElementType = varUString;
                for (int32_t i = 0; i < self.Count(); ++i)
                  a.Items.push_back(Variant(self.Get(i)));
                return Variant::OfArray(std::move(a));
              })
      .Method(u"LoadFromFile(FileName: string)",
              [](TStrings& self, u16string name) { self.LoadFromFile(name); })
      .Method(u"SaveToFile(FileName: string)",
              [](TStrings& self, u16string name) { self.SaveToFile(name); })
      .Property(u"Count", u"integer", &TStrings::Count)
      .Property(u"Capacity", u"integer", &TStrings::Capacity, &TStrings::SetCapacity)
      .Property(u"Text", u"string", &TStrings::GetText,
                [](TStrings& self, u16string text) { self.SetText(text); })
      .Property(u"CommaText", u"string", &TStrings::GetCommaText,
                [](TStrings& self, u16string text) { self.SetCommaText(text); })
      .Property(u"DelimitedText", u"string", &TStrings::GetDelimitedText,
                [](TStrings& self, u16string text) { self.SetDelimitedText(text); })
      .Property(
          u"Delimiter", u"string", [](TStrings& self) { return u16string(1, self.Delimiter); },
          [](TStrings& self, u16string c) { self.Delimiter = OneCharacter(c); })
      .Property(
          u"QuoteChar", u"string", [](TStrings& self) { return u16string(1, self.QuoteChar); },
          [](TStrings& self, u16string c) { self.QuoteChar = OneCharacter(c); })
      .Property(
          u"NameValueSeparator", u"string",
          [](TStrings& self) { return u16string(1, self.NameValueSeparator); },
          [](TStrings& self, u16string c) { self.NameValueSeparator = OneCharacter(c); })
      .Field(u"StrictDelimiter", u"boolean", &TStrings::StrictDelimiter)
      .Field(u"LineBreak", u"string", &TStrings::LineBreak)
      .Field(u"TrailingLineBreak", u"boolean", &TStrings::TrailingLineBreak)
      .Property(u"UpdateCount", u"integer", [](TStrings& self) { return self.UpdateCount; })
      .IndexedProperty(u"Strings", u"string", u"integer", &TStrings::Get, &TStrings::Put,
                       TDefaultProperty::Yes)
      .IndexedProperty(u"Objects", u"TObject", u"integer", &TStrings::GetObject,
                       &TStrings::PutObject)
      .IndexedProperty(
          u"Values", u"string", u"string",
          [](TStrings& self, const u16string& name) { return self.GetValue(name); },
          [](TStrings& self, u16string name, u16string value) { self.SetValue(name, value); })
      .IndexedProperty(
          u"ValueFromIndex", u"string", u"integer", &TStrings::ValueFromIndex,
          [](TStrings& self, int32_t i, u16string value) { self.SetValueFromIndex(i, value); })
      .IndexedProperty(u"Names", u"string", u"integer", &TStrings::Name)
      .IndexedProperty(u"KeyNames", u"string", u"integer",
                       [](TStrings& self, int32_t i) {
                         // An empty name has two causes that must be told apart. A line "=x" has a
                         // separator and an empty name, so the result is empty. A line "abc" has
                         // no separator at all, so the whole line counts as its key name.
                         const u16string name = self.Name(i);
                         return name.empty() &&
                                        self.Get(i).find(self.NameValueSeparator) == u16string::npos
                                    ? self.Get(i)
                                    : name;
                       })
      .SeeOnlyArguments({u"indexof", u"indexofname", u"indexofobject", u"count", u"strings",
                         u"objects", u"values", u"valuefromindex", u"names", u"keynames"})
      .Enumerator<TIndexEnumerator<TStrings>>();
  // Naming TStrings as the parent gives scripts its members here too, so this block adds just what
  // sorting, look-up and change events need.
  RegisterScriptClass<TStringList, TStrings>(u"TStringList", g)
      .Constructor(u"Create()", [] { return std::make_unique<TStringList>(); })
      .Method(u"Sort()", &TStringList::Sort)
      .Method(
          u"CustomSort(Compare: TStringListSortCompare)",
          [](TStringList& self, TObject* routine) {
            // Checked before sorting starts, so a wrong argument raises an error with the list
            // untouched.
            TScriptFunc& compare = Routine(routine);
            // The script gets the list and two indexes, not two texts. It may read lines, objects
            // or both through them, because the list keeps its old order until the sort is done.
            // Capturing by reference is enough, as the comparison is used only during this call.
            self.CustomSort([&](int32_t a, int32_t b) {
              return CallBack(compare, {ObjectToVar(&self), Variant(a), Variant(b)}).AsInteger();
            });
          })
      .Method(
          u"Find(const S: string; var Index: integer): boolean",
          [](TStringList& self, const u16string& s, int32_t& index) { return self.Find(s, index); })
      .SeeOnlyArguments({u"find"})
      .Property(u"Sorted", u"boolean", &TStringList::GetSorted, &TStringList::SetSorted)
      .Property(u"CaseSensitive", u"boolean", &TStringList::GetCaseSensitive,
                &TStringList::SetCaseSensitive)
      .Property(
          u"Duplicates", u"integer",
          [](TStringList& self) { return static_cast<int32_t>(self.Duplicates); },
          [](TStringList& self, int32_t d) {
            // The enum has int32_t beneath it and would hold any integer, so the range is checked
            // before the cast. A value of 3 or -1 raises an error and the old setting stays.
            if (d < dupIgnore || d > dupError)
              throw EVariantError("Invalid duplicates value (" + std::to_string(d) + ")");
            self.Duplicates = static_cast<TDuplicates>(d);
          })
      .Event(u"OnChange", &TStringList::OnChange)
      .Event(u"OnChanging", &TStringList::OnChanging);

  // Objects pass in and out as plain pointers while the list keeps handles, so putting an object
  // in a list doesn't prolong its life. Expand changes nothing and returns the list, and Items is
  // the default property, so a script can write list[i].
  RegisterScriptClass<TList>(u"TList", g)
      .Constructor(u"Create()", [] { return std::make_unique<TList>(); })
      .Method(u"Add(Item: TObject): integer", &TList::Add)
      .Method(u"Insert(Index: integer; Item: TObject)", &TList::Insert)
      .Method(u"Delete(Index: integer)", &TList::Delete)
      .Method(u"Remove(Item: TObject): integer", &TList::Remove)
      .Method(u"Extract(Item: TObject): TObject", &TList::Extract)
      .Method(u"IndexOf(Item: TObject): integer", &TList::IndexOf)
      .Method(u"First(): TObject", &TList::First)
      .Method(u"Last(): TObject", &TList::Last)
      .Method(u"Exchange(Index1, Index2: integer)", &TList::Exchange)
      .Method(u"Move(CurIndex, NewIndex: integer)", &TList::Move)
      .Method(u"Pack()", &TList::Pack)
      .Method(u"Expand(): TList", [](TList& self) { return &self; })
      .Method(u"Clear()", &TList::Clear)
      .Method(u"Sort(Compare: TListSortCompare)",
              [](TList& self, TObject* routine) {
                // As in CustomSort, the routine is checked before any item moves.
                TScriptFunc& compare = Routine(routine);
                // Unlike CustomSort, the comparison gets the two items themselves. Either may be
                // nil, when nil was added or the object was freed meanwhile, so the script routine
                // has to cope with nil.
                self.Sort([&](TObject* a, TObject* b) {
                  return CallBack(compare, {ObjectToVar(a), ObjectToVar(b)}).AsInteger();
                });
              })
      .Method(u"Assign(ListA: TList; AOperator: integer = 0; ListB: TList = nil)",
              [](TList& self, TList* a, int32_t op, TList* b) {
                // With the defaults, operator 0 is laCopy and there is no ListB, so Assign(a)
                // makes this list a copy of a.
                self.Assign(a, static_cast<TListAssignOp>(op), b);
              })
      .Method(u"addList(aList: TList; i: integer=0; o: TList=nil)",
              [](TList& self, TList* a, int32_t op, TList* b) {
                // The same operation as Assign, with the same defaults, under a second name.
                self.Assign(a, static_cast<TListAssignOp>(op), b);
              })
      .Property(u"Count", u"integer", &TList::Count, &TList::SetCount)
      .Property(u"Capacity", u"integer", &TList::Capacity, &TList::SetCapacity)
      .IndexedProperty(u"Items", u"TObject", u"integer", &TList::Get, &TList::Put,
                       TDefaultProperty::Yes)
      .Enumerator<TIndexEnumerator<TList>>();
  // Adds only a constructor; everything else comes from TList, including that the items are not
  // owned.
  RegisterScriptClass<TObjectList, TList>(u"TObjectList", g).Constructor(u"Create()", [] {
    return std::make_unique<TObjectList>();
  });
  // Items come back as raw pointers: the collection owns them, the script never frees them.
  RegisterScriptClass<TCollectionItem>(u"TCollectionItem", g)
      .Property(u"Collection", u"TCollection",
                [](TCollectionItem& self) { return self.Collection; })
      .Property(u"Index", u"integer", &TCollectionItem::Index)
      .Property(u"ID", u"integer", [](TCollectionItem& self) { return self.ID; });
  // Items has no setter, because the collection alone makes its items: a script gets new ones from
  // Add or Insert and can't put in an object of its own. Items is the default property, so
  // collection[i] works.
  RegisterScriptClass<TCollection>(u"TCollection", g)
      .Constructor(u"Create(ItemClass: TObject)",
                   [](TObject* itemClass) { return std::make_unique<TCollection>(itemClass); })
      .Method(u"Add(): TCollectionItem", &TCollection::Add)
      .Method(u"Insert(Index: integer): TCollectionItem", &TCollection::Insert)
      .Method(u"Delete(Index: integer)", &TCollection::Delete)
      .Method(u"Clear()", &TCollection::Clear)
      .Property(u"Count", u"integer", &TCollection::Count)
      .Property(u"ItemClass", u"TObject", &TCollection::ItemClass)
      .IndexedProperty(u"Items", u"TCollectionItem", u"integer", &TCollection::Get, nullptr,
                       TDefaultProperty::Yes);
  // Stores handles, so the stack doesn't keep its objects alive. Pop on an empty stack raises an
  // error, while Peek answers nil; a nil can also mean that nil was pushed or that the object was
  // freed since.
  RegisterScriptClass<TObjectStack>(u"TObjectStack", g)
      .Constructor(u"Create()", [] { return std::make_unique<TObjectStack>(); })
      .Method(u"Push(AObject: TObject)",
              [](TObjectStack& self, TObject* o) { self.Items.push_back(HandleOfObject(o)); })
      .Method(u"Pop(): TObject",
              [](TObjectStack& self) {
                // The test has to come first, since back() of an empty vector is undefined.
                if (self.Items.empty())
                  throw EVariantError("Stack is empty");
                // The object is looked up before pop_back removes the handle it is found by.
                TObject* o = ObjectOfHandle(self.Items.back());
                self.Items.pop_back();
                return o;
              })
      .Method(u"Peek(): TObject",
              [](TObjectStack& self) {
                return self.Items.empty() ? nullptr : ObjectOfHandle(self.Items.back());
              })
      .Method(u"Count(): integer",
              [](TObjectStack& self) { return static_cast<int32_t>(self.Items.size()); });
  // Works like the stack but takes from the other end: after pushing A and then B, Pop gives A. A
  // deque is used because it removes its first element without moving the rest.
  RegisterScriptClass<TObjectQueue>(u"TObjectQueue", g)
      .Constructor(u"Create()", [] { return std::make_unique<TObjectQueue>(); })
      .Method(u"Push(AObject: TObject)",
              [](TObjectQueue& self, TObject* o) { self.Items.push_back(HandleOfObject(o)); })
      .Method(u"Pop(): TObject",
              [](TObjectQueue& self) {
                // front() of an empty deque is undefined, so this test comes before it.
                if (self.Items.empty())
                  throw EVariantError("Queue is empty");
                TObject* o = ObjectOfHandle(self.Items.front());
                self.Items.pop_front();
                return o;
              })
      .Method(u"Peek(): TObject",
              [](TObjectQueue& self) {
                return self.Items.empty() ? nullptr : ObjectOfHandle(self.Items.front());
              })
      .Method(u"Count(): integer",
              [](TObjectQueue& self) { return static_cast<int32_t>(self.Items.size()); });
  // Reading and writing treat the end of the set differently: a read past it answers false, a
  // write past it makes the set longer. Both the Size setter and the write stop at 1 << 24 =
  // 16,777,216 bits, so one wrong index in a script can't claim huge memory.
  RegisterScriptClass<TBits>(u"TBits", g)
      .Constructor(u"Create()", [] { return std::make_unique<TBits>(); })
      .Property(
          u"Size", u"integer", [](TBits& self) { return static_cast<int32_t>(self.Bits.size()); },
          [](TBits& self, int32_t size) {
            // A negative size has to be caught here, because resize takes an unsigned count and
            // would see an enormous one. Growing adds false bits; shrinking drops the bits beyond
            // the new size.
            if (size < 0 || size > (1 << 24))
              throw EVariantError("Bits index out of range");
            self.Bits.resize(size);
          })
      .IndexedProperty(
          u"Bits", u"boolean", u"integer",
          [](TBits& self, int32_t i) {
            // The two range tests come before the element access and short-circuit it, so an index
            // outside the set, negative ones included, reads as false.
            return i >= 0 && i < static_cast<int32_t>(self.Bits.size()) && self.Bits[i];
          },
          [](TBits& self, int32_t i, bool value) {
            // The limit itself is refused as an index although it is allowed as a size: the last
            // index, 16,777,215, already makes the set 16,777,216 bits long.
            if (i < 0 || i >= (1 << 24))
              throw EVariantError("Bits index out of range");
            // With 3 bits held, writing index 10 makes the size 11 and leaves bits 3 to 9 false.
            // Writing false past the end lengthens the set as well.
            if (i >= static_cast<int32_t>(self.Bits.size()))
              self.Bits.resize(i + 1);
            self.Bits[i] = value;
          },
          TDefaultProperty::Yes);

  // The constructor and free() together keep one owner for each component: either the engine's
  // ScriptObjects or the component given as AOwner.
  RegisterScriptClass<TComponent>(u"TComponent", g)
      // Controls registered below TComponent inherit this: TButton.Create(self) makes a
      // TButton that its owner frees.
      .InitConstructor(u"Create(AOwner: TObject)",
                       [](THtScriptParser& p, const TScriptFunc& f, TObject* made, TSlot* args,
                          int count, Variant&) {
                         // A nil owner, or an object that is no component, gives null here. The
                         // new object then stays with the engine, as one made without an owner
                         // does.
                         auto* parent = dynamic_cast<TComponent*>(
                             VarToObject(HostArgument(f, args, count, 0)));
                         auto* component = dynamic_cast<TComponent*>(made);
                         if (!parent || !component)
                           return;
                         // The engine has to let go before the owner takes over, or two owning
                         // pointers would free the same object. The released pointer isn't lost:
                         // `component` points to the same object and is wrapped again in the next
                         // statement.
                         p.TakeObject(made).release(); // the owner's from now on
                         TComponent::Adopt(*parent, std::unique_ptr<TComponent>(component));
                       })
      .RawMethod(
          u"free()",
          [](THtScriptParser& p, const TScriptFunc&, TObject* instance, TSlot*, int, Variant&) {
            // An owned component leaves its owner; any other goes as the root class frees.
            if (TComponent::FreeOwned(dynamic_cast<TComponent*>(instance)))
              return;
            // Erasing the owning pointer is what frees the object. The comparison is by address,
            // so just this instance goes, and nothing happens when the engine doesn't hold it.
            std::erase_if(p.ScriptObjects,
                          [instance](const auto& o) { return o.get() == instance; });
          },
          TMethodKind::Destructor)
      .Method(u"FindComponent(const AName: string): TComponent",
              [](TComponent& c, u16string name) { return c.FindComponent(name); })
      .Field(u"Name", u"string", &TComponent::Name)
      .Property(u"Owner", u"TComponent", [](TComponent& c) { return c.Owner; })
      .Property(u"ComponentCount", u"integer",
                [](TComponent& c) { return static_cast<int32_t>(c.Components.size()); })
      .IndexedProperty(u"Components", u"TComponent", u"integer", [](TComponent& c, int32_t i) {
        // Checked before the access, because operator[] of a vector does no check of its own. The
        // valid range is 0 to ComponentCount - 1, so a component without children refuses every
        // index.
        if (i < 0 || i >= static_cast<int32_t>(c.Components.size()))
          ComponentIndexError(i);
        // Hands out a plain pointer; ownership stays with the parent component.
        return c.Components[i].get();
      });
  // Makes a new list that passes to the caller, for the forms of ReadSections and ReadSection that
  // return one. The lambdas below capture it by value, since they are called long after this
  // function has returned.
  auto strings = [](const std::vector<u16string>& items) {
    auto list = std::make_unique<TStringList>();
    for (const auto& s : items)
      list->Add(s);
    return list;
  };
  // The counterpart for a list the script already has. The old lines are removed first, so the
  // list ends up with the new items only. The items come in a vector of their own, so clearing the
  // list can't affect them.
  auto fill = [](TStrings* list, const std::vector<u16string>& items) {
    if (!list)
      throw EVariantError("Object is nul");
    list->Clear();
    for (const auto& s : items)
      list->Add(s);
  };
  // Changes made through these methods stay in memory until UpdateFile is called. ReadSections and
  // ReadSection each exist in two forms under one name, told apart by whether the script passes a
  // list to fill.
  RegisterScriptClass<TIniFile>(u"TIniFile", g)
      .Constructor(u"Create(const FileName: string)",
                   [](u16string name) { return std::make_unique<TIniFile>(std::move(name)); })
      .Method(u"ReadString(const Section, Ident, Default: string): string",
              [](TIniFile& self, u16string s, u16string i, u16string d) {
                // Picks the overload with three arguments, which returns the default text where
                // the other returns an empty optional.
                return self.ReadString(s, i, d);
              })
      .Method(
          u"WriteString(const Section, Ident, Value: String)",
          [](TIniFile& self, u16string s, u16string i, u16string v) { self.WriteString(s, i, v); })
      .Method(u"ReadInteger(const Section, Ident: string; Default: Integer): Integer",
              [](TIniFile& self, u16string s, u16string i, int32_t d) {
                // The default travels as text, so a missing key with default 5 is read as "5" and
                // converted back to 5. Text that raises EVariantError on conversion gives the
                // default too, so a damaged setting doesn't stop the script. Other exceptions pass
                // through.
                try {
                  return Variant(self.ReadString(s, i, IntToText(d))).AsInteger();
                } catch (const EVariantError&) {
                  return d;
                }
              })
      .Method(u"WriteInteger(const Section, Ident: string; Value: Integer)",
              [](TIniFile& self, u16string s, u16string i, int32_t v) {
                self.WriteString(s, i, IntToText(v));
              })
      .Method(u"ReadBool(const Section, Ident: string; Default: Boolean): Boolean",
              [](TIniFile& self, u16string s, u16string i, bool d) {
                // Only "0" and "false", in any case, count as false. Other text such as "yes" or
                // "2" is true, whatever the default says; the default matters only when no value
                // is found.
                const u16string v = self.ReadString(s, i, d ? u"1" : u"0");
                return v != u"0" && !SameText(v, u"false");
              })
      .Method(u"WriteBool(const Section, Ident: string; Value: Boolean)",
              [](TIniFile& self, u16string s, u16string i, bool v) {
                // Written as "1" or "0", the forms ReadBool also uses for its default, so a stored
                // value reads back unchanged.
                self.WriteString(s, i, v ? u"1" : u"0");
              })
      .Method(u"SectionExists(const Section: string): Boolean",
              [](TIniFile& self, u16string s) { return self.SectionExists(s); })
      .Method(u"ValueExists(const Section, Ident: string): Boolean",
              [](TIniFile& self, u16string s, u16string i) { return self.ValueExists(s, i); })
      .Method(u"DeleteKey(const Section, Ident: String)",
              [](TIniFile& self, u16string s, u16string i) { self.DeleteKey(s, i); })
      .Method(u"EraseSection(const Section: string)",
              [](TIniFile& self, u16string s) { self.EraseSection(s); })
      .Method(u"ReadSections(): TStringList",
              [strings](TIniFile& self) { return strings(self.Sections()); })
      .Method(u"ReadSection(const Section: string): TStringList",
              [strings](TIniFile& self, u16string s) { return strings(self.Keys(s)); })
      // The platform's own forms fill a list the script gives.
      .Method(u"ReadSections(Strings: TStrings)",
              [fill](TIniFile& self, TStrings* list) { fill(list, self.Sections()); })
      .Method(u"ReadSection(const Section: string; Strings: TStrings)",
              [fill](TIniFile& self, u16string s, TStrings* list) { fill(list, self.Keys(s)); })
      .Method(u"ReadSectionValues(const Section: string; Strings: TStrings)",
              [fill](TIniFile& self, u16string s, TStrings* list) {
                // The lines are collected before the target list is touched. They are joined with
                // a fixed "=", whatever NameValueSeparator that list has, so a list with another
                // separator won't split them into names and values.
                std::vector<u16string> lines;
                for (const auto& key : self.Keys(s))
                  lines.push_back(key + u"=" + self.ReadString(s, key, u""));
                fill(list, lines);
              })
      .Method(u"UpdateFile(): boolean", &TIniFile::UpdateFile)
      .Property(u"FileName", u"string", [](TIniFile& self) { return self.FileName; });
}

// Lets a script create and drive another engine: it is made from a script text, run, and then
// asked for variables, expressions or functions by name. Each such object is a full
// THtScriptParser of its own, made by the constructor below.
void RegisterEngineClass(THtScriptParser& g) {
  RegisterScriptClass<THtScriptParser>(u"THtScriptParser", g)
      .Constructor(
          u"Create(Script: hstring)",
          [](u16string text) { return std::make_unique<THtScriptParser>(std::move(text)); })
      .Method(u"Run()", &THtScriptParser::Run)
      .Method(u"Evaluate(Expression: string): variant",
              [](THtScriptParser& e, u16string text) { return e.Evaluate(text); })
      .Method(u"GetVar(Name: string): variant",
              [](THtScriptParser& e, u16string name) { return e.GetVar(name); })
      .Method(u"SetVar(Name: string; Value: variant)",
              [](THtScriptParser& e, u16string name, Variant v) { e.SetVar(name, v); })
      .Method(u"RunFunction(Name: string; Params: variant): variant",
              [](THtScriptParser& e, u16string name, Variant params) {
                // Spreads one script value into an argument list. An array [1, 2] becomes two
                // arguments, an empty or null value none, and any other value a single one. To
                // pass an array as one argument, the script has to wrap it in another array, as in
                // [[1, 2]].
                std::vector<Variant> list;
                if (params.IsArray())
                  list = params.RawArray().Items;
                else if (!params.IsEmptyOrNull())
                  list.push_back(params);
                return e.RunFunction(name, list);
              })
      .Method(u"Halt()", &THtScriptParser::Halt);
}

} // namespace qev::client
