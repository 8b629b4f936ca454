# Runs check_include_layers.cmake on small trees, one per case, and fails
# unless each passes or fails as the case says, with the line it names.
#   cmake -DWORK=FOLDER -P check_include_layers_test.cmake
# Two targets: low, which links nothing, and high, which links low.
set(checker ${CMAKE_CURRENT_LIST_DIR}/check_include_layers.cmake)

# Each case: a name; the file to write and its include line; what the
# check prints, or PASS.
set(cases
  "downward|high/high.cpp|#include \"low/low.h\"|PASS"
  "own header|low/low.cpp|#include \"low/low.h\"|PASS"
  "system header|low/low.cpp|#include <windows.h>|PASS"
  "upward|low/low.cpp|#include \"high/high.h\"|low/low.cpp (low) includes high/high.h of high, which low does not link"
  "upward in angle brackets|low/low.cpp|#  include <high/high.h>|low/low.cpp (low) includes high/high.h of high, which low does not link"
  "upward from a header|low/low.h|#include \"high/high.h\"|low/low.h (low) includes high/high.h of high, which low does not link"
  "from its own folder|high/high.cpp|#include \"high.h\"|high/high.cpp includes high.h by its own folder"
  "a header of no target|high/high.cpp|#include \"low/stray.h\"|high/high.cpp includes low/stray.h, which no target lists"
  "a header of two targets|high/high.cpp|#include \"low/shared.h\"|low/shared.h is a source of low and of high, but a header has one home")

set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 file)
  list(GET fields 2 line)
  list(GET fields 3 expected)

  set(root ${WORK}/tree)
  file(REMOVE_RECURSE ${root})
  foreach(plain low/low.h low/low.cpp low/stray.h low/shared.h high/high.h high/high.cpp)
    file(WRITE ${root}/${plain} "// plain\n")
  endforeach()
  file(WRITE ${root}/${file} "// ${name}\n${line}\n")
  # low/shared.h is low's; in one case high lists it too.
  set(high_extra "")
  if(name STREQUAL "a header of two targets")
    set(high_extra ";${root}/low/shared.h")
  endif()
  file(WRITE ${WORK}/manifest.cmake "
    set(ROOT \"${root}\")
    set(TARGETS \"low;high\")
    set(SOURCES_low \"${root}/low/low.h;${root}/low/low.cpp;${root}/low/shared.h\")
    set(REACH_low \"\")
    set(SOURCES_high \"${root}/high/high.h;${root}/high/high.cpp${high_extra}\")
    set(REACH_high \"low\")\n")

  execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${WORK}/manifest.cmake -P ${checker}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected STREQUAL "PASS")
    if(NOT status EQUAL 0)
      message("FAIL ${name}: the check refused it:\n${output}")
      math(EXPR failures "${failures} + 1")
    endif()
  else()
    string(FIND "${output}" "include_layers: ${expected}" at)
    if(status EQUAL 0 OR at EQUAL -1)
      message("FAIL ${name}: expected a failure naming \"${expected}\", got status ${status}:\n${output}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
list(LENGTH cases count)
message("all ${count} cases as expected")
