// Feeds arbitrary bytes to the reader of the saved slot text: nothing may crash, and what it
// reads, written and read again, must write the same text.
#include "extension/model/slots.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace slots_fuzz {

using namespace qev;

namespace {

std::string Written(const std::vector<ext::TSlotFields>& slots) {
  std::vector<const ext::TSlotFields*> fields;
  for (const ext::TSlotFields& slot : slots) {
    fields.push_back(&slot);
  }
  return ext::SerializeSlots(fields);
}

} // namespace

QEV_FUZZ_TARGET(fuzz_ext_model_slots, const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string first = Written(ext::ParseSlotText(text, {}));
  const std::string second = Written(ext::ParseSlotText(first, {}));
  if (Written(ext::ParseSlotText(second, {})) != second) {
    std::abort();
  }
  return 0;
}

} // namespace slots_fuzz
