# The language and warnings of every C++ file, in the Windows build and in the
# native build of the codec's fuzz target alike.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# The warnings of the project's own code, for the compiler `id` (GNU or
# Clang). Each catches a kind of fault that this code can make: values cut
# or turned negative between the sizes of Windows (DWORD, LONG) and of the
# library (size_t), names that hide others, classes deleted through a base
# without a virtual destructor, an override that hides its base's overloads,
# const cast away, format strings that are not literals, a switch that
# falls through unmarked, an #if on a macro nobody defined, and (GCC) copied
# conditions and branches and logical operators that make no sense.
# Left out: -Wold-style-cast (the Windows headers' macros are casts),
# -Wnull-dereference (GCC flags paths inside libstdc++'s stream iterators that
# never run, and sees nothing of the null results of Windows calls),
# -Wuseless-cast (a cast that one target's types need is useless on another's)
# and -Wmissing-declarations (every wmain and DllMain), which find no faults.
function(project_warnings id out)
  set(warnings -Wall -Wextra -Wconversion -Wsign-conversion -Wnon-virtual-dtor -Woverloaded-virtual
               -Wcast-qual -Wformat=2 -Wimplicit-fallthrough -Wundef)
  if(id STREQUAL "GNU")
    list(APPEND warnings -Wshadow -Wduplicated-cond -Wduplicated-branches -Wlogical-op)
  elseif(id STREQUAL "Clang")
    # clang's -Wshadow leaves out what GCC's covers, such as a constructor's
    # parameter that hides a member.
    list(APPEND warnings -Wshadow-all)
  else()
    # Another compiler takes none of these; its own are its user's to pick.
    set(warnings "")
  endif()
  set(${out} ${warnings} PARENT_SCOPE)
endfunction()

# Every warning of the project's own code is an error; call it after adding
# GoogleTest, which is not ours.
macro(use_project_warnings)
  project_warnings(${CMAKE_CXX_COMPILER_ID} project_warning_options)
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${project_warning_options}>")
  set(CMAKE_COMPILE_WARNING_AS_ERROR ON)
endmacro()

# Ninja's reader of dependency files ends a path at a ', & or ^: with the
# sources or the build folder in a folder whose name holds one, no header
# would be found and every build would compile everything again. The
# compilers' dependency files then name those paths relative to the build
# folder (cmake/relative-depfile.sh), which leaves that folder out, unless it
# lies between the build folder and the sources.
set(DEPFILE_LAUNCHER "")
get_filename_component(sources_top ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
if(CMAKE_HOST_UNIX AND CMAKE_GENERATOR MATCHES "Ninja" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
   AND "${sources_top}/${CMAKE_BINARY_DIR}" MATCHES "['&^]")
  file(RELATIVE_PATH sources_from_build ${CMAKE_BINARY_DIR} ${sources_top})
  if(sources_from_build MATCHES "['&^]")
    message(WARNING " Ninja cannot track the headers under ${sources_top} from ${CMAKE_BINARY_DIR}: "
                    "every build compiles everything again. Build inside the sources, or move them.")
  else()
    set(DEPFILE_LAUNCHER sh ${CMAKE_CURRENT_LIST_DIR}/relative-depfile.sh ${CMAKE_BINARY_DIR}
                         ${sources_top} ${sources_from_build})
    set(CMAKE_C_COMPILER_LAUNCHER ${DEPFILE_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${DEPFILE_LAUNCHER})
  endif()
endif()

# The same sources give the same programs in any folder: __FILE__ names a
# file from the top of the sources or of the build. Debug information keeps
# full paths for debuggers; the distribution archive strips it.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=>"
                      "$<$<COMPILE_LANGUAGE:C,CXX>:-fmacro-prefix-map=${CMAKE_BINARY_DIR}/=>")
endif()

# GNU ld's options, for MinGW's linker alone.
if(MINGW)
  # No link time in the images (the archive's programs get the commit's time
  # when they are stripped), and Windows 6.0 as the subsystem and OS version,
  # as current Windows toolchains declare: below 6.0 Windows treats a program
  # as one written for XP and applies its compatibility behaviours. Windows 10
  # itself is asked for by the manifest.
  add_link_options(-Wl,--no-insert-timestamp
                   -Wl,--major-subsystem-version,6,--minor-subsystem-version,0
                   -Wl,--major-os-version,6,--minor-os-version,0)
endif()
