// Loading shared libraries by name or path and finding their exported functions: how the
// extension reaches screen-reader libraries and the client library, and how the simulated REAPER
// loads the extension.
#pragma once

#include "platform/win.h"

#include <memory>
#include <string>
#include <string_view>

namespace qev::platform {

class DynamicLibrary {
public:
  // Null when the library cannot be loaded; `error` (when given) then says why.
  static std::unique_ptr<DynamicLibrary> Load(const std::string& pathOrName,
                                              std::string* error = nullptr);
  // Like `Load`, but the library stays in the process when this object is gone: for a library
  // whose functions may be called from anywhere until the process ends.
  static std::unique_ptr<DynamicLibrary> LoadResident(const std::string& pathOrName,
                                                      std::string* error = nullptr);
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // The address of an exported symbol, or null.
  void* Symbol(const std::string& name) const;
  template <typename F> F Function(const std::string& name) const {
    return reinterpret_cast<F>(Symbol(name));
  }
  // The instance handle a host passes to the library's entry point.
  ModuleHandle Handle() const { return static_cast<ModuleHandle>(fHandle); }

private:
  explicit DynamicLibrary(void* handle) : fHandle(handle) {}
  void* fHandle;
};

} // namespace qev::platform
