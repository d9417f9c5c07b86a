// Here there is no JAWS window and no accessible name to set: speech goes through the Tolk
// library of this system (speech-dispatcher).
#ifndef _WIN32
#include "extension/host/screenreader.windows.h"

namespace qev::ext {

namespace {

class TNoScreenReaderWindows final : public TScreenReaderWindows {
public:
  platform::Hwnd FindJAWSWindow() override { return nullptr; }
  void SendCopyData(platform::Hwnd, platform::WParam, const std::string&) override {}
  void SendWindowMessage(platform::Hwnd, std::uint32_t, platform::WParam,
                         platform::LParam) override {}
  // Windows-1252 for the Latin-1 range, "?" for the rest, as the ANSI conversion does.
  std::string ToAnsi(std::string_view utf8) override {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
      const auto lead = static_cast<unsigned char>(utf8[i]);
      if (lead < 0x80) {
        out.push_back(static_cast<char>(lead));
        ++i;
        continue;
      }
      std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      if (lead >= 0xC2 && lead <= 0xC3 && i + 1 < utf8.size()) {
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        out.push_back(static_cast<char>(((lead & 0x1F) << 6) | (next & 0x3F)));
      } else {
        out.push_back('?');
      }
      i += length;
    }
    return out;
  }
  void SetAccessibleName(platform::Hwnd, const std::string&) override {}
};

} // namespace

std::unique_ptr<TScreenReaderWindows> CreateSystemScreenReaderWindows() {
  return std::make_unique<TNoScreenReaderWindows>();
}

} // namespace qev::ext
#endif
