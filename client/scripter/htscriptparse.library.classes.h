// The container and settings-file classes of the built-in library as host classes: string lists,
// object lists, stacks, queues, bit sets and ini files. Client modules use them directly too.
#pragma once

#include "client/scripter/htscriptparse.values.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qev::client {

class TStrings : public TObject {
public:
  std::u16string ClassName() const override { return u"TStrings"; }
  bool InheritsFrom(std::u16string_view name) const override;
  virtual int32_t Add(std::u16string s);
  void Insert(int32_t index, std::u16string s);
  void Delete(int32_t index);
  void Clear() { fItems.clear(); }
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  int32_t IndexOf(const std::u16string& s) const;
  std::u16string Get(int32_t index) const;
  void Put(int32_t index, std::u16string s);
  void Exchange(int32_t a, int32_t b);
  std::u16string GetText() const;
  void SetText(const std::u16string& text);
  std::u16string GetCommaText() const;
  void SetCommaText(const std::u16string& text);
  std::u16string GetValue(const std::u16string& name) const;
  void SetValue(const std::u16string& name, const std::u16string& value);
  std::u16string Name(int32_t index) const;
  void LoadFromFile(const std::u16string& fileName);
  void SaveToFile(const std::u16string& fileName) const;

protected:
  void CheckIndex(int32_t index, bool allowEnd = false) const;
  std::vector<std::u16string> fItems;
};

class TStringList : public TStrings {
public:
  std::u16string ClassName() const override { return u"TStringList"; }
  bool InheritsFrom(std::u16string_view name) const override;
  int32_t Add(std::u16string s) override;
  void Sort();
  bool Sorted = false;
  bool CaseSensitive = false;
};

// A list of object references; the list never owns them.
class TList : public TObject {
public:
  std::u16string ClassName() const override { return u"TList"; }
  int32_t Add(TObject* item);
  void Delete(int32_t index);
  int32_t Remove(TObject* item);
  int32_t IndexOf(TObject* item) const;
  TObject* Get(int32_t index) const;
  void Put(int32_t index, TObject* item);
  int32_t Count() const;
  void Clear() { fItems.clear(); }
  // The list's assign operation: copies, appends or keeps the common items of other lists.
  void AddList(TList* other, int32_t op, TList* second);

protected:
  void CheckIndex(int32_t index) const;
  // Handles, so that an item freed elsewhere reads as nil instead of a dangling pointer.
  std::vector<uint32_t> fItems;
};

class TObjectList : public TList {
public:
  std::u16string ClassName() const override { return u"TObjectList"; }
};

class TCollection;

// An item of a collection: made, owned and freed by its collection.
class TCollectionItem : public TObject {
public:
  TCollectionItem(TCollection& collection, int32_t id) : Collection(&collection), ID(id) {}
  std::u16string ClassName() const override { return u"TCollectionItem"; }
  int32_t Index() const;
  TCollection* const Collection;
  const int32_t ID;
};

// Makes the items it holds and owns them: they are freed when deleted, cleared or with the
// collection, and references to them then read as nil.
class TCollection : public TObject {
public:
  // `itemClass` is the script class items are made of, handed back by ItemClass.
  explicit TCollection(TObject* itemClass);
  std::u16string ClassName() const override { return u"TCollection"; }
  TCollectionItem* Add();
  TCollectionItem* Insert(int32_t index);
  void Delete(int32_t index);
  void Clear() { fItems.clear(); }
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  TCollectionItem* Get(int32_t index) const;
  int32_t IndexOf(const TCollectionItem* item) const;
  TObject* ItemClass() const;

private:
  // A handle: the class belongs to the engine that registered it.
  uint32_t fItemClass;
  void CheckIndex(int32_t index, bool allowEnd = false) const;
  std::vector<std::unique_ptr<TCollectionItem>> fItems;
  int32_t fNextID = 0;
};

class TObjectStack : public TObject {
public:
  std::u16string ClassName() const override { return u"TObjectStack"; }
  std::vector<uint32_t> Items;
};

class TObjectQueue : public TObject {
public:
  std::u16string ClassName() const override { return u"TObjectQueue"; }
  std::deque<uint32_t> Items;
};

class TBits : public TObject {
public:
  std::u16string ClassName() const override { return u"TBits"; }
  std::vector<bool> Bits;
};

// A component: owned by its owner when it has one (freed with it), else by whoever made it.
class TComponent : public TObject {
public:
  std::u16string ClassName() const override { return u"TComponent"; }
  bool InheritsFrom(std::u16string_view name) const override;
  // Hands a component to `owner`, which frees it with itself.
  static void Adopt(TComponent& owner, std::unique_ptr<TComponent> component);
  // Frees an owned component through its owner; false when it has none.
  static bool FreeOwned(TComponent* component);
  TComponent* FindComponent(const std::u16string& name) const;
  std::u16string Name;
  TComponent* Owner = nullptr;
  std::vector<std::unique_ptr<TComponent>> Components;
};

// An ini file read at creation and written back (through a temporary name) on UpdateFile.
class TIniFile : public TObject {
public:
  explicit TIniFile(std::u16string fileName);
  std::u16string ClassName() const override { return u"TIniFile"; }
  std::u16string ReadString(const std::u16string& section, const std::u16string& ident,
                            const std::u16string& def) const;
  void WriteString(const std::u16string& section, const std::u16string& ident,
                   const std::u16string& value);
  bool SectionExists(const std::u16string& section) const;
  bool ValueExists(const std::u16string& section, const std::u16string& ident) const;
  void DeleteKey(const std::u16string& section, const std::u16string& ident);
  void EraseSection(const std::u16string& section);
  std::vector<std::u16string> Sections() const;
  std::vector<std::u16string> Keys(const std::u16string& section) const;
  bool UpdateFile() const;
  const std::u16string FileName;

private:
  struct TSection {
    std::u16string Name;
    std::vector<std::pair<std::u16string, std::u16string>> Keys;
  };
  TSection* Find(const std::u16string& section);
  const TSection* Find(const std::u16string& section) const;
  std::vector<TSection> fSections;
};

} // namespace qev::client
