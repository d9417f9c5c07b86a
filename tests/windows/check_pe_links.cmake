# Checks what a Windows DLL or program exports and imports, from objdump's view of its PE headers:
#   cmake -DOBJDUMP=i686-w64-mingw32-objdump -DFILE=x.dll [-DREQUIRED="ReaperPluginEntry;..."]
#         [-DALLOWED="LoadKeymap;..."] -P check_pe_links.cmake
# Every export in REQUIRED must be there under exactly that name; no other export may exist but
# those in ALLOWED; and the file may import from the system's own DLLs only, since REAPER loads
# our DLLs with nothing beside them.
cmake_minimum_required(VERSION 3.25)
set(SystemDlls
    advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll gdi32.dll imm32.dll kernel32.dll
    msvcrt.dll ole32.dll oleacc.dll oleaut32.dll secur32.dll shell32.dll shlwapi.dll user32.dll
    uxtheme.dll version.dll winmm.dll ws2_32.dll)

execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${FILE} failed: ${result}")
endif()

# Import lines read "\tDLL Name: KERNEL32.dll".
string(REGEX MATCHALL "DLL Name: [^\n]+" importLines "${dump}")
set(imports)
foreach(line IN LISTS importLines)
  string(REGEX REPLACE "DLL Name: +" "" name "${line}")
  string(STRIP "${name}" name)
  string(TOLOWER "${name}" name)
  list(APPEND imports ${name})
endforeach()

# Export lines, in the name pointer table, read "\t[   0] +base[   1]  0000 ReaperPluginEntry".
set(exports)
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" tableAt)
if(NOT tableAt EQUAL -1)
  string(SUBSTRING "${dump}" ${tableAt} -1 table)
  string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\n]+" exportLines "${table}")
  foreach(line IN LISTS exportLines)
    string(REGEX REPLACE ".* " "" name "${line}")
    list(APPEND exports ${name})
  endforeach()
endif()

set(failures)
foreach(name IN LISTS REQUIRED)
  if(NOT name IN_LIST exports)
    list(APPEND failures "no export named ${name}")
  endif()
endforeach()
foreach(name IN LISTS exports)
  if(NOT name IN_LIST REQUIRED AND NOT name IN_LIST ALLOWED)
    list(APPEND failures "unexpected export ${name}")
  endif()
endforeach()
foreach(name IN LISTS imports)
  if(NOT name IN_LIST SystemDlls)
    list(APPEND failures "imports ${name}, which is not the system's")
  endif()
endforeach()

message("${FILE}\n  exports: ${exports}\n  imports: ${imports}")
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${text}")
endif()
