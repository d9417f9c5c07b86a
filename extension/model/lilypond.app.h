// LilyPond notation turned into MIDI: the one object that knows where the LilyPond program is and
// keeps the compile jobs, a job that runs LilyPond on its own thread and posts its result to
// REAPER's main window, and the first error LilyPond printed. Also the take value that carries a
// take's notation.
#pragma once

#include "extension/host/reapersdk.h"
#include "platform/win.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qev::platform {
class Thread;
}

namespace qev::ext {

// Posted to MainHwnd by a job: the MIDI file is ready (wParam 1 to start playback, lParam the
// take), or the run failed (lParam a TLilyPondError, see TLilyPondError::Receive).
inline constexpr std::uint32_t WmLilypondDone = 119531;
inline constexpr std::uint32_t WmLilypondError = 111339;

// The program's file name in the folder of the lilypond/library_path setting.
#ifdef _WIN32
inline constexpr std::string_view LilypondProgramName = "lilypond.exe";
#else
inline constexpr std::string_view LilypondProgramName = "lilypond";
#endif

// The take value "P_EXT:lilypond": five header fields joined by "|", one carriage return, then
// the notation.
std::string PackLilypondData(std::string_view version, std::string_view language,
                             std::string_view hash, std::string_view date, std::string_view caret,
                             std::string_view text);
struct TLilypondData {
  std::string Version, Language, Hash, Date, Caret, Text;
};
// False (and `data` untouched) unless the header holds exactly five fields.
bool UnpackLilypondData(std::string_view value, TLilypondData& data);

// The source file of a job: the template with the version, the language and the score in place.
std::string LilypondSource(std::string_view version, std::string_view language,
                           std::string_view score);

class TLilyPondError {
public:
  TLilyPondError(MediaItem_Take* take, std::string_view output);

  MediaItem_Take* Take() const { return fTake; }
  const std::string& Message() const { return fMessage; }
  std::int32_t Column() const { return fColumn; }
  std::int32_t Line() const { return fLine; }

  // The message of LilyPond's first error line with its line and column; the whole output when
  // no line holds ": error: ".
  std::string Parse(std::string_view output);

  // Hands an error over by message: Post keeps it until the receiver takes it back from the
  // message's lParam; an lParam that names no posted error gives null. Errors never taken back
  // are freed by FreeUnreceived (at shutdown).
  static bool Post(platform::Hwnd window, std::unique_ptr<TLilyPondError> error);
  static std::unique_ptr<TLilyPondError> Receive(platform::LParam lParam);
  static void FreeUnreceived();
  static std::size_t CountUnreceived();

private:
  MediaItem_Take* fTake;
  std::string fMessage;
  std::int32_t fColumn = 0;
  std::int32_t fLine = 0;
};

class TThreadLilypond {
public:
  struct TJob {
    MediaItem_Take* Take = nullptr;
    std::string Program;
    std::string Language;
    std::string Version;
    std::string Name; // the take's GUID without braces and dashes
    std::string Score;
    bool Play = false;
    std::string Folder; // where the .ly and .mid files go (the temporaries folder)
  };

  // Writes the source file and starts the run.
  explicit TThreadLilypond(TJob job);
  // Kills a LilyPond that still runs, waits for the thread and deletes the source file.
  ~TThreadLilypond();
  TThreadLilypond(const TThreadLilypond&) = delete;
  TThreadLilypond& operator=(const TThreadLilypond&) = delete;

  MediaItem_Take* Take() const { return fJob.Take; }
  const std::string& SourceFile() const { return fSourceFile; }
  const std::string& ResultFile() const { return fResultFile; }
  bool Finished() const { return fFinished; }

private:
  void Execute();

  TJob fJob;
  std::string fSourceFile;
  std::string fResultFile;
  std::atomic<bool> fTerminated{false};
  std::atomic<bool> fFinished{false};
  std::unique_ptr<platform::Thread> fThread;
};

class TAppLilypond {
public:
  // The program in the folder of the lilypond/library_path setting.
  TAppLilypond();
  explicit TAppLilypond(std::string_view folder);
  ~TAppLilypond();
  TAppLilypond(const TAppLilypond&) = delete;
  TAppLilypond& operator=(const TAppLilypond&) = delete;

  // The program was found with a version and is still there.
  bool Initialized() const;
  // Four numbers separated by dots; "0.0.0.0" until the program is found.
  const std::string& Version() const { return fVersion; }
  bool CheckExecutable(const std::string& path);

  // Ends the take's running job, frees finished jobs with their source files, then starts a new
  // one. Callers check Initialized first.
  void AddJob(MediaItem_Take* take, const std::string& name, bool play, const std::string& score);
  void ClearJobs();
  const std::vector<std::unique_ptr<TThreadLilypond>>& Jobs() const { return fJobs; }

private:
  bool fInitialized = false;
  std::string fProgram;
  std::string fVersion = "0.0.0.0";
  std::vector<std::unique_ptr<TThreadLilypond>> fJobs;
};

// The name of a take's LilyPond files (".ly", ".mid") in the temporaries folder: its GUID text
// without the braces and the dashes.
std::string LilypondJobName(std::string_view guidText);

// The version LilyPond prints first when asked for it, as four numbers ("2.24.1" gives
// "2.24.1.0"); "0.0.0.0" when the text holds none.
std::string LilypondVersionOfText(std::string_view text);

// The extension's one LilyPond, or null while the library path is not set.
extern std::unique_ptr<TAppLilypond> LilypondApp;

} // namespace qev::ext
