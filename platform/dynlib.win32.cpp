// Dynamic loading with LoadLibraryW.
#include "platform/dynlib.h"

#include "platform/files.h"
#include "platform/wide_text.h"

#include <algorithm>
#include <windows.h>

namespace qev::platform {

namespace {

std::string LoadErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? Utf8FromWide({buffer, length}) : std::string();
  LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text + " (error " + std::to_string(code) + ")";
}

} // namespace

std::unique_ptr<DynamicLibrary> DynamicLibrary::Load(const std::string& pathOrName,
                                                     std::string* error) {
  // The loader wants the system's separator in a path; a path may come typed with the other one.
  std::string path = pathOrName;
  std::replace(path.begin(), path.end(), ForeignPathDelim, PathDelim);
  HMODULE module = LoadLibraryW(WideFromUtf8(path).c_str());
  if (module == nullptr) {
    if (error != nullptr) {
      // Named first, as the POSIX loader names it: the system's text alone says only that some
      // module is missing, which tells nothing when a library pulls in others.
      *error = pathOrName + ": " + LoadErrorText(GetLastError());
    }
    return nullptr;
  }
  return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(module));
}

std::unique_ptr<DynamicLibrary> DynamicLibrary::LoadResident(const std::string& pathOrName,
                                                             std::string* error) {
  std::unique_ptr<DynamicLibrary> library = Load(pathOrName, error);
  if (library != nullptr) {
    // Pinned: freeing the handle later leaves the module loaded until the process ends.
    HMODULE pinned = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(library->fHandle), &pinned);
  }
  return library;
}

DynamicLibrary::~DynamicLibrary() {
  FreeLibrary(static_cast<HMODULE>(fHandle));
}

void* DynamicLibrary::Symbol(const std::string& name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(fHandle), name.c_str()));
}

} // namespace qev::platform
