// A speech-dispatcher daemon of a test's own: a configuration whose only output module writes
// every message it is asked to say into spoken.log, so that a test reads what a screen-reader
// user would have heard. speech-dispatcher comes from scripts/install-deps.sh.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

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

#ifndef _WIN32
// A connection to the daemon of the configuration in `folder`, which keeps it from leaving a
// second after its last client (a program slow to start, on a busy machine or in a sanitizer
// build, still finds it there); -1 when no daemon listens there. The caller closes it.
inline int KeepSpeechd(const std::filesystem::path& folder) {
  const std::string socket = (folder / "run" / "speech-dispatcher" / "speechd.sock").string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket.size() >= sizeof(address.sun_path)) {
    return -1;
  }
  std::copy(socket.begin(), socket.end(), address.sun_path);
  const int connection = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (connection >= 0 &&
      ::connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
    return connection;
  }
  if (connection >= 0) {
    ::close(connection);
  }
  return -1;
}

// A daemon of the configuration written into `folder`, started as a user's session starts one
// (its first client spawns it) by a client whose environment alone points there, so that this
// process's environment stays as it is; kept up while this object lives.
class SpeechdDaemon {
public:
  explicit SpeechdDaemon(std::filesystem::path folder) : fFolder(std::move(folder)) {
    WriteSpeechdConfiguration(fFolder);
    const auto quoted = [](const std::filesystem::path& path) { return "'" + path.string() + "'"; };
    const std::string command = "env -u SPEECHD_ADDRESS HOME=" + quoted(fFolder / "home") +
                                " XDG_CONFIG_HOME=" + quoted(fFolder / "config") +
                                " XDG_RUNTIME_DIR=" + quoted(fFolder / "run") +
                                " spd-say -w ready > /dev/null 2>&1";
    if (std::system(command.c_str()) == 0) {
      fConnection = KeepSpeechd(fFolder);
    }
  }
  ~SpeechdDaemon() {
    if (fConnection >= 0) {
      ::close(fConnection);
    }
  }
  SpeechdDaemon(const SpeechdDaemon&) = delete;
  SpeechdDaemon& operator=(const SpeechdDaemon&) = delete;

  bool Ready() const { return fConnection >= 0; }
  const std::filesystem::path& Folder() const { return fFolder; }
  // What the daemon was asked to say, a line each.
  std::string Spoken() const { return ReadTextFile(fFolder / "spoken.log"); }

private:
  std::filesystem::path fFolder;
  int fConnection = -1;
};
#endif

} // namespace qev::testing
