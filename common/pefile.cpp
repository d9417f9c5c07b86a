// The PE reader walks headers, the section table and the three levels of the resource tree with
// reads that fail instead of running past the data, so any input gives an answer or none.
#include "common/pefile.h"

#include "common/filebytes.h"

#include <algorithm>
#include <fstream>

namespace qev::common {
namespace {

// Answers come from following offsets through the image, and each step yields an optional whose
// emptiness ends the search. PeFileVersion maps the resource directory's address to a file offset
// through the section table, walks the tree to the version entry, maps that entry's address the
// same way and scans the data for the signature. ReadPeBitDepth fetches just two short pieces of
// the file, while ReadPeFileVersion loads it whole and hands it to PeFileVersion.
constexpr uint32_t PeSignature = 0x00004550; // "PE" and two zero bytes
constexpr uint32_t FixedInfoSignature = 0xFEEF04BD;
constexpr uint32_t RtVersion = 16;
constexpr size_t MaxVersionFileSize = size_t{512} << 20;

// Little-endian reads that fail instead of running past the data.
class ByteReader {
public:
  explicit ByteReader(std::string_view bytes) : fBytes(bytes) {}
  std::optional<uint32_t> U32(uint64_t at) const { return Read(at, 4); }
  std::optional<uint32_t> U16(uint64_t at) const { return Read(at, 2); }
  size_t Size() const { return fBytes.size(); }

private:
  std::optional<uint32_t> Read(uint64_t at, unsigned width) const {
    // The position is checked first so that the subtraction cannot wrap; at + width could, for a
    // huge position. With 10 bytes, a read of 4 at 8 fails because 2 are left.
    if (at > fBytes.size() || fBytes.size() - at < width)
      return std::nullopt;
    uint32_t value = 0;
    for (unsigned i = 0; i < width; ++i)
      value |= static_cast<uint32_t>(static_cast<unsigned char>(fBytes[at + i])) << (8 * i);
    return value;
  }
  std::string_view fBytes;
};

// Never gives 0, which the callers keep for "not a PE image".
int BitDepthOfMachine(uint32_t machine) {
  if (machine == 0x014C)
    return 32;
  if (machine == 0x0200 || machine == 0x8664)
    return 64;
  return 16;
}

// Finds the section that holds the address and moves it by that section's place in the file: with
// virtual address 0x1000 and raw pointer 0x400, rva 0x1234 becomes 0x634. The result may lie past
// the end of the data; the reads made there check that.
std::optional<uint64_t> RvaToOffset(const ByteReader& pe, uint64_t sections, unsigned count,
                                    uint32_t rva) {
  for (unsigned i = 0; i < count; ++i) {
    uint64_t at = sections + uint64_t{40} * i;
    auto virtualSize = pe.U32(at + 8), virtualAddress = pe.U32(at + 12);
    auto rawSize = pe.U32(at + 16), rawPointer = pe.U32(at + 20);
    if (!virtualSize || !virtualAddress || !rawSize || !rawPointer)
      return std::nullopt;
    uint32_t extent = std::max(*virtualSize, *rawSize);
    // Comparing the distance avoids adding address and extent, which could overflow 32 bits.
    if (rva >= *virtualAddress && rva - *virtualAddress < extent)
      return uint64_t{*rawPointer} + (rva - *virtualAddress);
  }
  return std::nullopt;
}

// The offset of the data entry reached by taking, at each of the three levels of the resource
// tree, the entry with the given id (or the first entry when the id is absent).
std::optional<uint64_t> FindResourceData(const ByteReader& pe, uint64_t root, uint32_t typeId) {
  uint64_t directory = root;
  for (int level = 0; level < 3; ++level) {
    auto named = pe.U16(directory + 12), ids = pe.U16(directory + 14);
    if (!named || !ids || *named + *ids == 0)
      return std::nullopt;
    std::optional<uint32_t> target;
    for (unsigned i = 0; i < *named + *ids; ++i) {
      uint64_t entry = directory + 16 + uint64_t{8} * i;
      auto id = pe.U32(entry), offset = pe.U32(entry + 4);
      if (!id || !offset)
        return std::nullopt;
      // Named entries precede those with ids, so the top level skips them and looks for the type.
      // The lower levels take their first entry, whatever its name or language.
      if (level > 0 || (i >= *named && *id == typeId)) {
        target = *offset;
        break;
      }
    }
    if (!target)
      return std::nullopt;
    // The high bit marks a subdirectory and the other 31 bits are an offset from the root, not
    // from the current directory: 0x80000018 leads to root + 0x18. The first two levels must lead
    // to directories and the third to a data entry.
    bool isDirectory = (*target & 0x80000000u) != 0;
    uint64_t next = root + (*target & 0x7FFFFFFFu);
    if (level < 2 && !isDirectory)
      return std::nullopt;
    if (level == 2)
      return isDirectory ? std::nullopt : std::optional<uint64_t>(next);
    directory = next;
  }
  return std::nullopt;
}

} // namespace

std::string FormatFileVersion(const TFileVersion& version) {
  return std::to_string(version.Major) + "." + std::to_string(version.Minor) + "." +
         std::to_string(version.Release) + "." + std::to_string(version.Build);
}

int PeBitDepth(std::string_view bytes) {
  ByteReader pe(bytes);
  auto header = pe.U32(60);
  if (!header)
    return 0;
  auto signature = pe.U32(*header);
  if (!signature || *signature != PeSignature)
    return 0;
  // Widened first, so that a header offset near the 32-bit maximum does not wrap to the start of
  // the data.
  auto machine = pe.U16(uint64_t{*header} + 4);
  return machine ? BitDepthOfMachine(*machine) : 0;
}

std::optional<TFileVersion> PeFileVersion(std::string_view bytes) {
  ByteReader pe(bytes);
  auto header = pe.U32(60);
  // An empty read compares unequal to the signature, so a truncated image ends here too.
  if (!header || pe.U32(*header) != PeSignature)
    return std::nullopt;
  uint64_t coff = uint64_t{*header} + 4;
  auto sectionCount = pe.U16(coff + 2), optionalSize = pe.U16(coff + 16);
  uint64_t optional = coff + 20;
  auto magic = pe.U16(optional);
  if (!sectionCount || !optionalSize || !magic || (*magic != 0x10B && *magic != 0x20B))
    return std::nullopt;
  // The directory table starts 96 bytes into a 32-bit optional header and 112 into a 64-bit one,
  // with its entry count in the four bytes before it. Entries take 8 bytes, so the resource entry,
  // the third, is at +16 and needs a count of at least 3.
  uint64_t directories = optional + (*magic == 0x10B ? 96 : 112);
  auto directoryCount = pe.U32(directories - 4);
  auto resourceRva = pe.U32(directories + 16);
  if (!directoryCount || *directoryCount < 3 || !resourceRva || *resourceRva == 0)
    return std::nullopt;
  // The section table follows the optional header at the size the image declares, not at a fixed
  // distance.
  uint64_t sections = optional + *optionalSize;
  auto root = RvaToOffset(pe, sections, *sectionCount, *resourceRva);
  if (!root)
    return std::nullopt;
  auto dataEntry = FindResourceData(pe, *root, RtVersion);
  if (!dataEntry)
    return std::nullopt;
  // Unlike the offsets inside the tree, the data entry holds an image address, so it goes through
  // the sections again.
  auto dataRva = pe.U32(*dataEntry), dataSize = pe.U32(*dataEntry + 4);
  if (!dataRva || !dataSize)
    return std::nullopt;
  auto data = RvaToOffset(pe, sections, *sectionCount, *dataRva);
  if (!data)
    return std::nullopt;
  // The fixed information follows the resource's header and key, whose length varies; its
  // signature marks it.
  uint64_t end = std::min<uint64_t>(*data + *dataSize, pe.Size());
  // The bound keeps 16 bytes readable from each position, which is why the reads at +8 and +12 are
  // dereferenced unchecked.
  for (uint64_t at = *data; at + 16 <= end; at += 4) {
    if (pe.U32(at) != FixedInfoSignature)
      continue;
    uint32_t ms = *pe.U32(at + 8), ls = *pe.U32(at + 12);
    // High word first: ms 0x00060012 and ls 0x00010002 give 6.18.1.2.
    return TFileVersion{static_cast<uint16_t>(ms >> 16), static_cast<uint16_t>(ms & 0xFFFF),
                        static_cast<uint16_t>(ls >> 16), static_cast<uint16_t>(ls & 0xFFFF)};
  }
  return std::nullopt;
}

int ReadPeBitDepth(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(64, '\0');
  if (!in || !in.read(head.data(), 64))
    return 0;
  // Cannot be empty: the buffer holds exactly the 64 bytes just read, and the offset is its last
  // four.
  uint32_t offset = *ByteReader(head).U32(60);
  std::string header(6, '\0');
  // Six bytes cover the signature and the machine number after it; an offset past the end of the
  // file makes the read fail and gives 0.
  if (!in.seekg(offset) || !in.read(header.data(), 6))
    return 0;
  ByteReader reader(header);
  if (reader.U32(0) != PeSignature)
    return 0;
  return BitDepthOfMachine(*reader.U16(4));
}

std::optional<TFileVersion> ReadPeFileVersion(const std::filesystem::path& file) {
  const std::optional<std::string> bytes = ReadFileBytes(file, MaxVersionFileSize);
  if (!bytes)
    return std::nullopt;
  return PeFileVersion(*bytes);
}

} // namespace qev::common
