// Publishing the user's algorithms: a thread sends the packed file to the web service as a
// multipart form, speaks what the service answered (on REAPER's UI thread) and, when the service
// made new algorithms, starts a requested update check that brings them back.
#pragma once

#include "extension/host/updater.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qev::ext {

// Posted to MainHwnd when the service had nothing to publish: the algorithms are compiled again.
inline constexpr std::uint32_t MSG_RECOMPILE = 118507;

// What a reply of the service means.
enum class TUploadReply {
  Busy,
  NoData,
  NoRights,
  BadVersion,
  Success,           // "success=" a "/" b "/" c, three integers
  SuccessUnreadable, // "success=" with anything else after it
  ShortError,        // an unknown reply shorter than 20 characters: shown in a message box
  LongError,         // an unknown longer reply
};
struct TUploadReplyMeaning {
  TUploadReply Kind = TUploadReply::LongError;
  std::int32_t Numbers[3] = {0, 0, 0};
  std::string Text; // the trimmed reply
};
TUploadReplyMeaning InterpretUploadReply(std::string_view reply);

// The boundary of the form: eight upper-case hexadecimal digits of the number, then the service's
// marker.
std::string UploadBoundary(std::uint32_t random);
// The form's body for the file's bytes under its own name.
std::string UploadBody(std::string_view boundary, const std::string& keymapVersion,
                       const std::string& fileName, const std::string& bytes);

// The language text with each "%d" replaced by the next number.
std::string FormatWithIntegers(std::string text, const std::int32_t* numbers, int count);

class TUploader {
public:
  // Starts the thread; null when the system refused one (the file is then deleted). The caller
  // joins it (the command system does at unload).
  static std::unique_ptr<platform::Thread> StartJoinable(const std::string& filePath,
                                                         const TUpdateCheckValues& values,
                                                         const TUpdateContext& context);

  TUploader(std::string filePath, const TUpdateCheckValues& values, TUpdateContext context)
      : FilePath(std::move(filePath)), Values(values), Context(std::move(context)) {}
  void Execute() noexcept;
  void Terminate() { fTerminated.store(true); }

  std::string FilePath;
  TUpdateCheckValues Values;
  TUpdateContext Context; // for the update check that may follow

private:
  void Run();
  void Act(const TUploadReplyMeaning& meaning);
  std::atomic<bool> fTerminated{false};
};

} // namespace qev::ext
