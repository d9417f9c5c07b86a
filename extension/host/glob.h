// What every module of the extension shares without owning it: the extension's folders, the
// version and platform constants, the address of the update service, a few process-wide texts
// that other modules fill, and the small shared types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qev::ext {

namespace script {
class Value;
}

// The extension's folders, each without a trailing separator. Filled once at start-up, read-only
// afterwards.
struct TDirsRecord {
  std::string ExePath;          // REAPER's program folder
  std::string Root;             // REAPER's resource folder + "Qev": all of the extension's data
  std::string Base;             // Root, or the folder the algorithms path setting names
  std::string Languages;        // Base + "languages"
  std::string Algorithms;       // Base + "algorithms"
  std::string Modules;          // Base + "modules"
  std::string Documentations;   // Base + "documentations"
  std::string CyclicSwitchings; // Algorithms + "cyclicswitchings"
  std::string Multipressing;    // Algorithms + "multipressing"
  std::string Client;           // ExePath: the client and screen-reader libraries sit beside REAPER
  std::string Configurations;   // Root + "configurations"
  std::string Profiles;         // Configurations + "profiles"
  std::string Logs;             // Root + "logs"
  std::string Temporaries;      // Root + "temporaries"
};

extern TDirsRecord TDirs;

inline constexpr const char* QevVersion = "3.1.2.1";
// The platform name the update service knows the extension's builds by; also ends the name of the
// instance mutex.
inline constexpr const char* QevPlatform = "win32";
// The file name of a packed algorithms folder; the script version goes in at the placeholder.
inline constexpr const char* AlgorithmsPackNameFormat = "qev.algorithms-%s";
inline constexpr const char* ServiceHost = "qev.example.org";
inline constexpr const char* UpdateCheckUrl = "https://qev.example.org/check-updates";

// Filled by the updater: the file name of its last download in Temporaries and the version of the
// last update found.
extern std::string UpdateFileName;
extern std::string UpdateVersion;

// The speech contexts put in front of spoken texts: for each, the current text and the text last
// spoken for it.
struct TSpeechContexts {
  std::string Control;
  std::string LastControl;
  std::string Device;
  std::string LastDevice;
};
extern TSpeechContexts SpeechContexts;

enum TGender { g_male, g_female, g_neuter };

using TVariantArray = std::vector<script::Value>;
using TStringArray = std::vector<std::string>;
using TLongArray = std::vector<std::int32_t>;

} // namespace qev::ext
