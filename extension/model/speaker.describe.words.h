// The word forms every spoken description is built from: profile keys, language texts, colour
// words and the trimming of a finished sentence.
#pragma once

#include "extension/host/colors.h"
#include "extension/host/configuration.h"
#include "extension/host/language.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qev::ext::describe {

// A profile key; one that is not registered raises the settings' error to the caller.
const TConfigValue& ProfileValue(std::string_view section, std::string_view key);
bool On(std::string_view section, std::string_view key);
std::string Text(std::string_view key, TGender gender = g_male);
std::string CountText(std::string_view key, std::int32_t count, TGender gender = g_male);
// The text of the key and one blank.
std::string StateWord(std::string_view key);
std::string ColorWord(TColor color);
// Characters below 33 off both ends.
std::string TrimControls(std::string_view text);

} // namespace qev::ext::describe
