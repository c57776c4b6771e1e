# Writes a ninja file that runs clang's thread-safety analysis (-fsyntax-only, its findings as
# errors) over the sources of these folders, with the flags of the configured build.
#   cmake -DBUILD_DIR=<configured build> -DOUT=<dir> -DCLANGXX=clang++ -P ThreadSafetyNinja.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(FOLDERS app devices platform media tests)

file(READ "${BUILD_DIR}/compile_commands.json" json)
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")
list(JOIN FOLDERS "|" alternatives)
set(ninja "rule tsa\n  command = ${CLANGXX} $flags -fsyntax-only -Wthread-safety -Werror=thread-safety $in && touch $out\n  description = thread safety $in\n")
set(seen "")
foreach(i RANGE ${last})
  string(JSON file GET "${json}" ${i} file)
  string(JSON command GET "${json}" ${i} command)
  if(NOT file MATCHES "^${SOURCE_DIR}/(${alternatives})/" OR file IN_LIST seen)
    continue()
  endif()
  list(APPEND seen "${file}")
  # The build's flags without its compiler (and launcher), outputs, dependency files and warnings.
  string(REGEX REPLACE "^[^ ]*(ccache|c\\+\\+|g\\+\\+|clang\\+\\+)[^ ]* +" "" flags "${command}")
  string(REGEX REPLACE "^[^ ]*(c\\+\\+|g\\+\\+|clang\\+\\+)[^ ]* +" "" flags "${flags}")
  # The precompiled header is the other compiler's; the sources include what they use.
  string(REGEX REPLACE " -o [^ ]+| -c [^ ]+| -MD| -MT [^ ]+| -MF [^ ]+| -W[a-z-]+| -fno-gnu-unique| -include [^ ]*cmake_pch[.]hxx" "" flags "${flags}")
  string(REPLACE "$" "$$" flags "${flags}")
  file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
  string(APPEND ninja "build ${rel}.tsa: tsa ${file}\n  flags = ${flags}\n")
endforeach()
file(MAKE_DIRECTORY "${OUT}")
file(WRITE "${OUT}/build.ninja.new" "${ninja}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}/build.ninja.new" "${OUT}/build.ninja")
list(LENGTH seen n)
message(STATUS "Thread-safety analysis over ${n} sources")
