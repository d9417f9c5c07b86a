// The text of a settings file as both deliverables read it. Their files are UTF-8, but people's
// editors save them in other encodings too: a file in UTF-16 (either byte order, with or without
// a byte-order mark) is read as what it is, and one that cannot be read as text is refused, so
// that its owner never writes it back as something else.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qev::common {

// A settings file of more lines than this is refused: a real one holds a few hundred, and a
// planted one of millions would otherwise cost seconds and hundreds of megabytes at every start.
constexpr size_t MaxSettingsLines = 100000;

enum class TTextEncoding { Utf8, Utf16LE, Utf16BE };

struct TSettingsText {
  // UTF-8 without a byte-order mark; a UTF-8 file's bytes as they are, also those that are not
  // UTF-8 (keys nobody reads are written back unchanged). Nothing when the file is refused.
  std::optional<std::string> Utf8;
  TTextEncoding Encoding = TTextEncoding::Utf8;
  std::string Error; // why the file is refused
};

// UTF-8 byte-order marks (any number of them) are dropped, and a first one makes the bytes UTF-8
// whatever follows; otherwise a UTF-16 mark makes them UTF-16, which must then decode without a
// lone surrogate, and NUL bytes that lie mostly at odd or mostly at even offsets make them UTF-16
// when they decode so. A UTF-32 mark refuses the file, and so do more lines than
// MaxSettingsLines.
TSettingsText DecodeSettingsText(std::string_view bytes);

// The bytes of a settings file that holds this UTF-8 text: the text, behind a UTF-8 byte-order
// mark only where the text alone would be read as something else (bytes read as a UTF-16 mark at
// its start, or NUL bytes in the places of UTF-16), so that a file read and written back reads
// as the same text again.
std::string SettingsFileBytes(std::string utf8);

} // namespace qev::common
