// Feeds arbitrary input to the readers of typed lists, Base64 text and lines, packed text and
// streams, stream strings and language templates, checking the round trips that must hold.
#include "client/cross_controls/funcs.codec.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.langtext.h"
#include "common/utf.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace codecs_fuzz {

using namespace qev::client;

QEV_FUZZ_TARGET(fuzz_client_codecs, const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string text = qev::common::Utf8ToUtf16(bytes);

  const auto items = DecodeTypedList(text);
  if (!text.empty() && DecodeTypedList(EncodeTypedList(items)).size() != items.size())
    std::abort();
  if (DecodeBase64Line(EncodeBase64Line(text)) != text)
    std::abort();
  DecodeBase64Utf8(text);
  NormalizeLineBreaks(text);
  try {
    DecompressBase64Text(text);
  } catch (const ECodecError&) {
  }
  ByteStream unpacked;
  try {
    DecompressBase64ToStream(text, unpacked);
  } catch (const ECodecError&) {
  }
  ByteStream packed;
  DecompressBase64ToStream(CompressStreamToBase64(bytes), packed);
  if (packed.fData != bytes)
    std::abort();

  ByteStream stream{bytes, 0};
  while (stream.Remaining() > 0 && ReadStreamString(stream)) {
  }

  for (auto declension : {TDeclension::russian, TDeclension::english, TDeclension::arabic})
    GenderNum(text, size % 9, static_cast<int>(size) - 50, nullptr, declension);
  CheckNickname(text);
  return 0;
}

} // namespace codecs_fuzz
