// Feeds arbitrary bytes as a language overlay (<langs>\<code>.ovl), looks texts up through it and
// saves it back.
#include "fuzz/client_services/lang_fuzz.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>

namespace ovl_fuzz {

using namespace qev::client;

QEV_FUZZ_TARGET(fuzz_client_ovl, const uint8_t* data, size_t size) {
  static fuzz::TLangFixture fixture;
  fixture.WriteFile("en.ovl", std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    fixture.LookUpEverything();
  } catch (const ELangError&) {
  }
  fixture.fLang->SaveOverload();
  return 0;
}

} // namespace ovl_fuzz
