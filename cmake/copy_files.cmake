# Copies files that keep their path below one folder to the same path below
# another, each only when it differs, so that a file that did not change keeps
# its time.
#   cmake -DFROM=folder -DTO=folder -DFILES=a,b/c -P copy_files.cmake
cmake_minimum_required(VERSION 3.25)

string(REPLACE , ";" FILES "${FILES}")
foreach(file IN LISTS FILES)
  cmake_path(GET file PARENT_PATH folder)
  file(MAKE_DIRECTORY ${TO}/${folder})
  file(COPY_FILE ${FROM}/${file} ${TO}/${file} ONLY_IF_DIFFERENT)
endforeach()
