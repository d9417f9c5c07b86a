// OpenSSL's libcrypto, opened the first time a digest or cipher is wanted: a program that computes
// none (the script runner, say) need not load it at start.
#pragma once

#include "platform/lazy_library.h"

namespace qev::common {

inline platform::LazyLibrary& LibCrypto() {
  static platform::LazyLibrary library({"libcrypto.so.3", "libcrypto.so"});
  return library;
}

template <typename F> F CryptoFunction(const char* name) {
  return reinterpret_cast<F>(LibCrypto().Symbol(name));
}

} // namespace qev::common

// The libcrypto function of that name, typed as its declaration, or null without the library.
#define QEV_CRYPTO_FUNCTION(name) ::qev::common::CryptoFunction<decltype(&name)>(#name)
