// Feeds arbitrary names to the reading of an algorithms pack's target$folder$ entries: an accepted
// name must stay inside the folder it is merged into.
#include "extension/host/updater.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace dollar_name_fuzz {

using namespace qev::ext;

QEV_FUZZ_TARGET(fuzz_ext_dollar_name, const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const TDollarParse parse = ParseDollarName(name);
  if (!parse.HasDollar || !parse.Error.empty()) {
    return 0;
  }
  if (!IsPlainFileName(parse.Target.FileName)) {
    std::abort();
  }
  for (const std::string& folder : parse.Target.Folders) {
    if (!IsPlainFileName(folder)) {
      std::abort();
    }
  }
  IsLeftAlone(name, false);
  return 0;
}

} // namespace dollar_name_fuzz
