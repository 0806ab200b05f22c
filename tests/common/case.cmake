# Read first by every test script that takes a case (cmake/modules/TestCase.cmake):
# the case's set() lines, then the lab's answers it names: LAB_ANSWER's
# (LAB_<NAME>), and JDK_ANSWER's, for the JDK it runs on, which gives
# JDK_HOME, JAVA, its java, and LAUNCHER, the words that start it (none where
# it runs as it is). Where the lab could not have what an answer is for,
# CASE_SKIPPED is set and the script is to return: the test shows as skipped
# with the lab's reason, and fails with CI set.
#   include(.../tests/common/case.cmake)  (-DCASE=<file>)
if(NOT CASE OR NOT EXISTS "${CASE}")
  message(FATAL_ERROR "no case file '${CASE}': run the test through ctest, or name its case with -DCASE=")
endif()
include("${CASE}")
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/modules/Unavailable.cmake)
set(CASE_SKIPPED OFF)
foreach(answer IN ITEMS LAB_ANSWER JDK_ANSWER)
  if(NOT DEFINED ${answer} OR CASE_SKIPPED)
    continue()
  endif()
  if(NOT EXISTS "${${answer}}")
    message(FATAL_ERROR "no answer ${${answer}} from the lab yet: build first (cmake --build)")
  endif()
  include("${${answer}}")
  if(LAB_WHY)
    cld_skip("${LAB_WHY}")
    set(CASE_SKIPPED ON)
  elseif(answer STREQUAL "JDK_ANSWER")
    if(NOT EXISTS "${LAB_HOME}/bin/java")
      message(FATAL_ERROR "The lab's answer ${${answer}} names ${LAB_HOME}, which holds no bin/java any more "
        "(a cache moved or emptied since): cmake --build --target cld-lab-ask-again, then build again")
    endif()
    set(JDK_HOME "${LAB_HOME}")
    set(JAVA "${LAB_HOME}/bin/java")
    set(LAUNCHER ${LAB_LAUNCHER})
  endif()
endforeach()
