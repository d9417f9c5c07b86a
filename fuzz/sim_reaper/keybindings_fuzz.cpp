// Reads any text as reaper-kb.ini: nothing may crash, and every binding read must be written back
// as a KEY line that reads as the same binding.
#include "fuzz/fuzz_target.h"
#include "sim/reaper/sim_keyboard.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace keybindings_fuzz {

using namespace qev;

QEV_FUZZ_TARGET(fuzz_sim_keybindings, const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const sim::KeyBinding& binding : sim::ParseKeyBindings(text)) {
    const std::string line = "KEY " + std::to_string(binding.Flags) + " " +
                             std::to_string(binding.Key) + " " + binding.Command + " " +
                             std::to_string(binding.Section) + "\n";
    const auto again = sim::ParseKeyBindings(line);
    if (again.size() != 1 || again[0].Flags != binding.Flags || again[0].Key != binding.Key ||
        again[0].Command != binding.Command || again[0].Section != binding.Section) {
      std::abort();
    }
  }
  return 0;
}

} // namespace keybindings_fuzz
