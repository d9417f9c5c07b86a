// The standard classes that scripts and hosts share: string lists (TStrings, TStringList) and
// lists of values (TList). A host that hands a list of texts to a script makes a ScriptStrings.
#pragma once

#include "extension/script/value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qev::ext::script {

class Engine;

// A list of texts, each with an object. A sorted list keeps its lines in order as it gets them
// and searches them as sorted; a line changed in place (Strings[i] = ..., Insert, Exchange) or a
// change of the case rule may leave them out of order, which the next search notices, searching
// every line then, so that it always finds the first line that is equal.
class ScriptStrings : public ManagedObject {
public:
  struct Line {
    std::string text;
    Value object;
  };
  const std::vector<Line>& Lines() const { return fLines; }
  size_t Count() const { return fLines.size(); }
  bool Sorted() const { return fSorted; }
  void SetSorted(bool sorted);
  bool CaseSensitive() const { return fCaseSensitive; }
  void SetCaseSensitive(bool caseSensitive);

  int Add(std::string text, Value object = {});
  void Insert(size_t at, std::string text);
  void Delete(size_t at);
  void Exchange(size_t a, size_t b);
  void Clear();
  void SetLine(size_t at, std::string text);
  void SetObject(size_t at, Value object) { fLines[at].object = std::move(object); }
  int IndexOf(std::string_view text) const;
  // Where the text is (true) or would be inserted to keep the list in order (false); in a list
  // that is not in order, where it is or the end.
  bool Find(std::string_view text, size_t& index) const;
  int IndexOfName(std::string_view name) const;
  std::string Text() const;
  void SetText(std::string_view text);
  std::string CommaText() const;
  void SetCommaText(std::string_view text);
  void Sort();

private:
  enum class Order : uint8_t { Unknown, InOrder, OutOfOrder };
  // True when the lines are in order by the current case rule; found once after a change.
  bool InOrder() const;
  int Compare(std::string_view a, std::string_view b) const;
  bool Same(std::string_view a, std::string_view b) const;

  std::vector<Line> fLines;
  bool fSorted = false;
  bool fCaseSensitive = false;
  mutable Order fOrder = Order::InOrder;
};

class ScriptList : public ManagedObject {
public:
  std::vector<Value> fItems;
};

// A new, empty string list that the engine owns once it is in a value.
Value NewStringList(Engine& engine);
// The string list inside a value, or null when the value holds none.
ScriptStrings* AsStrings(const Value& v);

} // namespace qev::ext::script
