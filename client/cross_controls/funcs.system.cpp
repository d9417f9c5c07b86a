// Log records, URL scheme registration, web addresses, the clipboard and message boxes, and the
// client's names for the shared PE readers and ZIP extractor.
#include "client/cross_controls/funcs.system.h"

#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "common/logfile.h"
#include "common/pefile.h"
#include "common/unzip.h"
#include "common/utf.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/ui/dialogs.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <sstream>

namespace qev::client {

namespace fs = std::filesystem;

namespace {

// Created on first use, so logging works even from code that runs during static initialisation.
std::mutex& LogsFolderLock() {
  static std::mutex lock;
  return lock;
}

std::u16string& LogsFolder() {
  static std::u16string folder;
  return folder;
}

// Null means the real clock. The pointer is not owned: the clock must outlive its use here, until
// another one is set.
std::atomic<const platform::Clock*> gLogClock{nullptr};

std::mutex& RunnerLock() {
  static std::mutex lock;
  return lock;
}

// Read and written only under RunnerLock. An empty runner makes openFile start the process itself.
TProgramRunner& Runner() {
  static TProgramRunner runner;
  return runner;
}

// "0.0.0.0" stands for a program without version information.
std::u16string VersionText(const std::optional<common::TFileVersion>& version) {
  return common::Utf8ToUtf16(common::FormatFileVersion(version.value_or(common::TFileVersion{})));
}

} // namespace

// An empty folder, which is also the initial state, turns logging off.
void SetLogsFolder(std::u16string_view folder) {
  std::lock_guard lock(LogsFolderLock());
  LogsFolder() = folder;
}

void SetLogClock(const platform::Clock* clock) {
  gLogClock = clock;
}

// Lets no exception out, so it can be called from error handling.
void WriteLog(std::u16string_view message) {
  try {
    static const platform::RealClock realClock;
    const platform::Clock* clock = gLogClock.load();
    // The time is taken before waiting for the lock, so the record carries the moment of the call.
    const platform::WallTime when = (clock ? *clock : realClock).WallNow();
    std::u16string folder;
    {
      // The folder is copied and the lock released before the disk is touched, so slow writing
      // does not hold up SetLogsFolder or other threads reading the folder.
      std::lock_guard lock(LogsFolderLock());
      folder = LogsFolder();
    }
    if (folder.empty())
      return;
    common::AppendLogRecord(ToFsPath(folder), common::Utf16ToUtf8(message), when);
  } catch (...) {
    // A record that cannot be written is lost; the caller goes on.
  }
}

void WriteLogUtf8(std::string_view message) {
  WriteLog(common::Utf8ToUtf16(message));
}

// Builds the per-user class key of the scheme with its icon and open command. The result covers
// the two required keys and the command value; failures in writing the display name, the marker or
// the icon are ignored. Keys made before a failure stay.
bool RegisterUrlScheme(platform::UserRegistry& registry, std::u16string_view scheme,
                       std::u16string_view name, std::u16string_view icon,
                       std::u16string_view command) {
  const std::string key = "\\Software\\Classes\\" + common::Utf16ToUtf8(scheme);
  if (!registry.OpenOrCreateKey(key))
    return false;
  // An empty value name addresses the key's default value.
  registry.WriteString(key, "", "URL:" + common::Utf16ToUtf8(name));
  // Windows recognises a URL scheme by the presence of this value; its content stays empty.
  registry.WriteString(key, "URL Protocol", "");
  const std::string iconKey = key + "\\DefaultIcon";
  if (registry.OpenOrCreateKey(iconKey))
    registry.WriteString(iconKey, "", common::Utf16ToUtf8(icon));
  const std::string commandKey = key + "\\shell\\open\\command";
  if (!registry.OpenOrCreateKey(commandKey))
    return false;
  return registry.WriteString(commandKey, "", common::Utf16ToUtf8(command));
}

bool RegisterUrlScheme(std::u16string_view scheme, std::u16string_view name,
                       std::u16string_view icon, std::u16string_view command) {
  return RegisterUrlScheme(platform::SystemUserRegistry(), scheme, name, icon, command);
}

bool openUrl(std::u16string_view s) {
  // A script of the service chooses the text: the desktop's "open" of anything but a web or mail
  // address could start a program or open a file. The scheme is the one the address begins with.
  const std::u16string lower = LowerAscii(s);
  const bool web = lower.starts_with(u"https://") || lower.starts_with(u"http://") ||
                   lower.starts_with(u"mailto:");
  // Control characters are refused anywhere in the text, not just at its start.
  const bool control =
      std::any_of(s.begin(), s.end(), [](char16_t c) { return c < 32 || c == 127; });
  if (!web || control)
    return false;
  try {
    platform::SystemDesktopOpener().Open(common::Utf16ToUtf8(s));
  } catch (...) {
    return false;
  }
  return true;
}

std::u16string CopyToClipboard(std::u16string_view text) {
  platform::SystemClipboard().SetText(common::Utf16ToUtf8(text));
  return std::u16string(text);
}

namespace {

// The title of the client's message boxes: the host program's name, as the platform's
// application object names itself.
std::string MessageBoxTitle() {
  const std::vector<std::string> arguments = platform::ThisProcessArguments();
  if (arguments.empty())
    return {};
  const std::u16string program = ExtractFileNameEx(common::Utf8ToUtf16(arguments.front()));
  const size_t dot = program.rfind(u'.');
  // Cuts the last extension only: "client.exe" gives "client" and "a.b.exe" gives "a.b". A name
  // whose only dot comes first, such as ".client", stays whole.
  const bool plain = dot == std::u16string::npos || dot == 0;
  return common::Utf16ToUtf8(plain ? program : program.substr(0, dot));
}

} // namespace

void ShowMessage(std::u16string_view text) {
  platform::ui::ShowMessageBox(nullptr, common::Utf16ToUtf8(text), MessageBoxTitle(),
                               platform::ui::MessageIcon::Information);
}

void ShowMessageErr(std::u16string_view text) {
  platform::ui::ShowMessageBox(nullptr, common::Utf16ToUtf8(text), MessageBoxTitle(),
                               platform::ui::MessageIcon::Error);
}

void SetProgramRunner(TProgramRunner runner) {
  std::lock_guard lock(RunnerLock());
  Runner() = std::move(runner);
}

// Runs an existing file, through the set runner if there is one. Otherwise it starts the process
// and blocks until that ends, so a caller on the interface thread stands still meanwhile.
bool openFile(std::u16string_view name, std::u16string_view params) {
  if (!FileExistsEx(name))
    return false;
  std::u16string commandLine(name);
  if (!params.empty())
    commandLine += u" " + std::u16string(params);
  TProgramRunner runner;
  {
    // The runner is copied so that it is called without the lock; it may take long or set another
    // runner itself.
    std::lock_guard lock(RunnerLock());
    runner = Runner();
  }
  try {
    if (runner)
      return runner(commandLine);
    std::vector<std::string> args;
    // The process takes a list of arguments, so the parameter text is split here, while a runner
    // gets the whole command line as one text.
    for (const std::u16string& arg : SplitCommandLineArguments(params))
      args.push_back(common::Utf16ToUtf8(arg));
    const std::unique_ptr<platform::Process> process =
        platform::Process::Start({common::Utf16ToUtf8(name), std::move(args)});
    // True means that the process started and its end was seen; the value Wait returns is not
    // examined, so a program that reports an error still counts.
    return process && process->Wait(platform::Process::NoTimeout).has_value();
  } catch (...) {
    return false;
  }
}

// Splits by the quoting rules of Windows command lines: the text a "b c" d\"e gives three
// arguments, a, then b c, then d"e. A quote left open runs to the end of the text.
std::vector<std::u16string> SplitCommandLineArguments(std::u16string_view params) {
  std::vector<std::u16string> args;
  std::u16string arg;
  // Tells an empty argument from none: a pair of quotes with nothing between sets it, so an empty
  // argument is still added.
  bool inArg = false;
  bool quoted = false;
  std::size_t backslashes = 0;
  for (const char16_t c : params) {
    if (c == u'\\') {
      // Backslashes are only counted here, because their meaning depends on the character after
      // them.
      ++backslashes;
      inArg = true;
      continue;
    }
    if (c == u'"') {
      // Backslashes before a quote escape in pairs; an odd one left makes the quote literal.
      arg.append(backslashes / 2, u'\\');
      // Three backslashes and a quote give one backslash and a literal quote; two give one
      // backslash, and the quote opens or closes a quoted part.
      if (backslashes % 2 == 1)
        arg += c;
      else
        quoted = !quoted;
      backslashes = 0;
      inArg = true;
      continue;
    }
    // Before any other character backslashes are literal, so C:\dir keeps its single one.
    arg.append(backslashes, u'\\');
    backslashes = 0;
    // Blanks and tabs separate arguments only outside quotes; a run of them adds no empty
    // arguments, since inArg is already false.
    if ((c == u' ' || c == u'\t') && !quoted) {
      if (inArg)
        args.push_back(std::move(arg));
      // The moved-from string has no defined content, so it is cleared before the next argument.
      arg.clear();
      inArg = false;
      continue;
    }
    arg += c;
    inArg = true;
  }
  // Backslashes at the very end have no quote after them and are all kept.
  arg.append(backslashes, u'\\');
  if (inArg)
    args.push_back(std::move(arg));
  return args;
}

int PeBitDepth(std::string_view bytes) {
  return common::PeBitDepth(bytes);
}

std::u16string PeFileVersion(std::string_view bytes) {
  return VersionText(common::PeFileVersion(bytes));
}

// Reads the file by its path, where PeBitDepth takes bytes already in memory; getVersion and
// PeFileVersion differ in the same way.
int getBitDepth(std::u16string_view fileName) {
  return common::ReadPeBitDepth(ToFsPath(fileName));
}

std::u16string getVersion(std::u16string_view fileName) {
  return VersionText(common::ReadPeFileVersion(ToFsPath(fileName)));
}

bool UnzipFile(std::u16string_view archive, std::u16string_view folder) {
  const common::TUnzipResult result = common::UnzipArchive(ToFsPath(archive), ToFsPath(folder));
  if (!result)
    WriteLog(common::Utf8ToUtf16(result.Error) + u"\r" + std::u16string(folder));
  return static_cast<bool>(result);
}

} // namespace qev::client
