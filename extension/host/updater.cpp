// The update check's thread: asks the web service, downloads an installer for the UI thread to
// offer, or an algorithms pack that is merged into a copy of the algorithms folder and swapped in
// by two renames. Every result reaches the UI thread as a message posted to the main window.
#include "extension/host/updater.h"

#include "extension/host/funcs.files.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.log.h"
#include "extension/host/funcs.zip.h"
#include "extension/host/glob.h"
#include "extension/host/language.h"
#include "extension/host/reaper_qev.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/thread.h"
#include "platform/win.h"

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>

namespace qev::ext {

using platform::JoinPath;

// Runs one update check at a time on a worker thread and applies what the reply offers. Create,
// StartJoinable and CheckUpdatesAuto all start the thread through StartUpdater, which claims
// UpdaterRunning; Execute releases it at the end. In between, Run sends the versions, reads the
// reply line by line and handles either an application address or an algorithms address, not both.
// A new algorithms folder is built entirely beside the live one, which is touched only by the
// final renames. UpdateFileName and UpdateVersion are shared with the UI thread.
std::atomic<bool> UpdaterRunning{false};
std::atomic<bool> FirstUpdateCheck{true};
std::optional<platform::TimePoint> LastAutoUpdateCheck;

namespace {

// The first test is made without a pause, so 300 tests have 299 pauses of 100 ms: about 30 seconds
// at most.
constexpr int FolderGoneTests = 300;
constexpr auto FolderGoneInterval = std::chrono::milliseconds(100);
constexpr auto AutoCheckThrottle = std::chrono::minutes(6);
// Lies inside the temporaries folder and holds the raw pack; the merged copy is another folder,
// named by SwapMoves and standing beside the algorithms folder.
constexpr const char* UnpackFolder = ".new";

// The error_code form reports a failed rename as false instead of throwing, which lets the swap go
// on to its rollback.
bool RenameOnce(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(ToFsPath(from), ToFsPath(to), ec);
  return !ec;
}

void Post(std::uint32_t message) {
  platform::PostWindowMessage(MainHwnd, message, 0, 0);
}

// Both branches fill a structure of the caller's own, unlike plain localtime, whose shared buffer
// another thread could overwrite. The two functions take their arguments in opposite order and
// signal failure differently.
std::optional<std::tm> LocalTime(platform::WallTime when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
#ifdef _WIN32
  if (localtime_s(&local, &seconds) != 0) {
    return std::nullopt;
  }
#else
  if (localtime_r(&seconds, &local) == nullptr) {
    return std::nullopt;
  }
#endif
  return local;
}

} // namespace

TUpdateService& UpdateService() {
  // Built on the first call and handed out by reference, so start-up can fill in the rest.
  // DeveloperMode starts empty and has to be tested before it is called.
  static TUpdateService service{UpdateCheckUrl, {}, {}, &RenameOnce};
  return service;
}

std::string FormatCheckDate(platform::WallTime when) {
  const std::optional<std::tm> local = LocalTime(when);
  // The empty text is read back by ParseCheckDate as no date, which makes a daily or weekly check
  // due.
  if (!local) {
    return {};
  }
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local->tm_year + 1900,
                local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min, local->tm_sec);
  return text;
}

// Takes a date alone or a date with a full time: "2024-03-05" reads 3 fields and means midnight,
// while "2024-03-05 14:30" reads 5 and is refused.
std::optional<platform::WallTime> ParseCheckDate(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const std::string trimmed = Trim(text);
  const int read = std::sscanf(trimmed.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &year, &month, &day,
                               &hour, &minute, &second);
  if (read != 3 && read != 6) {
    return std::nullopt;
  }
  // The lower bounds matter because %2d also accepts a sign, as in "-5".
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 59 || hour < 0 || minute < 0 || second < 0) {
    return std::nullopt;
  }
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // Lets mktime work out whether summer time applied on that date; a fixed 0 would shift summer
  // texts by an hour.
  local.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&local);
  if (seconds == static_cast<std::time_t>(-1)) {
    return std::nullopt;
  }
  return std::chrono::system_clock::from_time_t(seconds);
}

// A request by the user overrides every mode. only_request and unknown values fall to the default
// and are never due automatically.
bool IsCheckDue(int mode, std::string_view lastCheck, bool requested, bool firstCheck,
                platform::WallTime now) {
  if (requested) {
    return true;
  }
  const auto since = [&](std::chrono::hours span) {
    // No readable date counts as the beginning of time: the check is due.
    const std::optional<platform::WallTime> last = ParseCheckDate(lastCheck);
    // The span is counted in hours, not calendar days: last checked at 10:00 yesterday, a daily
    // check is not yet due at 09:00 today, 23 hours later.
    return !last || now - *last >= span;
  };
  switch (mode) {
  case real_time:
    return true;
  case only_start:
    return firstCheck;
  case daily:
    return since(std::chrono::hours(24));
  case weekly:
    return since(std::chrono::hours(24 * 7));
  default:
    return false;
  }
}

std::string ReplyValue(std::string_view reply, std::string_view name) {
  size_t start = 0;
  // start may equal the size, where substr still gives a valid empty line; the step past end then
  // stops the loop. "\r\n" produces an extra empty line, which has no "=" and is passed over.
  while (start <= reply.size()) {
    size_t end = reply.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      end = reply.size();
    }
    const std::string_view line = reply.substr(start, end - start);
    const size_t equals = line.find('=');
    // Only the first "=" separates, so a value may contain more of them: "alg=a?x=1" gives
    // "a?x=1".
    if (equals != std::string_view::npos && SameTextAscii(line.substr(0, equals), name)) {
      return Trim(line.substr(equals + 1));
    }
    start = end + 1;
  }
  return {};
}

// An address ending in a separator gives "", and a query stays attached, as in "pack.zip?x=1";
// IsPlainFileName refuses both.
std::string AddressTail(std::string_view address) {
  const size_t last = address.find_last_of("/\\:");
  return std::string(last == std::string_view::npos ? address : address.substr(last + 1));
}

// Callers join the accepted name to the temporaries folder, so this test is what keeps a name from
// the web reply inside that folder.
bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) {
    return false;
  }
  for (const char c : name) {
    // Where char is signed, the bytes of non-ASCII letters are negative and would count as control
    // characters without the cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
      return false;
    }
  }
  if (name.back() == '.' || name.back() == ' ') {
    return false;
  }
  // Windows opens a device, not a file, for these names with any extension.
  const std::string stem = LowerCaseAscii(name.substr(0, name.find('.')));
  static constexpr const char* Devices[] = {"con", "prn", "aux", "nul"};
  for (const char* device : Devices) {
    if (stem == device) {
      return false;
    }
  }
  // "com1.txt" is refused, while "com10" has a five-character stem and passes.
  if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '0' &&
      stem[3] <= '9') {
    return false;
  }
  return true;
}

// The order is relied on: InstallAlgorithmsPack takes element 0 as the live folder moving out and
// element 1 as the copy moving in. For "alg" these are alg to alg.backup, then alg.new to alg.
std::vector<TSwapMove> SwapMoves(const std::string& base) {
  return {{base, base + ".backup"}, {base + ".new", base}};
}

TUpdater::TUpdater(const TUpdateCheckValues& values, bool requested)
    : Requested(requested), Values(values) {}

namespace {

std::unique_ptr<platform::Thread> StartUpdater(const TUpdateCheckValues& values, bool requested,
                                               const TUpdateContext& context,
                                               platform::Thread::Ownership ownership) {
  // Taken before the thread exists: a second request meanwhile finds it set.
  if (UpdaterRunning.exchange(true)) {
    return nullptr;
  }
  // The thread's lambda shares ownership, so the updater lives until its body is done, even when
  // the thread is detached. Context is filled before the start because the thread reads it without
  // a lock.
  auto updater = std::make_shared<TUpdater>(values, requested);
  updater->Context = context;
  auto thread = platform::Thread::Start([updater] { updater->Execute(); },
                                        platform::WorkerStackSize, ownership, "qev updater");
  if (!thread) {
    // Execute will not run to clear the flag, and leaving it set would block all later checks.
    UpdaterRunning = false;
  }
  return thread;
}

} // namespace

// Without a loaded language the context keeps its default "en".
TUpdateContext CurrentUpdateContext() {
  TUpdateContext context;
  if (lang) {
    context.LanguageId = lang->ID;
  }
  const TUpdateService& service = UpdateService();
  context.Developer = service.DeveloperMode && service.DeveloperMode();
  return context;
}

bool TUpdater::Create(const TUpdateCheckValues& values, bool requested) {
  return Create(values, requested, CurrentUpdateContext());
}

bool TUpdater::Create(const TUpdateCheckValues& values, bool requested,
                      const TUpdateContext& context) {
  return StartUpdater(values, requested, context, platform::Thread::Ownership::Detached) != nullptr;
}

std::unique_ptr<platform::Thread> TUpdater::StartJoinable(const TUpdateCheckValues& values,
                                                          bool requested,
                                                          const TUpdateContext& context) {
  return StartUpdater(values, requested, context, platform::Thread::Ownership::Joinable);
}

// Joins the stop of this one run with the unloading of the library; downloads and waits both poll
// it.
bool TUpdater::StopRequested() const {
  return fTerminated.load() || Unloading.load();
}

bool TUpdater::WaitFolderGone(const std::string& folder) {
  platform::Clock& clock = platform::Windows().GetClock();
  // Local to this call and signalled by nobody here; they exist because SleepUntil takes a lock
  // and a condition.
  std::mutex lock;
  std::condition_variable wake;
  for (int test = 0; test < FolderGoneTests; ++test) {
    if (test > 0) {
      std::unique_lock held(lock);
      clock.SleepUntil(held, wake, clock.Now() + FolderGoneInterval,
                       [this] { return StopRequested(); });
    }
    // Tested before the folder, so a stopped run answers false even if the folder has just gone.
    if (StopRequested()) {
      return false;
    }
    if (!platform::FolderExists(folder)) {
      return true;
    }
  }
  return false;
}

// Sets UpdaterRunning itself for callers that run it directly, without StartUpdater. The catch-all
// is needed because an exception leaving a noexcept function ends the process. nothingDone is
// passed by reference so that its value survives a throw from Run.
void TUpdater::Execute() noexcept {
  UpdaterRunning = true;
  bool nothingDone = true;
  try {
    UpdateFileName.clear();
    UpdateVersion.clear();
    Run(nothingDone);
  } catch (...) {
    writelog("The update check ended with an unexpected error.");
  }
  // Only a requested check reports that nothing came of it, and that includes a failed connection;
  // automatic ones stay silent.
  if (nothingDone && Requested) {
    Post(MSG_UPDATE_NONE);
  }
  FirstUpdateCheck = false;
  UpdaterRunning = false;
}

void TUpdater::Run(bool& nothingDone) {
  const TUpdateService& service = UpdateService();
  platform::HttpOptions options;
  options.CaFile = service.CaFile;
  options.StopRequested = [this] { return StopRequested(); };
  std::vector<platform::FormField> fields = {{"object", "reaqev"},
                                             {"platform", QevPlatform},
                                             {"app_version", QevVersion},
                                             {"alg_version", Values.AlgVersion},
                                             {"keymap_version", Values.KeymapVersion},
                                             {"language", Context.LanguageId}};
  if (Context.Developer) {
    fields.push_back({"developer", "1"});
  }
  const platform::HttpResult reply = platform::HttpPostForm(service.Address, fields, options);
  // A failure is logged, but a stop ends quietly, even when the reply has already arrived.
  if (!reply.Succeeded() || StopRequested()) {
    if (reply.Outcome == platform::HttpOutcome::Failed) {
      writelog("The update check failed: " + reply.Error);
    }
    return;
  }
  const bool first = FirstUpdateCheck.load();
  const platform::WallTime now = platform::Windows().GetClock().WallNow();
  const std::string app = ReplyValue(reply.Body, "app");
  if (!app.empty()) {
    // A run that saw an application address leaves the algorithms for a later run.
    if (!IsCheckDue(Values.AppMode, Values.LastAppCheck, Requested, first, now)) {
      return;
    }
    // Set as soon as the check counts as made, so a download that fails later does not also post
    // MSG_UPDATE_NONE.
    nothingDone = false;
    Post(MSG_APP_CHECKED);
    UpdateVersion = ReplyValue(reply.Body, "ver_app");
    const std::string name = AddressTail(app);
    if (!IsPlainFileName(name)) {
      writelog("The installer's address names no usable file: " + app);
      return;
    }
    ForceFolders(TDirs.Temporaries);
    const platform::HttpResult download =
        platform::HttpGetToFile(app, JoinPath(TDirs.Temporaries, name), options);
    if (!download.Succeeded()) {
      if (download.Outcome == platform::HttpOutcome::Failed) {
        writelog("The installer could not be downloaded: " + download.Error);
      }
      return;
    }
    // Set only after the complete download and before the message, since the UI thread reads the
    // name when the message arrives.
    UpdateFileName = name;
    Post(MSG_APP_UPDATE_READY);
    return;
  }
  const std::string alg = ReplyValue(reply.Body, "alg");
  if (alg.empty() || !IsCheckDue(Values.AlgMode, Values.LastAlgCheck, Requested, first, now)) {
    return;
  }
  nothingDone = false;
  Post(MSG_ALG_CHECKED);
  UpdateVersion = ReplyValue(reply.Body, "ver_alg");
  UpdateAlgorithms(alg);
}

void TUpdater::UpdateAlgorithms(const std::string& address) {
  const std::string name = AddressTail(address);
  if (!IsPlainFileName(name)) {
    writelog("The algorithms pack's address names no usable file: " + address);
    return;
  }
  platform::HttpOptions options;
  options.CaFile = UpdateService().CaFile;
  options.StopRequested = [this] { return StopRequested(); };
  // Only the updater's own files go: the client and LilyPond keep theirs in the same folder.
  const std::string packFile = JoinPath(TDirs.Temporaries, name);
  ForceFolders(TDirs.Temporaries);
  const platform::HttpResult download = platform::HttpGetToFile(address, packFile, options);
  if (!download.Succeeded()) {
    if (download.Outcome == platform::HttpOutcome::Failed) {
      writelog("The algorithms pack could not be downloaded: " + download.Error);
    }
    return;
  }
  UpdateFileName = name;
  InstallAlgorithmsPack(packFile);
  // The pack is deleted whether or not the install succeeded.
  if (platform::FileExists(packFile)) {
    FileDelete(packFile);
  }
}

// Works in two stages: copy, unpack, vet and merge, during which a failure leaves the live folder
// untouched, then the swap by the two renames.
bool TUpdater::InstallAlgorithmsPack(const std::string& packFile) {
  const std::string unpacked = JoinPath(TDirs.Temporaries, UnpackFolder);
  const std::string base = TDirs.Base;
  const std::vector<TSwapMove> moves = SwapMoves(base);
  const std::string copy = moves[1].From;
  const std::string backup = moves[0].To;
  // Remains of an interrupted run would otherwise be mixed into this one.
  DeleteFolder(unpacked);
  DeleteFolder(copy);
  if (!ShellCopy(base, copy) || StopRequested()) {
    return false;
  }
  if (!UnzipToFolder(packFile, unpacked)) {
    DeleteFolder(copy);
    return false;
  }
  // The whole tree is vetted before anything is merged, so a pack is refused entirely rather than
  // half applied.
  if (const std::string refused = FindRefusedDollarName(unpacked); !refused.empty()) {
    writelog("The algorithms pack was refused: " + refused);
    DeleteFolder(copy);
    DeleteFolder(unpacked);
    return false;
  }
  RemoveVersionMarkers(copy);
  // Has to precede the merge, which moves files out of the unpacked tree and so destroys the list
  // of names this step goes by.
  RemovePackFiles(unpacked, copy);
  MergeUpdateFolder(unpacked, copy);
  DeleteFolder(unpacked);

  const auto& rename = UpdateService().RenameFolder;
  // An old backup still in place would make the first rename fail.
  DeleteFolder(backup);
  if (!rename(moves[0].From, moves[0].To) || !WaitFolderGone(base)) {
    return false;
  }
  if (!rename(moves[1].From, moves[1].To)) {
    // The new folder could not take the old one's place: the old one goes back.
    if (!platform::FolderExists(base)) {
      rename(backup, base);
    }
    return false;
  }
  const std::string cache = JoinPath(TDirs.Configurations, "cache.ini");
  if (platform::FileExists(cache)) {
    FileDelete(cache);
  }
  // Posted before the backup is deleted, so the UI thread need not wait for that.
  Post(MSG_ALGORITHMS_UPDATED);
  DeleteFolder(backup);
  return true;
}

std::unique_ptr<platform::Thread> CheckUpdatesAuto(const TUpdateCheckValues& values) {
  platform::Clock& clock = platform::Windows().GetClock();
  const platform::TimePoint now = clock.Now();
  if (LastAutoUpdateCheck && now - *LastAutoUpdateCheck < AutoCheckThrottle) {
    return nullptr;
  }
  // Stamped before the tests below, so a call that finds nothing due still uses up the interval.
  // After one at minute 0, a call at minute 5 is turned away without moving the stamp, and one at
  // minute 6 passes.
  LastAutoUpdateCheck = now;
  if (UpdaterRunning.load()) {
    return nullptr;
  }
  const platform::WallTime wallNow = clock.WallNow();
  const bool first = FirstUpdateCheck.load();
  // One kind being due is enough to start; Run applies the modes again to whichever address the
  // reply holds.
  if (IsCheckDue(values.AppMode, values.LastAppCheck, false, first, wallNow) ||
      IsCheckDue(values.AlgMode, values.LastAlgCheck, false, first, wallNow)) {
    return TUpdater::StartJoinable(values, false, CurrentUpdateContext());
  }
  return nullptr;
}

} // namespace qev::ext
