cmake_minimum_required(VERSION 3.25)
# One question to the lab, asked at build time (cmake/modules/Lab.cmake): runs
# PROVISION QUESTION... with the lab's progress shown as it goes, or takes
# HOME, a JDK at hand, and writes ANSWER: LAB_<NAME> for each line of the
# answer and LAB_WHY. The file is rewritten only when it changes,
# so that what is built from it is not built again. With VERSION_FILE, the
# JDK's version and VM name go there too.
#   -DCASE=<file>: PROVISION QUESTION HOME ANSWER JAVA_HOME DEBIAN_CACHE VERSION_FILE
include("${CASE}")
# Two builds of one tree may ask at once (cpack's preinstall builds the tree
# again, from tests that run side by side): one at a time, and a reader sees
# the old file or the new, never half of one.
file(LOCK "${ANSWER}.lock" GUARD PROCESS TIMEOUT 3600)
function(cld_write_if_changed file text)
  set(old "")
  if(EXISTS "${file}")
    file(READ "${file}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${file}.new" "${text}")
    file(RENAME "${file}.new" "${file}")
  endif()
endfunction()
set(names "")
set(why "")
if(HOME)
  set(names HOME)
  set(value_HOME "${HOME}")
else()
  include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/modules/LabAsk.cmake)
  cld_ask_lab(value PROVISION "${PROVISION}" JAVA_HOME "${JAVA_HOME}" DEBIAN_CACHE "${DEBIAN_CACHE}"
    QUESTION ${QUESTION})
  set(names ${value_NAMES})
  set(why "${value_WHY}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/modules/TestCase.cmake)
set(text "")
foreach(name IN LISTS names)
  cld_case_set(text LAB_${name} ${value_${name}})
endforeach()
cld_case_set(text LAB_WHY "${why}")
cld_write_if_changed("${ANSWER}" "${text}")

if(VERSION_FILE AND NOT why)
  execute_process(COMMAND ${value_LAUNCHER} "${value_HOME}/bin/java" -version
    ERROR_VARIABLE version_text OUTPUT_QUIET TIMEOUT 120)
  set(jvm_version "")
  set(jvm_name "")
  string(REPLACE "\n" ";" version_lines "${version_text}")
  foreach(line IN LISTS version_lines)
    if(line MATCHES "version \"([^\"]+)\"")
      set(jvm_version "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^(.* VM) \\(")
      set(jvm_name "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  cld_write_if_changed("${VERSION_FILE}" "jvm_version=${jvm_version}\njvm_name=${jvm_name}\n")
endif()
