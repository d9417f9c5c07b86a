// The child the process tests start: it prints its arguments as the C runtime parsed them, writes
// many bytes to both streams, waits to be killed (alone or with a child of its own), or tells whether a handle is open in it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--wait") == 0) {
    Sleep(60000);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--start-and-wait") == 0) {
    // Starts itself waiting, says the waiting one's id and waits.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t line[MAX_PATH + 16];
    std::swprintf(line, MAX_PATH + 16, L"\"%ls\" --wait", self);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
      return 2;
    }
    std::printf("%lu\n", static_cast<unsigned long>(started.dwProcessId));
    std::fflush(stdout);
    Sleep(60000);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--handle") == 0) {
    DWORD flags = 0;
    const HANDLE handle = std::strcmp(argv[2], "stdout") == 0
                              ? GetStdHandle(STD_OUTPUT_HANDLE)
                              : reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(
                                    std::strtoull(argv[2], nullptr, 10)));
    return GetHandleInformation(handle, &flags) ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--bytes") == 0) {
    const long count = std::atol(argv[2]);
    for (long i = 0; i < count; ++i) {
      std::fputc('o', stdout);
      if (i % 3 == 0) {
        std::fputc('e', stderr);
      }
    }
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::printf("[%s]", argv[i]);
  }
  return argc - 1;
}
