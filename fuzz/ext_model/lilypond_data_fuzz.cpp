// Feeds arbitrary bytes to the reader of a take's stored LilyPond notation: nothing may crash,
// and what it reads, packed and read again, must give the same fields and text.
#include "extension/model/lilypond.app.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace lilypond_data_fuzz {

using namespace qev;

QEV_FUZZ_TARGET(fuzz_ext_lilypond_data, const std::uint8_t* data, std::size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  ext::TLilypondData first;
  // An empty last field is not one (a separator at the end adds no element), so a header whose
  // caret is empty reads back as four fields; the editor always writes a caret.
  if (!ext::UnpackLilypondData(value, first) || first.Caret.empty()) {
    return 0;
  }
  const std::string packed = ext::PackLilypondData(first.Version, first.Language, first.Hash,
                                                   first.Date, first.Caret, first.Text);
  ext::TLilypondData second;
  if (!ext::UnpackLilypondData(packed, second)) {
    std::abort();
  }
  if (second.Version != first.Version || second.Language != first.Language ||
      second.Hash != first.Hash || second.Date != first.Date || second.Caret != first.Caret ||
      second.Text != first.Text) {
    std::abort();
  }
  return 0;
}

} // namespace lilypond_data_fuzz
