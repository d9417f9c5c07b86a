// Dynamic loading with dlopen.
#include "platform/dynlib.h"

#include <dlfcn.h>

namespace qev::platform {

namespace {

void* Open(const std::string& pathOrName, int flags, std::string* error) {
  // RTLD_NOW resolves the library's undefined symbols here, so a missing one fails the load
  // instead of a later call. RTLD_LOCAL keeps its own symbols from satisfying libraries loaded
  // afterwards.
  void* handle = dlopen(pathOrName.c_str(), RTLD_NOW | RTLD_LOCAL | flags);
  if (handle == nullptr) {
    if (error != nullptr) {
      // Reading dlerror also clears it, so it is asked once and the text kept.
      const char* reason = dlerror();
      *error = reason != nullptr ? reason : "cannot load " + pathOrName;
    }
  }
  return handle;
}

} // namespace

std::unique_ptr<DynamicLibrary> DynamicLibrary::Load(const std::string& pathOrName,
                                                     std::string* error) {
  void* handle = Open(pathOrName, 0, error);
  return handle != nullptr ? std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle)) : nullptr;
}

std::unique_ptr<DynamicLibrary> DynamicLibrary::LoadResident(const std::string& pathOrName,
                                                             std::string* error) {
  // With RTLD_NODELETE the dlclose in the destructor leaves the code mapped, so addresses got from
  // Symbol stay valid afterwards.
  void* handle = Open(pathOrName, RTLD_NODELETE, error);
  return handle != nullptr ? std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle)) : nullptr;
}

DynamicLibrary::~DynamicLibrary() {
  dlclose(fHandle);
}

void* DynamicLibrary::Symbol(const std::string& name) const {
  return dlsym(fHandle, name.c_str());
}

} // namespace qev::platform
