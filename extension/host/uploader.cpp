// The upload thread: builds the form, posts it, and hands what the reply means to REAPER's UI
// thread, where speech and REAPER's message box belong.
#include "extension/host/uploader.h"

#include "extension/host/funcs.files.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.log.h"
#include "extension/host/language.h"
#include "extension/host/reaper_qev.h"
#include "extension/host/screenreader.h"
#include "extension/host/speaker.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/thread.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <random>

namespace qev::ext {

namespace {

// Counted in bytes of the trimmed reply and compared with "<": an unknown reply of 19 bytes goes
// to the message box, one of 20 is already a long error.
constexpr size_t ShortReplyLimit = 20;

// Succeeds only when from_chars uses up the whole text: "12" passes, while "12a", " 12", "+12" and
// a number beyond 32 bits fail. For "12a" the value already holds 12 when this returns false, so
// go by the result alone.
bool ParseInteger(std::string_view text, std::int32_t& value) {
  if (text.empty()) {
    return false;
  }
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end;
}

// Speech and the message box belong to REAPER's UI thread; the thread hands them over.
void SpeakText(const std::string& key, const std::int32_t* numbers = nullptr, int count = 0) {
  // Copied into a vector the lambda owns, because the caller's array may be gone when the UI
  // thread gets to it. The default arguments give an empty vector, and the text is then spoken
  // without formatting.
  std::vector<std::int32_t> values(numbers, numbers + count);
  RunOnUiThread([key, values] {
    if (!lang) {
      return;
    }
    std::string text = lang->get(key, g_male);
    if (!values.empty()) {
      text = FormatWithIntegers(text, values.data(), static_cast<int>(values.size()));
    }
    say::text(text, false);
  });
}

// The service's own words are shown after "ERR:". A missing language object only leaves the
// caption empty; the box still appears.
void ShowErrorBox(const std::string& reply) {
  RunOnUiThread([reply] {
    const std::string caption = lang ? lang->get("_app_publish_algorithms", g_male) : "";
    if (ReaperApi.ShowMessageBox != nullptr) {
      ReaperApi.ShowMessageBox(("ERR:" + reply).c_str(), caption.c_str(), 0);
    }
  });
}

} // namespace

// Tests in a fixed order: the exact words, the success prefix, then the length. The comparison is
// case-sensitive, so "Busy" ends as ShortError, and so does an empty reply, whose length 0 is
// below the limit.
TUploadReplyMeaning InterpretUploadReply(std::string_view reply) {
  TUploadReplyMeaning meaning;
  meaning.Text = Trim(reply);
  const std::string& text = meaning.Text;
  static constexpr struct {
    const char* Reply;
    TUploadReply Kind;
  } Words[] = {{"busy", TUploadReply::Busy},
               {"nodataupl", TUploadReply::NoData},
               {"norights", TUploadReply::NoRights},
               {"badver", TUploadReply::BadVersion}};
  for (const auto& word : Words) {
    if (text == word.Reply) {
      meaning.Kind = word.Kind;
      return meaning;
    }
  }
  constexpr std::string_view Success = "success=";
  // The strict ">" asks for at least one character after the "=", so a bare "success=" is handled
  // as an unknown short reply.
  if (text.size() > Success.size() && text.starts_with(Success)) {
    const std::string_view numbers = std::string_view(text).substr(Success.size());
    const TStringList parts = Explode("/", numbers);
    // Set first and raised to Success only when all three numbers parse. Parsing stops at the
    // first failure, so "success=5/x/7" stays unreadable with Numbers left at 5, 0, 0.
    meaning.Kind = TUploadReply::SuccessUnreadable;
    // Exactly two separators: "1/2/3/" is four parts, one of them empty.
    if (std::count(numbers.begin(), numbers.end(), '/') == 2 && parts.size() == 3 &&
        ParseInteger(parts[0], meaning.Numbers[0]) && ParseInteger(parts[1], meaning.Numbers[1]) &&
        ParseInteger(parts[2], meaning.Numbers[2])) {
      meaning.Kind = TUploadReply::Success;
    }
    return meaning;
  }
  meaning.Kind = text.size() < ShortReplyLimit ? TUploadReply::ShortError : TUploadReply::LongError;
  return meaning;
}

// The number is padded with zeros to eight digits: 255 gives "000000FF_Synapse_boundary".
std::string UploadBoundary(std::uint32_t random) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(random));
  return std::string(digits) + "_Synapse_boundary";
}

std::string UploadBody(std::string_view boundary, const std::string& keymapVersion,
                       const std::string& fileName, const std::string& bytes) {
  return platform::EncodeMultipart({{"object", "algorithms_upload", {}},
                                    {"keymap_version", keymapVersion, {}},
                                    {"algorithms_file", bytes, fileName}},
                                   boundary);
}

// The search resumes after each inserted number: "%d of %d" with 3 and 7 becomes "3 of 7". Numbers
// without a place are dropped, and places without a number keep their "%d".
std::string FormatWithIntegers(std::string text, const std::int32_t* numbers, int count) {
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    at = text.find("%d", at);
    if (at == std::string::npos) {
      break;
    }
    const std::string number = std::to_string(numbers[i]);
    text.replace(at, 2, number);
    at += number.size();
  }
  return text;
}

std::unique_ptr<platform::Thread> TUploader::StartJoinable(const std::string& filePath,
                                                           const TUpdateCheckValues& values,
                                                           const TUpdateContext& context) {
  // The thread's function shares ownership of the uploader, which therefore outlives this call;
  // the caller receives just the thread.
  auto uploader = std::make_shared<TUploader>(filePath, values, context);
  auto thread =
      platform::Thread::Start([uploader] { uploader->Execute(); }, platform::WorkerStackSize,
                              platform::Thread::Ownership::Joinable, "qev uploader");
  if (!thread) {
    // Without a thread Execute never runs, so the deletion it would do at its end has to happen
    // here.
    FileDelete(filePath);
  }
  return thread;
}

// An exception leaving a noexcept function would end the whole process, REAPER included, so
// whatever Run throws is caught and logged before the file is deleted.
void TUploader::Execute() noexcept {
  try {
    Run();
  } catch (...) {
    writelog("The upload of the algorithms ended with an unexpected error.");
  }
  // The packed file is a temporary: it goes on every path.
  if (platform::FileExists(FilePath)) {
    FileDelete(FilePath);
  }
}

void TUploader::Run() {
  std::random_device device;
  std::mt19937 generator(device());
  const std::string boundary =
      UploadBoundary(std::uniform_int_distribution<std::uint32_t>(0, 2147483646)(generator));
  const std::optional<std::string> bytes = ReadFileToString(FilePath);
  // Tests whether the file could be read, not whether it holds anything: an empty file is still
  // posted.
  if (!bytes) {
    writelog("The algorithms to publish could not be read: " + FilePath);
    return;
  }
  const std::string fileName = FromFsPath(ToFsPath(FilePath).filename());
  platform::HttpOptions options;
  options.CaFile = UpdateService().CaFile;
  options.StopRequested = [this] { return fTerminated.load() || Unloading.load(); };
  // The boundary named in the content type must be the one the body is built with, so both take
  // the same string.
  const platform::HttpResult reply =
      platform::HttpPost(UpdateService().Address, "multipart/form-data; boundary=" + boundary,
                         UploadBody(boundary, Values.KeymapVersion, fileName, *bytes), options);
  // The stop condition is asked once more after the post, so a reply that arrives during unload is
  // dropped and Act starts neither speech nor an update check.
  if (!reply.Succeeded() || options.StopRequested()) {
    writelog((reply.Error.empty() ? std::string("cancelled") : reply.Error) + " #" +
             std::to_string(reply.Status));
    return;
  }
  Act(InterpretUploadReply(reply.Body));
}

// Runs on the upload thread: speech and the message box are handed to the UI thread, while the
// update check is started and waited for here.
void TUploader::Act(const TUploadReplyMeaning& meaning) {
  const auto checkForUpdates = [this] {
    // Joined here, so that joining the upload at unload also waits for this check.
    if (!UpdaterRunning.load()) {
      if (auto check = TUpdater::StartJoinable(Values, true, Context)) {
        check->Join();
      }
    }
  };
  switch (meaning.Kind) {
  case TUploadReply::Busy:
    // The speech is handed over before the check, whose Join holds this thread until the check has
    // ended.
    SpeakText("_app_err_algorithms_busy");
    checkForUpdates();
    return;
  case TUploadReply::NoData:
    SpeakText("_app_err_no_data_to_upload");
    platform::PostWindowMessage(MainHwnd, MSG_RECOMPILE, 0, 0);
    return;
  case TUploadReply::NoRights:
    SpeakText("_app_err_no_rights");
    return;
  case TUploadReply::BadVersion:
    SpeakText("_app_err_bad_algorithms_version");
    checkForUpdates();
    return;
  case TUploadReply::Success:
    SpeakText("_app_algorithms_created_and_updated", meaning.Numbers, 3);
    checkForUpdates();
    return;
  // The prefix still reports a success, so the update check runs although there are no numbers to
  // speak; the reply itself goes to the log.
  case TUploadReply::SuccessUnreadable:
    writelog("The service's answer to the publication could not be read: " + meaning.Text);
    checkForUpdates();
    return;
  case TUploadReply::ShortError:
    ShowErrorBox(meaning.Text);
    return;
  case TUploadReply::LongError:
    SpeakText("_app_error");
    return;
  }
}

} // namespace qev::ext
