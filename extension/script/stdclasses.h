// The standard classes that scripts and hosts share: string lists (TStrings, TStringList) and
// lists of values (TList). A host that hands a list of texts to a script makes a ScriptStrings.
#pragma once

#include "extension/script/value.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qev::ext::script {

class Engine;

class ScriptStrings : public ManagedObject {
public:
  struct Line {
    std::string text;
    Value object;
  };
  std::vector<Line> fLines;
  bool fSorted = false;
  bool fCaseSensitive = false;

  int Add(std::string text, Value object = {});
  int IndexOf(std::string_view text) const;
  int IndexOfName(std::string_view name) const;
  std::string Text() const;
  void SetText(std::string_view text);
  std::string CommaText() const;
  void SetCommaText(std::string_view text);
  void Sort();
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
