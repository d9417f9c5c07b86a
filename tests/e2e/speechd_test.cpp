// This system's screen-reader library against a real speech-dispatcher: a daemon of the test's
// own, whose only output module writes what it is asked to say into a file. Fails where
// speech-dispatcher is not installed (scripts/install-deps.sh installs it).
#include "tests/common/speechd_daemon.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using qev::testing::ProgramInstalled;
using qev::testing::ReadTextFile;

TEST(SpeechDispatcher, TheTolkLibrarySpeaksThroughTheUsersDaemon) {
  ASSERT_TRUE(ProgramInstalled("speech-dispatcher") && ProgramInstalled("spd-say"))
      << "speech-dispatcher is not installed (scripts/install-deps.sh installs it)";
  const fs::path folder = fs::temp_directory_path() / ("qev-speechd-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  qev::testing::UseSpeechdConfiguration(folder);
  unsetenv("QEV_TOLK_ECHO");

  // spd-say starts the daemon as a user's session would, and -w waits until the module has
  // spoken: the messages before it have been spoken too, so nothing here waits on a clock.
  ASSERT_EQ(std::system("spd-say -w ready > /dev/null 2>&1"), 0);

  void* tolk = dlopen((std::string(QEV_TOLK_FOLDER) + "/libTolk.so").c_str(), RTLD_NOW);
  ASSERT_NE(tolk, nullptr) << dlerror();
  const auto load = reinterpret_cast<void (*)()>(dlsym(tolk, "Tolk_Load"));
  const auto hasSpeech = reinterpret_cast<bool (*)()>(dlsym(tolk, "Tolk_HasSpeech"));
  const auto output = reinterpret_cast<bool (*)(const char16_t*, bool)>(dlsym(tolk, "Tolk_Output"));
  const auto unload = reinterpret_cast<void (*)()>(dlsym(tolk, "Tolk_Unload"));
  ASSERT_TRUE(load && hasSpeech && output && unload);
  load();
  EXPECT_TRUE(hasSpeech());
  EXPECT_TRUE(output(u"Track 1 armed", false));
  EXPECT_TRUE(output(u"Muted", false));
  // While the library is still connected: the daemon drops what a client leaves unspoken.
  ASSERT_EQ(std::system("spd-say -w -P message done > /dev/null 2>&1"), 0);
  unload();
  EXPECT_FALSE(hasSpeech());
  dlclose(tolk);
  EXPECT_EQ(ReadTextFile(folder / "spoken.log"), "ready\nTrack 1 armed\nMuted\ndone\n");
}

} // namespace
