# Cross-building for 64-bit Windows with MinGW-w64 (scripts/install-windows-deps.sh installs it),
# for the tests under 64-bit Wine where the kernel runs no 32-bit programs.
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32-posix.cmake
# Only the "-posix" compilers have std::thread and std::mutex; the unsuffixed names point to the
# win32 thread model, which has neither.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(QEV_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QEV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QEV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QEV_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${QEV_MINGW_TRIPLET}-objdump CACHE FILEPATH "objdump for the target")

set(CMAKE_FIND_ROOT_PATH /usr/${QEV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program and library is linked statically, so that REAPER loads our DLLs with nothing
# beside them but the system's own (no libwinpthread-1.dll, libstdc++-6.dll, zlib1.dll).
# --kill-at exports stdcall functions by their plain names ("LoadKeymap", not "LoadKeymap@16"),
# which is what outside callers look up.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--kill-at")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -Wl,--kill-at")
set(ZLIB_USE_STATIC_LIBS ON)

# Programs built here run under 64-bit Wine when ctest or CMake runs them: the "wine" command
# picks the 32-bit loader whenever it is installed.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
