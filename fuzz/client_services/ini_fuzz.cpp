// Feeds arbitrary bytes as an ini file to a settings manager, as its load reads a file, then
// saves back into the same text: nothing may crash, and the text written reads back as itself
// (lines of bytes that are not UTF-8 among them).
#include "client/services/memini.h"
#include "common/settingstext.h"
#include "fuzz/client_services/schema.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>

namespace ini_fuzz {

using namespace qev::client;

QEV_FUZZ_TARGET(fuzz_client_ini, const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const qev::common::TSettingsText text = qev::common::DecodeSettingsText(bytes);
  if (!text.Utf8)
    return 0;
  fuzz::QuietManager m(u"app");
  fuzz::RegisterSchema(m);
  try {
    m.LoadFromStream(ByteStream{*text.Utf8, 0}, false);
    ByteStream out{*text.Utf8, 0};
    m.SaveToStream(out);
    TMemIniFile again;
    again.SetText(out.fData);
    if (again.Text() != out.fData)
      __builtin_trap();
  } catch (const std::exception&) {
  }
  return 0;
}

} // namespace ini_fuzz
