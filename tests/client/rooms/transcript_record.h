// What the room transcripts hear: the texts a record of the stand-in screen reader says, and the
// sounds the client played through an audio store.
#pragma once

#include "client/cross_controls/audio_manager.h"
#include "common/utf.h"
#include "platform/textcase.h"

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client::testing {

// The texts of the reader's "output" and "speak" calls in its record, in order.
inline std::vector<std::string> SpokenTexts(const std::string& record) {
  std::vector<std::string> said;
  std::istringstream in(record);
  for (std::string line; std::getline(in, line);)
    for (const std::string_view call : {"output \"", "speak \""})
      if (line.starts_with(call))
        said.push_back(line.substr(call.size(), line.rfind('"') - call.size()));
  return said;
}

// The sounds played since the last look, in lower case, and the store's record emptied.
inline std::string PlayedSounds(TAudioManager& audio) {
  std::string played;
  for (const std::u16string& key : audio.Keys())
    played += (played.empty() ? "" : " ") + common::Utf16ToUtf8(platform::LowerCaseText(key));
  audio.Clear();
  return played;
}

} // namespace qev::client::testing
