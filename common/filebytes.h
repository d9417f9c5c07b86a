// Whole-file reads with a bound on the size, for the settings, language, program and archive
// files both deliverables read in one piece.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace qev::common {

// The file's bytes; nothing when it cannot be opened or read, or holds more than limit bytes
// (so a huge or endless file never fills the memory).
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path, size_t limit);

} // namespace qev::common
