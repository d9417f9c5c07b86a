// A speech-dispatcher daemon of a test's own: a configuration whose only output module writes
// every message it is asked to say into spoken.log, so that a test reads what a screen-reader
// user would have heard. speech-dispatcher comes from scripts/install-deps.sh.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qev::testing {

inline bool ProgramInstalled(const char* program) {
  return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

inline void WriteTextFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

inline std::string ReadTextFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes the configuration into `folder` (config/, home/, run/, log/); the daemon logs what it
// speaks to `folder`/spoken.log and leaves a second after its last client.
inline void WriteSpeechdConfiguration(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  const fs::path config = folder / "config" / "speech-dispatcher";
  fs::create_directories(config);
  fs::copy("/etc/speech-dispatcher/clients", config / "clients", fs::copy_options::recursive);
  WriteTextFile(config / "speechd.conf", "LogLevel 3\nLogDir \"" + (folder / "log").string() +
                                             "\"\nTimeout 1\nAudioOutputMethod \"libao\"\n"
                                             "AddModule \"logger\" \"sd_generic\" \"logger.conf\"\n"
                                             "DefaultModule logger\nDefaultLanguage \"en\"\n"
                                             "Include \"clients/*.conf\"\n");
  WriteTextFile(config / "modules" / "logger.conf",
                "GenericExecuteSynth \"printf '%s\\\\n' '$DATA' >> " +
                    (folder / "spoken.log").string() +
                    "\"\nGenericCmdDependency \"printf\"\nAddVoice \"en\" \"MALE1\" \"en\"\n"
                    "GenericLanguage \"en\" \"en\" \"utf-8\"\n");
  WriteTextFile(folder / "home" / ".libao", "default_driver=null\n");
  fs::create_directories(folder / "run");
  fs::create_directories(folder / "log");
}

// Writes the configuration into `folder` and makes it this process's user session (and its
// children's): the home, configuration and runtime folders are there, and no address of another
// daemon is given.
inline void UseSpeechdConfiguration(const std::filesystem::path& folder) {
  WriteSpeechdConfiguration(folder);
  setenv("HOME", (folder / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
  unsetenv("SPEECHD_ADDRESS");
}

} // namespace qev::testing
