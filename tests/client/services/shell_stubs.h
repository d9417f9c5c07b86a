// Minimal stand-ins for what the language and user modules read of the shell: an interface with
// an id text, its own texts, a control name and a title, and a fixed resource store.
#pragma once

#include "client/cross_controls/funcs.h"
#include "client/resources/resstore.h"
#include "client/services/lang.h"

#include <map>
#include <string>
#include <unordered_map>

namespace qev::client::testing {

class TStubInterface : public TLangInterface {
public:
  explicit TStubInterface(std::u16string id) : fID(std::move(id)) {}
  std::u16string InterfaceIDText() const override { return fID; }
  std::optional<std::u16string> LangText(std::u16string_view key) const override {
    auto it = fTexts.find(std::u16string(key));
    if (it == fTexts.end())
      return std::nullopt;
    return it->second;
  }
  void SetLangText(std::u16string key, std::u16string value) override {
    fTexts[LowerAscii(key)] = std::move(value);
  }
  bool IsRoomInterface() const override { return fRoom; }
  std::u16string ControlName() const override { return fControlName; }
  std::u16string Title() const override { return fTitle; }

  std::u16string fID;
  std::unordered_map<std::u16string, std::u16string> fTexts;
  bool fRoom = false;
  std::u16string fControlName;
  std::u16string fTitle;
};

// Resources by name, installed in place of the built-in ones while the object lives.
class TFixtureStore : public TResourceStore {
public:
  explicit TFixtureStore(std::map<std::string, std::string> items)
      : fItems(std::move(items)), fOverride(*this) {}
  std::optional<std::string_view> Find(std::string_view name) const override {
    auto it = fItems.find(std::string(name));
    if (it == fItems.end())
      return std::nullopt;
    return std::string_view(it->second);
  }

private:
  std::map<std::string, std::string> fItems;
  TResourceStoreOverride fOverride;
};

} // namespace qev::client::testing
