// The library's container and ini-file classes, and their registration for scripts.
#include "client/scripter/htscriptparse.library.classes.h"

#include "client/scripter/htscriptparse.library.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/filebytes.h"
#include "common/fspath.h"
#include "common/utf.h"

#include <algorithm>

namespace qev::client {

namespace {

using std::u16string;

// Larger settings or list files are refused rather than read into memory.
constexpr size_t MaxTextFileBytes = 16u << 20;

[[noreturn]] void IndexError(int32_t index) {
  throw EVariantError("List index out of bounds (" + std::to_string(index) + ")");
}

std::filesystem::path PathOf(const u16string& name) {
  return common::PathFromUtf8(common::Utf16ToUtf8(name));
}

std::vector<u16string> SplitLines(const u16string& text) {
  std::vector<u16string> lines;
  u16string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      lines.push_back(std::move(line));
      line.clear();
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
        ++i;
      continue;
    }
    line += c;
  }
  if (!line.empty())
    lines.push_back(std::move(line));
  return lines;
}

u16string Trimmed(const u16string& s) {
  size_t from = 0, to = s.size();
  while (from < to && s[from] <= u' ')
    ++from;
  while (to > from && s[to - 1] <= u' ')
    --to;
  return s.substr(from, to - from);
}

template <typename T> class TIndexEnumerator : public THtScriptEnumerator {
public:
  explicit TIndexEnumerator(T& list) : fList(list) {}
  bool Next() override { return ++fIndex < fList.Count(); }
  void GetCurrent(Variant& value) override;

private:
  T& fList;
  int32_t fIndex = -1;
};

template <> void TIndexEnumerator<TStrings>::GetCurrent(Variant& value) {
  value = Variant(fList.Get(fIndex));
}
template <> void TIndexEnumerator<TList>::GetCurrent(Variant& value) {
  value = ObjectToVar(fList.Get(fIndex));
}

} // namespace

bool TStrings::InheritsFrom(std::u16string_view name) const {
  return SameText(name, u"TStrings") || TObject::InheritsFrom(name);
}

void TStrings::CheckIndex(int32_t index, bool allowEnd) const {
  if (index < 0 || index > Count() || (index == Count() && !allowEnd))
    IndexError(index);
}

int32_t TStrings::Add(u16string s) {
  fItems.push_back(std::move(s));
  return Count() - 1;
}

void TStrings::Insert(int32_t index, u16string s) {
  CheckIndex(index, true);
  fItems.insert(fItems.begin() + index, std::move(s));
}

void TStrings::Delete(int32_t index) {
  CheckIndex(index);
  fItems.erase(fItems.begin() + index);
}

int32_t TStrings::IndexOf(const u16string& s) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameText(fItems[i], s))
      return i;
  return -1;
}

u16string TStrings::Get(int32_t index) const {
  CheckIndex(index);
  return fItems[index];
}

void TStrings::Put(int32_t index, u16string s) {
  CheckIndex(index);
  fItems[index] = std::move(s);
}

void TStrings::Exchange(int32_t a, int32_t b) {
  CheckIndex(a);
  CheckIndex(b);
  std::swap(fItems[a], fItems[b]);
}

u16string TStrings::GetText() const {
  u16string text;
  for (const auto& s : fItems)
    text += s + u"\r\n";
  return text;
}

void TStrings::SetText(const u16string& text) {
  fItems = SplitLines(text);
}

u16string TStrings::GetCommaText() const {
  u16string text;
  for (const auto& s : fItems) {
    if (!text.empty())
      text += u',';
    const bool quote = s.empty() || s.find_first_of(u" ,\"") != u16string::npos;
    if (!quote) {
      text += s;
      continue;
    }
    text += u'"';
    for (char16_t c : s) {
      if (c == u'"')
        text += u'"';
      text += c;
    }
    text += u'"';
  }
  return text;
}

void TStrings::SetCommaText(const u16string& text) {
  fItems.clear();
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == u' ')
      ++i;
    u16string item;
    if (i < text.size() && text[i] == u'"') {
      for (++i; i < text.size(); ++i) {
        if (text[i] == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
          item += u'"';
          ++i;
        } else if (text[i] == u'"') {
          ++i;
          break;
        } else {
          item += text[i];
        }
      }
    }
    while (i < text.size() && text[i] != u',' && text[i] != u' ')
      item += text[i++];
    fItems.push_back(std::move(item));
    while (i < text.size() && (text[i] == u' ' || text[i] == u','))
      ++i;
  }
}

u16string TStrings::GetValue(const u16string& name) const {
  for (const auto& s : fItems) {
    const size_t eq = s.find(u'=');
    if (eq != u16string::npos && SameText(s.substr(0, eq), name))
      return s.substr(eq + 1);
  }
  return {};
}

void TStrings::SetValue(const u16string& name, const u16string& value) {
  for (auto& s : fItems) {
    const size_t eq = s.find(u'=');
    if (eq != u16string::npos && SameText(s.substr(0, eq), name)) {
      s = name + u"=" + value;
      return;
    }
  }
  Add(name + u"=" + value);
}

u16string TStrings::Name(int32_t index) const {
  const u16string s = Get(index);
  const size_t eq = s.find(u'=');
  return eq == u16string::npos ? u16string() : s.substr(0, eq);
}

void TStrings::LoadFromFile(const u16string& fileName) {
  auto bytes = common::ReadFileBytes(PathOf(fileName), MaxTextFileBytes);
  if (!bytes)
    throw EVariantError("Cannot open file \"" + common::Utf16ToUtf8(fileName) + "\"");
  std::string_view text = *bytes;
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    text.remove_prefix(3);
  SetText(common::Utf8ToUtf16(text));
}

void TStrings::SaveToFile(const u16string& fileName) const {
  if (auto r = common::WriteFileReplacing(PathOf(fileName), common::Utf16ToUtf8(GetText())); !r)
    throw EVariantError("Cannot create file \"" + common::Utf16ToUtf8(fileName) + "\": " + r.Error);
}

bool TStringList::InheritsFrom(std::u16string_view name) const {
  return SameText(name, u"TStringList") || TStrings::InheritsFrom(name);
}

int32_t TStringList::Add(u16string s) {
  if (!Sorted)
    return TStrings::Add(std::move(s));
  auto less = [this](const u16string& a, const u16string& b) {
    return CaseSensitive ? a < b : LowerName(a) < LowerName(b);
  };
  auto at = std::upper_bound(fItems.begin(), fItems.end(), s, less);
  const auto index = static_cast<int32_t>(at - fItems.begin());
  fItems.insert(at, std::move(s));
  return index;
}

void TStringList::Sort() {
  std::stable_sort(fItems.begin(), fItems.end(), [this](const u16string& a, const u16string& b) {
    return CaseSensitive ? a < b : LowerName(a) < LowerName(b);
  });
}

void TList::CheckIndex(int32_t index) const {
  if (index < 0 || index >= Count())
    IndexError(index);
}

int32_t TList::Add(TObject* item) {
  fItems.push_back(HandleOfObject(item));
  return Count() - 1;
}

void TList::Delete(int32_t index) {
  CheckIndex(index);
  fItems.erase(fItems.begin() + index);
}

int32_t TList::Remove(TObject* item) {
  const int32_t index = IndexOf(item);
  if (index >= 0)
    Delete(index);
  return index;
}

int32_t TList::IndexOf(TObject* item) const {
  const uint32_t handle = HandleOfObject(item);
  auto it = std::find(fItems.begin(), fItems.end(), handle);
  return it == fItems.end() ? -1 : static_cast<int32_t>(it - fItems.begin());
}

TObject* TList::Get(int32_t index) const {
  CheckIndex(index);
  return ObjectOfHandle(fItems[index]);
}

void TList::Put(int32_t index, TObject* item) {
  CheckIndex(index);
  fItems[index] = HandleOfObject(item);
}

int32_t TList::Count() const {
  return static_cast<int32_t>(fItems.size());
}

void TList::AddList(TList* other, int32_t op, TList* second) {
  if (!other)
    return;
  std::vector<uint32_t> source = other->fItems;
  if (second) {
    // Two sources: this list becomes their union (op 1), or their intersection (op 0).
    fItems = source;
    for (uint32_t h : second->fItems)
      if (op == 1 && std::find(fItems.begin(), fItems.end(), h) == fItems.end())
        fItems.push_back(h);
    if (op == 0)
      std::erase_if(fItems, [&](uint32_t h) {
        return std::find(second->fItems.begin(), second->fItems.end(), h) == second->fItems.end();
      });
    return;
  }
  if (op == 0)
    fItems = source; // copy
  else
    fItems.insert(fItems.end(), source.begin(), source.end()); // append
}

int32_t TCollectionItem::Index() const {
  return Collection->IndexOf(this);
}

TCollection::TCollection(TObject* itemClass) : fItemClass(HandleOfObject(itemClass)) {
  // Scripts declare no classes and the library has no descendants of the item class, so it is
  // the only class whose instances a collection can make.
  auto* cls = dynamic_cast<TScriptClass*>(itemClass);
  if (cls && SameText(cls->Name, u"TCollectionItem"))
    return;
  throw EVariantError("TCollectionItem class expected");
}

TObject* TCollection::ItemClass() const {
  return ObjectOfHandle(fItemClass);
}

void TCollection::CheckIndex(int32_t index, bool allowEnd) const {
  if (index < 0 || index > Count() || (index == Count() && !allowEnd))
    IndexError(index);
}

TCollectionItem* TCollection::Add() {
  return Insert(Count());
}

TCollectionItem* TCollection::Insert(int32_t index) {
  CheckIndex(index, true);
  auto item = std::make_unique<TCollectionItem>(*this, fNextID++);
  return fItems.insert(fItems.begin() + index, std::move(item))->get();
}

void TCollection::Delete(int32_t index) {
  CheckIndex(index);
  fItems.erase(fItems.begin() + index);
}

TCollectionItem* TCollection::Get(int32_t index) const {
  CheckIndex(index);
  return fItems[index].get();
}

int32_t TCollection::IndexOf(const TCollectionItem* item) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (fItems[i].get() == item)
      return i;
  return -1;
}

bool TComponent::InheritsFrom(std::u16string_view name) const {
  return SameText(name, u"TComponent") || TObject::InheritsFrom(name);
}

void TComponent::Adopt(TComponent& owner, std::unique_ptr<TComponent> component) {
  component->Owner = &owner;
  owner.Components.push_back(std::move(component));
}

bool TComponent::FreeOwned(TComponent* component) {
  if (!component || !component->Owner)
    return false;
  auto& siblings = component->Owner->Components;
  std::erase_if(siblings, [component](const auto& c) { return c.get() == component; });
  return true;
}

TComponent* TComponent::FindComponent(const u16string& name) const {
  for (const auto& c : Components)
    if (SameText(c->Name, name))
      return c.get();
  return nullptr;
}

TIniFile::TIniFile(u16string fileName) : FileName(std::move(fileName)) {
  auto bytes = common::ReadFileBytes(PathOf(FileName), MaxTextFileBytes);
  if (!bytes)
    return; // a missing file reads as empty, as settings that were never saved
  std::string_view text = *bytes;
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    text.remove_prefix(3);
  TSection* current = nullptr;
  for (const u16string& raw : SplitLines(common::Utf8ToUtf16(text))) {
    const u16string line = Trimmed(raw);
    if (line.empty() || line[0] == u';')
      continue;
    if (line.front() == u'[' && line.back() == u']') {
      const u16string name = Trimmed(line.substr(1, line.size() - 2));
      current = Find(name);
      if (!current) {
        fSections.push_back({name, {}});
        current = &fSections.back();
      }
      continue;
    }
    const size_t eq = line.find(u'=');
    if (!current || eq == u16string::npos)
      continue;
    current->Keys.emplace_back(Trimmed(line.substr(0, eq)), Trimmed(line.substr(eq + 1)));
  }
}

TIniFile::TSection* TIniFile::Find(const u16string& section) {
  for (auto& s : fSections)
    if (SameText(s.Name, section))
      return &s;
  return nullptr;
}

const TIniFile::TSection* TIniFile::Find(const u16string& section) const {
  return const_cast<TIniFile*>(this)->Find(section);
}

u16string TIniFile::ReadString(const u16string& section, const u16string& ident,
                               const u16string& def) const {
  if (const TSection* s = Find(section))
    for (const auto& [key, value] : s->Keys)
      if (SameText(key, ident))
        return value;
  return def;
}

void TIniFile::WriteString(const u16string& section, const u16string& ident,
                           const u16string& value) {
  TSection* s = Find(section);
  if (!s) {
    fSections.push_back({section, {}});
    s = &fSections.back();
  }
  for (auto& [key, stored] : s->Keys) {
    if (SameText(key, ident)) {
      stored = value;
      return;
    }
  }
  s->Keys.emplace_back(ident, value);
}

bool TIniFile::SectionExists(const u16string& section) const {
  return Find(section) != nullptr;
}

bool TIniFile::ValueExists(const u16string& section, const u16string& ident) const {
  const TSection* s = Find(section);
  return s && std::any_of(s->Keys.begin(), s->Keys.end(),
                          [&](const auto& k) { return SameText(k.first, ident); });
}

void TIniFile::DeleteKey(const u16string& section, const u16string& ident) {
  if (TSection* s = Find(section))
    std::erase_if(s->Keys, [&](const auto& k) { return SameText(k.first, ident); });
}

void TIniFile::EraseSection(const u16string& section) {
  std::erase_if(fSections, [&](const TSection& s) { return SameText(s.Name, section); });
}

std::vector<u16string> TIniFile::Sections() const {
  std::vector<u16string> names;
  for (const auto& s : fSections)
    names.push_back(s.Name);
  return names;
}

std::vector<u16string> TIniFile::Keys(const u16string& section) const {
  std::vector<u16string> names;
  if (const TSection* s = Find(section))
    for (const auto& k : s->Keys)
      names.push_back(k.first);
  return names;
}

bool TIniFile::UpdateFile() const {
  u16string text;
  for (const auto& s : fSections) {
    text += u"[" + s.Name + u"]\r\n";
    for (const auto& [key, value] : s.Keys)
      text += key + u"=" + value + u"\r\n";
    text += u"\r\n";
  }
  return static_cast<bool>(common::WriteFileReplacing(PathOf(FileName), common::Utf16ToUtf8(text)));
}

void RegisterLibraryClasses(THtScriptParser& g) {
  RegisterScriptClass<TStrings>(u"TStrings", g)
      .Method(u"Add(s: string): integer", &TStrings::Add)
      .Method(u"Insert(Index: integer; s: string)", &TStrings::Insert)
      .Method(u"Delete(Index: integer)", &TStrings::Delete)
      .Method(u"Clear()", &TStrings::Clear)
      .Method(u"IndexOf(s: string): integer",
              [](TStrings& self, u16string s) { return self.IndexOf(s); })
      .Method(u"Exchange(Index1, Index2: integer)", &TStrings::Exchange)
      .Method(u"LoadFromFile(FileName: string)",
              [](TStrings& self, u16string name) { self.LoadFromFile(name); })
      .Method(u"SaveToFile(FileName: string)",
              [](TStrings& self, u16string name) { self.SaveToFile(name); })
      .Property(u"Count", u"integer", &TStrings::Count)
      .Property(u"Text", u"string", &TStrings::GetText,
                [](TStrings& self, u16string text) { self.SetText(text); })
      .Property(u"CommaText", u"string", &TStrings::GetCommaText,
                [](TStrings& self, u16string text) { self.SetCommaText(text); })
      .IndexedProperty(u"Strings", u"string", u"integer", &TStrings::Get, &TStrings::Put,
                       TDefaultProperty::Yes)
      .IndexedProperty(
          u"Values", u"string", u"string",
          [](TStrings& self, u16string name) { return self.GetValue(name); },
          [](TStrings& self, u16string name, u16string value) { self.SetValue(name, value); })
      .IndexedProperty(u"Names", u"string", u"integer", &TStrings::Name)
      .Enumerator<TIndexEnumerator<TStrings>>();
  RegisterScriptClass<TStringList, TStrings>(u"TStringList", g)
      .Constructor(u"Create()", [] { return std::make_unique<TStringList>(); })
      .Method(u"Sort()", &TStringList::Sort)
      .Field(u"Sorted", u"boolean", &TStringList::Sorted)
      .Field(u"CaseSensitive", u"boolean", &TStringList::CaseSensitive);

  RegisterScriptClass<TList>(u"TList", g)
      .Constructor(u"Create()", [] { return std::make_unique<TList>(); })
      .Method(u"Add(Item: TObject): integer", &TList::Add)
      .Method(u"Delete(Index: integer)", &TList::Delete)
      .Method(u"Remove(Item: TObject): integer", &TList::Remove)
      .Method(u"IndexOf(Item: TObject): integer", &TList::IndexOf)
      .Method(u"Clear()", &TList::Clear)
      .Method(u"addList(aList: TList; i: integer=0; o: TList=nil)", &TList::AddList)
      .Property(u"Count", u"integer", &TList::Count)
      .IndexedProperty(u"Items", u"TObject", u"integer", &TList::Get, &TList::Put,
                       TDefaultProperty::Yes)
      .Enumerator<TIndexEnumerator<TList>>();
  RegisterScriptClass<TObjectList, TList>(u"TObjectList", g).Constructor(u"Create()", [] {
    return std::make_unique<TObjectList>();
  });
  // Items come back as raw pointers: the collection owns them, the script never frees them.
  RegisterScriptClass<TCollectionItem>(u"TCollectionItem", g)
      .Property(u"Collection", u"TCollection",
                [](TCollectionItem& self) { return self.Collection; })
      .Property(u"Index", u"integer", &TCollectionItem::Index)
      .Property(u"ID", u"integer", [](TCollectionItem& self) { return self.ID; });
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
  RegisterScriptClass<TObjectStack>(u"TObjectStack", g)
      .Constructor(u"Create()", [] { return std::make_unique<TObjectStack>(); })
      .Method(u"Push(AObject: TObject)",
              [](TObjectStack& self, TObject* o) { self.Items.push_back(HandleOfObject(o)); })
      .Method(u"Pop(): TObject",
              [](TObjectStack& self) {
                if (self.Items.empty())
                  throw EVariantError("Stack is empty");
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
  RegisterScriptClass<TObjectQueue>(u"TObjectQueue", g)
      .Constructor(u"Create()", [] { return std::make_unique<TObjectQueue>(); })
      .Method(u"Push(AObject: TObject)",
              [](TObjectQueue& self, TObject* o) { self.Items.push_back(HandleOfObject(o)); })
      .Method(u"Pop(): TObject",
              [](TObjectQueue& self) {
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
  RegisterScriptClass<TBits>(u"TBits", g)
      .Constructor(u"Create()", [] { return std::make_unique<TBits>(); })
      .Property(
          u"Size", u"integer", [](TBits& self) { return static_cast<int32_t>(self.Bits.size()); },
          [](TBits& self, int32_t size) {
            if (size < 0 || size > (1 << 24))
              throw EVariantError("Bits index out of range");
            self.Bits.resize(size);
          })
      .IndexedProperty(
          u"Bits", u"boolean", u"integer",
          [](TBits& self, int32_t i) {
            return i >= 0 && i < static_cast<int32_t>(self.Bits.size()) && self.Bits[i];
          },
          [](TBits& self, int32_t i, bool value) {
            if (i < 0 || i >= (1 << 24))
              throw EVariantError("Bits index out of range");
            if (i >= static_cast<int32_t>(self.Bits.size()))
              self.Bits.resize(i + 1);
            self.Bits[i] = value;
          },
          TDefaultProperty::Yes);

  RegisterScriptClass<TComponent>(u"TComponent", g)
      // Controls registered below TComponent inherit this: TButton.Create(self) makes a
      // TButton that its owner frees.
      .InitConstructor(u"Create(AOwner: TObject)",
                       [](THtScriptParser& p, const TScriptFunc& f, TObject* made, TSlot* args,
                          int count, Variant&) {
                         auto* parent =
                             dynamic_cast<TComponent*>(VarToObject(HostArgument(f, args, count, 0)));
                         auto* component = dynamic_cast<TComponent*>(made);
                         if (!parent || !component)
                           return;
                         p.TakeObject(made).release(); // the owner's from now on
                         TComponent::Adopt(*parent, std::unique_ptr<TComponent>(component));
                       })
      .RawMethod(
          u"free()",
          [](THtScriptParser& p, const TScriptFunc&, TObject* instance, TSlot*, int, Variant&) {
            // An owned component leaves its owner; any other goes as the root class frees.
            if (TComponent::FreeOwned(dynamic_cast<TComponent*>(instance)))
              return;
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
        if (i < 0 || i >= static_cast<int32_t>(c.Components.size()))
          IndexError(i);
        return c.Components[i].get();
      });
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
                std::vector<Variant> list;
                if (params.IsArray())
                  list = params.RawArray().Items;
                else if (!params.IsEmptyOrNull())
                  list.push_back(params);
                return e.RunFunction(name, list);
              })
      .Method(u"Halt()", &THtScriptParser::Halt);
  auto strings = [](const std::vector<u16string>& items) {
    auto list = std::make_unique<TStringList>();
    for (const auto& s : items)
      list->Add(s);
    return list;
  };
  RegisterScriptClass<TIniFile>(u"TIniFile", g)
      .Constructor(u"Create(const FileName: string)",
                   [](u16string name) { return std::make_unique<TIniFile>(std::move(name)); })
      .Method(u"ReadString(const Section, Ident, Default: string): string",
              [](TIniFile& self, u16string s, u16string i, u16string d) {
                return self.ReadString(s, i, d);
              })
      .Method(
          u"WriteString(const Section, Ident, Value: String)",
          [](TIniFile& self, u16string s, u16string i, u16string v) { self.WriteString(s, i, v); })
      .Method(u"ReadInteger(const Section, Ident: string; Default: Integer): Integer",
              [](TIniFile& self, u16string s, u16string i, int32_t d) {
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
                const u16string v = self.ReadString(s, i, d ? u"1" : u"0");
                return v != u"0" && !SameText(v, u"false");
              })
      .Method(u"WriteBool(const Section, Ident: string; Value: Boolean)",
              [](TIniFile& self, u16string s, u16string i, bool v) {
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
      .Method(u"UpdateFile(): boolean", &TIniFile::UpdateFile)
      .Property(u"FileName", u"string", [](TIniFile& self) { return self.FileName; });
}

} // namespace qev::client
