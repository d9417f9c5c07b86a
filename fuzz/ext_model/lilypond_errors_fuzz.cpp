// Feeds arbitrary bytes to the reader of LilyPond's error output: nothing may crash, the message
// is always a piece of the output, and the line and column are found only together with it.
#include "extension/host/glob.h"
#include "extension/model/lilypond.app.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace lilypond_errors_fuzz {

using namespace qev;

QEV_FUZZ_TARGET(fuzz_ext_lilypond_errors, const std::uint8_t* data, std::size_t size) {
  // Lines whose numbers do not convert are logged; a folder that cannot exist keeps the log out.
  ext::TDirs.Logs = "/dev/null/qev-fuzz";
  const std::string_view output(reinterpret_cast<const char*>(data), size);
  const ext::TLilyPondError error(nullptr, output);
  if (output.find(error.Message()) == std::string_view::npos) {
    std::abort();
  }
  if ((error.Line() != 0 || error.Column() != 0) &&
      output.find(": error: ") == std::string_view::npos) {
    std::abort();
  }
  return 0;
}

} // namespace lilypond_errors_fuzz
