# The outside libraries, found once here so that every folder links them by the same names.
# scripts/install-deps.sh installs them from Debian's packages.
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)

# The Windows build's tests run under Wine; tests/CMakeLists.txt builds GoogleTest for it.
# Google Benchmark has no MinGW build here.
if(QEV_BUILD_TESTS AND NOT WIN32)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(QEV_BUILD_BENCH AND NOT WIN32)
  find_package(benchmark REQUIRED)
endif()

if(WIN32)
  # scripts/build-windows-libs.sh cross-builds these from Debian's sources into a cache folder
  # outside the tree; the targets get the names the Linux build links by.
  set(QEV_WINDOWS_LIBS "$ENV{QEV_WINDOWS_LIBS}" CACHE PATH "The cross-built libraries' prefix")
  if(NOT QEV_WINDOWS_LIBS)
    if(DEFINED ENV{XDG_CACHE_HOME})
      set(QEV_WINDOWS_LIBS "$ENV{XDG_CACHE_HOME}/qev/windows-libs/${QEV_MINGW_TRIPLET}")
    else()
      set(QEV_WINDOWS_LIBS "$ENV{HOME}/.cache/qev/windows-libs/${QEV_MINGW_TRIPLET}")
    endif()
    set(QEV_WINDOWS_LIBS "${QEV_WINDOWS_LIBS}" CACHE PATH "" FORCE)
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH ${QEV_WINDOWS_LIBS})
  find_package(CURL CONFIG REQUIRED)
  find_package(libxml2 CONFIG REQUIRED)
  # The static libxml2 still carries its DLL build's export directives: a DLL linking it (the
  # client's) would export all of libxml2. The archive is linked from a copy without them.
  get_target_property(qev_xml_configs LibXml2::LibXml2 IMPORTED_CONFIGURATIONS)
  foreach(qev_config IN LISTS qev_xml_configs)
    get_target_property(qev_xml_archive LibXml2::LibXml2 IMPORTED_LOCATION_${qev_config})
    set(qev_xml_copy ${CMAKE_BINARY_DIR}/libxml2-without-exports/${qev_config}/libxml2.a)
    if(qev_xml_archive IS_NEWER_THAN qev_xml_copy)
      file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/libxml2-without-exports/${qev_config})
      execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.drectve ${qev_xml_archive}
                              ${qev_xml_copy} RESULT_VARIABLE qev_xml_result)
      if(NOT qev_xml_result EQUAL 0)
        message(FATAL_ERROR "objcopy could not copy ${qev_xml_archive} without its exports")
      endif()
    endif()
    set_target_properties(LibXml2::LibXml2 PROPERTIES IMPORTED_LOCATION_${qev_config} ${qev_xml_copy})
  endforeach()
  find_package(pugixml CONFIG REQUIRED)
  find_package(nlohmann_json CONFIG REQUIRED)
  find_package(PNG REQUIRED)
  # Cairo (over pixman and libpng), static: its headers then declare no DLL imports, and its
  # package names neither pixman nor the system libraries its Windows backend calls. Its own
  # configure script builds it with _FORTIFY_SOURCE, whose checks MinGW keeps in libssp (linked
  # statically, as everything is).
  find_path(QEV_CAIRO_INCLUDE cairo.h PATH_SUFFIXES cairo REQUIRED)
  find_library(QEV_CAIRO_LIBRARY cairo REQUIRED)
  find_library(QEV_PIXMAN_LIBRARY pixman-1 REQUIRED)
  add_library(PkgConfig::CAIRO INTERFACE IMPORTED)
  target_include_directories(PkgConfig::CAIRO INTERFACE ${QEV_CAIRO_INCLUDE})
  target_compile_definitions(PkgConfig::CAIRO INTERFACE CAIRO_WIN32_STATIC_BUILD)
  target_link_libraries(PkgConfig::CAIRO INTERFACE ${QEV_CAIRO_LIBRARY} ${QEV_PIXMAN_LIBRARY}
                        PNG::PNG gdi32 msimg32 ssp)
  find_package(libzip CONFIG REQUIRED)
  # libzip's package does not say that its static library wants ZIP_STATIC.
  add_library(PkgConfig::LIBZIP INTERFACE IMPORTED)
  target_link_libraries(PkgConfig::LIBZIP INTERFACE libzip::zip)
  target_compile_definitions(PkgConfig::LIBZIP INTERFACE ZIP_STATIC)
else()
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
  find_package(ALSA REQUIRED) # platform/audio
  # The display backend of platform/ui (a module of its own, platform/ui/qt) and the X
  # connection it checks before Qt would end the process without one.
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  # The web view's real engine; without it the display test of web pages fails, saying so.
  find_package(Qt6 QUIET COMPONENTS WebEngineWidgets)
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
  # The forms' system-wide hot keys: the key codes of a key's symbol for the backend's grabs,
  # and the fake key presses of a second X client in their tests.
  pkg_check_modules(XCB_KEYSYMS REQUIRED IMPORTED_TARGET xcb-keysyms)
  pkg_check_modules(XCB_XTEST REQUIRED IMPORTED_TARGET xcb-xtest)
endif()

# Yoga's C++ core (the flex layout under the client's widgets), unpacked from the npm package
# yoga-layout@1.9.3 by scripts/install-deps.sh, built as a static library. Plain C++, so
# the Windows build has it too.
if(DEFINED ENV{QEV_DEPS_DIR})
  set(qev_deps_default $ENV{QEV_DEPS_DIR})
else()
  set(qev_deps_default $ENV{HOME}/.cache/qev)
endif()
set(QEV_YOGA_DIR ${qev_deps_default}/yoga-layout-1.9.3 CACHE PATH
    "The unpacked yoga-layout package (scripts/install-deps.sh)")
if(NOT EXISTS ${QEV_YOGA_DIR}/sources/yoga/Yoga.h)
  message(FATAL_ERROR "Yoga's core is not in ${QEV_YOGA_DIR}: run scripts/install-deps.sh")
endif()
# The library itself is made in client/cross_controls, after the sanitizer and fuzzing options
# are set, so that it gets them as our own code does.
