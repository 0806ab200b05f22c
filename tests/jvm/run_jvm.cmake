cmake_minimum_required(VERSION 3.25)
# Runs one child JVM and compares what it wrote, byte for byte, with what is
# expected. Under -Xcheck:jni the only extra lines allowed are the JVM's own
# local-reference capacity warnings (on standard output, each with the Java
# stack of the native call), which GetClassLoaderClasses itself causes.
string(REPLACE "|" ";" arguments "${ARGUMENTS}")
list(FILTER arguments EXCLUDE REGEX "^$")
# No perf file in the shared /tmp: another JVM (of another pid namespace,
# with the same pid) may hold its lock, and the JVM then says so on
# standard output.
list(PREPEND arguments -XX:-UsePerfData)
if(XCHECK)
  list(PREPEND arguments -Xcheck:jni)
endif()
file(READ "${EXPECTED_STDERR}" expected_stderr)
# With ANY_ORDER, standard error may hold the expected lines any number of
# times in any order, but nothing else and no partial line.
set(allowed_lines "")
if(ANY_ORDER)
  string(REGEX REPLACE "\n$" "" allowed_lines "${expected_stderr}")
  string(REPLACE "\n" ";" allowed_lines "${allowed_lines}")
endif()
string(REPLACE "\\n" "\n" expected_stdout "${EXPECTED_STDOUT}")

if(PRELOAD)
  # An instrumented library inside an uninstrumented JVM: the sanitizer's
  # runtime must come first. The JVM handles SIGSEGV itself.
  set(ENV{LD_PRELOAD} "${PRELOAD}")
  set(ENV{ASAN_OPTIONS} "handle_segv=0:detect_leaks=1:abort_on_error=0:exitcode=86")
  set(ENV{LSAN_OPTIONS} "suppressions=${LSAN_SUPPRESSIONS}:print_suppressions=0")
  set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:halt_on_error=1")
endif()

# An emulator (or nothing) in front of the JDK's launcher.
string(REPLACE "^" ";" launcher "${LAUNCHER}")
execute_process(COMMAND ${launcher} "${JAVA}" ${arguments}
  OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr RESULT_VARIABLE status
  TIMEOUT ${TIMEOUT})

if(XCHECK)
  foreach(stream stdout stderr)
    string(REGEX REPLACE "WARNING: JNI local refs: [0-9]+, exceeds capacity: [0-9]+\n(\tat [^\n]*\n)*" ""
      ${stream} "${${stream}}")
  endforeach()
endif()

set(problems "")
if(NOT status STREQUAL "0")
  string(APPEND problems "exit status: ${status}\n")
endif()
if(ANY_ORDER)
  if(stderr AND NOT stderr MATCHES "\n$")
    string(APPEND problems "standard error ends inside a line\n")
  endif()
  string(REGEX REPLACE "\n$" "" escaped "${stderr}")
  string(REPLACE ";" "\\;" escaped "${escaped}")
  string(REPLACE "\n" ";" lines "${escaped}")
  set(foreign "")
  foreach(line IN LISTS lines)
    if(NOT line IN_LIST allowed_lines)
      string(APPEND foreign "${line}\n")
    endif()
  endforeach()
  if(foreign)
    string(APPEND problems "standard error holds lines that are not the library's (split or foreign):\n${foreign}")
  endif()
elseif(NOT stderr STREQUAL expected_stderr)
  string(APPEND problems "standard error differs\n--- expected\n${expected_stderr}--- got\n${stderr}---\n")
endif()
if(DEFINED STDOUT_PATTERNS)
  # Output whose figures vary (the demo's counts): every pattern must match.
  string(REPLACE "^" ";" patterns "${STDOUT_PATTERNS}")
  foreach(pattern IN LISTS patterns)
    if(NOT stdout MATCHES "${pattern}")
      string(APPEND problems "standard output lacks /${pattern}/\n--- got\n${stdout}---\n")
    endif()
  endforeach()
elseif(NOT stdout STREQUAL expected_stdout)
  string(APPEND problems "standard output differs\n--- expected\n${expected_stdout}--- got\n${stdout}---\n")
endif()
if(problems)
  list(JOIN arguments " " command)
  message(FATAL_ERROR "${LAUNCHER} ${JAVA} ${command}\n${problems}")
endif()
