# The language and warnings of every C++ file, in the Windows build and in the
# native build of the codec's fuzz target alike.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wall> $<$<COMPILE_LANGUAGE:CXX>:-Wextra>)

# The same sources give the same programs in any folder: __FILE__ names a
# file from the top of the sources or of the build. Debug information keeps
# full paths for debuggers; the distribution archive strips it.
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=>"
                    "$<$<COMPILE_LANGUAGE:C,CXX>:-fmacro-prefix-map=${CMAKE_BINARY_DIR}/=>")

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  # No link time in the images (the archive's programs get the commit's time
  # when they are stripped), and Windows 6.0 as the subsystem and OS version,
  # as current Windows toolchains declare: below 6.0 Windows treats a program
  # as one written for XP and applies its compatibility behaviours. Windows 10
  # itself is asked for by the manifest.
  add_link_options(-Wl,--no-insert-timestamp
                   -Wl,--major-subsystem-version,6,--minor-subsystem-version,0
                   -Wl,--major-os-version,6,--minor-os-version,0)
endif()
