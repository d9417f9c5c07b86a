// Every key the extension can speak has a text in the English language file it ships. The keys
// are listed from the code as it is: the keys its sources name, the built-in commands whose
// descriptions are "_app_" + their name, and, from the extension started as REAPER starts it,
// the settings, their sections and their fixed choices that the settings dialog speaks; then the
// families made at run time (colours, note durations). A text that counts or formats carries its
// placeholder.
#include "extension/host/colors.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.files.h"
#include "extension/host/funcs.h"
#include "extension/host/language.h"
#include "extension/host/profiles.h"
#include "extension/host/reaper_qev.h"
#include "extension/reaper_qev.services.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_reaper.h"
#include "tests/common/temp_folder.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qev::ext {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path SourceFolder() {
  const char* root = std::getenv("QEV_SOURCE_DIR");
  return root != nullptr ? fs::path(root)
                         : fs::path(__FILE__).parent_path().parent_path().parent_path();
}

// The key a lookup reads: what comes after a "#" is a key of its own (TLang.Translate).
std::string LookedUp(const std::string& key) {
  const std::size_t hash = key.find('#');
  return LowerCaseUtf8(hash == std::string::npos ? key : "_app_" + key.substr(hash + 1));
}

// The keys the extension's sources name, and the built-in commands' description keys. The
// script engine, the resources and the screen-reader library speak none of their own.
std::set<std::string> KeysInTheSources() {
  const std::regex literal("\"(_app_[A-Za-z0-9_#]*[A-Za-z0-9])\"");
  const std::regex builtin("AddBuiltinCommand\\(\\s*\"([a-z0-9_]+)\"");
  std::set<std::string> keys;
  const fs::path extension = SourceFolder() / "extension";
  for (const auto& entry : fs::recursive_directory_iterator(extension)) {
    const fs::path relative = fs::relative(entry.path(), extension);
    const std::string top = relative.begin()->string();
    if (top == "script" || top == "resources" || top == "tolk_speechd" ||
        !entry.is_regular_file() ||
        (entry.path().extension() != ".cpp" && entry.path().extension() != ".h")) {
      continue;
    }
    const std::string text = common::testing::ReadWholeFile(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) {
      keys.insert(LookedUp((*it)[1]));
    }
    for (std::sregex_iterator it(text.begin(), text.end(), builtin), end; it != end; ++it) {
      keys.insert("_app_" + (*it)[1].str());
    }
  }
  return keys;
}

// Choices that are data of the machine or the user (languages, keymaps, profiles, devices), not
// texts of the extension.
bool ChoicesAreData(const TConfigParam& param) {
  const std::string name = param.Owner().Name() + "/" + param.Name();
  return name == "main/language" || name == "keymaps/current" || name == "profiles/current" ||
         name == "virtual_dialogs/hook_midi_device";
}

// What the settings dialog speaks of a manager: the sections that offer settings, the settings
// that have a control, and the fixed choices of the enumerations.
void AddSettingsKeys(TConfigManager& manager, std::set<std::string>& keys) {
  for (const std::string& sectionName : manager.sectionList()) {
    TConfigSection& section = manager.Sections(sectionName);
    bool offered = false;
    for (int i = 0; i < section.Count(); ++i) {
      const TConfigParam& param = *section.Items(static_cast<std::size_t>(i));
      if (!param.Visible || param.Type() == cpFloat || param.Type() == cpSet) {
        continue;
      }
      offered = true;
      keys.insert(LookedUp("_app_" + param.Name()));
      if (param.Type() == cpEnum && !ChoicesAreData(param)) {
        for (const std::string& item : param.Enums) {
          // Numbers and fractions ("1/16", "0.1 DB") read as themselves.
          if (!item.empty() && item.find('=') == std::string::npos &&
              !std::isdigit(static_cast<unsigned char>(item[0]))) {
            keys.insert(LookedUp("_app_" + item));
          }
        }
      }
    }
    if (offered) {
      keys.insert(LookedUp("_app_" + section.Name()));
    }
  }
}

class EnglishTexts : public ::testing::Test {
protected:
  void SetUp() override { Unloading = false; }
  void TearDown() override {
    if (PluginInstance != nullptr) {
      (void)ReaperPluginEntry(Instance(), nullptr, fServices);
    }
    Unloading = false;
  }
  static platform::ModuleHandle Instance() {
    static int module;
    return reinterpret_cast<platform::ModuleHandle>(&module);
  }
  // The keys of the settings the started extension registered (its first tick included).
  std::set<std::string> KeysOfTheSettings() {
    std::set<std::string> keys;
    if (ReaperPluginEntry(Instance(), fReaper.PluginInfo(), fServices) != 1) {
      ADD_FAILURE() << "the extension did not load";
      return keys;
    }
    fWindows.System().RunFor(5ms);
    AddSettingsKeys(*conf, keys);
    AddSettingsKeys(*profile, keys);
    return keys;
  }

  platform::ScopedSimWindowSystem fWindows;
  common::testing::TTempFolder fFolder{"qev-english-"};
  sim::SimReaper fReaper{{fFolder.Path().string(), fFolder.Path().string(), {}}};
  const TEntryServices fServices = MakeExtensionServices();
};

TEST_F(EnglishTexts, EveryKeyTheExtensionCanSpeakHasAnEnglishText) {
  const std::optional<std::string> file = ReadFileToString(
      (SourceFolder() / "extension" / "resources" / "languages" / "en.lng").string());
  ASSERT_TRUE(file);
  const TLanguageTexts english = ParseLanguageText(*file);

  std::set<std::string> keys = KeysInTheSources();
  ASSERT_GT(keys.size(), 150u) << "the sources were not found";
  const std::set<std::string> settings = KeysOfTheSettings();
  keys.insert(settings.begin(), settings.end());
  // The commands made from key-chain files, the colours, and the notes' durations down to the
  // shortest the rounding settings name.
  keys.insert("_app_keychain");
  for (const std::string& colour : allColors()) {
    keys.insert("_app_" + colour);
  }
  for (const int den : {1, 2, 4, 8, 16, 32, 64, 128}) {
    keys.insert("_app_duration_n_" + std::to_string(den));
  }

  std::string missing;
  for (const std::string& key : keys) {
    const auto found = english.find(key);
    if (found == english.end() || found->second.empty()) {
      missing += key + "\n";
    }
  }
  EXPECT_EQ(missing, "") << "keys without an English text";
}

// Texts looked up with a number or formatted with one carry the place it goes, and counts carry
// their singular and plural.
TEST_F(EnglishTexts, TextsThatCountOrFormatCarryTheirNumber) {
  const std::optional<std::string> file = ReadFileToString(
      (SourceFolder() / "extension" / "resources" / "languages" / "en.lng").string());
  ASSERT_TRUE(file);
  TLang english;
  const fs::path languages = fFolder.Path() / "languages";
  fs::create_directories(languages);
  std::ofstream(languages / "en.lng", std::ios::binary) << *file;
  const TDirsRecord saved = TDirs;
  TDirs.Languages = languages.string();
  english.LoadList();
  ASSERT_TRUE(english.Init(0));
  TDirs = saved;

  struct Counted {
    const char* Key;
    TGender Gender;
    int Number;
    const char* Spoken;
  };
  const Counted counts[] = {
      {"_app_of_items", g_male, 1, "1 item"},
      {"_app_of_items", g_male, 5, "5 items"},
      {"_app_of_sends", g_male, 2, "2 sends"},
      {"_app_of_receives", g_male, 1, "1 receive"},
      {"_app_of_envelopes", g_male, 3, "3 envelopes"},
      {"_app_of_envelope_points", g_female, 1, "1 point"},
      {"_app_of_envelope_points", g_female, 2, "2 points"},
      {"_app_of_fx", g_male, 2, "2 effects"},
      {"_app_of_takes", g_male, 1, "1 take"},
      {"_app_duration_n_4", g_male, 1, "quarter"},
      {"_app_duration_n_4", g_male, 3, "quarters"},
  };
  for (const Counted& c : counts) {
    EXPECT_EQ(english.getNum(c.Key, c.Gender, c.Number), c.Spoken) << c.Key << " " << c.Number;
  }
  // The parts of positions and lengths take their number as a count or formatted into the text;
  // the percent and decibel texts take a number with decimals, as text.
  for (const char* key : {"_app_pos_measures", "_app_pos_beats", "_app_pos_ticks",
                          "_app_pos_samples", "_app_pos_frames", "_app_pos_hours",
                          "_app_pos_minutes", "_app_pos_seconds", "_app_pos_mlseconds"}) {
    EXPECT_NE(english.getNum(key, g_male, 37).find("37"), std::string::npos) << key;
    EXPECT_NE(english.get(key, g_male).find("%d"), std::string::npos) << key;
  }
  EXPECT_NE(english.get("_app_pos_percents", g_male).find("%s"), std::string::npos);
  EXPECT_NE(english.get("_app_db", g_male).find("%s"), std::string::npos);
}

} // namespace
} // namespace qev::ext
