// The one command counter of the extension.
#include "extension/model/actioncounter.h"

namespace qev::ext {

std::uint32_t ActionCounter = 0;
std::uint32_t RemovalCounter = 0;

} // namespace qev::ext
