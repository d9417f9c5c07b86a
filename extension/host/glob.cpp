// The process-wide instances of the shared records.
#include "extension/host/glob.h"

namespace qev::ext {

TDirsRecord TDirs;
std::string UpdateFileName;
std::string UpdateVersion;
TSpeechContexts SpeechContexts;

} // namespace qev::ext
