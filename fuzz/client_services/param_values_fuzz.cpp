// Feeds values of every kind that scripts and controls hand to parameters (numbers, texts,
// arrays, Booleans, nil) to every type of parameter through the value views and the change
// protocol, inside and outside a batch, and reads the results back in every form.
#include "client/scripter/htscriptparse.values.h"
#include "common/utf.h"
#include "fuzz/client_services/schema.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace param_values_fuzz {

using namespace qev::client;

namespace {

// A value made from the bytes: the first picks its kind, the rest its content.
Variant ValueOf(const uint8_t* data, size_t size) {
  if (size == 0)
    return Variant();
  const uint8_t kind = data[0] % 8;
  ++data;
  --size;
  int64_t bits = 0;
  std::memcpy(&bits, data, std::min(size, sizeof bits));
  double real = 0;
  std::memcpy(&real, data, std::min(size, sizeof real));
  const std::u16string text =
      qev::common::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  switch (kind) {
  case 0:
    return Variant(static_cast<int32_t>(bits));
  case 1:
    return Variant(bits);
  case 2:
    return Variant(real);
  case 3:
    return Variant(text);
  case 4:
    return Variant((bits & 1) != 0);
  case 5:
    return ArrayValue({Variant(static_cast<int32_t>(bits)), Variant(text)});
  case 6:
    return Variant::OfInt(varUInt64, bits);
  default:
    return ObjectToVar(nullptr);
  }
}

} // namespace

QEV_FUZZ_TARGET(fuzz_client_param_values, const uint8_t* data, size_t size) {
  fuzz::QuietManager m(u"app");
  fuzz::RegisterSchema(m);
  TConfigSection& s = m.get(u"init");
  if (size < 2)
    return 0;
  const bool batch = (data[0] & 1) != 0;
  TConfigParam& p = s.Param(data[1] % s.Count());
  const Variant value = ValueOf(data + 2, size - 2);
  auto attempt = [](auto&& step) {
    try {
      step();
    } catch (const std::exception&) {
      // Conversion and read-only errors are the store's answer to values it cannot take.
    }
  };
  m.SetUpdating(batch);
  attempt([&] { p.compressValue(value); });
  attempt([&] { p.SetValue(value); });
  attempt([&] { p.Inc(static_cast<int>(data[0]) - 128); });
  (void)p.extractedValue();
  (void)p.extractedOldValue();
  (void)p.extractedRealValue();
  (void)p.formattedValue(-1, false);
  attempt([&] { m.SetUpdating(false); });
  (void)p.formattedValue(-1, false);
  attempt([&] { (void)p.ValueToText(); });
  attempt([&] { (void)m.Serialize(false, true, false, false, true); });
  return 0;
}

} // namespace param_values_fuzz
