// The client's system services: the shared log, URL scheme registration, reading facts out of
// program files, and unpacking ZIP archives.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qev::platform {
class Clock;
}

namespace qev::client {

// The folder of qev.log and the clock that stamps its records; the shell sets both at start-up
// (until then records go nowhere, and the real clock is used).
void SetLogsFolder(std::u16string_view folder);
void SetLogClock(const platform::Clock* clock);

// Appends one record (date and time, the message, an empty line; CR LF each) to qev.log,
// creating the folder and file when needed. Records of concurrent callers never interleave.
// Every failure is swallowed.
void WriteLog(std::u16string_view message);
// The same for a message in UTF-8.
void WriteLogUtf8(std::string_view message);

// Keys and string values of the current user's registry, as URL scheme registration needs them.
class TRegistryStore {
public:
  virtual ~TRegistryStore() = default;
  // Opens or creates a key; key paths use "\" between names, as the registry does.
  virtual bool OpenOrCreateKey(std::u16string_view key) = 0;
  // An empty name sets the key's default value.
  virtual bool WriteString(std::u16string_view key, std::u16string_view name,
                           std::u16string_view value) = 0;
};

// A registry kept in one UTF-8 text file, written whole to a temporary name and renamed into
// place after every change. Key names compare without regard to case, as in the registry.
class TFileRegistry final : public TRegistryStore {
public:
  explicit TFileRegistry(std::u16string path);
  bool OpenOrCreateKey(std::u16string_view key) override;
  bool WriteString(std::u16string_view key, std::u16string_view name,
                   std::u16string_view value) override;
  // Nothing when the key or value does not exist.
  const std::u16string* ReadString(std::u16string_view key, std::u16string_view name) const;

private:
  bool Flush() const;
  std::u16string fPath;
  std::map<std::u16string, std::map<std::u16string, std::u16string>> fKeys; // by lower-case key
};

bool RegisterUrlScheme(TRegistryStore& registry, std::u16string_view scheme,
                       std::u16string_view name, std::u16string_view icon,
                       std::u16string_view command);

// Starts a program from a command line, waits until it ends and tells whether it ran. Tests set
// one to see the command line; with none set (the default) the platform's process layer runs the
// program.
using TProgramRunner = std::function<bool(std::u16string_view commandLine)>;
void SetProgramRunner(TProgramRunner runner);

// Runs a program and waits for it, without bound: false when no such file exists (nothing is
// started), when the start fails or when anything raises. The name is not quoted; params follow
// a blank. The platform's run takes the name whole as the program and splits params into
// arguments as the C runtime splits a command line (blanks apart, "..." together, \" a quote).
bool openFile(std::u16string_view name, std::u16string_view params = u"");

// Params of a command line as the C runtime reads them into arguments.
std::vector<std::u16string> SplitCommandLineArguments(std::u16string_view params);

// Program files: readers of the PE format over the file's bytes.
int PeBitDepth(std::string_view bytes);
std::u16string PeFileVersion(std::string_view bytes);
int getBitDepth(std::u16string_view fileName);
std::u16string getVersion(std::u16string_view fileName);

// Extracts every entry of a ZIP archive into the folder. Refuses the whole archive, before
// writing anything, when an entry would land outside the folder (a rooted name counts as
// outside) or the archive holds more than 100,000 entries or 4 GB. Failures are logged with the
// folder and give false.
bool UnzipFile(std::u16string_view archive, std::u16string_view folder);

} // namespace qev::client
