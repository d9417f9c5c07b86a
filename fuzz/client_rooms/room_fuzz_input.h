// What the rooms' fuzz targets share: the input read as picks from lists and chunks of text, room
// terms built from such picks, and a run that no exception may leave.
#pragma once

#include "common/utf.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>
#include <string>
#include <string_view>

namespace qev::client::fuzzing {

class TFuzzInput {
public:
  TFuzzInput(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
  bool More() const { return fPos < fSize; }
  uint8_t Byte() { return fPos < fSize ? fData[fPos++] : 0; }
  const char16_t* Pick(std::span<const char16_t* const> items) {
    return items[Byte() % items.size()];
  }
  // Up to 40 bytes of the input as text.
  std::u16string Chunk() {
    const size_t length = std::min<size_t>(Byte() % 41, fSize - fPos);
    std::string bytes(reinterpret_cast<const char*>(fData + fPos), length);
    fPos += length;
    return common::Utf8ToUtf16(bytes);
  }

private:
  const uint8_t* fData;
  size_t fSize;
  size_t fPos = 0;
};

// The picks a room term is made of.
struct TTermParts {
  std::span<const char16_t*const> Sections, Names, Values;
};

// A term of the room `room`: up to three sections of up to three parameters each, or (one time
// in eight) a chunk of the input.
inline std::u16string FuzzRoomTerm(TFuzzInput& in, std::u16string_view room,
                                   const TTermParts& parts) {
  if (in.Byte() % 8 == 0)
    return in.Chunk();
  std::u16string sections;
  for (int s = in.Byte() % 3; s >= 0; --s) {
    std::u16string params;
    for (int p = in.Byte() % 3; p >= 0; --p)
      params += (params.empty() ? u"" : u",") + std::u16string(u"{") + in.Pick(parts.Names) + u"," +
                in.Pick(parts.Values) + u"}";
    sections += (sections.empty() ? u"" : u",") + std::u16string(u"{") + in.Pick(parts.Sections) +
                u",[" + params + u"]}";
  }
  return u"{" + std::u16string(room) + u",[" + sections + u"]}.";
}

// Runs `run`; an exception that leaves it is a finding.
template <class TRun> void RunWithoutEscape(TRun&& run) {
  try {
    run();
  } catch (const std::exception& error) {
    fprintf(stderr, "escaped: %s\n", error.what());
    abort();
  } catch (...) {
    fprintf(stderr, "escaped: an exception without a message\n");
    abort();
  }
}

// The room windows' targets: the first byte picks what the world does, the rest (UTF-8, up to
// 16 KB) is the text it is given; an exception that leaves the world is a finding.
template <class TWorld> void RunWorldOnText(TWorld& world, const uint8_t* data, size_t size) {
  if (size == 0 || size > 16 * 1024)
    return;
  RunWithoutEscape([&] {
    world.Run(data[0], common::Utf8ToUtf16(
                           std::string_view(reinterpret_cast<const char*>(data + 1), size - 1)));
  });
}

} // namespace qev::client::fuzzing
