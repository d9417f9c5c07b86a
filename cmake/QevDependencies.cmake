# The outside libraries, found once here so that every folder links them by the same names.
# scripts/install-deps.sh installs them from Debian's packages.
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)

# The Windows build's tests are programs run under Wine and checks of the DLLs (tests/windows);
# GoogleTest and Google Benchmark have no MinGW build here.
if(QEV_BUILD_TESTS AND NOT WIN32)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(QEV_BUILD_BENCH AND NOT WIN32)
  find_package(benchmark REQUIRED)
endif()

if(NOT WIN32)
  find_package(OpenSSL REQUIRED)
  find_package(CURL REQUIRED)
  find_package(LibXml2 REQUIRED)
  find_package(PNG REQUIRED)
  find_package(nlohmann_json REQUIRED)
  find_package(pugixml REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
  pkg_check_modules(SPEECHD IMPORTED_TARGET speech-dispatcher)
  find_package(ICU REQUIRED COMPONENTS uc)
endif()
