#!/usr/bin/env bash
# The lab's contract as the test harness relies on it: an answer is NAME=VALUE
# lines and status 0; what cannot be had is status 3 with the reason as the
# last line of standard error; a wrong question is status 2. Then the steps
# of a build, with a recipe of this test's own that fails at its second step:
# status 3 naming the step and its log, and a second run that says so at
# once, builds nothing and leaves the log as it was; and the checks of a JDK
# built from source, each failing its build with its line.
#   check_provision.sh BUILD_ARCH
set -u
lab="$(dirname "$0")/../../lab/provision"
build_arch=$1
failures=0
# expect STATUS LAST-LINE-OF-STDERR STDOUT (regular expressions; "" for none) -- COMMAND...
expect() {
  local status=$1 why=$2 answer=$3 out err got
  shift 4
  out=$(mktemp) err=$(mktemp)
  "$@" >"$out" 2>"$err"
  got=$?
  local last
  last=$(grep -v '^$' "$err" | tail -n 1)
  if [ "$got" != "$status" ] || ! [[ "$last" =~ $why ]] || ! [[ "$(cat "$out")" =~ $answer ]]; then
    echo "$*: status $got, last line '$last', answer:"
    cat "$out"
    failures=$((failures + 1))
  else
    echo "$*: status $got${last:+, '$last'}"
  fi
  rm -f "$out" "$err"
}
expect 0 '' '^HOME=/[^'$'\n'']+'$'\n''VERSION=' -- "$lab" jdk "$build_arch" 21
expect 3 "^JDK 99 for $build_arch from Debian sid: the archive has no openjdk-99-jre-headless:$build_arch\$" '^$' -- "$lab" jdk "$build_arch" 99
expect 3 '^musl for ppc64: Debian has no musl for this architecture$' '^$' -- "$lab" musl ppc64
expect 3 '^the processor table gives arm64 no musl JVM yet$' '^$' -- "$lab" jdk musl-linux-arm64
expect 2 "^lab: 'vax' is no arch of the processor table\$" '^$' -- "$lab" jdk vax
expect 2 "^provision: no recipe 'kernel'\$" '^$' -- "$lab" kernel
expect 2 "^provision: no Debian package is a JDK for musl-linux-amd64\$" '^$' -- "$lab" jdk musl-linux-amd64 17
for recipe in jdk source-jdk musl musl-gcc; do
  expect 2 "^usage: provision $recipe ARCH" '^$' -- "$lab" "$recipe"
done
for recipe in source-jdk musl musl-gcc; do
  expect 2 "^usage: provision $recipe ARCH" '^$' -- "$lab" "$recipe" "$build_arch" extra
done
expect 2 "^usage: provision maven\$" '^$' -- "$lab" maven extra
expect 2 "^usage: provision cache\$" '^$' -- "$lab" cache extra
expect 0 '' "^CACHE=${CLD_DEBIAN_CACHE:-/.+}\$" -- "$lab" cache
expect 2 "^usage: provision jdk ARCH \\[N \\[SUITE\\]\\]\$" '^$' -- "$lab" jdk "$build_arch" 17 sid extra
expect 2 "^usage: provision jdk ARCH \\[N \\[SUITE\\]\\] \\(N: a feature release, as 17\\)\$" '^$' -- "$lab" jdk "$build_arch" notanumber

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Offline, with an empty cache: the lab says the archive cannot be reached
# (apt-get update ends with 0 then, saying so in a warning alone).
if unshare -n true 2>/dev/null; then
  expect 3 "^JDK 8 for $build_arch from Debian sid: the package lists could not be fetched \\(W: Failed to fetch [^ ]+ .*\\): apt-get update needs the network" '^$' -- \
    unshare -n env CLD_DEBIAN_CACHE="$scratch/offline" "$lab" jdk "$build_arch" 8
else
  echo "offline: not tried, this machine allows no network namespace (unshare -n)"
fi

# A cache moved elsewhere: the JDK it holds names its old place (its loader,
# set by patchelf), so the lab fetches it again rather than answer a java
# that cannot start; two runs asking at once fetch it once and both get it.
cache=$("$lab" cache | sed -n 's/^CACHE=//p')
home=$("$lab" jdk "$build_arch" 21 2>/dev/null | sed -n 's/^HOME=//p')
mkdir -p "$scratch/moved"
cp -a "$cache/apt" "$scratch/moved/"
folder=${home#"$cache/"}
folder=${folder%%/usr/*}
mkdir -p "$scratch/moved/$(dirname "$folder")"
cp -a "$cache/$folder" "$scratch/moved/$folder"
for run in 1 2; do
  CLD_DEBIAN_CACHE="$scratch/moved" "$lab" jdk "$build_arch" 21 >"$scratch/moved-$run.out" 2>"$scratch/moved-$run.err" &
done
wait
moved_java="$scratch/moved/${home#"$cache/"}/bin/java"
for run in 1 2; do
  if [ "$(sed -n 's/^HOME=//p' "$scratch/moved-$run.out")/bin/java" != "$moved_java" ]; then
    echo "run $run of two at once on the moved cache answered: $(cat "$scratch/moved-$run.out" "$scratch/moved-$run.err")"
    failures=$((failures + 1))
  fi
done
if ! interpreter=$(patchelf --print-interpreter "$moved_java") || [[ "$interpreter" != "$scratch/moved/"* ]] ||
  ! "$moved_java" -version 2>/dev/null; then
  echo "the moved cache's java names the loader '$interpreter', or does not start"
  failures=$((failures + 1))
fi
downloads=$(cat "$scratch"/moved-*.err | grep -c 'Debian fetch: downloading')
[ "$downloads" = 1 ] || { echo "two runs at once downloaded the JDK $downloads times"; failures=$((failures + 1)); }
echo "two runs at once on a moved cache: $downloads download, java's loader $interpreter"
rm -rf "$scratch/moved"
# Runs at once asking for musl: each writes the settings file beside the
# unpacked musl, and each must get it whole.
musl_failures=0
for _ in 1 2 3 4 5; do
  for run in 1 2 3 4; do
    "$lab" musl "$build_arch" >"$scratch/musl-$run.out" 2>"$scratch/musl-$run.err" &
  done
  wait
  for run in 1 2 3 4; do
    settings=$(sed -n 's/^GCC_SETTINGS=//p' "$scratch/musl-$run.out")
    if [ -z "$settings" ] || ! grep -q "^\*libgcc:" "$settings"; then
      echo "run $run of four at once for musl answered: $(cat "$scratch/musl-$run.out" "$scratch/musl-$run.err")"
      musl_failures=$((musl_failures + 1))
    fi
  done
done
failures=$((failures + musl_failures))
echo "four runs at once for musl, five times: $musl_failures failed"
cat >"$scratch/recipe.sh" <<'RECIPE'
set -euo pipefail
source "$LAB/lib.sh"
# A step that is a function of the recipe's stops at its first failing command.
stops_at_first() {
  false
  echo "went on past a failing command"
}
steps() {
  step "$1" first "$1/work" true
  [ -z "${STOPS_AT_FIRST:-}" ] || step "$1" function "$1/work" stops_at_first
  step "$1" second "$1/work" sh -c 'echo the second step; exit 7'
}
folder=$(build_folder test-source "${THING:-thing}" "${THING_VERSION:-1.0-1}" "test ${RECIPE_VERSION:-1}" "thing=1.0-1")
build_once "a build that fails" "$folder" steps
answer HOME "$folder"
RECIPE
LAB=$(dirname "$lab")
export CLD_DEBIAN_CACHE="$scratch/cache" LAB
log_at="$scratch/cache/test-source/thing/1.0-1_[0-9a-f]{12}/logs/2-second.log"
expect 3 "^a build that fails: second failed \\(7\\), see $log_at \\(delete $scratch/cache/test-source/thing/1.0-1_[0-9a-f]{12} to try again\\)\$" '^$' -- bash "$scratch/recipe.sh"
log=$(echo "$scratch"/cache/test-source/thing/*/logs/2-second.log)
[ "$(cat "$log")" = "the second step" ] || { echo "the step's log holds: $(cat "$log")"; failures=$((failures + 1)); }
before=$(stat -c %Y.%s "$log" "$(dirname "$log")/times.txt")
expect 3 "^a build that fails: second failed \\(7\\), see $log_at \\(delete $scratch/cache/test-source/thing/1.0-1_[0-9a-f]{12} to try again\\)\$" '^$' -- bash "$scratch/recipe.sh"
[ "$(stat -c %Y.%s "$log" "$(dirname "$log")/times.txt")" = "$before" ] || { echo "the second run built again"; failures=$((failures + 1)); }
[ ! -e "$(dirname "$(dirname "$log")")/work" ] || { echo "the failed build left its scratch folder"; failures=$((failures + 1)); }
# A new version of the recipe keys a new build, and the old one goes once
# the new is built.
old_build=$(dirname "$(dirname "$log")")
sed -i 's/exit 7/exit 0/' "$scratch/recipe.sh"
expect 0 "^lab: removing $scratch/cache/test-source/thing/1.0-1_[0-9a-f]{12}, which no recipe names any more\$" '^HOME=' -- env RECIPE_VERSION=2 bash "$scratch/recipe.sh"
[ ! -e "$old_build" ] || { echo "the build no key names any more is still there"; failures=$((failures + 1)); }
[ "$(find "$scratch/cache/test-source/thing" -mindepth 1 -maxdepth 1 -type d | wc -l)" = 1 ] ||
  { echo "the cache holds other than the new build: $(ls "$scratch/cache/test-source/thing")"; failures=$((failures + 1)); }
# A version with an epoch, whose ':' no folder name of the cache holds: its
# build replaces the one before it of its own name, and another name's
# build stays.
expect 0 'built in [0-9]+ s$' '^HOME=' -- env THING=other RECIPE_VERSION=2 bash "$scratch/recipe.sh"
expect 0 "^lab: removing $scratch/cache/test-source/thing/1.0-1_[0-9a-f]{12}, which no recipe names any more\$" '^HOME=' -- \
  env THING_VERSION=1:2.0-1 RECIPE_VERSION=2 bash "$scratch/recipe.sh"
left=$(cd "$scratch/cache/test-source" && find . -mindepth 2 -maxdepth 2 -type d | sort | tr '\n' ' ')
[[ $left =~ ^\./other/1\.0-1_[0-9a-f]{12}\ \./thing/1_2\.0-1_[0-9a-f]{12}\ $ ]] ||
  { echo "after a build with an epoch, the cache holds: $left"; failures=$((failures + 1)); }
# A step that is a function stops at its first failing command, and so
# does the build.
stopped_at="$scratch/cache/test-source/stops/1.0-1_[0-9a-f]{12}"
expect 3 "^a build that fails: function failed \\(1\\), see $stopped_at/logs/2-function.log \\(delete $stopped_at to try again\\)\$" \
  '^$' -- env THING=stops STOPS_AT_FIRST=1 bash "$scratch/recipe.sh"
! grep -q "went on" "$scratch"/cache/test-source/stops/*/logs/2-function.log ||
  { echo "a step's function went on past its failing command"; failures=$((failures + 1)); }
# What a JDK built from source is checked for after its steps, on stand-ins
# for a build that would take too long: a make that wrote no jmods, and the
# build machine's own JDK as the image of a big-endian PowerPC build, of a
# musl build and of another version. Each is a failed build with its line.
jdk=$home
reference=$scratch/ppc64.o
head -c 64 "$jdk/bin/java" >"$reference"
# EI_DATA big-endian, then e_machine 21 (PowerPC64) in that order.
printf '\002' | dd of="$reference" bs=1 seek=5 conv=notrunc 2>/dev/null
printf '\000\025' | dd of="$reference" bs=1 seek=18 conv=notrunc 2>/dev/null
cat >"$scratch/checked.sh" <<'RECIPE'
set -euo pipefail
source "$LAB/lib.sh"
source "$LAB/image.sh"
steps() {
  case $CHECKED in
    jmods) step "$1" make-jmods "$1/work" mkdir -p "$1/work/jmods" && check "$1" jmods-made jmods_made "$1/work/jmods" java.base ;;
    machine) check "$1" image-machine image_machine "$JDK" "$REFERENCE" ;;
    musl) check "$1" image-musl image_musl "$JDK" ;;
    version) check "$1" image-version image_version "$JDK" 99.0.1 ;;
  esac
}
folder=$(build_folder test-checked "thing-$CHECKED" 1.0-1 "test 1" "thing=1.0-1")
build_once "a JDK that is not what it says" "$folder" steps
answer HOME "$folder"
RECIPE
checked_at="$scratch/cache/test-checked/thing-[a-z]+/1.0-1_[0-9a-f]{12}"
java_re=$(printf '%s' "$jdk/bin/java" | sed 's/[][\.^$*+?(){}|]/\\&/g')
# checked WHAT LINE: the stand-in for WHAT fails the build with LINE.
checked() {
  expect 3 "^a JDK that is not what it says: $2 \\(delete $checked_at to try again\\)\$" '^$' -- \
    env CHECKED="$1" JDK="$jdk" REFERENCE="$reference" bash "$scratch/checked.sh"
}
checked jmods "the make wrote no .*/work/jmods/java\.base\.jmod"
checked machine "$java_re is ELF64, 2's complement, little endian, [^,]+, not ELF64, 2's complement, big endian, PowerPC64"
checked musl "$java_re names the loader '[^']+', not musl's"
checked version "[^ ]+/release says JAVA_VERSION \"21[^\"]*\", not the source's \"99\.0\.1\""
# A recipe's key follows its code, not its comments.
key_of() { bash -c 'source "$1/lib.sh" && build_folder kind thing 1.0-1 "$(recipe_text "$2")" "thing=1.0-1"' sh "$LAB" "$1"; }
printf 'step one\nkept=(a b)\n' >"$scratch/keyed.sh"
keyed=$(key_of "$scratch/keyed.sh")
printf '# a comment\nstep one\n\n  # another\nkept=(a b)\n' >"$scratch/keyed.sh"
commented=$(key_of "$scratch/keyed.sh")
printf 'step one\nkept=(a b c)\n' >"$scratch/keyed.sh"
edited=$(key_of "$scratch/keyed.sh")
if [ "$keyed" != "$commented" ] || [ "$keyed" = "$edited" ]; then
  echo "a recipe's key: $keyed, with comments $commented, with a module more $edited"
  failures=$((failures + 1))
else
  echo "a recipe's key: the same with comments, another with a module more"
fi
[ "$failures" = 0 ] || { echo "$failures of the lab's answers are wrong"; exit 1; }
