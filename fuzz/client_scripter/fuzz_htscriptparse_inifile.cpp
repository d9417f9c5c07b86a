// Feeds any bytes as the text of a script's ini file: it is refused (not UTF-8) or read, and what
// it writes back reads again into the same text, so that a script's round trip loses nothing.
#include "client/scripter/htscriptparse.library.classes.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz_htscriptparse_inifile {

QEV_FUZZ_TARGET(fuzz_htscriptparse_inifile, const uint8_t* data, size_t size) {
  if (size > 1 << 16)
    return 0;
  using namespace qev::client;
  TIniFile ini(u"");
  try {
    ini.SetText(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const EVariantError&) {
    return 0;
  }
  const std::vector<std::u16string> sections = ini.Sections();
  if (!sections.empty()) {
    ini.WriteString(sections.front(), u"k", u"v");
    ini.DeleteKey(sections.back(), u"k");
  }
  const std::string written = ini.Text();
  TIniFile again(u"");
  again.SetText(written);
  if (again.Text() != written)
    std::abort();
  return 0;
}

} // namespace fuzz_htscriptparse_inifile
