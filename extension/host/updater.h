// Keeping the extension and its algorithms current from the web service: the automatic and the
// requested update check, the download of an installer or an algorithms pack, and the merge and
// swap of the algorithms folder. The work runs on a thread of its own that reaches REAPER's UI
// thread only by messages posted to the main window.
#pragma once

#include "platform/clock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::platform {
class Thread;
}

namespace qev::ext {

// When a kind of update is checked automatically (ordinals of main/check_updates_app and _alg).
enum TCheckUpdatesMode : int { real_time, only_start, daily, weekly, only_request };

// Messages the updater posts to MainHwnd (both parameters 0); the results travel in
// UpdateFileName and UpdateVersion.
inline constexpr std::uint32_t MSG_APP_CHECKED = 130805;
inline constexpr std::uint32_t MSG_APP_UPDATE_READY = 130798;
inline constexpr std::uint32_t MSG_ALG_CHECKED = 130804;
inline constexpr std::uint32_t MSG_ALGORITHMS_UPDATED = 130797;
inline constexpr std::uint32_t MSG_UPDATE_NONE = 130807;

// True while an updater runs; set before its thread starts, so two quick requests start one.
extern std::atomic<bool> UpdaterRunning;
// True until the first run since load has ended.
extern std::atomic<bool> FirstUpdateCheck;
// When the automatic check last went past its throttle (UI thread only); empty at load.
extern std::optional<platform::TimePoint> LastAutoUpdateCheck;

// Where the updater and the uploader meet the web service, and the command system's state they
// send. Set at start-up (tests point it at their own server); read when a check is created.
struct TUpdateService {
  std::string Address;                 // the update-check address
  std::string CaFile;                  // authorities to trust instead of the system's; empty: those
  std::function<bool()> DeveloperMode; // the command system's developer mode
  // The two renames of the swap; one rename of the file system each (tests interrupt it here).
  std::function<bool(const std::string& from, const std::string& to)> RenameFolder;
};
TUpdateService& UpdateService();

// What a check is made with: the settings' last-check texts and modes and the versions sent.
struct TUpdateCheckValues {
  std::string LastAppCheck;
  int AppMode = real_time;
  std::string LastAlgCheck;
  int AlgMode = real_time;
  std::string AlgVersion;
  std::string KeymapVersion;
};

// The local date and time text the last-check settings hold ("yyyy-mm-dd hh:nn:ss"), and its
// reading; an empty or unreadable text is no date.
std::string FormatCheckDate(platform::WallTime when);
std::optional<platform::WallTime> ParseCheckDate(std::string_view text);
// Whether a check of one kind is due by its mode and last recorded check.
bool IsCheckDue(int mode, std::string_view lastCheck, bool requested, bool firstCheck,
                platform::WallTime now);

// The name=value lines of a reply; the trimmed value of the first line with the name, or "".
std::string ReplyValue(std::string_view reply, std::string_view name);
// The text of an address after its last slash, backslash or colon.
std::string AddressTail(std::string_view address);
// A name usable as one file of a folder on every system: not empty, not "." or "..", no
// separator, no character Windows forbids, no trailing dot or blank, no device name.
bool IsPlainFileName(std::string_view name);

// The state of the UI thread a check sends: the current language and the developer mode. Read
// on the UI thread when a check (or an upload that may start one) is created.
struct TUpdateContext {
  std::string LanguageId = "en";
  bool Developer = false;
};
TUpdateContext CurrentUpdateContext();

class TUpdater {
public:
  // Starts the thread unless an updater runs already; false when none was started. The thread
  // frees itself. The first form reads the context here, so call it on the UI thread.
  static bool Create(const TUpdateCheckValues& values, bool requested);
  static bool Create(const TUpdateCheckValues& values, bool requested,
                     const TUpdateContext& context);
  // The same with the thread joinable (tests and the start-up wait for it); null when none was
  // started.
  static std::unique_ptr<platform::Thread>
  StartJoinable(const TUpdateCheckValues& values, bool requested, const TUpdateContext& context);

  TUpdater(const TUpdateCheckValues& values, bool requested);
  // The thread body; also callable on the caller's thread. Never throws.
  void Execute() noexcept;
  // Asks the run to end at its next check.
  void Terminate() { fTerminated.store(true); }
  // Waits for the folder to disappear, testing 300 times 100 ms apart on the process's clock;
  // false when it stayed or the run was asked to end.
  bool WaitFolderGone(const std::string& folder);
  // Unpacks a downloaded pack, merges it into a copy of the algorithms folder and swaps the copy
  // in; true when the new folder is in place (MSG_ALGORITHMS_UPDATED is then posted). The pack
  // file stays.
  bool InstallAlgorithmsPack(const std::string& packFile);

  bool Requested = false;
  TUpdateCheckValues Values;
  TUpdateContext Context;

private:
  bool StopRequested() const;
  void Run(bool& nothingDone);
  void UpdateAlgorithms(const std::string& address);
  std::atomic<bool> fTerminated{false};
};

// The automatic check of the deferred start-up (UI thread): throttled to once in 6 minutes,
// starts an updater when either kind is due. Its thread is handed back, to be joined at unload
// (it ends soon after the unloading flag is set) so that none runs on in an unloaded library;
// null when none was started.
std::unique_ptr<platform::Thread> CheckUpdatesAuto(const TUpdateCheckValues& values);

// The merge of a downloaded pack (folders "\"-relative, "" at the top). The merge moves the
// source's files that it places, so the source is spent afterwards.
void RemoveVersionMarkers(const std::string& root, const std::string& sub = {});
void MergeUpdateFolder(const std::string& source, const std::string& destination,
                       const std::string& sub = {});
// Deletes from the copy each file the pack brings (at its "$" target for such names), except the
// user's own files that the version markers' rule leaves alone, so the pack's versions replace
// them.
void RemovePackFiles(const std::string& pack, const std::string& destination,
                     const std::string& sub = {});
// Whether the "\"-relative path is one the update leaves to the user (local keymaps and
// algorithms, the extension's own data folders).
bool IsLeftAlone(std::string_view relativePath, bool isFolder);

// A pack entry named target$folder$...$: the file name and the folders below the destination.
struct TDollarTarget {
  std::string FileName;
  std::vector<std::string> Folders;
};
// Nothing for a name without "$"; an error text for a target that would leave the destination
// or is no plain file name.
struct TDollarParse {
  bool HasDollar = false;
  TDollarTarget Target;
  std::string Error;
};
TDollarParse ParseDollarName(std::string_view name);
// The first "$" name of the tree that is refused, or "" when all are acceptable.
std::string FindRefusedDollarName(const std::string& root);

// The three moves of the swap, as (from, to): the folder onto ".backup", then ".new" onto it.
struct TSwapMove {
  std::string From;
  std::string To;
};
std::vector<TSwapMove> SwapMoves(const std::string& base);

} // namespace qev::ext
