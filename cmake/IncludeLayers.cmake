# The layers, kept by the build. Every header of the project is a source of
# exactly one target, its home, and a file may include only the headers of its
# own target and of the targets whose usage requirements it has: those it
# links, and what they link PUBLIC or INTERFACE in turn. target_link_libraries
# is thereby the one description of the layers; the include_layers step reads
# every C++ source against it (cmake/check_include_layers.cmake) and fails the
# build on an include that crosses it.
#
# Every library exposes the source root, so the compiler alone cannot keep the
# layers: headers are included by their path from there ("win32/text.h"), and
# two libraries can share a folder (security/, embedding/).
#
# A target that compiles outside this build (the codec's fuzz target) names its
# sources and what it may include in the properties INCLUDE_LAYERS_SOURCES and
# INCLUDE_LAYERS_LINKS.

# The project's targets, in `directory` and below.
function(_include_layers_targets directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${subdirectory} NORMALIZE inside)
    if(inside)
      _include_layers_targets(${subdirectory} below)
      list(APPEND targets ${below})
    endif()
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The project targets among `entries`, a link list; link-only entries
# ($<LINK_ONLY:...>, what PRIVATE leaves to a static library's users) and
# other expressions give no usage requirements.
function(_include_layers_project_targets entries project_targets out)
  set(found "")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^\\$<" OR NOT TARGET ${entry})
      continue()
    endif()
    get_target_property(aliased ${entry} ALIASED_TARGET)
    if(aliased)
      set(entry ${aliased})
    endif()
    if(entry IN_LIST project_targets)
      list(APPEND found ${entry})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The targets whose headers `target` may include, besides its own.
function(_include_layers_reach target project_targets out)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "UTILITY")
    get_target_property(direct ${target} INCLUDE_LAYERS_LINKS)
  elseif(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(direct ${target} LINK_LIBRARIES)
  endif()
  _include_layers_project_targets("${direct}" "${project_targets}" pending)
  set(reach "")
  while(pending)
    list(POP_FRONT pending next)
    if(next IN_LIST reach)
      continue()
    endif()
    list(APPEND reach ${next})
    get_target_property(passed ${next} INTERFACE_LINK_LIBRARIES)
    _include_layers_project_targets("${passed}" "${project_targets}" more)
    list(APPEND pending ${more})
  endwhile()
  list(REMOVE_ITEM reach ${target})
  set(${out} ${reach} PARENT_SCOPE)
endfunction()

# The C++ files among the target's sources, as absolute paths.
function(_include_layers_sources target out)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "UTILITY")
    get_target_property(sources ${target} INCLUDE_LAYERS_SOURCES)
  else()
    get_target_property(sources ${target} SOURCES)
  endif()
  get_target_property(folder ${target} SOURCE_DIR)
  set(files "")
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|h)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} NORMALIZE)
    list(APPEND files ${source})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Writes what the check reads, and adds the step include_layers to the build.
function(check_include_layers)
  _include_layers_targets(${PROJECT_SOURCE_DIR} all_targets)
  set(project_targets "")
  foreach(target IN LISTS all_targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY")
      get_target_property(layered ${target} INCLUDE_LAYERS_SOURCES)
      if(NOT layered)
        continue()
      endif()
    endif()
    list(APPEND project_targets ${target})
  endforeach()

  set(manifest "# Written by cmake/IncludeLayers.cmake; read by check_include_layers.cmake.\n")
  string(APPEND manifest "set(ROOT \"${PROJECT_SOURCE_DIR}\")\nset(TARGETS \"${project_targets}\")\n")
  set(all_sources "")
  foreach(target IN LISTS project_targets)
    _include_layers_sources(${target} sources)
    _include_layers_reach(${target} "${project_targets}" reach)
    string(APPEND manifest "set(SOURCES_${target} \"${sources}\")\nset(REACH_${target} \"${reach}\")\n")
    list(APPEND all_sources ${sources})
  endforeach()
  list(REMOVE_DUPLICATES all_sources)

  set(manifest_file ${CMAKE_BINARY_DIR}/include_layers/manifest.cmake)
  # Rewritten only when it changes, so that a new configure alone does not
  # run the check again.
  file(WRITE ${manifest_file}.new "${manifest}")
  file(COPY_FILE ${manifest_file}.new ${manifest_file} ONLY_IF_DIFFERENT)
  set(script ${PROJECT_SOURCE_DIR}/cmake/check_include_layers.cmake)
  set(stamp ${CMAKE_BINARY_DIR}/include_layers/checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest_file} -P ${script}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${script} ${manifest_file} ${all_sources}
    COMMENT "Checking that no include crosses a layer"
    VERBATIM)
  add_custom_target(include_layers ALL DEPENDS ${stamp})

  # The check itself, on small trees that break each rule.
  add_test(NAME include_layers_rules
    COMMAND ${CMAKE_COMMAND} -DWORK=${CMAKE_BINARY_DIR}/include_layers/test
            -P ${PROJECT_SOURCE_DIR}/cmake/check_include_layers_test.cmake)
  label_test(include_layers_rules LABELS tooling build)
endfunction()
