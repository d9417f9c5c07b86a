// The child the process tests start: it prints its arguments as the C runtime parsed them, writes
// many bytes to both streams, waits to be killed, or tells whether a handle is open in it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--wait") == 0) {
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
