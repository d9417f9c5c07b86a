// Log records, the file-backed registry, and the client's names for the shared PE readers and
// ZIP extractor.
#include "client/cross_controls/funcs.system.h"

#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "common/logfile.h"
#include "common/pefile.h"
#include "common/unzip.h"
#include "common/utf.h"
#include "platform/clock.h"
#include "platform/process.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <sstream>

namespace qev::client {

namespace fs = std::filesystem;

namespace {

std::mutex& LogsFolderLock() {
  static std::mutex lock;
  return lock;
}

std::u16string& LogsFolder() {
  static std::u16string folder;
  return folder;
}

std::atomic<const platform::Clock*> gLogClock{nullptr};

std::mutex& RunnerLock() {
  static std::mutex lock;
  return lock;
}

TProgramRunner& Runner() {
  static TProgramRunner runner;
  return runner;
}

// The registry file holds one key or value per line, so a line break would forge another.
bool HasLineBreak(std::u16string_view text) {
  return text.find_first_of(u"\r\n") != std::u16string_view::npos;
}

// "0.0.0.0" stands for a program without version information.
std::u16string VersionText(const std::optional<common::TFileVersion>& version) {
  return common::Utf8ToUtf16(common::FormatFileVersion(version.value_or(common::TFileVersion{})));
}

} // namespace

void SetLogsFolder(std::u16string_view folder) {
  std::lock_guard lock(LogsFolderLock());
  LogsFolder() = folder;
}

void SetLogClock(const platform::Clock* clock) {
  gLogClock = clock;
}

void WriteLog(std::u16string_view message) {
  try {
    static const platform::RealClock realClock;
    const platform::Clock* clock = gLogClock.load();
    const platform::WallTime when = (clock ? *clock : realClock).WallNow();
    std::u16string folder;
    {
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

TFileRegistry::TFileRegistry(std::u16string path) : fPath(std::move(path)) {
  auto bytes = ReadFileBytes(ToFsPath(fPath), size_t{16} << 20);
  if (!bytes)
    return;
  std::istringstream lines(*bytes);
  std::u16string key;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    std::u16string text = common::Utf8ToUtf16(line);
    if (text.size() >= 2 && text.front() == u'[' && text.back() == u']') {
      key = LowerAscii(text.substr(1, text.size() - 2));
      fKeys[key];
      continue;
    }
    size_t eq = text.find(u'=');
    if (eq != std::u16string::npos && !key.empty())
      fKeys[key][text.substr(0, eq) == u"@" ? u"" : text.substr(0, eq)] = text.substr(eq + 1);
  }
}

bool TFileRegistry::OpenOrCreateKey(std::u16string_view key) {
  if (key.empty() || HasLineBreak(key))
    return false;
  auto [it, created] = fKeys.try_emplace(LowerAscii(key));
  return !created || Flush();
}

bool TFileRegistry::WriteString(std::u16string_view key, std::u16string_view name,
                                std::u16string_view value) {
  auto keyIt = fKeys.find(LowerAscii(key));
  const bool unwritable = HasLineBreak(name) || HasLineBreak(value) ||
                          name.find(u'=') != std::u16string_view::npos || name == u"@";
  if (keyIt == fKeys.end() || unwritable)
    return false;
  keyIt->second[std::u16string(name)] = value;
  return Flush();
}

const std::u16string* TFileRegistry::ReadString(std::u16string_view key,
                                                std::u16string_view name) const {
  auto keyIt = fKeys.find(LowerAscii(key));
  if (keyIt == fKeys.end())
    return nullptr;
  auto valueIt = keyIt->second.find(std::u16string(name));
  return valueIt == keyIt->second.end() ? nullptr : &valueIt->second;
}

bool TFileRegistry::Flush() const {
  std::u16string text;
  for (const auto& [key, values] : fKeys) {
    text += u"[" + key + u"]\r\n";
    for (const auto& [name, value] : values)
      text += (name.empty() ? u"@" : name) + u"=" + value + u"\r\n";
  }
  std::error_code ec;
  fs::path path = ToFsPath(fPath);
  if (path.has_parent_path())
    fs::create_directories(path.parent_path(), ec);
  return WriteFileReplacing(path, common::Utf16ToUtf8(text));
}

bool RegisterUrlScheme(TRegistryStore& registry, std::u16string_view scheme,
                       std::u16string_view name, std::u16string_view icon,
                       std::u16string_view command) {
  const std::u16string classes = u"\\Software\\Classes\\";
  const std::u16string key = classes + std::u16string(scheme);
  if (!registry.OpenOrCreateKey(key))
    return false;
  registry.WriteString(key, u"", u"URL:" + std::u16string(name));
  registry.WriteString(key, u"URL Protocol", u"");
  const std::u16string iconKey = key + u"\\DefaultIcon";
  if (registry.OpenOrCreateKey(iconKey))
    registry.WriteString(iconKey, u"", icon);
  const std::u16string commandKey = key + u"\\shell\\open\\command";
  if (!registry.OpenOrCreateKey(commandKey))
    return false;
  return registry.WriteString(commandKey, u"", command);
}

void SetProgramRunner(TProgramRunner runner) {
  std::lock_guard lock(RunnerLock());
  Runner() = std::move(runner);
}

bool openFile(std::u16string_view name, std::u16string_view params) {
  if (!FileExistsEx(name))
    return false;
  std::u16string commandLine(name);
  if (!params.empty())
    commandLine += u" " + std::u16string(params);
  TProgramRunner runner;
  {
    std::lock_guard lock(RunnerLock());
    runner = Runner();
  }
  try {
    if (runner)
      return runner(commandLine);
    std::vector<std::string> args;
    for (const std::u16string& arg : SplitCommandLineArguments(params))
      args.push_back(common::Utf16ToUtf8(arg));
    const std::unique_ptr<platform::Process> process =
        platform::Process::Start({common::Utf16ToUtf8(name), std::move(args)});
    return process && process->Wait(platform::Process::NoTimeout).has_value();
  } catch (...) {
    return false;
  }
}

std::vector<std::u16string> SplitCommandLineArguments(std::u16string_view params) {
  std::vector<std::u16string> args;
  std::u16string arg;
  bool inArg = false;
  bool quoted = false;
  std::size_t backslashes = 0;
  for (const char16_t c : params) {
    if (c == u'\\') {
      ++backslashes;
      inArg = true;
      continue;
    }
    if (c == u'"') {
      // Backslashes before a quote escape in pairs; an odd one left makes the quote literal.
      arg.append(backslashes / 2, u'\\');
      if (backslashes % 2 == 1)
        arg += c;
      else
        quoted = !quoted;
      backslashes = 0;
      inArg = true;
      continue;
    }
    arg.append(backslashes, u'\\');
    backslashes = 0;
    if ((c == u' ' || c == u'\t') && !quoted) {
      if (inArg)
        args.push_back(std::move(arg));
      arg.clear();
      inArg = false;
      continue;
    }
    arg += c;
    inArg = true;
  }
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
