// Here the ANSI code page is Windows-1252, the one of the Western desktop the client's screen
// readers run on; iconv converts, and what it cannot map becomes "?".
#include "platform/ui/ansi_text.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace qev::platform::ui {

namespace {

// The length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  if (lead >= 0xE0)
    return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2)
    return 2;
  return 1;
}

} // namespace

std::string AnsiFromUtf8(std::string_view utf8) {
  std::string out;
  iconv_t cd = iconv_open("WINDOWS-1252", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (const char c : utf8)
      out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
    return out;
  }
  out.resize(utf8.size());
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* dest = out.data();
  std::size_t destLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &dest, &destLeft) != static_cast<std::size_t>(-1))
      break;
    if (errno != EILSEQ && errno != EINVAL)
      break;
    // A character without a place in the code page, or a broken sequence: one "?" for it.
    const std::size_t skip = std::min(SequenceLength(static_cast<unsigned char>(*in)), inLeft);
    in += skip;
    inLeft -= skip;
    *dest++ = '?';
    --destLeft;
  }
  iconv_close(cd);
  out.resize(out.size() - destLeft);
  return out;
}

} // namespace qev::platform::ui
