// A script value as UTF-8 text, as the tests compare it.
#pragma once

#include "client/scripter/htscriptparse.values.h"
#include "common/utf.h"

#include <string>

namespace qev::client::testing {

inline std::string Text(const Variant& v) {
  return common::Utf16ToUtf8(v.ToText());
}

} // namespace qev::client::testing
