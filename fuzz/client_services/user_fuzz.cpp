// Feeds arbitrary bytes to the user readers: as a user text (Base64, "$" and "%" line marks) and
// as a raw byte record. A record that reads must survive its own round trip unchanged.
#include "client/cross_controls/funcs.codec.h"
#include "client/services/userinfo.h"
#include "common/utf.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>

namespace user_fuzz {

using namespace qev::client;

QEV_FUZZ_TARGET(fuzz_client_user, const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TUser fromText(false);
  fromText.AddBlocked(1);
  fromText.onBlockChanged = [](TUser&, uint32_t, bool) {};
  try {
    fromText.Unserialize(qev::common::Utf8ToUtf16(bytes));
  } catch (const std::exception&) {
  }

  TUser fromRecord(false);
  ByteStream stream{bytes, 0};
  try {
    fromRecord.ReadRecord(stream);
  } catch (const std::exception&) {
    return 0;
  }
  const std::u16string text = fromRecord.Serialize();
  TUser again(false);
  again.Unserialize(text);
  if (again.Serialize() != text)
    __builtin_trap();
  return 0;
}

} // namespace user_fuzz
