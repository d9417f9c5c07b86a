/*
 * Zeroes a buffer through a volatile pointer, so the stores survive optimisation even when nothing
 * reads them afterwards.
 */
#include "common/cipher.h"

namespace qev::common {

void WipeBytes(void* bytes, std::size_t length) {
  volatile auto* p = static_cast<volatile unsigned char*>(bytes);
  for (std::size_t i = 0; i < length; ++i)
    p[i] = 0;
}

} // namespace qev::common
