// Feeds arbitrary text to the Erlang-term reader of a settings manager, of a section and of a
// parameter list, and writes the result back out.
#include "client/services/config_manager.erlang.h"
#include "common/utf.h"
#include "fuzz/client_services/schema.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>

namespace erlang_fuzz {

using namespace qev::client;

QEV_FUZZ_TARGET(fuzz_client_erlang, const uint8_t* data, size_t size) {
  const std::u16string text =
      qev::common::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::QuietManager m(u"app");
  fuzz::RegisterSchema(m);
  const bool batch = size > 0 && (data[0] & 1);
  m.SetUpdating(batch);
  auto attempt = [](auto&& step) {
    try {
      step();
    } catch (const std::exception&) {
      // Conversion and read-only errors are the reader's answer to bad input.
    }
  };
  attempt([&] { m.Unserialize(text, (size & 1) != 0); });
  attempt([&] { m.get(u"init").UnserializeErlang(text, false); });
  attempt([&] { m.get(u"init").UnserializeParams(text, true); });
  attempt([&] { m.SetUpdating(false); });
  std::u16string list = text;
  while (!TakeNextTerm(list).empty()) {
  }
  std::u16string name, rest;
  SplitTerm(text, name, rest);
  attempt([&] { m.Serialize(false, true, true, false, true); });
  return 0;
}

} // namespace erlang_fuzz
