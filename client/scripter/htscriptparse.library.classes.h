// The container and settings-file classes of the built-in library as host classes: string lists,
// object lists, stacks, queues, bit sets and ini files. Client modules use them directly too.
#pragma once

#include "client/scripter/htscriptparse.registry.h"
#include "client/scripter/htscriptparse.values.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

// A list of texts, each with an optional object beside it (held by handle, never owned).
class TStrings : public TObject {
public:
  std::u16string ClassName() const override { return u"TStrings"; }
  bool InheritsFrom(std::u16string_view name) const override;
  int32_t Add(std::u16string s) { return AddObject(std::move(s), nullptr); }
  virtual int32_t AddObject(std::u16string s, TObject* object);
  void Insert(int32_t index, std::u16string s) { InsertObject(index, std::move(s), nullptr); }
  virtual void InsertObject(int32_t index, std::u16string s, TObject* object);
  void Delete(int32_t index);
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  virtual int32_t IndexOf(const std::u16string& s) const;
  int32_t IndexOfName(const std::u16string& name) const;
  int32_t IndexOfObject(const TObject* object) const;
  std::u16string Get(int32_t index) const;
  virtual void Put(int32_t index, std::u16string s);
  TObject* GetObject(int32_t index) const;
  void PutObject(int32_t index, TObject* object);
  void Exchange(int32_t a, int32_t b);
  void Move(int32_t from, int32_t to);
  // Replaces the texts and objects with those of `source` (which may be this list).
  void Assign(const TStrings& source);
  void AddStrings(const TStrings& source);
  // Appends the texts, moved, as one change (a sorted list places each); as many as the list
  // holds before it throws as Add does.
  virtual void AppendMoved(std::u16string* first, size_t count);
  bool Equals(const TStrings& other) const;
  std::u16string GetText() const;
  // The same into `text`, whose storage is reused.
  void GetTextInto(std::u16string& text) const;
  void SetText(const std::u16string& text);
  std::u16string GetCommaText() const;
  void SetCommaText(const std::u16string& text);
  std::u16string GetDelimitedText() const;
  void SetDelimitedText(const std::u16string& text);
  std::u16string GetValue(const std::u16string& name) const;
  // An empty value removes the name's line.
  void SetValue(const std::u16string& name, const std::u16string& value);
  std::u16string Name(int32_t index) const;
  std::u16string ValueFromIndex(int32_t index) const;
  void SetValueFromIndex(int32_t index, const std::u16string& value);
  void LoadFromFile(const std::u16string& fileName);
  void SaveToFile(const std::u16string& fileName) const;
  int32_t Capacity() const { return static_cast<int32_t>(fItems.capacity()); }
  void SetCapacity(int32_t capacity);
  // Changes between the outermost BeginUpdate and its EndUpdate are announced once, around them.
  void BeginUpdate();
  void EndUpdate();

  char16_t Delimiter = u',';
  char16_t QuoteChar = u'"';
  char16_t NameValueSeparator = u'=';
  bool StrictDelimiter = false;
  std::u16string LineBreak = u"\r\n";
  bool TrailingLineBreak = true;
  int32_t UpdateCount = 0;

protected:
  struct TItem {
    TItem(std::u16string text, uint32_t object, bool keepCase)
        : Key(SearchKey(text, keepCase)), Text(std::move(text)), Object(object) {}
    void SetText(std::u16string text, bool keepCase) {
      Key = SearchKey(text, keepCase);
      Text = std::move(text);
    }
    // The first eight units of the text as the list compares them, a byte each, the first
    // highest: most steps of a search decide by this alone, without reading the text from
    // the heap. A unit the byte can't hold (beyond ASCII without regard to case, 0xFF and
    // above with it) is 0xFF, and so is every byte after it: such bytes decide nothing.
    uint64_t Key;
    std::u16string Text;
    uint32_t Object = 0; // a handle: an object freed elsewhere reads as nil
  };
  static uint64_t SearchKey(std::u16string_view text, bool keepCase);
  // The order of two texts, and whether they are the same line for look-ups: without regard to
  // case here, for every letter Unicode gives a case (as the system's own lists compare).
  virtual int CompareStrings(const std::u16string& a, const std::u16string& b) const;
  virtual bool SameStrings(const std::u16string& a, const std::u16string& b) const;
  // Around every change; a descendant announces them to scripts.
  virtual void Changing() {}
  virtual void Changed() {}
  virtual void SetUpdateState(bool /*updating*/) {}
  // One change made of many (a new text, a copy).
  class TUpdate {
  public:
    explicit TUpdate(TStrings& list);
    ~TUpdate();
    TUpdate(const TUpdate&) = delete;
    TUpdate& operator=(const TUpdate&) = delete;

  private:
    TStrings& fList;
    int fExceptions;
  };
  // Refuses a move of a line where the list keeps its own order.
  virtual void CheckReorder() const {}
  void CheckIndex(int32_t index, bool allowEnd = false) const;
  // Sets the line at index (none: a new line) to name=value; an empty value removes it.
  void WriteValue(int32_t index, const std::u16string& name, const std::u16string& value);
  std::vector<TItem> fItems;
  // Whether the items' keys keep case (the list compares with regard to it).
  bool fKeysKeepCase = false;
};

enum TDuplicates : int32_t { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
public:
  std::u16string ClassName() const override { return u"TStringList"; }
  bool InheritsFrom(std::u16string_view name) const override;
  int32_t AddObject(std::u16string s, TObject* object) override;
  void AppendMoved(std::u16string* first, size_t count) override;
  void InsertObject(int32_t index, std::u16string s, TObject* object) override;
  void Put(int32_t index, std::u16string s) override;
  int32_t IndexOf(const std::u16string& s) const override;
  // Binary search of a sorted list: true with the index of s, or false with where s would go.
  bool Find(const std::u16string& s, int32_t& index) const;
  void Sort();
  // Sorts by a comparison of two indexes (negative, 0 or positive), which reads the list as it
  // was before sorting; an inconsistent comparison gives some order but never breaks the list.
  void CustomSort(const std::function<int(int32_t, int32_t)>& compare);
  bool GetSorted() const { return fSorted; }
  void SetSorted(bool sorted);
  bool GetCaseSensitive() const { return fCaseSensitive; }
  void SetCaseSensitive(bool caseSensitive);
  TDuplicates Duplicates = dupIgnore;
  TScriptEvent OnChange, OnChanging;

protected:
  int CompareStrings(const std::u16string& a, const std::u16string& b) const override;
  bool SameStrings(const std::u16string& a, const std::u16string& b) const override;
  void CheckReorder() const override;
  void Changing() override;
  void Changed() override;
  void SetUpdateState(bool updating) override;

private:
  // The answer of IndexOf from the hashed index below; false when the index can't give it (none
  // yet, a list out of order or with texts it does not hold, a text beyond ASCII sought without
  // regard to case, equal lines where the search would pick one of them).
  bool LookUp(const std::u16string& s, int32_t& index) const;
  void BuildLookup() const;
  void DropLookup() const {
    fLookup.clear();
    fLookupTried = false;
    fLookupsSinceChange = 0;
  }

  bool fSorted = false;
  bool fCaseSensitive = false;
  // An index of a sorted list's lines by a hash of their text, for a list looked up in often: made
  // once the look-ups since the last change are an eighth of its lines, so that making it costs
  // each of them a few steps at most, and dropped at every change. Each slot holds the first line
  // of its text; a list belongs to the thread of its engine, as its lines do.
  struct TLookupSlot {
    uint32_t Hash;
    int32_t Index; // -1: empty
  };
  mutable std::vector<TLookupSlot> fLookup;
  mutable uint32_t fLookupsSinceChange = 0;
  mutable bool fLookupTried = false;
  mutable bool fLookupHasEqualLines = false;
};

enum TListAssignOp : int32_t { laCopy, laAnd, laOr, laXor, laSrcUnique, laDestUnique };

// A list of object references; the list never owns them.
class TList : public TObject {
public:
  std::u16string ClassName() const override { return u"TList"; }
  int32_t Add(TObject* item);
  void Insert(int32_t index, TObject* item);
  void Delete(int32_t index);
  int32_t Remove(TObject* item);
  TObject* Extract(TObject* item);
  int32_t IndexOf(TObject* item) const;
  TObject* Get(int32_t index) const;
  void Put(int32_t index, TObject* item);
  TObject* First() const { return Get(0); }
  TObject* Last() const { return Get(Count() - 1); }
  void Exchange(int32_t a, int32_t b);
  void Move(int32_t from, int32_t to);
  // Removes the nil items (also those whose object was freed).
  void Pack();
  int32_t Count() const;
  // A larger count appends nil items, a smaller one drops the last items.
  void SetCount(int32_t count);
  int32_t Capacity() const { return static_cast<int32_t>(fItems.capacity()); }
  void SetCapacity(int32_t capacity);
  void Clear() { fItems.clear(); }
  // Sorts by a comparison of two items; an inconsistent comparison never breaks the list.
  void Sort(const std::function<int(TObject*, TObject*)>& compare);
  // The list's assign operation: with `listB` this list first becomes a copy of `listA` and the
  // operation takes `listB` as its source.
  void Assign(TList* listA, TListAssignOp op, TList* listB);

protected:
  void CheckIndex(int32_t index, bool allowEnd = false) const;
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

// An ini text whose values the settings read and write, whoever holds it: a script's ini file or
// a settings store's memory copy of its own file. Section and key names compare without regard
// to case.
class TCustomIniFile : public TObject {
public:
  std::u16string ClassName() const override { return u"TCustomIniFile"; }
  bool InheritsFrom(std::u16string_view name) const override;
  // The key's text; nothing when the section or the key is missing.
  virtual std::optional<std::u16string> ReadString(std::u16string_view section,
                                                   std::u16string_view key) const = 0;
  virtual void WriteString(std::u16string_view section, std::u16string_view key,
                           std::u16string_view value) = 0;
  virtual void DeleteKey(std::u16string_view section, std::u16string_view key) = 0;
};

// An ini file read at creation and written back (through a temporary name) on UpdateFile. Lines
// that hold no key (comments, lines without "=") are written back as they were read, so that a
// script's change never loses what it did not understand.
class TIniFile : public TCustomIniFile {
public:
  // A missing file reads as empty. A file that cannot be read, or is not UTF-8 text, raises
  // EVariantError naming it: such an object could only write back less than the file held.
  explicit TIniFile(std::u16string fileName);
  std::u16string ClassName() const override { return u"TIniFile"; }
  bool InheritsFrom(std::u16string_view name) const override;
  std::optional<std::u16string> ReadString(std::u16string_view section,
                                           std::u16string_view key) const override;
  std::u16string ReadString(std::u16string_view section, std::u16string_view ident,
                            const std::u16string& def) const;
  void WriteString(std::u16string_view section, std::u16string_view ident,
                   std::u16string_view value) override;
  bool SectionExists(std::u16string_view section) const;
  bool ValueExists(std::u16string_view section, std::u16string_view ident) const;
  void DeleteKey(std::u16string_view section, std::u16string_view ident) override;
  void EraseSection(std::u16string_view section);
  std::vector<std::u16string> Sections() const;
  std::vector<std::u16string> Keys(std::u16string_view section) const;
  bool UpdateFile() const;
  // The ini text as it is read and as UpdateFile writes it. SetText raises EVariantError for text
  // that is not UTF-8 and then keeps what it held.
  void SetText(std::string_view utf8);
  std::string Text() const;
  const std::u16string FileName;

private:
  // A line of a section: a key and its value, or (Key empty) a line kept as it was read.
  struct TLine {
    std::u16string Key;
    std::u16string Value;
  };
  struct TSection {
    std::u16string Name;
    std::vector<TLine> Lines;
  };
  static TSection* FindIn(std::vector<TSection>& sections, std::u16string_view section);
  TSection* Find(std::u16string_view section);
  const TSection* Find(std::u16string_view section) const;
  // The lines before the first section.
  std::vector<std::u16string> fLead;
  std::vector<TSection> fSections;
};

} // namespace qev::client
