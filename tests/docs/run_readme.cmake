cmake_minimum_required(VERSION 3.25)
# Runs what README.md says, as it stands there: the code block after the
# mark "<!-- tested: docs.readme.README_CASE -->", with the README's placeholders
# (/path/to/libclassloaderdump.so, /path/to/classloaderdump.jar,
# your-app.jar, your.Main, the release's all jar (RELEASED_ALL_JAR), the install's build,
# ~/.local) put to this build's files, under sh, with the case JDK's java
# first on PATH. README_CASE:
#   agentpath, tool-options, all-jar   the start command lists the app's
#                         loader (tests/docs/java/.../ReadmeApp.java); the
#                         JVM's standard error is what the README says
#   system-load, neither  the agentpath command without its -agentpath:
#                         System.load binds the natives and the list is
#                         empty; without it the first call fails, as the
#                         README's bullet says
#   install               the install command lays out what the README lists
# With TOOL_OPTIONS, JAVA_TOOL_OPTIONS holds them for every JVM the command
# starts, and each JVM's own words on them are let through: "Picked up" and
# warnings on standard error, and on standard output the warnings that JDK 9
# and newer log there (the all jar's line must keep the inner JVM's out of
# the path it hands on). With ENVIRONMENTS (the all-jar case), the command
# runs once under each setting of the table below instead, as a user's
# environment would hand them to every JVM.
#   -DCASE=<file>: JDK_ANSWER README README_CASE LIBRARY JAR ALL_JAR RELEASED_ALL_JAR APP_JAR BUILD
#     SCRATCH
#     TOOL_OPTIONS ENVIRONMENTS
include(${CMAKE_CURRENT_LIST_DIR}/../common/case.cmake)
if(CASE_SKIPPED)
  return()
endif()
file(READ "${README}" readme)
set(name "docs.readme.${README_CASE}")
if(README_CASE STREQUAL "system-load" OR README_CASE STREQUAL "neither")
  set(name "docs.readme.agentpath")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/doc_block.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../jvm/LauncherNote.cmake)
get_filename_component(doc "${README}" NAME)
cld_doc_block(command rest "${doc}" "${readme}" ${name} sh)
cld_doc_commands(command "${README}" ${name})
string(SUBSTRING "${rest}" 0 1200 after)

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
set(ENV{PATH} "${JDK_HOME}/bin:$ENV{PATH}")
set(ENV{XDG_CACHE_HOME} "${SCRATCH}/cache")
if(TOOL_OPTIONS)
  set(ENV{JAVA_TOOL_OPTIONS} "${TOOL_OPTIONS}")
else()
  unset(ENV{JAVA_TOOL_OPTIONS})
endif()
set(app_arguments "")
if(README_CASE STREQUAL "system-load" OR README_CASE STREQUAL "neither")
  string(REGEX REPLACE "-agentpath:[^ ]* " "" command "${command}")
endif()
if(README_CASE STREQUAL "system-load")
  if(NOT readme MATCHES "System\\.load\\(\"/path/to/libclassloaderdump\\.so\"\\)`[ \n]+binds[ \n]+the[ \n]+natives[ \n]+too,[ \n]+and[ \n]+every[ \n]+listing[ \n]+answers[ \n]+an[ \n]+empty[ \n]+list")
    message(FATAL_ERROR "README.md no longer says what System.load does")
  endif()
  set(app_arguments " load /path/to/libclassloaderdump.so")
elseif(README_CASE STREQUAL "neither")
  if(NOT readme MATCHES "with[ \n]+neither,[ \n]+the[ \n]+first[ \n]+call[ \n]+throws[ \n]+`java\\.lang\\.UnsatisfiedLinkError`")
    message(FATAL_ERROR "README.md no longer says what happens with neither")
  endif()
endif()
string(APPEND command "${app_arguments}")
# Each placeholder, then what it stands for here.
set(placeholders
  /path/to/libclassloaderdump.so ${LIBRARY}
  /path/to/classloaderdump.jar ${JAR}
  ${RELEASED_ALL_JAR} ${ALL_JAR}
  your-app.jar ${APP_JAR}
  your.Main com.qel.tq.classloader.docs.ReadmeApp
  "--install build " "--install ${BUILD} "
  ~/.local ${SCRATCH}/prefix)
while(placeholders)
  list(POP_FRONT placeholders placeholder value)
  string(REPLACE "${placeholder}" "${value}" command "${command}")
endwhile()
message(STATUS "README, ${README_CASE}: ${command}")
# The all jar's launcher notes a path below a sticky folder: a build tree
# in /tmp has one.
set(launcher_note "")
if(README_CASE STREQUAL "all-jar")
  cld_launcher_note(launcher_note "${SCRATCH}")
endif()

if(ENVIRONMENTS)
  # Settings that make a JVM print on standard output before its main
  # (listed: the line must still hand on the path and nothing else), and
  # one the line leaves to the inner JVM, which then prints before the
  # path (stops: the JVM is handed a name in / and loads nothing).
  # Each row: the outcome, the variable, its value.
  set(table
    listed JAVA_TOOL_OPTIONS -XX:+PrintGC
    listed JAVA_TOOL_OPTIONS -XX:+PrintGCDetails
    listed JAVA_TOOL_OPTIONS -Xloggc:${SCRATCH}/gc.log
    listed JAVA_TOOL_OPTIONS -verbose:gc
    listed JAVA_TOOL_OPTIONS "-XX:+UnlockDiagnosticVMOptions -XX:NativeMemoryTracking=summary -XX:+PrintNMTStatistics"
    listed JAVA_TOOL_OPTIONS -XX:+PrintFlagsFinal
    listed JAVA_TOOL_OPTIONS -XX:+PrintCommandLineFlags
    listed _JAVA_OPTIONS -verbose:gc
    listed _JAVA_OPTIONS -Xlog:gc
    listed JDK_JAVA_OPTIONS -Xloggc:${SCRATCH}/gc.log
    listed JDK_JAVA_OPTIONS --show-version
    stops _JAVA_LAUNCHER_DEBUG 1)
  set(failures "")
  string(REGEX REPLACE "\n$" "" note "${launcher_note}")
  while(table)
    list(POP_FRONT table outcome variable value)
    set(ENV{${variable}} "${value}")
    execute_process(COMMAND "${JDK_HOME}/bin/java" -version RESULT_VARIABLE accepted OUTPUT_QUIET ERROR_QUIET
      TIMEOUT ${TIMEOUT})
    if(NOT accepted EQUAL 0)
      message(STATUS "${variable}=${value}: this JDK refuses it by itself, so no one runs it so")
      unset(ENV{${variable}})
      continue()
    endif()
    execute_process(COMMAND sh -c "${command}" WORKING_DIRECTORY "${SCRATCH}"
      OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT ${TIMEOUT})
    unset(ENV{${variable}})
    # What the launcher said: its lines, which the JVMs' own never start with.
    string(REGEX MATCHALL "(^|\n)classloaderdump: [^\n]*" said "${err}")
    string(REPLACE ";" "" said "${said}")
    string(REGEX REPLACE "^\n" "" said "${said}")
    set(right OFF)
    if(outcome STREQUAL "listed")
      if(status EQUAL 0 AND "\n${out}" MATCHES "\nlisted ReadmeApp\n" AND said STREQUAL note
          AND NOT "${out}${err}" MATCHES "Could not find agent library")
        set(right ON)
      endif()
    elseif(NOT status EQUAL 0 AND "\n${out}${err}" MATCHES "\nCould not find agent library /"
        AND NOT out MATCHES "listed ")
      set(right ON)
    endif()
    string(REGEX MATCH "Could not find agent library [^\n]*" refused "${out}${err}")
    message(STATUS "${variable}=${value}: exit ${status}; ${outcome}: ${right} ${refused}")
    if(NOT right)
      list(APPEND failures "${variable}=${value}: exit ${status}, not ${outcome}\n--- standard output\n${out}"
        "--- standard error\n${err}")
    endif()
  endwhile()
  if(failures)
    string(REPLACE ";" "\n" failures "${failures}")
    message(FATAL_ERROR "${command}\n${failures}")
  endif()
  return()
endif()

execute_process(COMMAND sh -c "${command}" WORKING_DIRECTORY "${SCRATCH}"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT ${TIMEOUT})

set(expected_out "listed ReadmeApp\n")
set(expected_err "${launcher_note}")
if(README_CASE STREQUAL "tool-options")
  set(expected_err "Picked up JAVA_TOOL_OPTIONS: -agentpath:${LIBRARY}\n")
elseif(README_CASE STREQUAL "system-load")
  set(expected_out "listed 0\n")
elseif(README_CASE STREQUAL "neither")
  set(expected_out "UnsatisfiedLinkError\n")
elseif(README_CASE STREQUAL "install")
  set(expected_out "")
endif()
if(README_CASE STREQUAL "install")
  # The files the paragraph after the command names, under the prefix.
  string(REGEX MATCH "lays out, under the prefix:(\n| )((`[^`]+`(,\n|, | and\n| and )?)+)" layout "${after}")
  string(REGEX MATCHALL "`[^`]+`" paths "${CMAKE_MATCH_2}")
  if(NOT paths)
    message(FATAL_ERROR "README.md no longer says what the install lays out")
  endif()
  foreach(path IN LISTS paths)
    string(REPLACE "`" "" path "${path}")
    if(NOT EXISTS "${SCRATCH}/prefix/${path}")
      message(FATAL_ERROR "README.md says the install lays out ${path}; it did not:\n${out}${err}")
    endif()
  endforeach()
  message(STATUS "laid out as README.md says: ${paths}")
  set(err "")
  set(out "")
endif()
if(TOOL_OPTIONS)
  # Drops the lines matching pattern from the text in variable.
  function(drop_lines variable pattern)
    set(kept "")
    string(REGEX MATCHALL "[^\n]*\n" lines "${${variable}}")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "${pattern}")
        string(APPEND kept "${line}")
      endif()
    endforeach()
    set(${variable} "${kept}" PARENT_SCOPE)
  endfunction()
  drop_lines(out "^\\[[0-9.]+s\\]\\[warning\\]")
  drop_lines(err "^(Picked up JAVA_TOOL_OPTIONS: |\\[[0-9.]+s\\]\\[warning\\]|[^\n]* VM warning: )")
endif()
if(NOT status EQUAL 0 OR NOT out STREQUAL expected_out OR NOT err STREQUAL expected_err)
  message(FATAL_ERROR "${command}\nexit ${status}\n--- standard output\n${out}--- expected\n${expected_out}"
    "--- standard error\n${err}--- expected\n${expected_err}")
endif()
