// Feeds arbitrary bytes to the language-file reader and to the variant selection of every value
// read, with every kind of variant index.
#include "extension/host/language.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lng_fuzz {

using namespace qev::ext;

QEV_FUZZ_TARGET(fuzz_ext_lng, const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)LanguageCaption(text, "fallback");
  const TLanguageTexts texts = ParseLanguageText(text);
  constexpr std::int64_t Indexes[] = {0, 1, 2, 3, -1, -2, -3, -4, lang_no_numeric};
  size_t budget = 64; // variant selection of a value is quadratic at worst; keep runs short
  for (const auto& [key, value] : texts) {
    if (budget-- == 0) {
      break;
    }
    for (auto index : Indexes) {
      (void)TLang::SelectVariant(value, index, index < 0);
    }
  }
  TLang lang;
  (void)lang.getNum(text, g_female, 21);
  (void)lang.Translate(text);
  return 0;
}

} // namespace lng_fuzz
