// What the language fuzz targets share: a client language object over a folder of its own, with
// the development overlay on, so that fuzzed table and overlay files go through the same reading
// and lookups as a developer's files do.
#pragma once

#include "client/cross_controls/funcs.iou.h"
#include "client/resources/resstore.h"
#include "client/services/config_manager.h"
#include "client/services/lang.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

namespace qev::client::fuzz {

// A small built-in table, so that each run spends its time on the fuzzed file.
class TSmallStore : public TResourceStore {
public:
  std::optional<std::string_view> Find(std::string_view name) const override {
    if (name == "LANGS")
      return std::string_view("en=English\r\nru=Russian\r\n");
    if (name == "LANG_EN")
      return std::string_view("[English]\r\n_app_title=Demo\r\n_app_close=Close {title}\r\n"
                              "_app_time_hours_ago={d} hour[s] ago\r\n_app_a=[he|she] %s\r\n");
    return std::nullopt;
  }
};

class TLangFixture : public TLangInterface {
public:
  TLangFixture() {
    fFolder = std::filesystem::temp_directory_path() /
              ("qev_lang_fuzz_" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(fFolder / "langs");
    TConfigManager::SetDefaultFolder(FromFsPath(fFolder));
    fApp.get(u"development").addLocalParam(u"lang_overload", cpBool, true);
    fLang = std::make_unique<TCustomLang>(TLangPlace{FromFsPath(fFolder / "langs"), &fApp});
  }
  ~TLangFixture() override {
    fLang.reset();
    std::error_code ignored;
    std::filesystem::remove_all(fFolder, ignored);
  }
  void WriteFile(const char* name, std::string_view bytes) {
    std::filesystem::create_directories(fFolder / "langs");
    std::ofstream(fFolder / "langs" / name, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Looks up keys of every kind: prefixed, bare, compound, with forms and numbers, in the
  // client's object and in a view.
  void LookUpEverything() {
    fLang->SelectLanguage(fLang->IndexOfCode(u"en"));
    TLang view(*fLang, *this);
    for (const char16_t* key : {u"close", u"_app_title", u"a#b", u"x#close#y", u"{l}", u"main"}) {
      fLang->Get(key, 1, false);
      fLang->GetNum(key, 0, 21);
      view.Get(key, 5, false);
      view.GetNum(key, 1, 3);
    }
    fLang->SecondsAgo(5400);
  }
  std::u16string InterfaceIDText() const override { return u"main_x"; }
  std::optional<std::u16string> LangText(std::u16string_view) const override {
    return std::nullopt;
  }
  void SetLangText(std::u16string, std::u16string) override {}
  bool IsRoomInterface() const override { return true; }
  std::u16string ControlName() const override { return u"close"; }
  std::u16string Title() const override { return u"Room"; }

  TSmallStore fStore;
  TResourceStoreOverride fOverride{fStore};
  std::filesystem::path fFolder;
  TConfigManager fApp{u"app"};
  std::unique_ptr<TCustomLang> fLang;
};

} // namespace qev::client::fuzz
