// TObject, TStrings, TStringList and TList as scripts see them. Script-made objects are owned by
// the engine and freed with their last reference; Free is accepted and leaves that to the count.
#include "extension/script/stdclasses.h"

#include "common/filebytes.h"
#include "common/fspath.h"
#include "extension/script/engine.h"
#include "extension/script/errors.h"
#include "extension/script/scripttext.h"
#include "extension/script/sysfunctions.h"

#include <algorithm>
#include <optional>
#include <sstream>

namespace qev::ext::script {

namespace {

// Lists load whole files into memory: a bound keeps a wrong name from swallowing a disk image.
constexpr size_t MaxFileSize = size_t{256} << 20;

// Finds the script list behind a call. The pointer is treated as a ManagedObject only when the
// call is marked managed, and the dynamic_cast then turns away managed objects of other classes,
// such as a TList. The result is not null, so the handlers use it without a check of their own.
ScriptStrings& Self(Call& call) {
  auto* self = call.managed && call.instance
                   ? dynamic_cast<ScriptStrings*>(static_cast<ManagedObject*>(call.instance))
                   : nullptr;
  if (!self)
    throw ScriptError("Not a string list: " + call.name);
  return *self;
}

// The counterpart of Self for TList: an absent, unmanaged or differently typed instance raises a
// script error instead of returning.
ScriptList& SelfList(Call& call) {
  auto* self = call.managed && call.instance
                   ? dynamic_cast<ScriptList*>(static_cast<ManagedObject*>(call.instance))
                   : nullptr;
  if (!self)
    throw ScriptError("Not a list: " + call.name);
  return *self;
}

// Accepts 0 to size - 1, so a size of 3 allows 0, 1 and 2 and an empty list allows nothing. The
// sign is tested before the cast to unsigned. The Insert methods do not use this, because they
// also accept an index equal to the size.
size_t CheckedIndex(const Value& v, size_t size) {
  int64_t i = v.ToInt();
  if (i < 0 || static_cast<uint64_t>(i) >= size)
    throw ScriptError("List index out of bounds (" + std::to_string(i) + ")");
  return static_cast<size_t>(i);
}

// The part before the first '=': "a=b=c" gives "a". A line without '=' gives an empty name, and so
// does "=x".
std::string NameOf(const std::string& line) {
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

void RegisterStringsClass(Library& lib) {
  // TObject has no constructor: a host class inherits from it, and an object made here would
  // reach that host's handlers as an instance of the wrong type.
  ClassDef& obj = lib.AddClass("TObject", "");
  obj.AddMethod("procedure Free", [](Call&) {});
  obj.AddMethod("function ClassName: string", [](Call& call) {
    call.result = Value(call.cls ? call.cls->Name() : std::string());
  });

  ClassDef& strings = lib.AddClass("TStrings", "TObject");
  // TStrings and TStringList both create a ScriptStrings and differ only in the class attached to
  // the value, which is why Self serves the methods of both.
  strings.AddConstructor("constructor Create", [](Call& call) {
    call.result = Value::Managed(new ScriptStrings(), call.cls);
  });
  strings.AddMethod("function Add(const S: string): Integer", [](Call& call) {
    call.result = Value(int64_t{Self(call).Add(call.params[0].ToString())});
  });
  strings.AddMethod(
      "function AddObject(const S: string; AObject: TObject): Integer", [](Call& call) {
        call.result = Value(int64_t{Self(call).Add(call.params[0].ToString(), call.params[1])});
      });
  strings.AddMethod("procedure Clear", [](Call& call) { Self(call).Clear(); });
  strings.AddMethod("procedure Delete(Index: Integer)", [](Call& call) {
    ScriptStrings& s = Self(call);
    s.Delete(CheckedIndex(call.params[0], s.Count()));
  });
  strings.AddMethod("function IndexOf(const S: string): Integer", [](Call& call) {
    call.result = Value(int64_t{Self(call).IndexOf(TextParam(call, 0))});
  });
  strings.AddMethod("function IndexOfName(const Name: string): Integer", [](Call& call) {
    call.result = Value(int64_t{Self(call).IndexOfName(TextParam(call, 0))});
  });
  strings.AddMethod("procedure Insert(Index: Integer; const S: string)", [](Call& call) {
    ScriptStrings& s = Self(call);
    int64_t i = call.params[0].ToInt();
    // An index equal to the count is allowed and appends. With 2 lines, 0, 1 and 2 pass and 3
    // raises the error.
    if (i < 0 || static_cast<uint64_t>(i) > s.Count())
      throw ScriptError("List index out of bounds (" + std::to_string(i) + ")");
    s.Insert(static_cast<size_t>(i), call.params[1].ToString());
  });
  strings.AddMethod("procedure Exchange(Index1, Index2: Integer)", [](Call& call) {
    ScriptStrings& s = Self(call);
    // Both indexes are checked before anything is swapped, so a bad second index leaves the list
    // as it was.
    size_t a = CheckedIndex(call.params[0], s.Count());
    size_t b = CheckedIndex(call.params[1], s.Count());
    s.Exchange(a, b);
  });
  strings.AddMethod("procedure LoadFromFile(const FileName: string)", [](Call& call) {
    const std::string name = call.params[0].ToString();
    // The file is read completely before the list is touched, so a failed read raises the error
    // with the old lines still in place.
    std::optional<std::string> text =
        common::ReadFileBytes(common::PathFromUtf8(name), MaxFileSize);
    if (!text)
      throw ScriptError("Cannot open file " + name);
    // A UTF-8 byte order mark is dropped here; otherwise its three bytes would become part of the
    // first line and spoil searches for it.
    if (text->rfind("\xEF\xBB\xBF", 0) == 0)
      text->erase(0, 3);
    Self(call).SetText(*text);
  });
  strings.AddMethod("procedure SaveToFile(const FileName: string)", [](Call& call) {
    const std::string name = call.params[0].ToString();
    if (!common::WriteFileReplacing(common::PathFromUtf8(name), Self(call).Text()))
      throw ScriptError("Cannot write file " + name);
  });
  strings.AddProperty("Count", "Integer", [](Call& call) {
    call.result = Value(static_cast<int64_t>(Self(call).Count()));
  });
  strings.AddProperty(
      "Text", "string", [](Call& call) { call.result = Value(Self(call).Text()); },
      [](Call& call) { Self(call).SetText(call.params[0].ToString()); });
  strings.AddProperty(
      "CommaText", "string", [](Call& call) { call.result = Value(Self(call).CommaText()); },
      [](Call& call) { Self(call).SetCommaText(call.params[0].ToString()); });
  // One handler serves reading and writing, told apart by the upper-case call name. When writing,
  // params[0] is still the index and params[1] holds the new value. Writing replaces the text
  // where it stands, even in a sorted list, and keeps the line's object.
  strings.AddDefaultProperty("Strings", "Integer", "string", [](Call& call) {
    ScriptStrings& s = Self(call);
    size_t i = CheckedIndex(call.params[0], s.Count());
    if (call.name == "STRINGS.GET")
      call.result = Value(s.Lines()[i].text);
    else
      s.SetLine(i, call.params[1].ToString());
  });
  strings.AddIndexProperty("Objects", "Integer", "TObject", [](Call& call) {
    ScriptStrings& s = Self(call);
    size_t i = CheckedIndex(call.params[0], s.Count());
    if (call.name == "OBJECTS.GET")
      call.result = s.Lines()[i].object;
    else
      s.SetObject(i, call.params[1]);
  });
  strings.AddIndexProperty(
      "Names", "Integer", "string",
      [](Call& call) {
        ScriptStrings& s = Self(call);
        call.result = Value(NameOf(s.Lines()[CheckedIndex(call.params[0], s.Count())].text));
      },
      true);
  // Treats lines of the form name=value as a table. Reading an absent name gives an empty text.
  // Writing an empty value deletes the line, or does nothing if there is none; another value
  // replaces the first matching line or adds a new one through Add, which picks the place in a
  // sorted list.
  strings.AddIndexProperty("Values", "string", "string", [](Call& call) {
    ScriptStrings& s = Self(call);
    std::string name = call.params[0].ToString();
    int i = s.IndexOfName(name);
    if (call.name == "VALUES.GET") {
      // The value starts after the name and its '='. The asked name's size can be used because
      // Same matches only texts of equal byte length, even when it ignores case: for "Key=12" and
      // the name "KEY", substr(4) gives "12".
      call.result = Value(i < 0 ? std::string()
                                : s.Lines()[static_cast<size_t>(i)].text.substr(name.size() + 1));
      return;
    }
    std::string value = call.params[1].ToString();
    if (value.empty()) {
      if (i >= 0)
        s.Delete(static_cast<size_t>(i));
    } else if (i >= 0) {
      // The line takes the name as the script wrote it now: writing "2" to "key" turns "Key=1"
      // into "key=2" when case is ignored.
      s.SetLine(static_cast<size_t>(i), name + "=" + value);
    } else {
      s.Add(name + "=" + value);
    }
  });

  ClassDef& list = lib.AddClass("TStringList", "TStrings");
  list.AddConstructor("constructor Create", [](Call& call) {
    call.result = Value::Managed(new ScriptStrings(), call.cls);
  });
  list.AddMethod("procedure Sort", [](Call& call) { Self(call).Sort(); });
  list.AddMethod("function Find(const S: string; var Index: Integer): Boolean", [](Call& call) {
    size_t index = 0;
    call.result = Value(Self(call).Find(TextParam(call, 0), index));
    // The var parameter is written whether or not the text was found. In a sorted list that is in
    // order, a miss gives the place where the text would go: "b" in "a", "c" gives False and 1.
    // Otherwise a miss gives the number of lines.
    call.params[1] = Value(static_cast<int64_t>(index));
  });
  list.AddProperty(
      "Sorted", "Boolean", [](Call& call) { call.result = Value(Self(call).Sorted()); },
      [](Call& call) { Self(call).SetSorted(call.params[0].ToBool()); });
  list.AddProperty(
      "CaseSensitive", "Boolean",
      [](Call& call) { call.result = Value(Self(call).CaseSensitive()); },
      [](Call& call) { Self(call).SetCaseSensitive(call.params[0].ToBool()); });
}

void RegisterList(Library& lib) {
  ClassDef& list = lib.AddClass("TList", "TObject");
  list.AddConstructor("constructor Create",
                      [](Call& call) { call.result = Value::Managed(new ScriptList(), call.cls); });
  list.AddMethod("function Add(Item: Variant): Integer", [](Call& call) {
    ScriptList& l = SelfList(call);
    l.fItems.push_back(call.params[0]);
    call.result = Value(static_cast<int64_t>(l.fItems.size() - 1));
  });
  list.AddMethod("procedure Clear", [](Call& call) { SelfList(call).fItems.clear(); });
  list.AddMethod("procedure Delete(Index: Integer)", [](Call& call) {
    ScriptList& l = SelfList(call);
    l.fItems.erase(l.fItems.begin() +
                   static_cast<std::ptrdiff_t>(CheckedIndex(call.params[0], l.fItems.size())));
  });
  // Finds the first item that ValuesEqual accepts, so items match by the script's equality rule;
  // -1 means there is none. The loop stops as soon as `found` is no longer negative.
  list.AddMethod("function IndexOf(Item: Variant): Integer", [](Call& call) {
    ScriptList& l = SelfList(call);
    int64_t found = -1;
    for (size_t i = 0; i < l.fItems.size() && found < 0; ++i)
      if (ValuesEqual(l.fItems[i], call.params[0]))
        found = static_cast<int64_t>(i);
    call.result = Value(found);
  });
  list.AddMethod("procedure Insert(Index: Integer; Item: Variant)", [](Call& call) {
    ScriptList& l = SelfList(call);
    int64_t i = call.params[0].ToInt();
    if (i < 0 || static_cast<uint64_t>(i) > l.fItems.size())
      throw ScriptError("List index out of bounds (" + std::to_string(i) + ")");
    l.fItems.insert(l.fItems.begin() + i, call.params[1]);
  });
  // Takes out only the first equal item and returns the index it had, or -1. Returning right after
  // the erase matters, since later items have moved down by one.
  list.AddMethod("function Remove(Item: Variant): Integer", [](Call& call) {
    ScriptList& l = SelfList(call);
    for (size_t i = 0; i < l.fItems.size(); ++i)
      if (ValuesEqual(l.fItems[i], call.params[0])) {
        l.fItems.erase(l.fItems.begin() + static_cast<std::ptrdiff_t>(i));
        call.result = Value(static_cast<int64_t>(i));
        return;
      }
    call.result = Value(int64_t{-1});
  });
  list.AddProperty("Count", "Integer", [](Call& call) {
    call.result = Value(static_cast<int64_t>(SelfList(call).fItems.size()));
  });
  list.AddDefaultProperty("Items", "Integer", "Variant", [](Call& call) {
    ScriptList& l = SelfList(call);
    size_t i = CheckedIndex(call.params[0], l.fItems.size());
    if (call.name == "ITEMS.GET")
      call.result = l.fItems[i];
    else
      l.fItems[i] = call.params[1];
  });
}

} // namespace

// Orders two lines by the list's current case setting. Sorting, the order check and the binary
// search all use it, so they agree on what "in order" means.
int ScriptStrings::Compare(std::string_view a, std::string_view b) const {
  if (fCaseSensitive) {
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return CompareTextIgnoringCase(a, b);
}

// Equality alone, for searches that need no order. It can reject texts of different sizes without
// comparing their characters.
bool ScriptStrings::Same(std::string_view a, std::string_view b) const {
  return fCaseSensitive ? a == b : SameTextIgnoringCase(a, b);
}

// Switching sorting on sorts the lines at once; switching it off leaves them where they are, and
// later additions go to the end.
void ScriptStrings::SetSorted(bool sorted) {
  fSorted = sorted;
  if (fSorted)
    Sort();
}

// What counts as in order depends on the case setting, so the remembered answer is dropped. "a",
// "B" is in order when case is ignored but not by bytes, where 'B' (66) comes before 'a' (97). The
// lines are not moved; Find checks the order again before it relies on it.
void ScriptStrings::SetCaseSensitive(bool caseSensitive) {
  fCaseSensitive = caseSensitive;
  fOrder = Order::Unknown;
}

// Returns the index the line got. Unsorted lists append; sorted ones insert after any equal lines,
// so adding "b" to "a", "b", "b" returns 3. Duplicates are kept.
int ScriptStrings::Add(std::string text, Value object) {
  if (!fSorted) {
    fLines.push_back(Line{std::move(text), std::move(object)});
    // The new last line may be less than the one before it, so the order has to be checked again.
    fOrder = Order::Unknown;
    return static_cast<int>(fLines.size() - 1);
  }
  // In order before, in order after; otherwise the place is as good as any.
  auto at = std::upper_bound(
      fLines.begin(), fLines.end(), text,
      [this](const std::string& t, const Line& l) { return Compare(t, l.text) < 0; });
  at = fLines.insert(at, Line{std::move(text), std::move(object)});
  return static_cast<int>(at - fLines.begin());
}

void ScriptStrings::Insert(size_t at, std::string text) {
  fLines.insert(fLines.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), {}});
  fOrder = Order::Unknown;
}

void ScriptStrings::Delete(size_t at) {
  fLines.erase(fLines.begin() + static_cast<std::ptrdiff_t>(at));
  // Removing a line cannot disturb lines that are in order, so InOrder stays valid. It can remove
  // the one misplaced line, as when "b" is deleted from "b", "a", so OutOfOrder must be checked
  // anew.
  if (fOrder == Order::OutOfOrder)
    fOrder = Order::Unknown;
}

void ScriptStrings::Exchange(size_t a, size_t b) {
  std::swap(fLines[a], fLines[b]);
  fOrder = Order::Unknown;
}

void ScriptStrings::Clear() {
  fLines.clear();
  // A list without lines is in order by definition, so no check is needed.
  fOrder = Order::InOrder;
}

void ScriptStrings::SetLine(size_t at, std::string text) {
  fLines[at].text = std::move(text);
  fOrder = Order::Unknown;
}

// Answers from fOrder when it is known and otherwise compares each neighbouring pair once,
// stopping at the first that descends. Every method that may change the order must reset fOrder to
// Unknown, or Find would run a binary search over lines that are not in order.
bool ScriptStrings::InOrder() const {
  if (fOrder == Order::Unknown) {
    fOrder = Order::InOrder;
    for (size_t i = 1; i < fLines.size() && fOrder == Order::InOrder; ++i)
      if (Compare(fLines[i - 1].text, fLines[i].text) > 0)
        fOrder = Order::OutOfOrder;
  }
  return fOrder == Order::InOrder;
}

// In a list in order, lines equal to a text stand together and every line before them is less,
// so the first line not less than the text is the first equal one if there is any: the line a
// search through every line finds first.
bool ScriptStrings::Find(std::string_view text, size_t& index) const {
  // Being marked sorted is not enough: Insert, Exchange and SetLine can put lines out of order in
  // a sorted list. Such a list is searched line by line below.
  if (fSorted && InOrder()) {
    auto at = std::lower_bound(
        fLines.begin(), fLines.end(), text,
        [this](const Line& l, std::string_view t) { return Compare(l.text, t) < 0; });
    index = static_cast<size_t>(at - fLines.begin());
    return at != fLines.end() && Compare(at->text, text) == 0;
  }
  for (index = 0; index < fLines.size(); ++index)
    if (Same(fLines[index].text, text))
      return true;
  return false;
}

int ScriptStrings::IndexOf(std::string_view text) const {
  size_t index = 0;
  return Find(text, index) ? static_cast<int>(index) : -1;
}

// Returns the first line whose part before '=' matches, or -1. Lines without '=' are skipped, so
// an empty name matches "=x" but not a plain "x".
int ScriptStrings::IndexOfName(std::string_view name) const {
  for (size_t i = 0; i < fLines.size(); ++i) {
    std::string_view line = fLines[i].text;
    size_t eq = line.find('=');
    if (eq != std::string::npos && Same(line.substr(0, eq), name))
      return static_cast<int>(i);
  }
  return -1;
}

std::string ScriptStrings::Text() const {
  std::string out;
  for (const Line& l : fLines) {
    out += l.text;
    // Every line gets an ending, the last one too, so empty lines at the end survive being read
    // back by SetText.
    out += "\r\n";
  }
  return out;
}

// Replaces the lines, splitting at CR, LF or the pair CR LF. Lines pass through Add, so a sorted
// list places them in order.
void ScriptStrings::SetText(std::string_view text) {
  Clear();
  size_t start = 0;
  // The loop runs one step past the last byte so that the end of the text closes a last line that
  // has no line break.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n')
      continue;
    // A break at the very end opens no further line: "a\r\n" gives one line, while "a\r\n\r\n"
    // gives "a" and an empty one.
    if (i == text.size() && start == i)
      break;
    Add(std::string(text.substr(start, i - start)));
    if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      ++i;
    start = i + 1;
  }
}

std::string ScriptStrings::CommaText() const {
  std::string out;
  for (size_t i = 0; i < fLines.size(); ++i) {
    if (i)
      out += ',';
    const std::string& t = fLines[i].text;
    // An empty line is written as "" in quotes; otherwise a list with one empty line would look
    // the same as a list with none.
    bool quote = t.empty() || t.find_first_of(" ,\"\t") != std::string::npos;
    if (!quote) {
      out += t;
      continue;
    }
    out += '"';
    for (char c : t) {
      // Quotes inside a quoted item are doubled, which SetCommaText undoes: x"y is written as
      // "x""y".
      if (c == '"')
        out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

void ScriptStrings::SetCommaText(std::string_view text) {
  Clear();
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ')
      ++i;
    std::string item;
    if (i < text.size() && text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          // Two quotes in a row stand for one quote in the item; a single one ends it. If no
          // closing quote comes, the item runs to the end of the text.
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
      while (i < text.size() && text[i] != ',')
        ++i;
    } else {
      while (i < text.size() && text[i] != ',' && text[i] != ' ')
        item += text[i++];
      while (i < text.size() && text[i] != ',')
        ++i;
    }
    Add(std::move(item));
    if (i < text.size() && text[i] == ',') {
      ++i;
      // A comma at the very end announces one more, empty item, which the outer loop would not
      // reach: "a," gives "a" and an empty line.
      if (i == text.size())
        Add(std::string());
    }
  }
}

// The sort is stable, so lines that compare equal keep their relative order: "B", "b", "a" becomes
// "a", "B", "b" when case is ignored. It does not set fSorted, so after a plain Sort later
// additions still go to the end.
void ScriptStrings::Sort() {
  std::stable_sort(fLines.begin(), fLines.end(),
                   [this](const Line& a, const Line& b) { return Compare(a.text, b.text) < 0; });
  fOrder = Order::InOrder;
}

Value NewStringList(Engine& engine) {
  return Value::Managed(new ScriptStrings(), engine.StringListClass());
}

// Returns null for a value that is not managed, has no instance or holds another class. The
// pointer takes no reference of its own, so the caller must keep the object alive through a value
// while using it.
ScriptStrings* AsStrings(const Value& v) {
  if (!v.IsManaged() || !v.Instance())
    return nullptr;
  return dynamic_cast<ScriptStrings*>(static_cast<ManagedObject*>(v.Instance()));
}

// The names in upper case, one for each class added by RegisterStringsClass and RegisterList; a
// class added there needs its name here too.
std::vector<std::string> StandardClassNames() {
  return {"TOBJECT", "TSTRINGS", "TSTRINGLIST", "TLIST"};
}

void RegisterStandardClasses(Library& library) {
  // This call adds TObject, which RegisterList names as the parent of TList, so it comes first.
  RegisterStringsClass(library);
  RegisterList(library);
}

} // namespace qev::ext::script
