# Makes the distribution archive: one folder holding the bundle, its programs
# stripped (and signed when asked), zipped, with a SHA-256 file in
# sha256sum's format beside it. The same sources give the same archive, byte
# for byte, in any folder and at any time.
#   cmake -DARCHIVE=.../NAME.zip -DSOURCE_DIR=... -DBUNDLE_DIR=... -DFILES=a,b
#         -DSTRIP=... -P make_dist.cmake
# FILES, comma-separated, are relative to BUNDLE_DIR; the folder in the
# archive is NAME.
# From the environment:
#   SOURCE_DATE_EPOCH  the time of every entry, of the programs' headers and
#       of their signatures; by default the commit time of the git checkout
#       SOURCE_DIR, or 1980-01-01 00:00 UTC (the earliest a zip can hold)
#       outside one
#   VANTORLEX_SIGN_CERT, VANTORLEX_SIGN_KEY  a certificate and its private
#       key (PEM files) that sign the programs with Authenticode
#   VANTORLEX_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server that
#       countersigns the signatures
# The commit time and the signing request are no files a build could depend
# on, so this runs on every build and replaces the archive only when the new
# one differs.
cmake_minimum_required(VERSION 3.25)

set(zip_epoch 315532800)

# Sets epoch, and epoch_note when the time is the fallback.
function(find_source_date_epoch)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
    if(NOT epoch MATCHES "^[0-9]+$" OR epoch LESS zip_epoch)
      message(FATAL_ERROR "dist: SOURCE_DATE_EPOCH=${epoch} is no time in seconds from 1980 on")
    endif()
    set(epoch ${epoch} PARENT_SCOPE)
    return()
  endif()
  # Only the sources' own checkout counts, not one they were unpacked into.
  execute_process(COMMAND git rev-parse --show-toplevel WORKING_DIRECTORY ${SOURCE_DIR}
                  RESULT_VARIABLE failed OUTPUT_VARIABLE top ERROR_VARIABLE why
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
  if(failed EQUAL 0)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
    if(top STREQUAL source)
      execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${SOURCE_DIR}
                      RESULT_VARIABLE failed OUTPUT_VARIABLE time ERROR_VARIABLE why
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
      if(failed EQUAL 0 AND time MATCHES "^[0-9]+$")
        set(epoch ${time} PARENT_SCOPE)
        return()
      endif()
    else()
      set(why "the sources lie inside another checkout, ${top}")
    endif()
  endif()
  string(REGEX REPLACE "\n.*" "" why "${why}")
  set(epoch ${zip_epoch} PARENT_SCOPE)
  set(epoch_note "dist: no commit time (${why}); entries dated 1980-01-01 00:00 UTC; SOURCE_DATE_EPOCH sets another"
      PARENT_SCOPE)
endfunction()

function(sign program)
  find_program(OSSLSIGNCODE osslsigncode REQUIRED)
  set(timestamp "")
  if(NOT "$ENV{VANTORLEX_SIGN_TIMESTAMP_URL}" STREQUAL "")
    set(timestamp -ts "$ENV{VANTORLEX_SIGN_TIMESTAMP_URL}")
  endif()
  # A fixed signing time keeps the signature, and so the archive, the same.
  execute_process(COMMAND ${OSSLSIGNCODE} sign -certs "$ENV{VANTORLEX_SIGN_CERT}"
                          -key "$ENV{VANTORLEX_SIGN_KEY}" -h sha256 -n vantorlex_launcher
                          -time ${epoch} ${timestamp} -in ${program} -out ${program}.signed
                  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT failed EQUAL 0)
    message(FATAL_ERROR "dist: osslsigncode could not sign ${program}:\n${output}")
  endif()
  file(RENAME ${program}.signed ${program})
endfunction()

get_filename_component(archive_dir ${ARCHIVE} DIRECTORY)
get_filename_component(archive_name ${ARCHIVE} NAME)
get_filename_component(name ${ARCHIVE} NAME_WLE)
set(staging ${archive_dir}/dist_staging)
set(made ${staging}/${archive_name})

find_source_date_epoch()
# strip writes it into the programs' headers.
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
set(signing FALSE)
if(NOT "$ENV{VANTORLEX_SIGN_CERT}" STREQUAL "")
  set(signing TRUE)
endif()

file(REMOVE_RECURSE ${staging})
string(REPLACE , ";" FILES "${FILES}")
list(SORT FILES)
set(entries "")
foreach(file IN LISTS FILES)
  set(entry ${name}/${file})
  get_filename_component(folder ${staging}/${entry} DIRECTORY)
  file(COPY ${BUNDLE_DIR}/${file} DESTINATION ${folder})
  if(file MATCHES "\\.(exe|dll)$")
    execute_process(COMMAND ${STRIP} --strip-all ${staging}/${entry} COMMAND_ERROR_IS_FATAL ANY)
    if(signing)
      sign(${staging}/${entry})
    endif()
  endif()
  # Nothing of the build machine: its umask, its clock.
  file(CHMOD ${staging}/${entry} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND touch -d @${epoch} ${staging}/${entry} COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND entries ${entry})
endforeach()

# Info-ZIP's zip, for CMake's own zips carry access and change times: files
# alone in a fixed order, no uid, gid or extra times (-X), the local time of
# the entries in UTC.
find_program(ZIP zip REQUIRED)
set(ENV{TZ} UTC)
execute_process(COMMAND ${ZIP} -q -X -D -nw ${made} ${entries}
                WORKING_DIRECTORY ${staging} COMMAND_ERROR_IS_FATAL ANY)

# The SHA-256 file is checked on its own: a run ended between replacing the
# archive and writing its sum leaves the sum of the earlier archive.
file(SHA256 ${made} hash)
set(sum "${hash}  ${archive_name}\n")
set(old_sum "")
if(EXISTS ${ARCHIVE}.sha256)
  file(READ ${ARCHIVE}.sha256 old_sum)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${made} ${ARCHIVE} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0 OR NOT old_sum STREQUAL sum)
  file(RENAME ${made} ${ARCHIVE})
  file(WRITE ${ARCHIVE}.sha256 "${sum}")
  if(epoch_note)
    message(NOTICE "${epoch_note}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "Distribution archive ${ARCHIVE}")
endif()
file(REMOVE_RECURSE ${staging})
