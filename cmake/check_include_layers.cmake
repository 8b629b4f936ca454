# Fails when a C++ file includes a header of the project that its target may
# not include (see IncludeLayers.cmake), and names each such include.
#   cmake -DMANIFEST=FILE -P check_include_layers.cmake
# FILE sets ROOT, the source root; TARGETS; and for each target T,
# SOURCES_T (absolute paths) and REACH_T (the targets whose headers T may
# include besides its own).
cmake_minimum_required(VERSION 3.25)
include(${MANIFEST})

set(problems "")

# The home of every header: the one target that lists it.
foreach(target IN LISTS TARGETS)
  foreach(file IN LISTS SOURCES_${target})
    if(NOT file MATCHES "\\.h$")
      continue()
    endif()
    file(RELATIVE_PATH header ${ROOT} ${file})
    if(DEFINED "home_${header}" AND NOT home_${header} STREQUAL target)
      list(APPEND problems "${header} is a source of ${home_${header}} and of ${target}, but a header has one home")
    endif()
    set("home_${header}" ${target})
  endforeach()
endforeach()

foreach(target IN LISTS TARGETS)
  foreach(file IN LISTS SOURCES_${target})
    file(RELATIVE_PATH name ${ROOT} ${file})
    cmake_path(GET file PARENT_PATH folder)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "include[ \t]*([\"<])([^\">]+)" _ "${line}")
      set(form ${CMAKE_MATCH_1})
      set(header ${CMAKE_MATCH_2})
      if(EXISTS ${ROOT}/${header} AND NOT IS_DIRECTORY ${ROOT}/${header})
        if(NOT DEFINED "home_${header}")
          list(APPEND problems "${name} includes ${header}, which no target lists among its sources")
        elseif(NOT home_${header} STREQUAL target AND NOT home_${header} IN_LIST REACH_${target})
          list(APPEND problems "${name} (${target}) includes ${header} of ${home_${header}}, which ${target} does not link")
        endif()
      elseif(form STREQUAL "\"" AND EXISTS ${folder}/${header})
        list(APPEND problems "${name} includes ${header} by its own folder, not by its path from the source root")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  list(REMOVE_DUPLICATES problems)
  foreach(problem IN LISTS problems)
    message("include_layers: ${problem}")
  endforeach()
  list(LENGTH problems count)
  message(FATAL_ERROR "include_layers: ${count} include(s) cross the layers that target_link_libraries draws")
endif()
