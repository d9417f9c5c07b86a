// LilyPond's program, its compile jobs and the errors it prints. A job owns its LilyPond process
// and ends it when the job is freed, so neither a window closed meanwhile nor the extension's
// shutdown waits for a long LilyPond run.
#include "extension/model/lilypond.app.h"

#include "extension/host/configuration.h"
#include "extension/host/funcs.files.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.log.h"
#include "extension/host/glob.h"
#include "extension/host/reaper_qev.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/thread.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>

namespace qev::ext {

std::unique_ptr<TAppLilypond> LilypondApp;

namespace {

using namespace std::chrono_literals;

// How long `lilypond --version` may take before it is taken as no LilyPond at all.
constexpr std::chrono::milliseconds VersionTimeout = 20s;
// How often a job looks whether it was told to end while LilyPond runs.
constexpr std::chrono::milliseconds StopPollInterval = 20ms;

// The \midi block makes LilyPond write the MIDI file a job looks for at its end. Lines end in a
// lone carriage return, like the header line of the take value.
constexpr std::string_view SourceTemplate = "\\version \"%version%\"\r"
                                            "\\language \"%language%\"\r"
                                            "\\score {\r"
                                            "%score%\r"
                                            "\\midi { }\r"
                                            "}";

// Errors posted and not yet received, by address.
struct TPostedErrors {
  // Job threads add errors while other threads may receive, count or clear them, so each access to
  // Waiting takes this lock.
  std::mutex Lock;
  // The map owns an error while its message is under way; the message carries just the address
  // that serves as the key.
  std::map<const TLilyPondError*, std::unique_ptr<TLilyPondError>> Waiting;
};

TPostedErrors& PostedErrors() {
  static TPostedErrors errors;
  return errors;
}

// The whole text as a decimal integer (an optional sign, then digits); nothing otherwise.
std::optional<std::int32_t> StrictInt(std::string_view text) {
  const std::string trimmed = Trim(text);
  std::string_view digits = trimmed;
  // from_chars accepts a leading "-" but not a "+", so the plus is taken off first.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
  }
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Requiring the parse to stop at the very end refuses "12x"; an empty text or a number beyond 32
  // bits gives nothing either.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

// A carriage return, a line feed or the pair of them ends one line: "a\r\n\r\nb" gives "a", "" and
// "b". A break at the very end adds no empty line. The views point into the text, which must
// outlive them.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      continue;
    }
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
    }
    start = i + 1;
  }
  if (start < text.size()) {
    lines.push_back(text.substr(start));
  }
  return lines;
}

} // namespace

// ---- the take value

std::string PackLilypondData(std::string_view version, std::string_view language,
                             std::string_view hash, std::string_view date, std::string_view caret,
                             std::string_view text) {
  // The five header fields are trimmed and joined by "|", and the text follows the first carriage
  // return unchanged. A field must hold neither of these two characters: a "|" inside one makes
  // six fields, which UnpackLilypondData refuses.
  return implode("|", {Trim(version), Trim(language), Trim(hash), Trim(date), Trim(caret)}) + "\r" +
         std::string(text);
}

bool UnpackLilypondData(std::string_view value, TLilypondData& data) {
  // With no carriage return the whole value is taken as the header and the text becomes empty.
  const std::size_t cr = value.find('\r');
  const std::string_view header = value.substr(0, cr);
  const TStringList fields = Explode("|", Trim(header));
  // Checked before anything is assigned, so data is untouched when the result is false.
  if (fields.size() != 5) {
    return false;
  }
  data.Version = Trim(fields[0]);
  data.Language = Trim(fields[1]);
  data.Hash = Trim(fields[2]);
  data.Date = Trim(fields[3]);
  data.Caret = Trim(fields[4]);
  // The text is trimmed on reading though not on packing, so blank space around it does not
  // survive a round trip.
  data.Text = cr == std::string_view::npos ? std::string() : Trim(value.substr(cr + 1));
  return true;
}

std::string LilypondSource(std::string_view version, std::string_view language,
                           std::string_view score) {
  std::string text(SourceTemplate);
  // The score goes in last, so placeholders written in the notation itself stay as they are.
  ReplaceAll(text, "%version%", version);
  ReplaceAll(text, "%language%", language);
  ReplaceAll(text, "%score%", score);
  return text;
}

// ---- errors

TLilyPondError::TLilyPondError(MediaItem_Take* take, std::string_view output) : fTake(take) {
  fMessage = Parse(output);
}

std::string TLilyPondError::Parse(std::string_view output) {
  constexpr std::string_view Marker = ": error: ";
  std::string message(output);
  fLine = 0;
  fColumn = 0;
  for (const std::string_view line : SplitLines(output)) {
    if (Trim(line).empty()) {
      continue;
    }
    const std::size_t p = line.find(Marker);
    if (p == std::string_view::npos) {
      continue;
    }
    message = std::string(line.substr(p + Marker.size()));
    // With p at 0, p - 1 would wrap round to the largest size and rfind would find the marker's
    // own colon. The test of i below guards the same case.
    const std::size_t i = p == 0 ? std::string_view::npos : line.rfind(':', p - 1);
    if (i != std::string_view::npos) {
      const std::optional<std::int32_t> column = StrictInt(line.substr(i + 1, p - i - 1));
      if (!column) {
        writelog("LilyPond error line: no column number in \"" + std::string(line) + "\"");
      } else {
        fColumn = *column;
        const std::size_t j = i == 0 ? std::string_view::npos : line.rfind(':', i - 1);
        if (j != std::string_view::npos) {
          const std::optional<std::int32_t> number = StrictInt(line.substr(j + 1, i - j - 1));
          if (!number) {
            writelog("LilyPond error line: no line number in \"" + std::string(line) + "\"");
          } else {
            fLine = *number;
          }
        }
      }
    }
    // The search ends once both numbers are known. Until then a later marked line replaces the
    // message of an earlier one.
    if (fLine > 0 && fColumn > 0) {
      break;
    }
  }
  return message;
}

bool TLilyPondError::Post(platform::Hwnd window, std::unique_ptr<TLilyPondError> error) {
  TPostedErrors& posted = PostedErrors();
  const TLilyPondError* key = error.get();
  {
    // Stored before the message goes out, because the receiver may look the error up before
    // PostWindowMessage returns. The lock ends with this block and is not held during that call.
    std::lock_guard held(posted.Lock);
    posted.Waiting[key] = std::move(error);
  }
  if (platform::PostWindowMessage(window, WmLilypondError, 0,
                                  reinterpret_cast<platform::LParam>(key))) {
    return true;
  }
  // No message will arrive for this error, so it is taken back and freed here.
  std::lock_guard held(posted.Lock);
  posted.Waiting.erase(key);
  return false;
}

// The address is only compared with the keys and never followed, so a message whose error was
// already received or cleared gives null.
std::unique_ptr<TLilyPondError> TLilyPondError::Receive(platform::LParam lParam) {
  TPostedErrors& posted = PostedErrors();
  std::lock_guard held(posted.Lock);
  const auto found = posted.Waiting.find(reinterpret_cast<const TLilyPondError*>(lParam));
  if (found == posted.Waiting.end()) {
    return nullptr;
  }
  std::unique_ptr<TLilyPondError> error = std::move(found->second);
  posted.Waiting.erase(found);
  return error;
}

void TLilyPondError::FreeUnreceived() {
  TPostedErrors& posted = PostedErrors();
  std::lock_guard held(posted.Lock);
  // A message still in the queue afterwards does no harm: Receive no longer finds its address and
  // returns null.
  posted.Waiting.clear();
}

std::size_t TLilyPondError::CountUnreceived() {
  TPostedErrors& posted = PostedErrors();
  std::lock_guard held(posted.Lock);
  return posted.Waiting.size();
}

// ---- a job

TThreadLilypond::TThreadLilypond(TJob job) : fJob(std::move(job)) {
  fSourceFile = fJob.Folder + platform::PathDelim + fJob.Name + ".ly";
  fResultFile = fJob.Folder + platform::PathDelim + fJob.Name + ".mid";
  ForceFolders(fJob.Folder);
  // A failed write is only logged; the thread is started all the same.
  if (TFileStatus written =
          WriteStringToFile(fSourceFile, LilypondSource(fJob.Version, fJob.Language, fJob.Score));
      !written) {
    writelog("LilyPond source: " + written.Error);
  }
  // Started last, since Execute reads the file names set above and LilyPond needs the source on
  // disk.
  fThread = platform::Thread::Start([this] { Execute(); }, platform::WorkerStackSize,
                                    platform::Thread::Ownership::Joinable, "qev lilypond");
  if (!fThread) {
    // Execute will not run to set this, and the mark lets the next AddJob remove the job.
    fFinished = true;
  }
}

TThreadLilypond::~TThreadLilypond() {
  // The order matters: the flag makes Execute kill a running LilyPond at its next poll, about 20
  // ms later, and the Join keeps this object alive until the thread has stopped using it. Only
  // then is the source deleted. The result file stays for whoever handles the done message.
  fTerminated = true;
  if (fThread) {
    fThread->Join();
  }
  if (platform::FileExists(fSourceFile)) {
    FileDelete(fSourceFile);
  }
}

void TThreadLilypond::Execute() {
  // A result left by an earlier run would pass the check at the end even if this run wrote
  // nothing.
  if (platform::FileExists(fResultFile)) {
    FileDelete(fResultFile);
  }
  platform::ProcessCommand command;
  command.Program = fJob.Program;
  command.WorkingFolder = NormalizeFolderPath(fJob.Folder);
#ifndef _WIN32
  // Debian's LilyPond names its MIDI files ".midi" unless told otherwise.
  command.Arguments.push_back("-dmidi-extension=mid");
#endif
  command.Arguments.push_back("-dno-print-pages");
  // The bare name is resolved in the working folder set above, where LilyPond also writes its
  // output, so the result appears at fResultFile.
  command.Arguments.push_back(fJob.Name + ".ly");
  std::string why;
  std::unique_ptr<platform::Process> process =
      platform::Process::Start(command, platform::ProcessOutput::Collect, &why);
  std::optional<int> exitCode;
  std::string errors;
  if (!process) {
    errors = why;
  } else {
    // Wait gives no value while LilyPond still runs. The loop tests whether there is a value, so
    // exit code 0 ends it as well.
    while (!(exitCode = process->Wait(StopPollInterval))) {
      if (fTerminated || Unloading) {
        process->Kill();
        // Waits without a limit after the kill, so the process is gone before the destructor
        // deletes its source. A stopped job posts neither a result nor an error.
        process->Wait(platform::Process::NoTimeout);
        fFinished = true;
        return;
      }
    }
    errors = process->ErrorOutput();
  }
  // Both are required: an exit code of 0 and a result file. When the process never started,
  // exitCode is empty and differs from 0, so the reason in errors is posted.
  if (exitCode == 0 && platform::FileExists(fResultFile)) {
    // The take's pointer is only passed on as a number; this thread does not use the take.
    platform::PostWindowMessage(MainHwnd, WmLilypondDone, fJob.Play ? 1 : 0,
                                reinterpret_cast<platform::LParam>(fJob.Take));
  } else {
    TLilyPondError::Post(MainHwnd, std::make_unique<TLilyPondError>(fJob.Take, errors));
  }
  // Set after the message is posted, as the last step on this path; from then on AddJob may free
  // the job.
  fFinished = true;
}

// ---- the program

TAppLilypond::TAppLilypond() {
  // Stays empty when the configuration, its section or the parameter is missing; CheckExecutable
  // then decides by whether a file exists at the resulting path.
  std::string folder;
  if (conf && conf->SectionExists("lilypond")) {
    if (const TConfigParam* path = conf->Sections("lilypond").ParamByName("library_path")) {
      folder = ValueAsString(path->Value());
    }
  }
  fInitialized = CheckExecutable(NormalizeFolderPath(folder) + platform::PathDelim +
                                 std::string(LilypondProgramName));
}

TAppLilypond::TAppLilypond(std::string_view folder) {
  fInitialized = CheckExecutable(NormalizeFolderPath(folder) + platform::PathDelim +
                                 std::string(LilypondProgramName));
}

TAppLilypond::~TAppLilypond() {
  ClearJobs();
}

bool TAppLilypond::Initialized() const {
  // The file is looked for on each call, so a program removed after the check at construction is
  // noticed.
  return fInitialized && !fProgram.empty() && platform::FileExists(fProgram);
}

std::string LilypondJobName(std::string_view guidText) {
  // Cuts the first and last characters, meant to be the braces, without checking them: "{0F-1A}"
  // becomes "0F1A". A text shorter than two characters is not cut.
  if (guidText.size() >= 2) {
    guidText = guidText.substr(1, guidText.size() - 2);
  }
  std::string name(guidText);
  std::erase(name, '-');
  return name;
}

std::string LilypondVersionOfText(std::string_view text) {
  // The first run of digits and dots that starts with a digit: "GNU LilyPond 2.24.1 (...)".
  std::size_t start = 0;
  while (start < text.size() && !(text[start] >= '0' && text[start] <= '9')) {
    ++start;
  }
  if (start == text.size()) {
    return "0.0.0.0";
  }
  std::size_t end = start;
  while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) {
    ++end;
  }
  TStringList numbers;
  for (const std::string& part : Explode(".", text.substr(start, end - start))) {
    if (!part.empty() && numbers.size() < 4) {
      numbers.push_back(part);
    }
  }
  while (numbers.size() < 4) {
    numbers.emplace_back("0");
  }
  return implode(".", numbers);
}

bool TAppLilypond::CheckExecutable(const std::string& path) {
  if (!platform::FileExists(path)) {
    return false;
  }
#ifdef _WIN32
  fVersion = GetFileVersion(path);
#else
  // A program file has no version resource here; LilyPond tells its version when asked.
  const platform::ProcessResult result =
      platform::RunProcess({path, {"--version"}}, VersionTimeout);
  fVersion = result.ExitCode == 0 ? LilypondVersionOfText(result.Output) : "0.0.0.0";
#endif
  // This value stands for a version that could not be told. The program is then refused and
  // fProgram stays empty, since every source written for it needs a version line.
  if (fVersion == "0.0.0.0") {
    return false;
  }
  fProgram = path;
  return true;
}

void TAppLilypond::AddJob(MediaItem_Take* take, const std::string& name, bool play,
                          const std::string& score) {
  // A take's jobs share their file names: a job still running for the take would write the
  // result of an older text under the new one.
  std::erase_if(fJobs, [take](const std::unique_ptr<TThreadLilypond>& job) {
    // Erasing a running job blocks until its process is killed and its thread joined. Finished
    // jobs of other takes go in the same pass, which keeps the list short.
    return job->Take() == take || job->Finished();
  });
  TThreadLilypond::TJob job;
  job.Take = take;
  job.Program = fProgram;
  job.Language = "english";
  job.Version = fVersion;
  job.Name = name;
  job.Score = score;
  job.Play = play;
  // All jobs write into this one folder, so names must differ between takes.
  job.Folder = TDirs.Temporaries;
  // The constructor writes the source and starts the thread, so the job is already under way when
  // it enters the list.
  fJobs.push_back(std::make_unique<TThreadLilypond>(std::move(job)));
}

void TAppLilypond::ClearJobs() {
  while (!fJobs.empty()) {
    // Each erase runs a job's destructor, which ends and joins that job before the next one is
    // touched.
    fJobs.erase(fJobs.begin());
  }
}

} // namespace qev::ext
