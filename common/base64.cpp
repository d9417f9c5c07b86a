// Base64 text for packed settings, user records and payloads.
#include "common/base64.h"

#include <array>
#include <cstdint>

namespace qev::common {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Turns the alphabet round at compile time. Characters outside it get -1 rather than 0, because 0
// is the value of "A" and the decoder must tell the two apart.
constexpr std::array<int8_t, 256> MakeReverse() {
  std::array<int8_t, 256> table{};
  for (auto& v : table)
    v = -1;
  // Stopping at 64 leaves out the terminating NUL of Alphabet, so a zero byte in the input is
  // skipped like other foreign characters.
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(Alphabet[i])] = static_cast<int8_t>(i);
  return table;
}

constexpr auto Reverse = MakeReverse();

} // namespace

std::string Base64Encode(std::string_view bytes, size_t lineLength) {
  std::string plain;
  plain.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts matter where char is signed: a byte of 0x80 or more would otherwise be
    // sign-extended and spoil the bits of its neighbours.
    uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    plain += Alphabet[(n >> 18) & 63];
    plain += Alphabet[(n >> 12) & 63];
    plain += Alphabet[(n >> 6) & 63];
    plain += Alphabet[n & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One left-over byte gives two letters and "==", two give three letters and "=". The byte 0x4D
    // becomes 0x4D0000, whose top sextets are 19 and 16: "TQ==".
    uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2)
      n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    plain += Alphabet[(n >> 18) & 63];
    plain += Alphabet[(n >> 12) & 63];
    plain += rest == 2 ? Alphabet[(n >> 6) & 63] : '=';
    plain += '=';
  }
  if (lineLength == 0)
    return plain;
  std::string lines;
  lines.reserve(plain.size() + plain.size() / lineLength * 2);
  for (size_t pos = 0; pos < plain.size(); pos += lineLength) {
    lines.append(plain, pos, lineLength);
    if (pos + lineLength <= plain.size())
      lines += "\r\n";
  }
  return lines;
}

std::string Base64Decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char c : text) {
    if (c == '=')
      break;
    int v = Reverse[c];
    if (v < 0)
      continue;
    // Old bits run off the top of the unsigned buffer harmlessly, since only the lowest `bits` are
    // still pending. For "TQ==", 19 and 16 make 1232 with 12 bits; shifted right by 4 that is 77,
    // the byte 0x4D.
    buffer = (buffer << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return bytes;
}

} // namespace qev::common
