# The steps of a build from Debian's sources that is kept in the cache (a
# JDK, a compiler): each step prints a line, keeps its log and its time in
# <base>/logs, and the first that fails stops the rest and leaves a note in
# the cache, so that the next configure says so at once instead of building
# for half an hour again.
#
# In the function that builds, with what (the lines' subject) set:
#   cld_steps_open(<kind> <name> <version> <sources>)
# names the cache folder base = <cache>/<kind>/<name>_<version>_<recipe>,
# the recipe a hash of the sources' versions (<sources>, one line each), of
# the calling function's file and of this one; work, its scratch folder; and
# takes the folder's lock for the rest of the function: one build per
# machine, a second configure waits for it. Then cld_cache_state(state
# "${base}" <holds>) says whether it is built. If not, cld_steps_begin(),
# then for each step
#   cld_step(<name> DIRECTORY <dir> COMMAND <words>... [ENVIRONMENT <VAR=value>...])
# and after a group of steps, if failed is set, cld_steps_failed(<out>) and
# return (<out>_WHY says what failed); at the end cld_steps_done(<holds>).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/Tools.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/DebianPackages.cmake)
set(_cld_source_steps_file "${CMAKE_CURRENT_LIST_FILE}")

set(CLD_SOURCE_BUILD_JOBS "" CACHE STRING
  "Parallel jobs for what is built from Debian's sources, a JDK or a compiler (empty: one per core)")

# The clock's seconds: CMake's own clock reads SOURCE_DATE_EPOCH where it is
# set (a release), and steps would all take 0 s.
function(cld_step_now out)
  execute_process(COMMAND date +%s OUTPUT_VARIABLE now OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} "${now}" PARENT_SCOPE)
endfunction()

# The jobs a step may run at once: one per core this process may run on
# (nproc counts those; CMake counts the machine's).
function(cld_step_jobs out)
  set(jobs "${CLD_SOURCE_BUILD_JOBS}")
  if(NOT jobs)
    execute_process(COMMAND nproc OUTPUT_VARIABLE jobs OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT jobs MATCHES "^[1-9][0-9]*$")
    cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
  endif()
  set(${out} "${jobs}" PARENT_SCOPE)
endfunction()

function(cld_step name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DIRECTORY" "COMMAND;ENVIRONMENT")
  if(failed)
    return()
  endif()
  math(EXPR number "${step} + 1")
  set(step ${number} PARENT_SCOPE)
  set(log "${base}/logs/${number}-${name}.log")
  message(STATUS "${what}: step ${number}, ${name} (log: ${log})")
  cld_step_now(start)
  execute_process(COMMAND ${CLD_C_LOCALE} ${arg_ENVIRONMENT} ${arg_COMMAND}
    WORKING_DIRECTORY "${arg_DIRECTORY}" RESULT_VARIABLE status OUTPUT_FILE "${log}" ERROR_FILE "${log}")
  cld_step_now(end)
  math(EXPR seconds "${end} - ${start}")
  file(APPEND "${base}/logs/times.txt" "${number}-${name} ${seconds} s\n")
  if(NOT status EQUAL 0)
    set(failed "${name} failed (${status}), see ${log}" PARENT_SCOPE)
  endif()
endfunction()

macro(cld_steps_open kind name version sources)
  file(SHA256 "${CMAKE_CURRENT_FUNCTION_LIST_FILE}" _cld_recipe)
  file(SHA256 "${_cld_source_steps_file}" _cld_steps)
  string(SHA256 _cld_key "${sources}${_cld_recipe}${_cld_steps}")
  string(SUBSTRING "${_cld_key}" 0 12 _cld_key)
  string(REGEX REPLACE "[^A-Za-z0-9.+~-]" "_" _cld_version "${version}")
  set(base "${CLD_DEBIAN_CACHE}/${kind}/${name}_${_cld_version}_${_cld_key}")
  set(work "${base}/work")
  file(MAKE_DIRECTORY "${base}")
  file(LOCK "${base}.lock" GUARD FUNCTION TIMEOUT 7200)
endmacro()

# Keeps what failed for the next configure, and hands it to the caller's
# caller as <out>_WHY.
macro(cld_steps_failed out)
  cld_cache_mark("${base}" FAILED "${what}: ${failed}")
  file(REMOVE_RECURSE "${work}")
  cld_cache_state(_cld_state "${base}" "")
  set(${out}_WHY "${_cld_state_WHY}" PARENT_SCOPE)
endmacro()

# Starts a build: clears what an interrupted one left, notes the time.
macro(cld_steps_begin)
  message(STATUS "${what}: building once for this machine, into ${base}")
  cld_step_now(_cld_started)
  file(REMOVE_RECURSE "${work}" "${base}/logs")
  file(MAKE_DIRECTORY "${work}" "${base}/logs")
  cld_step_jobs(jobs)
  set(step 0)
  set(failed "")
endmacro()

# Ends it: the total in the times, the scratch folder gone, the mark that
# says the folder holds <holds>.
macro(cld_steps_done holds)
  file(REMOVE_RECURSE "${work}")
  cld_step_now(_cld_ended)
  math(EXPR _cld_seconds "${_cld_ended} - ${_cld_started}")
  file(APPEND "${base}/logs/times.txt" "all ${_cld_seconds} s on ${jobs} jobs\n")
  message(STATUS "${what}: built in ${_cld_seconds} s")
  cld_cache_mark("${base}" DONE "${holds}")
endmacro()
