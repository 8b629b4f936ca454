# The product's sources compiled by a second compiler: the native clang, for
# the same target (x86_64-w64-mingw32), syntax only, with the project's
# warnings as errors. A Windows developer may build with clang; code that only
# GCC accepts would rot unseen.
#   check_with_clang(TARGETS...) adds the build step clang_check.
# Each source is checked again only when it or a header it includes changes.
#
# clang takes MinGW's own C++ and Windows headers, as the cross compiler does,
# but its own intrinsics headers in place of GCC's (which use GCC's
# built-ins), and nothing of the build machine's /usr/include.
function(check_with_clang)
  execute_process(COMMAND ${NATIVE_CLANGXX} -print-resource-dir
                  OUTPUT_VARIABLE resource_dir OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(system_includes "")
  foreach(folder IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    if(folder MATCHES "/lib/gcc/[^/]+/[^/]+/include(-fixed)?$")
      continue()
    endif()
    if(NOT folder MATCHES "/c\\+\\+" AND NOT resource_dir IN_LIST system_includes)
      list(APPEND system_includes -isystem ${resource_dir}/include)
    endif()
    list(APPEND system_includes -isystem ${folder})
  endforeach()

  get_target_property(json_include nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
  project_warnings(Clang warnings)
  set(flags --target=x86_64-w64-mingw32 -std=c++20 -nostdinc ${system_includes}
            -I${PROJECT_SOURCE_DIR} -isystem ${json_include} ${warnings} -Werror -fsyntax-only)

  set(stamps "")
  foreach(target IN LISTS ARGN)
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} NORMALIZE)
      file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${source})
      set(stamp ${CMAKE_BINARY_DIR}/clang_check/${name}.checked)
      cmake_path(GET stamp PARENT_PATH stamp_folder)
      file(MAKE_DIRECTORY ${stamp_folder})
      # With paths that Ninja reads in dependency files only when relative
      # (CompilerSettings.cmake), CMake must hand them to Ninja as they are.
      # -MQ, not -MT: the stamp's path escaped, so that a space in the build
      # folder's path does not make every build check everything again.
      cmake_policy(PUSH)
      if(DEPFILE_LAUNCHER)
        cmake_policy(SET CMP0116 OLD)
      endif()
      add_custom_command(OUTPUT ${stamp}
        COMMAND ${DEPFILE_LAUNCHER} ${NATIVE_CLANGXX} ${flags} "$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},;-D>>"
                -MMD -MF ${stamp}.d -MQ ${stamp} ${source}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${source}
        DEPFILE ${stamp}.d
        COMMENT "clang: ${name}"
        COMMAND_EXPAND_LISTS
        VERBATIM)
      cmake_policy(POP)
      list(APPEND stamps ${stamp})
    endforeach()
  endforeach()
  add_custom_target(clang_check ALL DEPENDS ${stamps})
endfunction()
