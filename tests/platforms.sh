#!/usr/bin/env bash
# Runs the cross suites one after another, each as a user runs it (its
# configure preset, cmake --build, ctest), and prints one table of what each
# arch showed: what its build says of itself (platform.txt, platform-jvm.txt)
# and CTest's JUnit report. An arch whose cross compiler is not installed
# shows as such and runs nothing, with the skip line (which .ci/run fails).
# Fails when any suite failed, after the table.
#   platforms.sh SOURCE_DIR [JOBS] [ARCH...]
# JOBS: the processors here unless a number is given; ARCH: every arch of
# the processor table but the build machine's unless some are given.
set -uo pipefail
# shellcheck source-path=SCRIPTDIR source=common/unavailable.sh
. "$(dirname "$0")/common/unavailable.sh"
# shellcheck source-path=SCRIPTDIR source=../lab/tables.sh
. "$(dirname "$0")/../lab/tables.sh"
usage="usage: platforms.sh SOURCE_DIR [JOBS] [ARCH...]"
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "$usage" >&2
  exit 2
fi
source_dir=$(cd "$1" && pwd)
shift
jobs=$(nproc)
if [[ ${1:-} =~ ^[0-9]+$ ]]; then
  jobs=$1
  shift
fi
archs=("$@")
if [ ${#archs[@]} -eq 0 ]; then
  build_arch=$(dpkg --print-architecture) || { echo "platforms.sh: needs dpkg to know this machine's arch" >&2; exit 2; }
  mapfile -t archs < <(table_archs | grep -vx "$build_arch")
fi
# counted KIND: of one arch's KIND tests (unit, jvm, musl), passed/run, with
# the skipped said apart; it reads that arch's run, passed and skipped.
counted() {
  local text="${passed[$1]}/${run[$1]}"
  [ "${skipped[$1]}" = 0 ] || text+=" (${skipped[$1]} skipped)"
  [ "${run[$1]}" != 0 ] || text="${skipped[$1]} skipped"
  printf '%s' "$text"
}
for arch in "${archs[@]}"; do
  table_cell "$arch" arch >/dev/null || { echo "$usage: '$arch' is no arch of the processor table" >&2; exit 2; }
done

rows=()
failed=()
for arch in "${archs[@]}"; do
  build="$source_dir/build/$arch"
  started=$SECONDS
  rm -f "$build/platform.txt" "$build/platform-jvm.txt" "$build/junit.xml"
  lacking=""
  log=$(mktemp)
  echo "== $arch: cmake --preset $arch"
  # Shown as it goes (the lab's progress, a JDK built from source) and kept,
  # for what the cross toolchain says it lacks.
  if ! (cd "$source_dir" && cmake --preset "$arch") 2>&1 | tee "$log"; then
    # CMake folds a long message over indented lines.
    lacking=$(awk '/No cross compiler for/ { grab = 1 } grab && (/^$/ || /^Call Stack/) { exit }
      grab { sub(/^ +/, ""); text = text (text ? " " : "") $0 } END { sub(/^.*No cross compiler for [^:]*: /, "", text); print text }' "$log")
    if [ -n "$lacking" ]; then
      skip_line "$arch: not built, $lacking"
    else
      failed+=("$arch")
    fi
  else
    build_step=(cmake --build "$build" --parallel "$jobs")
    test_step=(ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --no-tests=error
      --output-junit "$build/junit.xml")
    echo "== $arch: ${build_step[*]}"
    if (cd "$source_dir" && "${build_step[@]}"); then
      echo "== $arch: ${test_step[*]}"
      (cd "$source_dir" && "${test_step[@]}") || failed+=("$arch")
    else
      failed+=("$arch")
    fi
  fi
  rm -f "$log"

  declare -A fact=([cmake_processor]="?" [byte_order]="?" [word_bits]="?" [jdk_from]="" [jvm_version]="" [jvm_name]="")
  [ -z "$lacking" ] || fact[cmake_processor]="no compiler"
  for file in "$build/platform.txt" "$build/platform-jvm.txt"; do
    [ -f "$file" ] || continue
    while IFS='=' read -r name value; do fact[$name]=$value; done <"$file"
  done
  jvm=none
  [ -z "${fact[jvm_version]}" ] || jvm="${fact[jvm_version]}, ${fact[jvm_name]}"

  # Passed over run, and the skipped apart (CTest's "notrun": a skip is no
  # failure), counted from CTest's JUnit report: each testcase element's
  # name and status, in whatever order CTest writes them.
  declare -A run=([unit]=0 [jvm]=0 [musl]=0) passed=([unit]=0 [jvm]=0 [musl]=0) skipped=([unit]=0 [jvm]=0 [musl]=0)
  if [ -f "$build/junit.xml" ]; then
    while read -r kind status; do
      if [ "$status" = notrun ]; then
        skipped[$kind]=$((skipped[$kind] + 1))
        continue
      fi
      run[$kind]=$((run[$kind] + 1))
      [ "$status" != run ] || passed[$kind]=$((passed[$kind] + 1))
    done < <(grep -o '<testcase [^>]*>' "$build/junit.xml" | while read -r element; do
      name=$(sed -nE 's/.* name="([^"]*)".*/\1/p' <<<"$element")
      status=$(sed -nE 's/.* status="([^"]*)".*/\1/p' <<<"$element")
      [[ $name =~ ^(unit|jvm|musl)\. ]] && echo "${BASH_REMATCH[1]} $status"
    done)
  fi
  jvm_tests=$(counted jvm)
  if [ "${run[jvm]}${skipped[jvm]}" = 00 ] && [ "${fact[jdk_from]}" = none ]; then
    jvm_tests="no JVM yet"
  elif [ "${run[jvm]}${skipped[jvm]}" = 00 ]; then
    jvm_tests="no JDK"
  fi
  musl_tests=$(counted musl)
  [ "${run[musl]}${skipped[musl]}" != 00 ] || musl_tests="no musl"
  rows+=("$arch|${fact[cmake_processor]}|${fact[byte_order]}|${fact[word_bits]}|$jvm|$(counted unit)|$jvm_tests|$musl_tests|$((SECONDS - started)) s")
  unset fact run passed skipped
done

echo
echo "== platforms"
for row in "arch|cmake processor|byte order|word|JVM (version, VM)|unit tests|real-JVM tests|musl tests|time" "${rows[@]}"; do
  IFS='|' read -r -a cells <<<"$row"
  printf '%-9s %-15s %-14s %-5s %-42s %-11s %-15s %-11s %s\n' "${cells[@]}" | sed 's/ *$//'
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "platform suites failed: ${failed[*]}" >&2
  exit 1
fi
