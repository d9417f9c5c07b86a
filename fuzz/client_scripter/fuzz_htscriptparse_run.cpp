// Parses and runs any text as a script, stopping it after a short time the way a host halts a
// script: whatever the script does, the engine must end with a result or a script error.
#include "client/scripter/htscriptparse.h"
#include "common/utf.h"
#include "fuzz/client_scripter/watchdog.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>

namespace fuzz_htscriptparse_run {

using namespace qev::client;

QEV_FUZZ_TARGET(fuzz_htscriptparse_run, const uint8_t* data, size_t size) {
  if (size > 1 << 12)
    return 0;
  static fuzz::Watchdog watchdog;
  std::u16string text =
      qev::common::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  THtScriptParser parser(text);
  watchdog.Start(&parser);
  try {
    parser.Run();
  } catch (const ScriptException&) {
  } catch (const EVariantError&) {
  }
  watchdog.Stop();
  return 0;
}

} // namespace fuzz_htscriptparse_run
