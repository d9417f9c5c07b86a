// Feeds arbitrary bytes as a transliteration table, then transliterates a text of every case
// with it and the bytes themselves.
#include "client/services/lang.h"
#include "common/utf.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>

namespace lat_fuzz {

using namespace qev::client;

QEV_FUZZ_TARGET(fuzz_client_lat, const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const TTranslitTable table = ParseTranslitTable(bytes);
  if (table.Sources.size() != table.Targets.size())
    __builtin_trap();
  TranslitText(u"Привет, ЁЖ мир! Ђура Ўўїє", table.Sources, table.Targets);
  TranslitText(qev::common::Utf8ToUtf16(bytes), table.Sources, table.Targets);
  LangUpperCase(qev::common::Utf8ToUtf16(bytes));
  return 0;
}

} // namespace lat_fuzz
