# Runs one child JVM and compares what it wrote, byte for byte, with what is
# expected. Under -Xcheck:jni the only extra lines allowed are the JVM's own
# local-reference capacity warnings (on standard output, each with the Java
# stack of the native call), which GetClassLoaderClasses itself causes.
#   cld_run_jvm(JAVA <java> [LAUNCHER <word>...] ARGUMENTS <word>...
#     EXPECTED_STDERR <file> [ANY_ORDER] EXPECTED_STDOUT <text> | STDOUT_PATTERNS <regex>...
#     [XCHECK] [PRELOAD <libraries> LSAN_SUPPRESSIONS <file>] TIMEOUT <seconds>)
# With ANY_ORDER, standard error may hold the expected lines any number of
# times in any order, but nothing else and no partial line. STDOUT_PATTERNS
# are for output whose figures vary (the demo's counts): every one must
# match. PRELOAD is an instrumented library's sanitizer runtime (and the
# JVM's libjvm.so), or a library a case preloads.
include_guard(GLOBAL)

function(cld_run_jvm)
  cmake_parse_arguments(PARSE_ARGV 0 arg "ANY_ORDER;XCHECK" "JAVA;EXPECTED_STDERR;EXPECTED_STDOUT;PRELOAD;LSAN_SUPPRESSIONS;TIMEOUT"
    "LAUNCHER;ARGUMENTS;STDOUT_PATTERNS")
  # No perf file in the shared /tmp: another JVM (of another pid namespace,
  # with the same pid) may hold its lock, and the JVM then says so on
  # standard output.
  set(arguments -XX:-UsePerfData ${arg_ARGUMENTS})
  if(arg_XCHECK)
    list(PREPEND arguments -Xcheck:jni)
  endif()
  file(READ "${arg_EXPECTED_STDERR}" expected_stderr)
  set(allowed_lines "")
  if(arg_ANY_ORDER)
    string(REGEX REPLACE "\n$" "" allowed_lines "${expected_stderr}")
    string(REPLACE "\n" ";" allowed_lines "${allowed_lines}")
  endif()

  if(arg_PRELOAD)
    # An instrumented library inside an uninstrumented JVM: the sanitizer's
    # runtime must come first. The JVM handles SIGSEGV itself.
    set(ENV{LD_PRELOAD} "${arg_PRELOAD}")
    set(ENV{ASAN_OPTIONS} "handle_segv=0:detect_leaks=1:abort_on_error=0:exitcode=86")
    set(ENV{LSAN_OPTIONS} "suppressions=${arg_LSAN_SUPPRESSIONS}:print_suppressions=0")
    set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:halt_on_error=1")
  endif()

  # An emulator (or nothing) in front of the JDK's launcher.
  execute_process(COMMAND ${arg_LAUNCHER} "${arg_JAVA}" ${arguments}
    OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr RESULT_VARIABLE status
    TIMEOUT ${arg_TIMEOUT})
  unset(ENV{LD_PRELOAD})

  if(arg_XCHECK)
    foreach(stream stdout stderr)
      string(REGEX REPLACE "WARNING: JNI local refs: [0-9]+, exceeds capacity: [0-9]+\n(\tat [^\n]*\n)*" ""
        ${stream} "${${stream}}")
    endforeach()
  endif()

  set(problems "")
  if(NOT status STREQUAL "0")
    string(APPEND problems "exit status: ${status}\n")
  endif()
  if(arg_ANY_ORDER)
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
  if(DEFINED arg_STDOUT_PATTERNS)
    foreach(pattern IN LISTS arg_STDOUT_PATTERNS)
      if(NOT stdout MATCHES "${pattern}")
        string(APPEND problems "standard output lacks /${pattern}/\n--- got\n${stdout}---\n")
      endif()
    endforeach()
  elseif(NOT stdout STREQUAL arg_EXPECTED_STDOUT)
    string(APPEND problems "standard output differs\n--- expected\n${arg_EXPECTED_STDOUT}--- got\n${stdout}---\n")
  endif()
  if(problems)
    list(JOIN arguments " " command)
    list(JOIN arg_LAUNCHER " " launcher)
    message(FATAL_ERROR "${launcher} ${arg_JAVA} ${command}\n${problems}")
  endif()
endfunction()
