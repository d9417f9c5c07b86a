// A shared library opened the first time one of its functions is wanted, so that a program that
// never uses it (a script runner that makes no request, say) does not pay at start for loading it
// and everything it loads in turn. Once open it stays open until the process ends: its functions
// may be running on any thread until then.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qev::platform {

class DynamicLibrary;

class LazyLibrary {
public:
  // The names (or paths) to try, in order; the first that loads is the library.
  explicit LazyLibrary(std::vector<std::string> names);
  ~LazyLibrary();
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // The address of a function, or null when the library or the function is missing.
  void* Symbol(const std::string& name);
  // Sets `target` to the function named; false when it is missing.
  template <typename F> bool Bind(F& target, const std::string& name) {
    target = reinterpret_cast<F>(Symbol(name));
    return target != nullptr;
  }
  // Why the library could not be loaded (empty once it is).
  std::string Error();

private:
  void Open();

  std::vector<std::string> fNames;
  std::once_flag fOnce;
  std::unique_ptr<DynamicLibrary> fLibrary; // loaded resident: never unloaded
  std::string fError;
};

} // namespace qev::platform
