// Minimal Windows program images for the tests of the PE readers on both sides: a DOS header,
// a PE header, one section and, when asked, a resource tree whose version entry carries fixed
// version information.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qev::common::testing {

enum class TPeFormat { Pe32, Pe32Plus };
using TPeVersionWords = std::array<uint16_t, 4>; // major, minor, release, build

// The fixed information sits at offset 0x288 and the section's raw data spans 0x200-0x3FF, so
// a test can cut the image short before, inside or after the parts the reader needs.
inline std::string MakePeImage(uint16_t machine, TPeFormat format,
                               std::optional<TPeVersionWords> version) {
  std::string b(0x400, '\0');
  auto put16 = [&](size_t at, uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  const bool plus = format == TPeFormat::Pe32Plus;
  b[0] = 'M';
  b[1] = 'Z';
  put32(60, 0x80);
  put32(0x80, 0x00004550);
  const size_t coff = 0x84, optional = coff + 20;
  const size_t optionalSize = plus ? 240 : 224;
  const size_t directories = optional + (plus ? 112 : 96);
  put16(coff, machine);
  put16(coff + 2, 1); // one section
  put16(coff + 16, static_cast<uint32_t>(optionalSize));
  put16(optional, plus ? 0x20B : 0x10B);
  put32(directories - 4, 16); // number of data directories
  if (version)
    put32(directories + 16, 0x1000); // resource directory RVA
  const size_t section = optional + optionalSize;
  put32(section + 8, 0x200);   // virtual size
  put32(section + 12, 0x1000); // virtual address
  put32(section + 16, 0x200);  // raw size
  put32(section + 20, 0x200);  // raw pointer
  if (!version)
    return b;
  const size_t rsrc = 0x200;
  // Level 1: one id entry, type 16, pointing to a subdirectory at +0x18.
  put16(rsrc + 14, 1);
  put32(rsrc + 16, 16);
  put32(rsrc + 20, 0x80000018);
  // Level 2 at +0x18: one entry, to +0x30.
  put16(rsrc + 0x18 + 14, 1);
  put32(rsrc + 0x18 + 16, 1);
  put32(rsrc + 0x18 + 20, 0x80000030);
  // Level 3 at +0x30: one entry, a data entry at +0x48.
  put16(rsrc + 0x30 + 14, 1);
  put32(rsrc + 0x30 + 16, 0x409);
  put32(rsrc + 0x30 + 20, 0x48);
  put32(rsrc + 0x48, 0x1060); // data RVA
  put32(rsrc + 0x4C, 0x40);   // data size
  const size_t fixed = rsrc + 0x60 + 0x28;
  put32(fixed, 0xFEEF04BD);
  put32(fixed + 8, (uint32_t{(*version)[0]} << 16) | (*version)[1]);
  put32(fixed + 12, (uint32_t{(*version)[2]} << 16) | (*version)[3]);
  return b;
}

} // namespace qev::common::testing
