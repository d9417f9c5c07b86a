// This system's screen-reader library against a real speech-dispatcher: a daemon of the test's
// own, whose only output module writes what it is asked to say into a file. Skipped where
// speech-dispatcher is not installed.
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

bool Installed(const char* program) {
  return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A speech-dispatcher configuration in `folder` whose one module logs every message to
// spoken.log. The daemon leaves a second after its last client.
void WriteConfiguration(const fs::path& folder) {
  const fs::path config = folder / "config" / "speech-dispatcher";
  fs::create_directories(config);
  fs::copy("/etc/speech-dispatcher/clients", config / "clients", fs::copy_options::recursive);
  Write(config / "speechd.conf", "LogLevel 3\nLogDir \"" + (folder / "log").string() +
                                     "\"\nTimeout 1\nAudioOutputMethod \"libao\"\n"
                                     "AddModule \"logger\" \"sd_generic\" \"logger.conf\"\n"
                                     "DefaultModule logger\nDefaultLanguage \"en\"\n"
                                     "Include \"clients/*.conf\"\n");
  Write(config / "modules" / "logger.conf",
        "GenericExecuteSynth \"printf '%s\\\\n' '$DATA' >> " + (folder / "spoken.log").string() +
            "\"\nGenericCmdDependency \"printf\"\nAddVoice \"en\" \"MALE1\" \"en\"\n"
            "GenericLanguage \"en\" \"en\" \"utf-8\"\n");
  Write(folder / "home" / ".libao", "default_driver=null\n");
  fs::create_directories(folder / "run");
  fs::create_directories(folder / "log");
}

TEST(SpeechDispatcher, TheTolkLibrarySpeaksThroughTheUsersDaemon) {
  if (!Installed("speech-dispatcher") || !Installed("spd-say")) {
    GTEST_SKIP() << "speech-dispatcher is not installed (scripts/install-deps.sh installs it)";
  }
  const fs::path folder = fs::temp_directory_path() / ("qev-speechd-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  WriteConfiguration(folder);
  setenv("HOME", (folder / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
  unsetenv("SPEECHD_ADDRESS");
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
  EXPECT_EQ(Read(folder / "spoken.log"), "ready\nTrack 1 armed\nMuted\ndone\n");
}

} // namespace
