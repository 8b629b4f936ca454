# Prints the targets of a build preset of CMakePresets.json, one a line. A
# build preset builds in the configure preset's folder alone; make's BUILD
# names any, so the commands build a preset's targets themselves.
#   cmake -DPRESET=NAME -P cmake/preset_targets.cmake
file(READ ${CMAKE_CURRENT_LIST_DIR}/../CMakePresets.json presets)
string(JSON count LENGTH "${presets}" buildPresets)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON name GET "${presets}" buildPresets ${index} name)
  if(NOT name STREQUAL PRESET)
    continue()
  endif()
  string(JSON targets_count LENGTH "${presets}" buildPresets ${index} targets)
  math(EXPR last_target "${targets_count} - 1")
  foreach(target_index RANGE ${last_target})
    string(JSON target GET "${presets}" buildPresets ${index} targets ${target_index})
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${target})
  endforeach()
  return()
endforeach()
message(FATAL_ERROR "no build preset called ${PRESET} in CMakePresets.json")
