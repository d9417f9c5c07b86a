// Transcripts of runs of qev-sim with an extension: the lines from the first call to the end of
// the calls (the calls, the waits, the keys pressed, the actions REAPER ran and what the screen
// reader said), in virtual time, so the waits take no real time.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace qev::testing {

// The project's source folder (ctest says where; else the folder this file is in says it).
inline std::filesystem::path SourceFolder() {
  const char* root = std::getenv("QEV_SOURCE_DIR");
  return root != nullptr
             ? std::filesystem::path(root)
             : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

// REAPER's resource folder for the running test, with `englishTexts` as the extension's English
// language file when given. Each test has its own: ctest runs them side by side, and one rewriting
// the texts (or the extension saving its settings) while another starts would leave that one
// reading a half-written file.
inline std::filesystem::path TestResources(const std::string& englishTexts = {}) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::filesystem::path resources =
      std::filesystem::path(QEV_E2E_PROJECTS) / "resources" /
      (std::string(test->test_suite_name()) + "." + test->name());
  std::filesystem::create_directories(resources / "Qev" / "languages");
  if (!englishTexts.empty()) {
    std::ofstream(resources / "Qev" / "languages" / "en.lng", std::ios::binary) << "[English]\n"
                                                                                << englishTexts;
  }
  return resources;
}

// Writes a file of a test's resources, creating its folders.
inline void WriteFile(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Writes a project file and gives the qev-sim argument that opens it.
inline std::string ProjectArgument(const std::filesystem::path& project, const std::string& text) {
  WriteFile(project, text);
  return "--project \"" + project.string() + "\"";
}

// Empties the extension's folder of `resources` but for its language files, so that a run starts
// with nothing an earlier run compiled or stored. The entries are listed before any goes: a
// folder changed while it is read may hide some of them.
inline void ClearExtensionFolder(const std::filesystem::path& resources) {
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::directory_iterator(resources / "Qev")) {
    if (entry.path().filename() != "languages") {
      entries.push_back(entry.path());
    }
  }
  for (const std::filesystem::path& entry : entries) {
    std::filesystem::remove_all(entry);
  }
}

#if defined(QEV_CLIENT_LIBRARY) && defined(QEV_TOLK_FOLDER)
// REAPER's program folder for the test's `resources`: the screen-reader libraries (the
// extension's and the client's) and the client's library beside them.
inline std::filesystem::path ProgramFolder(const std::filesystem::path& resources) {
  namespace fs = std::filesystem;
  const fs::path folder = resources.string() + ".program";
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const fs::path& library :
       {fs::path(QEV_TOLK_FOLDER) / "libTolk.so", fs::path(QEV_TOLK_FOLDER) / "libTolk32.so",
        fs::path(QEV_CLIENT_LIBRARY)}) {
    fs::create_symlink(library, folder / library.filename());
  }
  return folder;
}
#endif

// Finds `part` in `text` from `at` on, and leaves `at` where it is (npos when it is not there):
// the expected lines of a run, each after the one before.
inline std::size_t FindFrom(const std::string& text, const std::string& part, std::size_t& at) {
  at = text.find(part, at);
  return at;
}

// The lines of a run from the first call to the end of the calls, in order. REAPER's resource
// folder is `resources` (the test's own, without texts, when empty).
inline std::string Transcript(const std::string& plugin, const std::string& steps,
                              std::filesystem::path resources = {}) {
  if (resources.empty()) {
    resources = TestResources();
  }
  // The echo goes to the standard output, and no speech-dispatcher of the machine speaks aloud.
  const std::string command =
      "QEV_TOLK_ECHO=- SPEECHD_ADDRESS=unix_socket:/nonexistent/qev-e2e.sock " +
      std::string(QEV_SIM_PROGRAM) + " --plugin " + plugin + " --exe-path " + QEV_TOLK_FOLDER +
      " --resource-path " + resources.string() + " --run-ms 500 " + steps + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return "<qev-sim did not start>";
  }
  std::string output;
  char buffer[4096];
  std::size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
    output.append(buffer, read);
  }
  const int status = pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "<qev-sim failed>\n" + output;
  }
  std::istringstream lines(output);
  std::string transcript;
  for (std::string line; std::getline(lines, line);) {
    // The simulated system's beep is a bell character in front of whatever is written next.
    for (; !line.empty() && line.front() == '\a'; line.erase(0, 1)) {
      transcript += "beep\n";
    }
    if (line.rfind("[", 0) == 0 || line.rfind("speech", 0) == 0 || line.rfind("  no ", 0) == 0 ||
        line.rfind("  REAPER ran", 0) == 0 || line.rfind("  key ", 0) == 0 ||
        line.rfind("  clipboard: ", 0) == 0 || line.rfind("  opened ", 0) == 0 ||
        line.rfind("  pop-up menu ", 0) == 0 || line.rfind("  the callback ", 0) == 0) {
      transcript += line + "\n";
    }
  }
  return transcript;
}

} // namespace qev::testing
