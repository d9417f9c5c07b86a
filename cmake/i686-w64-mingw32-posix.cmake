# Cross-building for 32-bit Windows with MinGW-w64 (scripts/install-windows-deps.sh installs it).
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32-posix.cmake
# Only the "-posix" compilers have std::thread and std::mutex; the unsuffixed names point to the
# win32 thread model, which has neither.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(QEV_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QEV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QEV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QEV_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${QEV_MINGW_TRIPLET}-objdump CACHE FILEPATH "objdump for the target")

# Doubles and floats are computed with SSE2, as in the 64-bit builds. The x87 unit, GCC's default
# for 32-bit code, keeps extended precision between steps: a quotient then never equals the stored
# double (a grid of 1/3 spoken as "0.33F") and the layout core rounds edges to other pixels.
# REAPER's own 32-bit builds need SSE2, so no user's processor lacks it. The cross-built libraries
# take the same flags from this file.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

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

# Programs built here run under Wine when ctest or CMake runs them.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
