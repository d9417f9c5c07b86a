// Feeds arbitrary texts to the key-chain file reader and checks the generated calls.
#include "extension/commands/reacommands.sources.h"
#include "fuzz/ext_commands/generated_text_check.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace alg_keychains_fuzz {

using namespace qev::ext;

// Each line the reader returns becomes one generated call, in the long-press or the key-chain
// form, and must pass CheckGeneratedLine. The line's own shape is checked first, because the call
// is built from it.
QEV_FUZZ_TARGET(fuzz_ext_alg_keychains, const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const TKeychainLine& line : ReadKeychainLines(text)) {
    // The long-press call takes Keys[0] alone, so a second key would be lost and an empty list
    // would be read out of bounds.
    if (line.Keys.empty() || (line.LongPress && line.Keys.size() != 1)) {
      std::abort();
    }
    fuzzing::CheckGeneratedLine(line.LongPress
                                    ? NewLongpressCall("sectionMain", line.Keys[0], line.Target)
                                    : NewKeychainCall("sectionMain", line.Target, line.Keys));
  }
  return 0;
}

} // namespace alg_keychains_fuzz
