# Every executable of the build is made here.
#   add_windows_program(NAME [WIN32 | TEST] SOURCES...)
# A program takes its command line as UTF-16: it starts at wmain or, with
# WIN32 (a window and no console), at wWinMain. A TEST starts at GoogleTest's
# main and is one CTest entry that runs all of its cases in one process under
# Wine, whose start-up costs far more than a test case.
function(add_windows_program target)
  cmake_parse_arguments(PARSE_ARGV 1 program "WIN32;TEST" "" "")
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
    add_test(NAME ${target} COMMAND ${target} --gtest_color=no)
  else()
    target_link_options(${target} PRIVATE -municode)
  endif()
endfunction()
