// Facts read out of Windows program files (the PE format): whether a program is built for 32 or
// 64 bits, and the version in its version resource. Plain byte-level reading, so it works the
// same on every system, and bounded, so a damaged or crafted file only gives "no answer".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qev::common {

// The file version of the fixed version information: the high and low words of its two
// file-version numbers, in this order.
struct TFileVersion {
  uint16_t Major = 0;
  uint16_t Minor = 0;
  uint16_t Release = 0;
  uint16_t Build = 0;
};

// "major.minor.release.build" in decimal.
std::string FormatFileVersion(const TFileVersion& version);

// 32 for an x86 program, 64 for x64 and IA-64, 16 for any other machine; 0 when the bytes are
// not a PE image.
int PeBitDepth(std::string_view bytes);
// The version resource's file version; nothing when the image has none or is damaged.
std::optional<TFileVersion> PeFileVersion(std::string_view bytes);

// The same, read from a file: the bit depth reads only the two headers it needs; the version
// reads files of up to 512 MB. A missing or unreadable file gives 0 and nothing.
int ReadPeBitDepth(const std::filesystem::path& file);
std::optional<TFileVersion> ReadPeFileVersion(const std::filesystem::path& file);

} // namespace qev::common
