// Dynamic loading with dlopen.
#include "platform/dynlib.h"

#include <dlfcn.h>

namespace qev::platform {

std::unique_ptr<DynamicLibrary> DynamicLibrary::Load(const std::string& pathOrName,
                                                     std::string* error) {
  void* handle = dlopen(pathOrName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    if (error != nullptr) {
      const char* reason = dlerror();
      *error = reason != nullptr ? reason : "cannot load " + pathOrName;
    }
    return nullptr;
  }
  return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

DynamicLibrary::~DynamicLibrary() {
  dlclose(fHandle);
}

void* DynamicLibrary::Symbol(const std::string& name) const {
  return dlsym(fHandle, name.c_str());
}

} // namespace qev::platform
