// Groups of the value model's type codes that the conversions and the host bindings both test.
#pragma once

#include "client/scripter/htscriptparse.values.h"

namespace qev::client {

inline bool IsFloatCode(TVarType t) {
  return t == varSingle || t == varDouble || t == varCurrency || t == varDate || t == varExtended;
}

} // namespace qev::client
