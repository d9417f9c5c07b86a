// Feeds arbitrary text to the two readers of number-like texts that come from outside: a
// rating's decimal text (the service's pushes, user records) and a set parameter's list of names
// (ini files, controls). Whatever they accept must write back to what they read.
#include "client/cross_controls/funcs.h"
#include "client/services/rating.h"
#include "common/utf.h"
#include "fuzz/client_services/schema.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace set_from_text_fuzz {

using namespace qev::client;

QEV_FUZZ_TARGET(fuzz_client_set_from_text, const uint8_t* data, size_t size) {
  const std::u16string text =
      qev::common::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));

  TRating rating;
  try {
    rating.SetFromText(text);
    for (int g = 0; g < TRating::GroupCount; ++g)
      if (rating.Group(g) > 999)
        std::abort();
    // What was read writes back as the same digits, leading zeros dropped.
    std::u16string digits = text.starts_with(u"-") ? text.substr(1) : text;
    while (digits.size() > 1 && digits[0] == u'0')
      digits.erase(0, 1);
    if (digits.empty())
      digits = u"0";
    if (rating.ToString() != (rating.Negative() ? u"-" : u"") + digits)
      std::abort();
  } catch (const EConvertError&) {
    // A text that is no rating is refused.
  }

  fuzz::QuietManager m(u"app");
  fuzz::RegisterSchema(m);
  TConfigParam& set = m.get(u"init").Get(u"m");
  const int64_t bits = set.SetFromText(text);
  // Only the bits of the set's names can be set, and their text reads back as the same bits.
  if ((bits & ~int64_t{3}) != 0 || set.SetFromText(set.SetToText(bits)) != bits)
    std::abort();
  return 0;
}

} // namespace set_from_text_fuzz
