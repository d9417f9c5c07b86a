/*
 * Tries a list of library names once, at the first call of Symbol or Error, and keeps the first
 * that loads. Both go through Open, whose once-flag makes concurrent callers wait until the
 * library or the error text is settled.
 */
#include "platform/lazy_library.h"

#include "platform/dynlib.h"

#include <utility>

namespace qev::platform {

LazyLibrary::LazyLibrary(std::vector<std::string> names) : fNames(std::move(names)) {}

LazyLibrary::~LazyLibrary() = default;

void LazyLibrary::Open() {
  std::call_once(fOnce, [this] {
    for (const std::string& name : fNames) {
      std::string error;
      if (auto library = DynamicLibrary::LoadResident(name, &error)) {
        fLibrary = std::move(library);
        fError.clear();
        return;
      }
      // The first name's error is the one kept when several fail.
      if (fError.empty())
        fError = error;
    }
    if (fError.empty())
      fError = "no library to load";
  });
}

void* LazyLibrary::Symbol(const std::string& name) {
  Open();
  return fLibrary != nullptr ? fLibrary->Symbol(name) : nullptr;
}

std::string LazyLibrary::Error() {
  Open();
  return fError;
}

} // namespace qev::platform
