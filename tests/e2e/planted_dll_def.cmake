# The module definition of the planted stand-in library: every function that
# the launcher delay-loads, each exported as its one stub.
#   cmake -DIN=system_dlls_folder -DOUT=planted_dll.def -P planted_dll_def.cmake
# IN holds delay_loaded.txt and a <name>.def of each library it lists.
cmake_minimum_required(VERSION 3.25)

file(STRINGS ${IN}/delay_loaded.txt dlls)
set(exports "")
foreach(dll IN LISTS dlls)
  string(REGEX REPLACE "\\.[^.]*$" "" base ${dll})
  file(STRINGS ${IN}/${base}.def functions)
  list(FILTER functions EXCLUDE REGEX "^(LIBRARY|EXPORTS)")
  list(APPEND exports ${functions})
endforeach()
list(REMOVE_DUPLICATES exports)
list(TRANSFORM exports APPEND "=PlantedFunction")
list(JOIN exports "\n" lines)
file(WRITE ${OUT} "EXPORTS\n${lines}\n")
