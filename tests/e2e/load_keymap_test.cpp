// The export LoadKeymap, called by name from the loaded library as an outside program does, and
// through qev-sim: it merges a keymap into REAPER's key bindings and answers whether it wrote them.
#include "platform/dynlib.h"
#include "tests/common/temp_folder.h"
#include "tests/e2e/transcript.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace qev {
namespace {

namespace fs = std::filesystem;
using LoadKeymapProc = bool (*)(const char16_t*, const char16_t*, const char16_t*, bool);

std::u16string Wide(const fs::path& path) {
  const std::string text = path.string();
  return std::u16string(text.begin(), text.end()); // the test's paths are ASCII
}

TEST(LoadKeymapExport, AnswersTrueWhenItWroteReapersBindings) {
  const common::testing::TTempFolder folder("qev_e2e_keymap_");
  const fs::path resources = folder.Path() / "resources", conf = folder.Path() / "conf";
  const fs::path keymap = folder.Path() / "keymaps" / "km";
  for (const fs::path& path : {resources, conf, keymap}) {
    fs::create_directories(path);
  }
  std::ofstream(keymap / "reaper-kb.ini", std::ios::binary)
      << "KEY 1 116 40285 0\r\nSCR 4 0 _QEV_A \"A\" QEV:\\a.lua\r\n";
  std::string error;
  const auto library = platform::DynamicLibrary::Load(QEV_EXTENSION_LIBRARY, &error);
  ASSERT_NE(library, nullptr) << error;
  const auto load = library->Function<LoadKeymapProc>("LoadKeymap");
  ASSERT_NE(load, nullptr);
  EXPECT_TRUE(load(Wide(resources).c_str(), Wide(conf).c_str(), Wide(keymap).c_str(), false));
  EXPECT_EQ(common::testing::ReadWholeFile(resources / "reaper-kb.ini"),
            "KEY 1 116 40285 0\r\nSCR 4 0 _QEV_A \"A\" " + keymap.string() + "\\a.lua\r\n");
  // Mode off over an existing file writes nothing; a keymap without its file does nothing.
  std::ofstream(conf / "qev.ini", std::ios::binary) << "[keymaps]\r\nkm#synchronization=off\r\n";
  EXPECT_FALSE(load(Wide(resources).c_str(), Wide(conf).c_str(), Wide(keymap).c_str(), false));
  EXPECT_FALSE(load(Wide(resources).c_str(), Wide(conf).c_str(), u"/nowhere", true));
  EXPECT_FALSE(load(nullptr, nullptr, nullptr, true));
}

TEST(LoadKeymapExport, QevSimCallsItByName) {
  const fs::path resources = testing::TestResources();
  const fs::path keymap = resources / "Qev" / "keymaps" / "basic";
  fs::create_directories(keymap);
  fs::remove(resources / "reaper-kb.ini");
  std::ofstream(keymap / "reaper-kb.ini", std::ios::binary) << "KEY 1 116 40285 0\r\n";
  EXPECT_EQ(
      testing::Transcript(QEV_EXTENSION_LIBRARY, "--load-keymap " + keymap.string(), resources),
      "[0 ms] LoadKeymap(\"" + keymap.string() + "\") = true\n");
  EXPECT_EQ(common::testing::ReadWholeFile(resources / "reaper-kb.ini"), "KEY 1 116 40285 0\r\n");
}

} // namespace
} // namespace qev
