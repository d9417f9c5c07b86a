// An interface's store of the text files of its package (script sources, language, settings,
// data files) by name, with the client's built-in scripts and pages behind it: a name that is
// not loaded and is listed in the resource list INTERFS is read from the resource of its key.
// The data prefix keeps scripts to the package's "dat/" files. UI thread only.
#pragma once

#include "client/scripter/htscriptparse.library.classes.h"
#include "client/scripter/htscriptparse.variables.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qev::client {

// A built-in text that is listed but missing from the client.
class ETextResourceError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TTextManager : public TObject {
public:
  TTextManager();
  ~TTextManager() override;
  std::u16string ClassName() const override { return u"TTextManager"; }

  // The list of the name (created empty when new, filled from a listed resource); the same list
  // on every later read. Throws ETextResourceError for a listed resource the client lacks.
  TStringList& items(std::u16string_view name);
  // The text of the list items gives for the name (as its GetText has it). A listed resource
  // that is not stored is read without storing its lines: an interface reads its source so at
  // every start, and a later items reads the same resource.
  std::u16string Text(std::u16string_view name);
  // What items would throw for the name: the error of a listed resource the client lacks that
  // is not stored yet, else empty. Nothing is created.
  std::string LackedResource(std::u16string_view name) const;
  bool Exists(std::u16string_view index) const;
  bool IsListedResource(std::u16string_view name) const;
  void Clear();
  std::vector<std::u16string> NamesStartingWith(std::u16string_view prefix) const;
  // The stored names in store order.
  std::vector<std::u16string> Names() const;

  // While set, items reads under "dat/"; the host clears it around its own reads.
  bool fDataPrefix = true;

  // The stored form of a name as items would store it now.
  std::u16string NormalName(std::u16string_view name) const;
  // The same into `normal`, whose storage is reused.
  void NormalName(std::u16string_view name, std::u16string& normal) const;
  // The list items would give for the name when it is stored or a listed resource, else nil;
  // nothing is created. A stored name is found without allocating: script units are looked up
  // on every use. Throws as items does.
  TStringList* Find(std::u16string_view name);
  // Find for a name already in its stored form (as NormalName gives it): nothing is folded. A
  // listed resource is looked for only while the data prefix is off.
  TStringList* FindNormal(std::u16string_view normal);

private:
  std::vector<std::pair<std::u16string, std::unique_ptr<TStringList>>> fTexts;
  // Looked up by views, with no string made for a look-up (the engine's hash of names).
  TNameTable<size_t> fIndex;
  std::unordered_set<std::u16string, TTextHash, std::equal_to<>> fResources; // keys, upper case
  // Each key's length and first character: most names are told apart by these alone, without a
  // key built and hashed.
  std::vector<uint64_t> fResourceSignatures;
};

} // namespace qev::client
