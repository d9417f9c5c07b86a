// What the picture, text and sound tests share: pictures as file bytes (a small bitmap writer
// of our own, PNG through the canvas), a resource store of the test's own, and a virtual clock.
#pragma once

#include "client/resources/resstore.h"
#include "platform/clock.h"
#include "tests/common/temp_folder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace qev::client::testing {

// A 24-bit bottom-up Windows bitmap of the pixels (0xRRGGBB, rows top to bottom).
inline std::string MakeBmp24(int width, int height, const std::vector<uint32_t>& rgb) {
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  const uint32_t dataSize = static_cast<uint32_t>(rowBytes * height);
  std::string out;
  auto u16 = [&](uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  out += "BM";
  u32(54 + dataSize);
  u32(0);
  u32(54);
  u32(40);
  u32(static_cast<uint32_t>(width));
  u32(static_cast<uint32_t>(height));
  u16(1);
  u16(24);
  u32(0);
  u32(dataSize);
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = rgb[static_cast<size_t>(y * width + x)];
      out.push_back(static_cast<char>(p & 0xFF));
      out.push_back(static_cast<char>((p >> 8) & 0xFF));
      out.push_back(static_cast<char>((p >> 16) & 0xFF));
    }
    out.append(static_cast<size_t>(rowBytes - width * 3), '\0');
  }
  return out;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class TMapResources final : public TResourceStore {
public:
  std::optional<std::string_view> Find(std::string_view name) const override {
    for (const auto& [key, bytes] : Items)
      if (key.size() == name.size() &&
          std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) ==
                   std::toupper(static_cast<unsigned char>(b));
          }))
        // The built-in store gives an empty resource as a view with no storage.
        return bytes.empty() ? std::string_view() : std::string_view(bytes);
    return std::nullopt;
  }
  std::map<std::string, std::string> Items;
};

} // namespace qev::client::testing
