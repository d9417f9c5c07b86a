// Feeds arbitrary bytes as an ini file to a settings manager, then saves back into the same
// text.
#include "client/services/memini.h"
#include "fuzz/client_services/schema.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>

namespace ini_fuzz {

using namespace qev::client;

QEV_FUZZ_TARGET(fuzz_client_ini, const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::QuietManager m(u"app");
  fuzz::RegisterSchema(m);
  try {
    m.LoadFromStream(ByteStream{bytes, 0}, false);
    ByteStream out{bytes, 0};
    m.SaveToStream(out);
    TMemIniFile again;
    again.SetText(out.fData);
  } catch (const std::exception&) {
  }
  return 0;
}

} // namespace ini_fuzz
