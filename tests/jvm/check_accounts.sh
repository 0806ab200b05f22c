#!/usr/bin/env bash
# The all jar's agentpath on a machine another account shares, tried as that
# account would. Root plays two uids that no account has: the victim runs
# the launcher, then a JVM with -agentpath: the path it printed; in between
# the intruder tries to put its own agent there, by renaming any folder above
# the path that it may rename, and by a file of its own where an '=' would
# end the path. Each case of the table asserts what the launcher printed (its
# exit status, standard output and standard error) and whose agent the JVM
# then ran. The cases that need a mount (noexec, read-only, full) run in a
# private mount namespace, which unshare makes.
#   check_accounts.sh JAVA ALL_JAR INTRUDER CLASS_PATH ORACLE_JAR SAMPLES_JAR
set -uo pipefail
java=$1 all_jar=$2 intruder_library=$3 class_path=$4 oracle_jar=$5 samples_jar=$6

unavailable() {
  # With CI set, lost coverage fails; elsewhere it shows as a skipped test.
  if [[ ${CI:-} =~ ^(|0|false|no)$ ]]; then
    echo "skipped: $*"
    exit 77
  fi
  echo "CI is set and this cannot run: $*"
  exit 1
}
[ "$(id -u)" = 0 ] || unavailable "acting as two other accounts needs root"
command -v setpriv >/dev/null || unavailable "no setpriv: apt-get install util-linux"
if [ -z "${CLD_PRIVATE_MOUNTS:-}" ]; then
  unshare --mount --propagation private true 2>/dev/null ||
    unavailable "this machine allows no private mount namespace (unshare --mount)"
  CLD_PRIVATE_MOUNTS=1 exec unshare --mount --propagation private "$BASH" "$0" "$@"
fi

# Two uids with no account, so no home, no groups and no passwd entry.
free_uid() {
  local uid=$1
  while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do uid=$((uid + 1)); done
  echo "$uid"
}
victim=$(free_uid 64101)
intruder=$(free_uid $((victim + 1)))
as() {
  local uid=$1
  shift
  setpriv --reuid "$uid" --regid "$uid" --clear-groups -- "$@"
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/cld-accounts.XXXXXX")
trap 'umount -R "$scratch"/*/* 2>/dev/null; rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
mkdir "$scratch/jars"
cp "$all_jar" "$scratch/jars/all.jar"
cp "$intruder_library" "$scratch/jars/intruder.so"
test_class_path=""
IFS=: read -ra jars <<<"$class_path"
for jar in "${jars[@]}" "$oracle_jar" "$samples_jar"; do
  cp "$jar" "$scratch/jars/"
  [ "$jar" = "$oracle_jar" ] || [ "$jar" = "$samples_jar" ] ||
    test_class_path+=":$scratch/jars/$(basename "$jar")"
done
chmod -R a+rX "$scratch/jars"
# A JVM kept where the victim cannot reach it (a cache in root's home) runs
# from a copy.
if ! as "$victim" test -x "$java"; then
  java_home=$(dirname "$(dirname "$java")")
  cp -a "$java_home" "$scratch/jdk"
  chmod -R a+rX "$scratch/jdk"
  java="$scratch/jdk/bin/java"
fi
as "$victim" test -r "$scratch/jars/all.jar" -a -x "$java" ||
  { echo "uid $victim cannot reach $scratch or $java: the test needs both readable by all"; exit 1; }

# A literal for a bash regular expression.
re() { printf '%s' "$1" | sed 's/[][\.^$*+?(){}|]/\\&/g'; }
library='[0-9A-Za-z.]+-[a-z0-9]+-[0-9a-f]{16}/libclassloaderdump\.so'

# One case's folders: its own tmp (sticky, as /tmp is), and the victim's
# home and working folder.
fresh() {
  case_dir=$scratch/$1
  mkdir -p "$case_dir/tmp" "$case_dir/home" "$case_dir/work"
  chmod 1777 "$case_dir/tmp"
  chown "$victim:$victim" "$case_dir/home" "$case_dir/work"
  chmod 700 "$case_dir/home" "$case_dir/work"
}

# The launcher as the victim, with an environment of nothing but PATH (so no
# HOME: user.home comes from the passwd entry, which is missing) and what
# the case adds: environment through env_vars, JVM options through options,
# the command's arguments through arguments, and its folder through cwd.
launch() {
  local command=(as "$victim" env -i PATH=/usr/bin:/bin "${env_vars[@]}" "$java" -XX:-UsePerfData
    "-Djava.io.tmpdir=$case_dir/tmp" "${options[@]}" -jar "$scratch/jars/all.jar" agentpath "${arguments[@]}")
  if [ -n "$close_stdout" ]; then
    out=""
    (cd "$cwd" && "${command[@]}" >&- 2>"$case_dir/err")
  else
    out=$(cd "$cwd" && "${command[@]}" 2>"$case_dir/err")
  fi
  status=$?
  err=$(cat "$case_dir/err")
}

# What the intruder does between the launcher and the JVM.
attack() {
  as "$intruder" sh -c '
    path=$1 intruder=$2
    case $path in *=*)
      prefix=${path%%=*}
      cp "$intruder" "$prefix" 2>/dev/null && chmod 755 "$prefix" && exit 0 ;;
    esac
    folder=$(dirname "$path")
    while [ "$folder" != / ]; do
      if mv "$folder" "$folder.moved" 2>/dev/null; then
        mkdir -p "$(dirname "$path")" && cp "$intruder" "$path" && chmod 755 "$path" && exit 0
      fi
      folder=$(dirname "$folder")
    done
    exit 1' sh "$1" "$scratch/jars/intruder.so"
}

# Whose agent a JVM started by the victim with -agentpath:$1 runs: ours
# (the listing matches the JDK's own answer and nothing else is said), the
# intruder's, or neither (the JVM's words then follow).
loaded() {
  local jvm_out jvm_err
  jvm_out=$(cd "$case_dir/work" && as "$victim" env -i PATH=/usr/bin:/bin "$java" -XX:-UsePerfData \
    "-agentpath:$1" "-javaagent:$scratch/jars/$(basename "$oracle_jar")" \
    -cp "$scratch/jars/all.jar$test_class_path" "-Dcld.samples=$scratch/jars/$(basename "$samples_jar")" \
    com.qel.tq.classloader.jvmtest.Scenarios oracle 2>"$case_dir/jvm-err")
  jvm_err=$(cat "$case_dir/jvm-err")
  if [[ $jvm_err == *"intruder's Agent_OnLoad ran"* ]]; then
    echo intruder
  elif [ "$jvm_out" = "scenario oracle passed" ] && [ -z "$jvm_err" ]; then
    echo ours
  else
    echo "neither: $(grep -m 1 . <<<"$jvm_err$jvm_out")"
  fi
}

passed=0
failed=0
# expect STATUS STDOUT STDERR AGENT: the launcher's exit status, standard
# output and standard error as whole-text regular expressions, and whose
# agent the JVM ran after the attack ("none" when no path was printed).
expect() {
  local agent=none
  if [ -n "$out" ]; then
    attack "$out"
    agent=$(loaded "$out")
  fi
  if [ "$status" = "$1" ] && [[ $out =~ ^$2$ ]] && [[ $err =~ ^$3$ ]] && [ "$agent" = "$4" ]; then
    passed=$((passed + 1))
    echo "case $name: passed"
  else
    failed=$((failed + 1))
    echo "case $name: FAILED"
    echo "  expected: exit $1, standard output /$2/, standard error /$3/, JVM ran $4"
  fi
  printf '  exit %s\n  standard output: %s\n  standard error: %s\n  JVM ran: %s\n' "$status" "$out" \
    "${err//$'\n'/$'\n                  '}" "$agent"
}

# Sets up a case and runs the launcher; the case then says what it expects.
start() {
  name=$1
  fresh "$name"
  cwd=$case_dir/work
  env_vars=()
  options=("-Duser.home=$case_dir/home")
  arguments=()
  close_stdout=""
}

not_using() { echo "classloaderdump: not using $(re "$1") \\($(re "$2")\\): $3"; }

# -- the table --------------------------------------------------------------

start shared-parent # XDG_CACHE_HOME below a folder the intruder owns and lets all write
mkdir -m 777 "$case_dir/shared"
chown "$intruder:$intruder" "$case_dir/shared"
env_vars=("XDG_CACHE_HOME=$case_dir/shared/cache")
launch
expect 0 "$(re "$case_dir/home/.cache/classloaderdump/")$library" \
  "$(not_using '$XDG_CACHE_HOME/classloaderdump' "$case_dir/shared/cache/classloaderdump" \
  "$(re "$case_dir/shared") belongs to uid $intruder, who could put another library in its place")" ours

start link # --dir through a link the intruder owns, to a folder of the victim's
as "$victim" mkdir -m 700 "$case_dir/tmp/mine"
as "$intruder" ln -s "$case_dir/tmp/mine" "$case_dir/tmp/link"
arguments=(--dir "$case_dir/tmp/link/agents")
launch
expect 0 "$(re "$case_dir/tmp/mine/agents/")$library" "" ours

start no-passwd-home # user.home is '?', relative to a working folder the intruder prepared
cwd=$case_dir/tmp
options=()
as "$intruder" mkdir -m 777 "$case_dir/tmp/?"
launch
expect 0 "$(re "$case_dir/tmp/classloaderdump-$victim/")$library" \
  "classloaderdump: not using ~/\\.cache/classloaderdump: user\\.home is '\\?', not an absolute path" ours

start equals # -agentpath: ends the path at '='
arguments=(--dir "$case_dir/tmp/agents=v1")
launch
expect 1 "" "classloaderdump: refusing $(re "$case_dir/tmp/agents=v1"): .* holds '=', where -agentpath: would end the path" none

start squatted-tmp # the intruder made the victim's folder in java.io.tmpdir first
options=()
as "$intruder" mkdir -m 755 "$case_dir/tmp/classloaderdump-$victim"
launch
expect 1 "" "classloaderdump: not using ~/\\.cache/classloaderdump: user\\.home is '\\?', not an absolute path
$(not_using "java.io.tmpdir/classloaderdump-$victim" "$case_dir/tmp/classloaderdump-$victim" \
  "$(re "$case_dir/tmp/classloaderdump-$victim") belongs to uid $intruder, who could put another library in its place")
classloaderdump: no folder is safe for the library; name one of your own with agentpath --dir DIR" none

start noexec # the cache on a noexec mount: the home is next
mkdir "$case_dir/noexec"
mount -t tmpfs -o noexec,mode=1777 tmpfs "$case_dir/noexec"
env_vars=("XDG_CACHE_HOME=$case_dir/noexec/cache")
launch
expect 0 "$(re "$case_dir/home/.cache/classloaderdump/")$library" \
  "$(not_using '$XDG_CACHE_HOME/classloaderdump' "$case_dir/noexec/cache/classloaderdump" \
  "$(re "$case_dir/noexec") is mounted noexec, so no library there can be loaded")" ours

start noexec-everywhere # the cache, the home and java.io.tmpdir all on one noexec mount
mount -t tmpfs -o noexec,mode=755 tmpfs "$case_dir/tmp"
mkdir -m 1777 "$case_dir/tmp/tmp"
mkdir -m 700 "$case_dir/tmp/home"
chown "$victim:$victim" "$case_dir/tmp/home"
env_vars=("XDG_CACHE_HOME=$case_dir/tmp/home/.xdg")
options=("-Duser.home=$case_dir/tmp/home" "-Djava.io.tmpdir=$case_dir/tmp/tmp")
launch
noexec_why="$(re "$case_dir/tmp") is mounted noexec, so no library there can be loaded"
expect 1 "" "$(not_using '$XDG_CACHE_HOME/classloaderdump' "$case_dir/tmp/home/.xdg/classloaderdump" "$noexec_why")
$(not_using '~/.cache/classloaderdump' "$case_dir/tmp/home/.cache/classloaderdump" "$noexec_why")
$(not_using "java.io.tmpdir/classloaderdump-$victim" "$case_dir/tmp/tmp/classloaderdump-$victim" "$noexec_why")
classloaderdump: no folder is safe for the library; name one of your own with agentpath --dir DIR" none

for leftover in with without; do
  start "read-only-home-$leftover-leftover" # java.io.tmpdir is next
  if [ "$leftover" = with ]; then
    # An interrupted run: the version's folder is there, its library is not.
    launch
    as "$victim" rm -f "$out"
  fi
  mount --bind "$case_dir/home" "$case_dir/home"
  mount -o remount,bind,ro "$case_dir/home"
  launch
  expect 0 "$(re "$case_dir/tmp/classloaderdump-$victim/")$library" \
    "$(not_using '~/.cache/classloaderdump' "$case_dir/home/.cache/classloaderdump" \
    ".*Read-only file system")" ours
done

start full-home # java.io.tmpdir is next
mount -t tmpfs -o size=64k,mode=700,uid="$victim",gid="$victim" tmpfs "$case_dir/home"
as "$victim" dd if=/dev/zero of="$case_dir/home/filler" bs=4k 2>/dev/null
launch
expect 0 "$(re "$case_dir/tmp/classloaderdump-$victim/")$library" \
  "$(not_using '~/.cache/classloaderdump' "$case_dir/home/.cache/classloaderdump" \
  ".*No space left on device")" ours

start root-owned-cache # left by a sudo run: java.io.tmpdir is next
as "$victim" mkdir -m 700 "$case_dir/home/.cache"
mkdir -m 755 "$case_dir/home/.cache/classloaderdump"
launch
expect 0 "$(re "$case_dir/tmp/classloaderdump-$victim/")$library" \
  "$(not_using '~/.cache/classloaderdump' "$case_dir/home/.cache/classloaderdump" \
  ".*permission denied")" ours

start relative-xdg # ignored, as the XDG Base Directory rules say
env_vars=("XDG_CACHE_HOME=relative")
launch
expect 0 "$(re "$case_dir/home/.cache/classloaderdump/")$library" \
  "classloaderdump: not using \\\$XDG_CACHE_HOME/classloaderdump: XDG_CACHE_HOME is 'relative', not an absolute path" ours

start leftover-temporary # a temporary file of the victim's own, from an interrupted run
launch
folder=$(dirname "$out")
as "$victim" rm -f "$out"
as "$victim" cp "$scratch/jars/intruder.so" "$folder/.libclassloaderdump1234.part"
launch
expect 0 "$(re "$folder")/libclassloaderdump\\.so" "" ours

start empty-dir # not the working folder
arguments=(--dir "")
launch
expect 1 "" "classloaderdump: --dir names no folder" none

start closed-stdout # a path nobody read is no success
close_stdout=yes
launch
expect 1 "" "classloaderdump: cannot write to standard output: .*" none

start os-name # a JVM on another system
options+=(-Dos.name=FreeBSD)
launch
expect 1 "" "classloaderdump: this jar carries libraries for Linux alone, and this JVM runs on FreeBSD" none

echo "agentpath against another account: $passed passed, $failed failed"
[ "$failed" = 0 ]
