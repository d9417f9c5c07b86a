// Feeds arbitrary bytes as a language table file (<langs>\<code>.lng), then looks texts up in it:
// templates in a fuzzed table refer to each other, also in rings.
#include "fuzz/client_services/lang_fuzz.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>

namespace lng_fuzz {

using namespace qev::client;

QEV_FUZZ_TARGET(fuzz_client_lng, const uint8_t* data, size_t size) {
  static fuzz::TLangFixture fixture;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  LangFileTitle(bytes);
  fixture.WriteFile("en.lng", bytes);
  try {
    fixture.LookUpEverything();
  } catch (const ELangError&) {
  }
  return 0;
}

} // namespace lng_fuzz
