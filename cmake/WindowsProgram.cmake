# Every executable of the build is made here, and every engine library.
#   add_windows_program(NAME [WIN32 | TEST] SOURCES... [LABELS LABEL...])
# A program takes its command line as UTF-16: it starts at wmain or, with
# WIN32 (a window and no console), at wWinMain. A TEST starts at GoogleTest's
# main and is one CTest entry that runs all of its cases in one process under
# Wine, whose start-up costs far more than a test case; it is one of the
# product's unit tests unless LABELS says otherwise (cmake/TestLabels.cmake),
# and labelled googletest, the entries that GTEST_FILTER may be given to.
function(add_windows_program target)
  cmake_parse_arguments(PARSE_ARGV 1 program "WIN32;TEST" "" "LABELS")
  if(program_WIN32 AND program_TEST)
    message(FATAL_ERROR "add_windows_program(${target}): a test has GoogleTest's console main, not WIN32")
  endif()
  set(subsystem "")
  if(program_WIN32)
    set(subsystem WIN32)
  endif()
  add_executable(${target} ${subsystem} ${program_UNPARSED_ARGUMENTS})
  if(program_TEST)
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
    # Cross-built, each runs under Wine by its runner, tools/wine-test.sh.
    set(runner "")
    if(CMAKE_CROSSCOMPILING)
      set(runner ${CMAKE_CROSSCOMPILING_EMULATOR} --googletest)
    endif()
    add_test(NAME ${target} COMMAND ${runner} $<TARGET_FILE:${target}> --gtest_color=no)
    if(NOT program_LABELS)
      set(program_LABELS product unit)
    endif()
    label_test(${target} LABELS ${program_LABELS} googletest NEEDS ${target})
  elseif(MINGW)
    # MinGW's start-up calls the wide entry points only when asked to;
    # Microsoft's linker finds them itself.
    target_link_options(${target} PRIVATE -municode)
  endif()
endfunction()

# An implementation of the engine library, flutter_windows.dll: the stand-in
# engine, and the fake that the tests of the wrapper run against.
#   add_engine_library(NAME SOURCES...)
function(add_engine_library target)
  add_library(${target} SHARED ${ARGN})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME flutter_windows PREFIX "")
  target_compile_definitions(${target} PRIVATE FLUTTER_ENGINE_IMPLEMENTATION)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE flutter_windows_api)
endfunction()
