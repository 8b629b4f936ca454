# The system libraries a program imports, read from its import table.
#
#   cmake -DMODE=delay-libs -DIMAGE=probe.exe -DOUT=folder -DOBJDUMP=... -DDLLTOOL=... -P system_dll_imports.cmake
#     For every library that IMAGE imports and that Windows would search for
#     by name (no KnownDLL, not the engine), writes to OUT lib<name>.a, a
#     delay-import library of the functions IMAGE takes from it, so that a
#     link with OUT searched first delay-loads it; <name>.def, the same as a
#     module definition; and delay_loaded.txt, their file names one a line.
#   cmake -DMODE=check -DIMAGE=program.exe -DOBJDUMP=... -P system_dll_imports.cmake
#     Fails, and removes IMAGE so that the next build links it again, when
#     IMAGE still imports such a library at start-up.
cmake_minimum_required(VERSION 3.25)

# Windows maps these from its KnownDLLs section and never searches for them:
# the values under HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs
# on Windows 10 and 11 (the wow64 entries serve 32-bit processes only), with
# ntdll.dll, which every process holds before anything loads, and
# kernelbase.dll, which the system maps with kernel32.dll. Any other name is
# looked for in the program's folder first.
set(known_dlls
  advapi32.dll clbcatq.dll combase.dll comdlg32.dll coml2.dll difxapi.dll gdi32.dll gdiplus.dll
  imagehlp.dll imm32.dll kernel32.dll msctf.dll msvcrt.dll normaliz.dll nsi.dll ole32.dll
  oleaut32.dll psapi.dll rpcrt4.dll sechost.dll setupapi.dll shcore.dll shell32.dll shlwapi.dll
  user32.dll wldap32.dll ws2_32.dll
  kernelbase.dll ntdll.dll)
# The engine library is the application's own and lives beside it.
set(own_dlls flutter_windows.dll)

# The lower-case file names of the libraries IMAGE imports at start-up, in
# `dlls`, and the functions taken from each, in `imports_<name>`.
execute_process(COMMAND ${OBJDUMP} -p ${IMAGE} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
set(dlls "")
# The tables run to the next heading, a line that starts with a letter.
string(REGEX MATCH "\nThe Import Tables[^\n]*\n(([^A-Za-z\n][^\n]*)?\n)*" tables "${dump}")
string(REPLACE "\n" ";" lines "${tables}")
foreach(line IN LISTS lines)
  if(line MATCHES "^\tDLL Name: (.+)$")
    string(TOLOWER "${CMAKE_MATCH_1}" dll)
    list(APPEND dlls ${dll})
    set(imports_${dll} "")
  elseif(line MATCHES "^\t[0-9a-f]+\t *[0-9]+  ([A-Za-z_][A-Za-z0-9_@?$]*)$")
    list(APPEND imports_${dll} ${CMAKE_MATCH_1})
  elseif(line MATCHES "^\t[0-9a-f]+\t")
    # An import by ordinal: a delay-import library needs names.
    message(FATAL_ERROR "${IMAGE}: an import from ${dll} that is no plain name: ${line}")
  endif()
endforeach()
if(NOT "kernel32.dll" IN_LIST dlls)
  message(FATAL_ERROR "Read no import of kernel32.dll from ${IMAGE}: has the format of objdump -p changed?")
endif()

# Those that Windows searches for.
set(searched ${dlls})
list(REMOVE_ITEM searched ${known_dlls} ${own_dlls})

if(MODE STREQUAL "delay-libs")
  file(GLOB stale ${OUT}/lib*.a ${OUT}/*.def)
  file(REMOVE ${stale} ${OUT}/delay_loaded.txt)
  file(MAKE_DIRECTORY ${OUT})
  foreach(dll IN LISTS searched)
    string(REGEX REPLACE "\\.[^.]*$" "" base ${dll})
    list(JOIN imports_${dll} "\n" functions)
    file(WRITE ${OUT}/${base}.def "LIBRARY ${dll}\nEXPORTS\n${functions}\n")
    # dlltool names its symbols after the output path: a relative one keeps
    # the build folder's path out of them, and out of the launcher.
    execute_process(COMMAND ${DLLTOOL} --input-def ${base}.def --output-delaylib lib${base}.a
                    WORKING_DIRECTORY ${OUT} COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  list(JOIN searched "\n" names)
  file(WRITE ${OUT}/delay_loaded.txt "${names}\n")
  list(JOIN searched " " names)
  message(STATUS "Delay-loaded system libraries: ${names}")
elseif(MODE STREQUAL "check")
  if(searched)
    file(REMOVE ${IMAGE})
    list(JOIN searched " " names)
    message(FATAL_ERROR "${IMAGE} imports ${names} at start-up. No KnownDLL, so a copy in its folder "
                        "would be loaded: link it with the delay-import libraries of "
                        "cmake/system_dll_imports.cmake searched first.")
  endif()
else()
  message(FATAL_ERROR "MODE must be delay-libs or check")
endif()
