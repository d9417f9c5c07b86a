# Small functions that every folder's CMakeLists.txt uses, so that adding a module is adding a
# file: libraries and tests collect their sources by pattern.

# Compiler settings shared by every target of ours.
function(qev_target_defaults target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${QEV_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${QEV_WERROR}>:-Werror>)
  endif()
endfunction()

# Adds each named sub-folder that has a CMakeLists.txt; with no names, every such sub-folder
# (sorted, so the order never depends on the file system).
function(qev_add_subdirs)
  set(names ${ARGN})
  if(NOT names)
    file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    set(names ${children})
  endif()
  foreach(name IN LISTS names)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/CMakeLists.txt)
      add_subdirectory(${name})
    endif()
  endforeach()
endfunction()

# Drops from `list_var` the sources that belong to the other system: *.posix.cpp build only on
# Linux, *.win32.cpp only on Windows.
function(qev_filter_system_sources list_var)
  set(sources ${${list_var}})
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "\\.posix\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "\\.win32\\.cpp$")
  endif()
  set(${list_var} ${sources} PARENT_SCOPE)
endfunction()

# qev_library(<target> [DIRS <dir>...] [DEPS <target>...] [PRIVATE_DEPS <target>...]
#             [LINUX_ONLY <file>...])
# A static library of every .cpp in DIRS (default: this folder). Headers are included by their
# path from the project's root ("extension/host/glob.h"). A folder with no sources yet gives an
# interface library, so that layers above it can already name it. LINUX_ONLY names sources (by
# file name) that the Windows build leaves out, because a library they need has no Windows build
# here yet (OpenSSL, libzip, ...).
function(qev_library target)
  cmake_parse_arguments(A "" "" "DIRS;DEPS;PRIVATE_DEPS;LINUX_ONLY" ${ARGN})
  set(dirs ${A_DIRS})
  if(NOT dirs)
    set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(sources)
  foreach(dir IN LISTS dirs)
    if(NOT IS_ABSOLUTE ${dir})
      set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    endif()
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  qev_filter_system_sources(sources)
  if(WIN32)
    foreach(name IN LISTS A_LINUX_ONLY)
      string(REPLACE "." "\\." pattern "/${name}$")
      list(FILTER sources EXCLUDE REGEX "${pattern}")
    endforeach()
  endif()
  list(SORT sources)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
    qev_target_defaults(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${A_DEPS})
  endif()
endfunction()

# Registers a GoogleTest program with ctest. On Linux the program runs as QEV_TEST_SHARDS ctest
# entries side by side, each running its share of the tests through GoogleTest's sharding
# (`<program>.<n>`): a process per test cost more than the tests themselves under the sanitizers.
# With QEV_TEST_SHARDS at 0, ctest lists each test as its own entry (`ctest -R <name>`). The
# Windows build's programs run under Wine, whose start costs about a second: each program is one
# ctest entry, the whole program in one process, and the tests named in QEV_LINUX_ONLY_TESTS
# (tests/windows/linux_only_tests.cmake) are left out through GoogleTest's filter (a name of
# another program's matches nothing there).
function(qev_register_tests target)
  cmake_parse_arguments(A "" "" "LABELS" ${ARGN})
  # Tests ask for the headless display backend; those run against a real display set their own.
  set(environment
      "QEV_SOURCE_DIR=${PROJECT_SOURCE_DIR};QEV_BINARY_DIR=${PROJECT_BINARY_DIR};QEV_UI_BACKEND=headless")
  set(labels "")
  if(A_LABELS)
    set(labels LABELS ${A_LABELS})
  endif()
  if(NOT WIN32 AND QEV_TEST_SHARDS EQUAL 0)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      PROPERTIES ${labels} ENVIRONMENT "${environment}")
    return()
  endif()
  if(NOT WIN32)
    math(EXPR last "${QEV_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${target}.${shard} COMMAND ${target}
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
      set_tests_properties(${target}.${shard} PROPERTIES ${labels}
        ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${QEV_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
    return()
  endif()
  set(filter "")
  if(QEV_LINUX_ONLY_TESTS)
    list(JOIN QEV_LINUX_ONLY_TESTS ":" excluded)
    set(filter "--gtest_filter=-${excluded}")
  endif()
  add_test(NAME ${target} COMMAND ${target} ${filter} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  # A hang fails its program in bounded time instead of holding the whole run.
  set_tests_properties(${target} PROPERTIES ${labels} ENVIRONMENT "${environment}" TIMEOUT 900)
endfunction()

# qev_test(<target> SOURCES <file>... [LIBS <target>...])
# One GoogleTest program; ctest lists each of its tests.
function(qev_test target)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  qev_target_defaults(${target})
  qev_test_headers(${target})
  qev_register_tests(${target})
endfunction()

# The headers nearly every test unit includes (GoogleTest and the standard library's most used),
# compiled once for all test programs (tests/CMakeLists.txt makes qev_test_headers, with the
# tests' own options) instead of once in every unit: the large unit of client_games_tests compiles
# in 27.0 s instead of 32.1 under clang with the sanitizers.
function(qev_test_headers target)
  if(TARGET qev_test_headers)
    target_precompile_headers(${target} REUSE_FROM qev_test_headers)
  endif()
endfunction()

# qev_test_sources(<sources-var> <threaded-var>): the *_test.cpp files of this folder, sorted,
# with those of tests that start threads (*_threads_test.cpp) apart.
function(qev_test_sources sources_var threaded_var)
  file(GLOB threaded CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_threads_test.cpp)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(threaded)
    list(REMOVE_ITEM sources ${threaded})
  endif()
  list(SORT sources)
  list(SORT threaded)
  set(${sources_var} ${sources} PARENT_SCOPE)
  set(${threaded_var} ${threaded} PARENT_SCOPE)
endfunction()

# qev_threads_test(<target> SOURCES <file>... [LIBS <target>...]): a test program of tests that
# start threads, labelled "threads" so that `make tsan` runs them under ThreadSanitizer.
function(qev_threads_test target)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LIBS} GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  qev_target_defaults(${target})
  qev_test_headers(${target})
  qev_register_tests(${target} LABELS threads)
  set_property(GLOBAL APPEND PROPERTY QEV_THREADS_TEST_TARGETS ${target})
endfunction()

# qev_test_dir(<target> [LIBS <target>...] [LINUX_ONLY <file>...]): one test program of every
# *_test.cpp in this folder; the Windows build leaves out the LINUX_ONLY files, whose code under
# test is built on Linux only.
function(qev_test_dir target)
  cmake_parse_arguments(A "" "" "LIBS;LINUX_ONLY" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(WIN32)
    foreach(name IN LISTS A_LINUX_ONLY)
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${name})
    endforeach()
  endif()
  list(SORT sources)
  if(sources)
    qev_test(${target} SOURCES ${sources} LIBS ${A_LIBS})
  endif()
endfunction()

# qev_display_tests(<program>... [HEADLESS_ONLY <pattern>]): the programs' tests once more against
# the Qt display backend, on a display of their own (tests/atspi/with_display.sh), as
# `<program>.qt` labelled "display": one suite, two backends. The tests that HEADLESS_ONLY names
# (GoogleTest patterns joined by ':') use no backend at all, so a second run would only repeat
# them. The Linux build only.
function(qev_display_tests)
  if(WIN32)
    return()
  endif()
  cmake_parse_arguments(A "" "HEADLESS_ONLY" "" ${ARGN})
  set(filter)
  if(A_HEADLESS_ONLY)
    set(filter "--gtest_filter=-${A_HEADLESS_ONLY}")
  endif()
  foreach(program IN LISTS A_UNPARSED_ARGUMENTS)
    add_test(NAME ${program}.qt
      COMMAND ${PROJECT_SOURCE_DIR}/tests/atspi/with_display.sh $<TARGET_FILE:${program}> ${filter}
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(${program}.qt PROPERTIES LABELS display TIMEOUT 300
      ENVIRONMENT "QEV_SOURCE_DIR=${PROJECT_SOURCE_DIR};QEV_BINARY_DIR=${PROJECT_BINARY_DIR}")
    add_dependencies(${program} qev_ui_qt)
  endforeach()
endfunction()

# qev_bench(<target> SOURCES <file>... [LIBS <target>...])
function(qev_bench target)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  qev_target_defaults(${target})
endfunction()

# qev_fuzz(<target> SOURCES <file>... [LIBS <target>...] [DEFINITIONS <name=value>...]): a
# libFuzzer target. The targets of a folder of fuzz/ live in one program, qev-fuzz-<folder>, made
# once the folder's targets are declared: one link of the instrumented libraries they share
# instead of one per target (each took about five seconds and 150 MB). A link fuzz/<target> to the
# program starts it as that target (fuzz/fuzz_target.h); the target's first source defines its
# entry with QEV_FUZZ_TARGET(<target>, ...). A program of every target would scan the coverage
# counters of every library after each input: a third of the inputs a second, on the fast targets.
# CI runs every target for a bounded time (see .ci/run); a corpus folder fuzz/corpus/<target>
# seeds it.
function(qev_fuzz target)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;DEFINITIONS" ${ARGN})
  get_directory_property(declared QEV_FUZZ_TARGETS)
  if(NOT declared)
    cmake_language(DEFER CALL qev_fuzz_program)
  endif()
  foreach(source IN LISTS A_SOURCES)
    get_filename_component(source ${source} ABSOLUTE)
    set_property(DIRECTORY APPEND PROPERTY QEV_FUZZ_SOURCES ${source})
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY QEV_FUZZ_LIBS ${A_LIBS})
  set_property(DIRECTORY APPEND PROPERTY QEV_FUZZ_DEFINITIONS ${A_DEFINITIONS})
  set_property(DIRECTORY APPEND PROPERTY QEV_FUZZ_TARGETS ${target})
endfunction()

# The program of the current folder's fuzz targets, called at the end of the folder's file. Its
# sources compile in batches, as a library's do (each target's file keeps its code in a namespace
# named after the file, so that the helpers and using-directives of one stay out of the next).
function(qev_fuzz_program)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(program qev-fuzz-${folder})
  foreach(property TARGETS SOURCES LIBS DEFINITIONS)
    get_directory_property(${property} QEV_FUZZ_${property})
  endforeach()
  list(REMOVE_DUPLICATES SOURCES)
  list(REMOVE_DUPLICATES LIBS)
  add_executable(${program} ${PROJECT_SOURCE_DIR}/fuzz/fuzz_target.cpp ${SOURCES})
  target_link_libraries(${program} PRIVATE ${LIBS})
  target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${program} PRIVATE ${DEFINITIONS})
  target_compile_options(${program} PRIVATE -fsanitize=fuzzer)
  target_link_options(${program} PRIVATE -fsanitize=fuzzer)
  qev_target_defaults(${program})
  file(RELATIVE_PATH path ${PROJECT_BINARY_DIR}/fuzz ${CMAKE_CURRENT_BINARY_DIR}/${program})
  foreach(target IN LISTS TARGETS)
    add_custom_command(TARGET ${program} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink ${path} ${target}
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz VERBATIM)
  endforeach()
endfunction()

# qev_strip_beside(<target>): the program stripped as an installed one is (Debian's lua and luajit
# are), its debug information kept beside it in <file>.debug, which gdb, perf and valgrind find
# through the link the strip leaves. An empty script's whole run took 0.88 of the unstripped
# runner's time: a script runner's start is a good part of what a short script costs. The
# Windows DLLs ship the same way (gdb follows the link there too): the 32-bit qev-x86.dll
# was 52 MB, 32 MB of it debug information.
function(qev_strip_beside target)
  if(NOT CMAKE_OBJCOPY)
    if(WIN32)
      message(FATAL_ERROR "No objcopy for the Windows build: its DLLs ship stripped")
    endif()
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}>
            $<TARGET_FILE:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug
            $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()

# qev_script_runner(<target> ARCHIVES <target-or-archive>...): links a script runner, a program
# started once per script run, from the static archives given and nothing else. Where the C
# library can be linked in (not Windows, no sanitizer, and LLVM's linker, which takes archives in
# any order) it is one static program: no dynamic loader at start, which mapped and relocated the
# C library and libm and took as long as the interpreter's own start. Libraries a script opens on
# demand (curl, libxml2) still come through dlopen, with the shared C library beside the linked-in
# one; glibc supports that where both are the same version, as they are for a tool built where it
# runs. The archives are named by file, not linked as targets: a target's link interface would
# bring its shared libraries, which a static link cannot take, though the runner calls none of
# them. Elsewhere the runner links the targets, with the C++ runtime linked in and at a fixed
# address.
function(qev_script_runner target)
  cmake_parse_arguments(arg "" "" "ARCHIVES" ${ARGN})
  if(WIN32 OR QEV_SANITIZE OR NOT QEV_LLD OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_link_libraries(${target} PRIVATE ${arg_ARCHIVES})
    if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
      target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -no-pie)
    endif()
    return()
  endif()
  # The C++ runtime's archive first: LLVM's linker takes a symbol from the first archive that
  # defines it, and a batch of ours that emits a string member inline (as std::string::reserve)
  # would otherwise be pulled in for the runtime's own objects, with all that batch needs.
  target_link_libraries(${target} PRIVATE -l:libstdc++.a)
  foreach(archive IN LISTS arg_ARCHIVES)
    if(TARGET ${archive})
      add_dependencies(${target} ${archive})
      target_link_libraries(${target} PRIVATE $<TARGET_FILE:${archive}>)
    else()
      target_link_libraries(${target} PRIVATE ${archive})
    endif()
  endforeach()
  target_link_options(${target} PRIVATE -static)
endfunction()
