# Makes the distribution archive: one folder holding the bundle, its programs
# stripped, zipped, with a SHA-256 file in sha256sum's format beside it.
#   cmake -DBUNDLE_DIR=... -DFILES=a;b -DSTRIP=... -DARCHIVE=.../NAME.zip -P make_dist.cmake
# FILES are relative to BUNDLE_DIR; the folder in the archive is NAME.
cmake_minimum_required(VERSION 3.25)

get_filename_component(archive_dir ${ARCHIVE} DIRECTORY)
get_filename_component(archive_name ${ARCHIVE} NAME)
get_filename_component(name ${ARCHIVE} NAME_WLE)
set(staging ${archive_dir}/dist_staging)

file(REMOVE_RECURSE ${staging} ${ARCHIVE} ${ARCHIVE}.sha256)
foreach(file IN LISTS FILES)
  get_filename_component(folder ${staging}/${name}/${file} DIRECTORY)
  file(COPY ${BUNDLE_DIR}/${file} DESTINATION ${folder})
  if(file MATCHES "\\.(exe|dll)$")
    execute_process(COMMAND ${STRIP} --strip-all ${staging}/${name}/${file} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ARCHIVE} --format=zip ${name}
                WORKING_DIRECTORY ${staging} COMMAND_ERROR_IS_FATAL ANY)
file(SHA256 ${ARCHIVE} hash)
file(WRITE ${ARCHIVE}.sha256 "${hash}  ${archive_name}\n")
file(REMOVE_RECURSE ${staging})
