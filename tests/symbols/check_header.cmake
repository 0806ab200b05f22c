# classloaderdump.h in every C standard from C89 and every C++ one from
# C++98, with -pedantic and every warning an error: a caller's source that
# includes it and takes both names, as a linked caller and a dlsym caller
# would.
#   -DCASE=<file>: CC CXX HEADER_DIR JNI_INCLUDE_DIRS SCRATCH
include(${CMAKE_CURRENT_LIST_DIR}/../common/case.cmake)
file(MAKE_DIRECTORY "${SCRATCH}")
set(use "#include <classloaderdump.h>
#if CLASSLOADERDUMP_VERSION_MAJOR < 1 || CLASSLOADERDUMP_VERSION < 10000
#error no version
#endif
classloaderdump_create_array_list builder(void);
classloaderdump_create_array_list builder(void) { return createArrayList; }
classloaderdump_add_object_to_array_list method(void);
classloaderdump_add_object_to_array_list method(void) { return &addObjectToArrayList; }
")
file(WRITE "${SCRATCH}/caller.c" "${use}")
file(WRITE "${SCRATCH}/caller.cpp" "${use}")
set(includes "-I${HEADER_DIR}")
foreach(dir IN LISTS JNI_INCLUDE_DIRS)
  list(APPEND includes "-I${dir}")
endforeach()
set(failures "")
foreach(case IN ITEMS c89 c99 c11 c17 c++98 c++11 c++14 c++17 c++20)
  if(case MATCHES "^c\\+\\+")
    set(compiler "${CXX}")
    set(source "${SCRATCH}/caller.cpp")
  else()
    set(compiler "${CC}")
    set(source "${SCRATCH}/caller.c")
  endif()
  execute_process(COMMAND "${compiler}" -std=${case} -pedantic -Wall -Wextra -Werror -fsyntax-only ${includes}
      "${source}"
    RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_VARIABLE errors)
  if(NOT status EQUAL 0)
    string(APPEND failures "\n-std=${case}:\n${errors}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "classloaderdump.h does not compile as a caller includes it:${failures}")
endif()
