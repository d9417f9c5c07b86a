# Runs the Windows qev-sim under Wine and checks its report. Called by ctest as
#   cmake -DEMULATOR=wine -DPROGRAM=qev-sim.exe -DARGS="a|b" -DEXIT_CODE=0
#         [-DEXPECT="text|..."] [-DEXPECT_ONCE="text|..."] [-DFORBID="text|..."] [-DALL_FOUND=ON]
#         -P run_qev_sim.cmake
# EXPECT and FORBID are plain texts searched in the output; EXPECT_ONCE must occur exactly once.
# ALL_FOUND asks that every REAPER function the extension looked up was found.
cmake_minimum_required(VERSION 3.25)
foreach(list IN ITEMS ARGS EXPECT EXPECT_ONCE FORBID)
  string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()

execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS}
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
message("${output}${errors}")

set(failures)
if(NOT "${result}" STREQUAL "${EXIT_CODE}")
  list(APPEND failures "exit code ${result}, expected ${EXIT_CODE}")
endif()
foreach(text IN LISTS EXPECT)
  string(FIND "${output}" "${text}" at)
  if(at EQUAL -1)
    list(APPEND failures "missing: ${text}")
  endif()
endforeach()
foreach(text IN LISTS EXPECT_ONCE)
  string(FIND "${output}" "${text}" first)
  string(FIND "${output}" "${text}" last REVERSE)
  if(first EQUAL -1)
    list(APPEND failures "missing: ${text}")
  elseif(NOT first EQUAL last)
    list(APPEND failures "more than once: ${text}")
  endif()
endforeach()
foreach(text IN LISTS FORBID)
  string(FIND "${output}" "${text}" at)
  if(NOT at EQUAL -1)
    list(APPEND failures "unexpected: ${text}")
  endif()
endforeach()
if(ALL_FOUND)
  if(output MATCHES "functions looked up: ([0-9]+), found: ([0-9]+)")
    if(NOT CMAKE_MATCH_1 EQUAL CMAKE_MATCH_2 OR CMAKE_MATCH_1 EQUAL 0)
      list(APPEND failures "looked up ${CMAKE_MATCH_1} functions, found ${CMAKE_MATCH_2}")
    endif()
  else()
    list(APPEND failures "no count of the functions looked up")
  endif()
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "qev-sim under Wine:\n  ${text}")
endif()
