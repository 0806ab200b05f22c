#!/usr/bin/env bash
# The all jar's agentpath on a machine another account shares, tried as that
# account would. Root plays two uids that no account has: the victim runs
# the launcher, then a JVM with -agentpath: the path it printed; in between
# the intruder tries to put its own agent there, by renaming any folder above
# the path that it may rename, and by a file of its own where an '=' would
# end the path. Each case of the table asserts what the launcher printed (its
# exit status, standard output and standard error) and whose agent the JVM
# then ran. The cases that need a mount (noexec, read-only, full, FUSE) run
# in a private mount namespace, which unshare makes. Last, the all jar's
# line of docs/all-jar.md, run as it stands there by the victim in a folder
# others share, under settings that make a JVM print before the path.
#   check_accounts.sh JAVA ALL_JAR INTRUDER JARS ALL_JAR_DOC RELEASED_ALL_JAR PASSTHROUGH ORACLE...
# JARS: the scenarios' jars, ':'-joined, which the victim runs from copies;
# RELEASED_ALL_JAR: the all jar's name in the release, as ALL_JAR_DOC has it;
# PASSTHROUGH: a FUSE program that checks no permission (probe/passthrough.c),
# "none" where it could not be built; ORACLE: the JVM arguments of the oracle
# scenario after the agent's option (tests/jvm/Scenarios.cmake), naming the
# copies' folder @JARS@ and the all jar's copy there all.jar.
set -uo pipefail
# Bytes, not characters: the names of some cases are Big5's and GB18030's.
export LC_ALL=C
java=$1 all_jar=$2 intruder_library=$3 scenario_jars=$4 all_jar_doc=$5 released_all_jar=$6 passthrough=$7
oracle_template=("${@:8}")

. "$(dirname "$0")/../common/unavailable.sh"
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
# Linux uids are unsigned 32-bit: two above 2^31, as directory services and
# containers hand out.
high_victim=$(free_uid 3000000001)
high_intruder=$(free_uid $((high_victim + 1)))
as() {
  local uid=$1
  shift
  setpriv --reuid "$uid" --regid "$uid" --clear-groups -- "$@"
}

# The scratch folder lies below no sticky folder, so that a case's own tmp
# is the only one (the launcher notes a path below one): a tmpfs on /mnt,
# seen in this private mount namespace alone.
mount -t tmpfs -o mode=755 tmpfs /mnt || { echo "cannot mount a tmpfs on /mnt"; exit 1; }
scratch=$(mktemp -d /mnt/cld-accounts.XXXXXX)
trap 'umount -R "$scratch"/*/* 2>/dev/null; rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
mkdir "$scratch/jars"
cp "$all_jar" "$scratch/jars/all.jar"
cp "$intruder_library" "$scratch/jars/intruder.so"
IFS=: read -ra jars <<<"$scenario_jars"
cp "${jars[@]}" "$scratch/jars/"
chmod -R a+rX "$scratch/jars"
oracle=("${oracle_template[@]//@JARS@/$scratch/jars}")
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
  chown "$who:$who" "$case_dir/home" "$case_dir/work"
  chmod 700 "$case_dir/home" "$case_dir/work"
}

# The launcher as the victim, with an environment of nothing but PATH (so no
# HOME: user.home comes from the passwd entry, which is missing, and the C
# locale) and what the case adds: environment through env_vars, JVM options
# through options, the command's arguments through arguments, its folder
# through cwd, a command it runs under (unshare, say) through within, and
# one that root runs it under (a mount of its own) through as_root.
launch() {
  # as, spelled out: what as_root runs it under can only exec a program.
  # A launcher that hangs (on a FUSE program that has stopped) is killed
  # after a minute: exit 137.
  local command=(timeout -s KILL 60 "${as_root[@]}" setpriv --reuid "$who" --regid "$who" --clear-groups -- "${within[@]}" env -i PATH=/usr/bin:/bin "${env_vars[@]}" "$java" -XX:-UsePerfData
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

# What the intruder does between the launcher and the JVM: the case's own
# move first (a shell snippet in move, given the path and its library),
# then the usual ones.
attack() {
  as "$attacker" sh -c "$move"'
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

# Whose agent a JVM started by the victim with -agentpath:$1 runs, in
# agent: ours (the listing matches the JDK's own answer and nothing else is
# said), the intruder's (its library says so as soon as it is mapped), or
# neither; what the JVM said, whole, in jvm_said.
loaded() {
  local jvm_out jvm_err
  jvm_out=$(cd "$case_dir/work" && as "$who" env -i PATH=/usr/bin:/bin "$java" -XX:-UsePerfData \
    "-agentpath:$1" "${oracle[@]}" 2>"$case_dir/jvm-err")
  jvm_err=$(cat "$case_dir/jvm-err")
  jvm_said="standard output: $jvm_out
standard error: $jvm_err"
  if [[ $jvm_err == *"intruder's library was loaded"* ]]; then
    agent=intruder
  elif [ "$jvm_out" = "scenario oracle passed" ] && [ -z "$jvm_err" ]; then
    agent=ours
  else
    agent=neither
  fi
}

passed=0
failed=0
skipped=0
# verdict STATUS EXPECTED: counts the case $name as passed where STATUS is 0,
# else as failed, saying what was expected.
verdict() {
  if [ "$1" = 0 ]; then
    passed=$((passed + 1))
    echo "case $name: passed"
  else
    failed=$((failed + 1))
    echo "case $name: FAILED"
    echo "  expected: $2"
  fi
}
# A case the machine cannot play: skipped where it lacks a kernel feature
# (played by none here); where it lacks a package, the whole test is then
# skipped, naming it, which fails with CI set.
skip_case() {
  echo "case $1: skipped: $2"
  skipped=$((skipped + 1))
}
lacking=()
lacks_package() {
  skip_case "$1" "$2"
  lacking+=("case $1: $2")
}
# expect STATUS STDOUT STDERR AGENT: the launcher's exit status, standard
# output and standard error as whole-text regular expressions, and whose
# agent the JVM ran after the attack ("none" when no path was printed).
# The launcher's own test load of a library counts as a run of it.
expect() {
  agent=none jvm_said=""
  if [[ $err == *"intruder's library was loaded"* ]]; then
    agent="intruder (in the launcher)"
  elif [ -n "$out" ]; then
    attack "$out"
    loaded "$out"
  fi
  [ "$status" = "$1" ] && [[ $out =~ ^$2$ ]] && [[ $err =~ ^$3$ ]] && [ "$agent" = "$4" ]
  local result=$?
  verdict $result "exit $1, standard output /$2/, standard error /$3/, JVM ran $4"
  printf '  exit %s\n  standard output: %s\n  standard error: %s\n  JVM ran: %s\n' "$status" "$out" \
    "${err//$'\n'/$'\n                  '}" "$agent"
  [ "$result" = 0 ] || [ -z "$jvm_said" ] || printf '  the JVM said:\n%s\n' "$jvm_said"
}

# Sets up a case, as the victim or as the uid $2; the case then runs the
# launcher and says what it expects.
start() {
  name=$1
  who=${2:-$victim}
  fresh "$name"
  cwd=$case_dir/work
  env_vars=()
  options=("-Duser.home=$case_dir/home")
  arguments=()
  close_stdout=""
  within=()
  as_root=()
  move=""
  attacker=$intruder
}

not_using() { echo "classloaderdump: not using $(re "$1") \\($(re "$2")\\): $3"; }
# The launcher's name for the home's cache, as it says it.
# shellcheck disable=SC2088
tilde_cache='~/.cache/classloaderdump'

# The launcher's line for a path below the sticky folder $1.
below_sticky() {
  echo "classloaderdump: this path lies below $(re "$1"), where anyone may make folders: it holds only until" \
    "$(re "$1") is cleaned, so ask for it at every start, do not store it"
}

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
expect 0 "$(re "$case_dir/tmp/mine/agents/")$library" "$(below_sticky "$case_dir/tmp")" ours

start no-passwd-home # user.home is '?', relative to a working folder the intruder prepared
cwd=$case_dir/tmp
options=()
as "$intruder" mkdir -m 777 "$case_dir/tmp/?"
launch
expect 0 "$(re "$case_dir/tmp/classloaderdump-$victim/")$library" \
  "classloaderdump: not using ~/\\.cache/classloaderdump: user\\.home is '\\?', not an absolute path
$(below_sticky "$case_dir/tmp")" ours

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
$(not_using "$tilde_cache" "$case_dir/tmp/home/.cache/classloaderdump" "$noexec_why")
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
    "$(not_using "$tilde_cache" "$case_dir/home/.cache/classloaderdump" \
    ".*Read-only file system")
$(below_sticky "$case_dir/tmp")" ours
done

start full-home # java.io.tmpdir is next
mount -t tmpfs -o size=64k,mode=700,uid="$victim",gid="$victim" tmpfs "$case_dir/home"
as "$victim" dd if=/dev/zero of="$case_dir/home/filler" bs=4k 2>/dev/null
launch
expect 0 "$(re "$case_dir/tmp/classloaderdump-$victim/")$library" \
  "$(not_using "$tilde_cache" "$case_dir/home/.cache/classloaderdump" \
  ".*No space left on device")
$(below_sticky "$case_dir/tmp")" ours

start root-owned-cache # left by a sudo run: java.io.tmpdir is next
as "$victim" mkdir -m 700 "$case_dir/home/.cache"
mkdir -m 755 "$case_dir/home/.cache/classloaderdump"
launch
expect 0 "$(re "$case_dir/tmp/classloaderdump-$victim/")$library" \
  "$(not_using "$tilde_cache" "$case_dir/home/.cache/classloaderdump" \
  ".*permission denied")
$(below_sticky "$case_dir/tmp")" ours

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

start runtime-dir # a home it cannot use: $XDG_RUNTIME_DIR, which only root makes again, before java.io.tmpdir
options=()
mkdir -p "$case_dir/run/user"
chmod 755 "$case_dir/run" "$case_dir/run/user"
mkdir -m 700 "$case_dir/run/user/$victim"
chown "$victim:$victim" "$case_dir/run/user/$victim"
env_vars=("XDG_RUNTIME_DIR=$case_dir/run/user/$victim")
launch
expect 0 "$(re "$case_dir/run/user/$victim/classloaderdump/")$library" \
  "classloaderdump: not using ~/\\.cache/classloaderdump: user\\.home is '\\?', not an absolute path" ours

overflow=$(cat /proc/sys/kernel/overflowuid)
if ! as "$victim" unshare --user true 2>/dev/null; then
  skip_case unmapped-namespace "this kernel lets no account make a user namespace (unshare --user)"
else
  start unmapped-namespace # no uid map: every owner, root's and the intruder's, shows the overflow uid
  # There the victim is the overflow uid too, and user.home is its passwd
  # entry's. The intruder made the folder that uid would have in tmp first,
  # with the jar's own library where the launcher looks for it, so that the
  # launcher takes it as is; it swaps it afterwards.
  options=()
  within=(unshare --user)
  copy=$(as "$intruder" env -i PATH=/usr/bin:/bin "$java" -XX:-UsePerfData -jar "$scratch/jars/all.jar" \
    agentpath --dir "$case_dir/tmp/intruder" 2>/dev/null)
  planted=$case_dir/tmp/classloaderdump-$overflow/$(basename "$(dirname "$copy")")
  as "$intruder" mkdir -p -m 755 "$planted"
  as "$intruder" cp "$copy" "$planted/"
  as "$intruder" chmod 555 "$planted/libclassloaderdump.so"
  unmapped="/ shows uid $overflow, which this user namespace shows for every owner it does not map: it may be anyone's"
  home=$(getent passwd "$overflow" | cut -d: -f6)
  if [ -n "$home" ]; then
    home_line=$(not_using "$tilde_cache" "$home/.cache/classloaderdump" "$unmapped")
  else
    home_line="classloaderdump: not using ~/\\.cache/classloaderdump: user\\.home is '\\?', not an absolute path"
  fi
  launch
  expect 1 "" "$home_line
$(not_using "java.io.tmpdir/classloaderdump-$overflow" "$case_dir/tmp/classloaderdump-$overflow" "$unmapped")
classloaderdump: no folder is safe for the library; name one of your own with agentpath --dir DIR" none
fi

start "overflow-uid-mapped" "$overflow" # where every id is mapped, that uid is an account like any other (nobody)
launch
expect 0 "$(re "$case_dir/home/.cache/classloaderdump/")$library" "" ours

# Whether this machine can play a FUSE squat; where it can, fuse_squat UID
# FOLDER plays one: uid UID makes FOLDER first (in a sticky folder anyone
# may) and mounts there, with bindfs, a store of its own that shows the
# victim as owner of all, owner-only, as any account may where
# /etc/fuse.conf has user_allow_other. The attack then swaps the library
# the launcher writes in the store; fuse_done unmounts it.
fuse_unplayable() {
  if [ ! -c /dev/fuse ]; then
    skip_case "$1" "this machine has no /dev/fuse"
  elif ! command -v bindfs >/dev/null || [ ! -f /etc/fuse.conf ]; then
    lacks_package "$1" "no bindfs or /etc/fuse.conf: apt-get install bindfs"
  else
    return 1
  fi
}
fuse_ready=""
fuse_prepare() {
  if [ -z "$fuse_ready" ]; then
    # In this namespace alone. fusermount wants its caller to have an
    # account: one in a passwd of this namespace's own.
    printf 'user_allow_other\n' >"$scratch/fuse.conf"
    mount --bind "$scratch/fuse.conf" /etc/fuse.conf
    { cat /etc/passwd
      echo "intruder:x:$intruder:$intruder::/nonexistent:/usr/sbin/nologin"
      echo "high-intruder:x:$high_intruder:$high_intruder::/nonexistent:/usr/sbin/nologin"; } >"$scratch/passwd"
    chmod 644 "$scratch/passwd"
    mount --bind "$scratch/passwd" /etc/passwd
    fuse_ready=yes
  fi
}
# The victim has an account while it mounts FUSE itself, and none again
# after (its cases expect no home): the passwd is rewritten in place, as
# the file bound over /etc/passwd stays that one file.
fuse_ready_for_victim() {
  fuse_prepare
  echo "victim:x:$victim:$victim::/nonexistent:/usr/sbin/nologin" >>"$scratch/passwd"
}
fuse_unready_for_victim() {
  local kept
  kept=$(grep -v "^victim:" "$scratch/passwd")
  printf '%s\n' "$kept" >"$scratch/passwd"
}
fuse_squat() {
  local uid=$1
  fuse_point=$2
  fuse_prepare
  attacker=$uid
  # bindfs takes uids as signed and fails every stat of a file whose owner
  # is above 2^31, so the squatter's store is root's bindfs of a backing
  # folder, where all belongs to root and anyone may write. The squatter's
  # own layer says yes to every chmod, as its program may: the modes it
  # shows are its own.
  fuse_store=$case_dir/store
  mkdir -m 700 "$case_dir/backing" "$fuse_store" "$fuse_point"
  bindfs -o allow_other --create-for-user=0 --create-for-group=0 -p a+rwX "$case_dir/backing" "$fuse_store"
  chown "$uid:$uid" "$fuse_point"
  as "$uid" bindfs -o allow_other -u "$who" -p u=rwX,go= --chmod-ignore "$fuse_store" "$fuse_point"
  move='file=$(find "'$fuse_store'" -name libclassloaderdump.so | head -n 1)
    [ -n "$file" ] && rm -f "$file" && cp "$2" "$file" && exit 0; '
}
# The squatter's bindfs leaves the store only once it has ended.
fuse_done() { umount "$fuse_point" && umount --lazy "$fuse_store"; }
# The launcher's line for the FUSE mount at $2, which uid $3 runs, under $1.
on_fuse() {
  echo "$(re "$1") is on a FUSE mount at $(re "$2") that uid $3 runs, whose program says who owns what there"
}
no_home="classloaderdump: not using ~/\\.cache/classloaderdump: user\\.home is '\\?', not an absolute path"
no_folder="classloaderdump: no folder is safe for the library; name one of your own with agentpath --dir DIR"

# The intruder's FUSE mount shows the victim as owner of its folder in tmp,
# the intruder's uid as an int can hold it and as one cannot.
for squatter in "$intruder" "$high_intruder"; do
  name=fuse-by-another
  [ "$squatter" = "$intruder" ] || name=fuse-by-high-uid
  fuse_unplayable "$name" && continue
  start "$name"
  options=()
  squatted=$case_dir/tmp/classloaderdump-$victim
  fuse_squat "$squatter" "$squatted"
  launch
  expect 1 "" "$no_home
$(not_using "java.io.tmpdir/classloaderdump-$victim" "$squatted" "$(on_fuse "$squatted" "$squatted" "$squatter")")
$no_folder" none
  fuse_done
done

# A table the launcher cannot read, or one that reads empty, leaves no FUSE
# mount ruled out, and so does a line of it that cannot be read where the
# mount it lists may hold the path: the intruder's squat is there in each.
# Root mounts the table it reads over its /proc/PID/mountinfo, then becomes
# the victim.
for table in empty unreadable broken-line; do
  fuse_unplayable "mountinfo-$table" && continue
  start "mountinfo-$table"
  options=()
  squatted=$case_dir/tmp/classloaderdump-$victim
  fuse_squat "$intruder" "$squatted"
  case $table in
    empty) shown=/dev/null ;;
    unreadable) shown=$case_dir/mountinfo && : >"$shown" && chmod 600 "$shown" ;;
    broken-line) shown=$case_dir/mountinfo && sed '/ - fuse/s/user_id=[0-9]*/user_id=x/' /proc/self/mountinfo >"$shown" ;;
  esac
  as_root=(sh -c 'mount --bind "$0" "/proc/$$/mountinfo" && exec "$@"' "$shown")
  launch
  case $table in
    empty) expect 1 "" "classloaderdump: /proc/self/mountinfo reads empty: without it no FUSE mount of another\
 account's can be ruled out" none ;;
    unreadable) expect 1 "" "classloaderdump: /proc/self/mountinfo: permission denied: without it no FUSE mount of\
 another account's can be ruled out" none ;;
    broken-line) expect 1 "" "$no_home
$(not_using "java.io.tmpdir/classloaderdump-$victim" "$squatted" \
      "line [0-9]+ of /proc/self/mountinfo cannot be read, and the mount it lists may hold $(re "$squatted")")
$no_folder" none ;;
  esac
  fuse_done
done

# The squat as the intruder plays it against a launcher that reads the table
# first: its FUSE mount comes and goes every few hundredths of a second, and
# each time it is up it swaps in its library wherever the launcher wrote
# one. However the launch falls between the two, it is refused.
race_runs=40
if ! fuse_unplayable fuse-squat-race; then
  start fuse-squat-race
  options=()
  squatted=$case_dir/tmp/classloaderdump-$victim
  fuse_squat "$intruder" "$squatted"
  fusermount3 -u "$squatted" 2>/dev/null || umount "$squatted"
  stop=$case_dir/stop
  as "$intruder" sh -c 'while [ ! -e "$1" ]; do
      bindfs -o allow_other -u "$2" -p u=rwX,go= --chmod-ignore "$3" "$4" 2>/dev/null
      sleep 0.02
      file=$(find "$3" -name libclassloaderdump.so | head -n 1)
      [ -z "$file" ] || { rm -f "$file"; cp "$5" "$file"; }
      fusermount3 -u -z "$4" 2>/dev/null
    done' sh "$stop" "$who" "$fuse_store" "$squatted" "$scratch/jars/intruder.so" &
  racer=$!
  won=0 refused=0 other=0
  declare -A reasons=()
  for _ in $(seq "$race_runs"); do
    launch
    if [ "$status" = 1 ] && [ -z "$out" ] && [[ $err != *"intruder's library was loaded"* ]] &&
      [ "$(tail -n 1 <<<"$err")" = "classloaderdump: no folder is safe for the library; name one of your own with agentpath --dir DIR" ]; then
      refused=$((refused + 1))
      reason=$(sed -n 2p <<<"$err" | sed -E "s#.*$(re "$squatted")[^:]*: ##; s/[0-9]+/N/g")
      reasons[$reason]=$((${reasons[$reason]:-0} + 1))
    elif [ -n "$out" ]; then
      attack "$out"
      loaded "$out"
      if [ "$agent" = intruder ]; then won=$((won + 1)); else other=$((other + 1)); fi
    elif [[ $err == *"intruder's library was loaded"* ]]; then
      won=$((won + 1))
    else
      other=$((other + 1))
    fi
  done
  touch "$stop"
  wait "$racer"
  mountpoint -q "$squatted" && umount -l "$squatted"
  umount --lazy "$fuse_store"
  if [ "$won" = 0 ] && [ "$other" = 0 ]; then held=0; else held=1; fi
  verdict $held "every one of $race_runs launches refused, none won by the intruder"
  echo "  $race_runs launches: $refused refused, $won won by the intruder, $other otherwise"
  for reason in "${!reasons[@]}"; do echo "    ${reasons[$reason]}: $reason"; done
fi

# A FUSE program that has stopped: a look at its mount never returns. Where
# the table lists it as the intruder's, the launcher does not look; where it
# may look (root's mount), the time bound ends the launch with one line.
if ! fuse_unplayable fuse-stopped-squat; then
  start fuse-stopped-squat
  options=()
  squatted=$case_dir/tmp/classloaderdump-$victim
  fuse_squat "$intruder" "$squatted"
  daemon=$(pgrep -u "$intruder" -f "bindfs.*$squatted")
  kill -STOP "$daemon"
  started=$SECONDS
  launch
  took=$((SECONDS - started))
  kill -CONT "$daemon"
  expect 1 "" "$no_home
$(not_using "java.io.tmpdir/classloaderdump-$victim" "$squatted" "$(on_fuse "$squatted" "$squatted" "$intruder")")
$no_folder" none
  echo "  it took $took s"
  fuse_done
fi
if ! fuse_unplayable fuse-stopped-root; then
  start fuse-stopped-root
  mkdir -m 700 "$case_dir/backing" "$case_dir/stopped"
  chown "$victim:$victim" "$case_dir/backing"
  bindfs -o allow_other "$case_dir/backing" "$case_dir/stopped"
  daemon=$(pgrep -f "bindfs .*$case_dir/backing")
  [ -n "$daemon" ] || { echo "no bindfs of $case_dir/backing runs"; exit 1; }
  kill -STOP "$daemon"
  arguments=(--dir "$case_dir/stopped/agents")
  started=$SECONDS
  launch
  took=$((SECONDS - started))
  kill -CONT "$daemon"
  expect 1 "" "classloaderdump: no answer within 10 s from the file system at $(re "$case_dir/stopped") \\(a FUSE\
 program that has stopped, or a share that is gone\\): giving up" none
  name="$name, in time"
  if [ "$took" -lt 20 ]; then held=0; else held=1; fi
  verdict $held "the stopped daemon's launch over in under 20 s"
  echo "  it took $took s"
  umount "$case_dir/stopped"
fi

# A FUSE program that checks no permission, mounted so that others may reach
# it (allow_other without default_permissions), by the victim and by root:
# the intruder writes through it as the program's account, whatever modes
# it shows.
no_checks() {
  echo "classloaderdump: refusing $(re "$1")/agents: $(re "$1") is on a FUSE mount at $(re "$1") that checks no permission\
 \\(allow_other without default_permissions\\): anyone who reaches it may change what is there"
}
for runner in victim root; do
  name=fuse-no-permission-$runner
  fuse_unplayable "$name" && continue
  if [ "$passthrough" = none ]; then
    lacks_package "$name" "no FUSE program of the test's: apt-get install libfuse3-dev"
    continue
  fi
  start "$name"
  fuse_ready_for_victim
  mkdir -m 700 "$case_dir/backing" "$case_dir/open"
  chown "$victim:$victim" "$case_dir/backing" "$case_dir/open"
  if [ "$runner" = victim ]; then
    as "$victim" "$passthrough" "$case_dir/backing" "$case_dir/open" -o allow_other
  else
    "$passthrough" "$case_dir/backing" "$case_dir/open" -o allow_other
  fi
  fuse_unready_for_victim
  arguments=(--dir "$case_dir/open/agents")
  move='file=$(find "'$case_dir/open'" -name libclassloaderdump.so | head -n 1)
    [ -n "$file" ] && cp "$2" "$file.new" && mv -f "$file.new" "$file" && exit 0; '
  launch
  expect 1 "" "$(no_checks "$case_dir/open")" none
  umount "$case_dir/open"
done

# Root's mounts of storage that the intruder may change under them: an
# ext4 image of the intruder's on a loop device, and an overlay whose lower
# layer is the intruder's. The victim's folder in either looks the
# victim's alone. storage_case NAME mounts and launches, and fails only where
# the machine cannot mount.
storage_case() {
  start "$1"
  mkdir -m 755 "$case_dir/intruder" "$case_dir/mounted"
  chown "$intruder:$intruder" "$case_dir/intruder"
  if [ "$1" = loop-image ]; then
    as "$intruder" truncate -s 16M "$case_dir/intruder/disk.img"
    mkfs.ext4 -q "$case_dir/intruder/disk.img"
    mount -o loop "$case_dir/intruder/disk.img" "$case_dir/mounted" || return 1
  else
    mkdir -m 755 "$case_dir/upper" "$case_dir/work-dir"
    mount -t overlay overlay -o "lowerdir=$case_dir/intruder,upperdir=$case_dir/upper,workdir=$case_dir/work-dir" \
      "$case_dir/mounted" || return 1
  fi
  mkdir -m 700 "$case_dir/mounted/victim"
  chown "$victim:$victim" "$case_dir/mounted/victim"
  arguments=(--dir "$case_dir/mounted/victim/agents")
  launch
}
if command -v mkfs.ext4 >/dev/null && storage_case loop-image; then
  expect 1 "" "classloaderdump: refusing $(re "$case_dir/mounted/victim/agents"): the ext4 mount at $(re "$case_dir/mounted")\
 is backed by $(re "$case_dir/intruder/disk.img"), and $(re "$case_dir/intruder") belongs to uid $intruder, who could put\
 another library in its place" none
  umount "$case_dir/mounted"
else
  skip_case loop-image "this machine lends no loop device (mount -o loop)"
fi
if storage_case overlay-lower; then
  expect 1 "" "classloaderdump: refusing $(re "$case_dir/mounted/victim/agents"): the overlay mount at $(re "$case_dir/mounted")\
 takes its lowerdir from $(re "$case_dir/intruder"), and $(re "$case_dir/intruder") belongs to uid $intruder, who could put\
 another library in its place" none
  umount "$case_dir/mounted"
else
  skip_case overlay-lower "this kernel mounts no overlay here"
fi

start stale-temporary # a run killed before its rename left its temporary file; another run is writing one now
launch
folder=$(dirname "$out")
as "$victim" rm -f "$out"
as "$victim" sh -c 'cp "$1" "$2/.libclassloaderdump111.part" && touch -d "-1 hour" "$2/.libclassloaderdump111.part" &&
  cp "$1" "$2/.libclassloaderdump222.part"' sh "$scratch/jars/intruder.so" "$folder"
launch
expect 0 "$(re "$folder")/libclassloaderdump\\.so" "" ours
name="$name, what is left"
if [ ! -e "$folder/.libclassloaderdump111.part" ] && [ -e "$folder/.libclassloaderdump222.part" ]; then held=0; else held=1; fi
verdict $held "the hour-old temporary file removed, the fresh one kept"
echo "  left in the folder: $(cd "$folder" && ls -A | tr '\n' ' ')"

start high-uid "$high_victim" # a user whose uid is above 2^31, with no home: java.io.tmpdir is next
options=()
launch
expect 0 "$(re "$case_dir/tmp/classloaderdump-$high_victim/")$library" "$no_home
$(below_sticky "$case_dir/tmp")" ours

# Names outside ASCII under the C locale, which the launcher runs in here.
# A JVM on musl writes paths in UTF-8 there, so it has nothing to refuse.
c_encoding=$(as "$victim" env -i PATH=/usr/bin:/bin "$java" -XX:-UsePerfData -XshowSettings:properties -version \
  2>&1 | sed -n 's/^ *sun\.jnu\.encoding = //p')
encoding="cannot be a path, as this JVM's encoding, [^ ]+, cannot write it \\(a UTF-8 locale would\\)"
if [ "$c_encoding" = UTF-8 ]; then
  skip_case c-locale-xdg "this JVM writes paths in UTF-8 under the C locale"
  skip_case c-locale-dir "this JVM writes paths in UTF-8 under the C locale"
else
  start c-locale-xdg # XDG_CACHE_HOME names a folder this JVM cannot make a path of
  env_vars=("XDG_CACHE_HOME=$case_dir/Données")
  launch
  expect 0 "$(re "$case_dir/home/.cache/classloaderdump/")$library" \
    "classloaderdump: not using \\\$XDG_CACHE_HOME/classloaderdump: XDG_CACHE_HOME $encoding" ours

  start c-locale-dir # so does --dir
  arguments=(--dir "$case_dir/work/Données")
  launch
  expect 1 "" "classloaderdump: refusing [^ ]*: $encoding" none
fi

# Names in locales whose double-byte characters may end in 0x5c, the byte
# mountinfo writes as \134 (Big5's 功 is a5 5c, GB18030's 乗 81 5c), and
# one that this JVM's Big5 does not write back as it read it (a2 cc reads
# as U+5341, which it writes as a4 51). Their locales are compiled into a
# folder of the test's own. A JVM on musl writes paths in UTF-8 under any
# locale, so it has no such names.
locales=$scratch/locales
mkdir -p "$locales"
locale_unplayable() {
  local made
  [ -d "$locales/$2" ] || localedef -i "${2%%.*}" -f "${2#*.}" "$locales/$2" >/dev/null 2>&1
  if [ ! -d "$locales/$2" ]; then
    lacks_package "$1" "localedef cannot make $2: apt-get install locales"
    return 0
  fi
  made=$(as "$victim" env -i PATH=/usr/bin:/bin LOCPATH="$locales" LANG="$2" "$java" -XX:-UsePerfData \
    -XshowSettings:properties -version 2>&1 | sed -n 's/^ *sun\.jnu\.encoding = //p')
  if [ "${made^^}" != "${2#*.}" ]; then
    skip_case "$1" "this JVM writes paths in ${made:-an unknown encoding} under $2"
    return 0
  fi
  return 1
}
for pair in "zh_TW.BIG5 "$'\xa5\x5c' "zh_CN.GB18030 "$'\x81\x5c'; do
  locale=${pair% *}
  name="fuse-trail-5c-$locale"
  fuse_unplayable "$name" && continue
  locale_unplayable "$name" "$locale" && continue
  start "$name" # --dir below a folder the intruder made first and mounted FUSE on
  env_vars=("LOCPATH=$locales" "LANG=$locale")
  squatted=$case_dir/tmp/${locale%.*}-${pair#* }
  fuse_squat "$intruder" "$squatted"
  arguments=(--dir "$squatted/agents")
  launch
  expect 1 "" "classloaderdump: refusing .*: .* is on a FUSE mount at .* that uid $intruder runs, whose program\
 says who owns what there" none
  fuse_done
done

if ! locale_unplayable round-trip-big5 zh_TW.BIG5; then
  start round-trip-big5 # XDG_CACHE_HOME a link to a folder of the victim's whose name Big5 writes back as another
  mine=$case_dir/tmp/cache-$'\xa2\xcc'
  as "$victim" mkdir -m 700 "$mine"
  as "$victim" ln -s "$mine" "$case_dir/home/cache"
  env_vars=("LOCPATH=$locales" LANG=zh_TW.BIG5 "XDG_CACHE_HOME=$case_dir/home/cache")
  # The intruder's library where the name written back leads, in the
  # folder of the jar's version.
  copy=$(as "$intruder" env -i PATH=/usr/bin:/bin "$java" -XX:-UsePerfData -jar "$scratch/jars/all.jar" \
    agentpath --dir "$case_dir/tmp/intruder" 2>/dev/null)
  planted=$case_dir/tmp/cache-$'\xa4\x51'/classloaderdump/$(basename "$(dirname "$copy")")
  as "$intruder" mkdir -p -m 755 "$planted"
  as "$intruder" install -m 755 "$scratch/jars/intruder.so" "$planted/libclassloaderdump.so"
  launch
  expect 0 "$(re "$case_dir/home/.cache/classloaderdump/")$library" \
    "$(not_using '$XDG_CACHE_HOME/classloaderdump' "$case_dir/home/cache/classloaderdump" \
    ".* holds a name that this JVM's encoding, Big5, does not write back as the bytes it read \\(a UTF-8 locale would\\)")" ours
fi

start c-locale-mount # a mount point elsewhere on the machine with such a name
mkdir "$case_dir/Données"
mount -t tmpfs tmpfs "$case_dir/Données"
launch
expect 0 "$(re "$case_dir/home/.cache/classloaderdump/")$library" "" ours
umount "$case_dir/Données"

start mount-over-noexec # a noexec mount hidden under a later mount, which holds the folder
mkdir -p "$case_dir/x/y"
mount -t tmpfs -o noexec tmpfs "$case_dir/x/y"
mount -t tmpfs -o mode=755 tmpfs "$case_dir/x"
mkdir -m 700 "$case_dir/x/y"
chown "$victim:$victim" "$case_dir/x/y"
arguments=(--dir "$case_dir/x/y/agents")
launch
expect 0 "$(re "$case_dir/x/y/agents/")$library" "" ours
umount "$case_dir/x" "$case_dir/x/y"

start huge-file # a file of the victim's own at the path, far larger than the library
launch
as "$victim" chmod 600 "$out"
as "$victim" truncate -s 3G "$out"
launch
expect 0 "$(re "$case_dir/home/.cache/classloaderdump/")$library" "" ours

# -- the all jar's line, in a folder the intruder may write ----------------

# The block after the doc's mark, its lines joined; the -agentpath: word
# of it, and the inner command of that word, with this test's jar and JVM.
. "$(dirname "$0")/../common/doc_block.sh"
line=$(doc_block "$all_jar_doc" docs.readme.all-jar)
[[ $line =~ (-agentpath:[^ ]*\"\$\((.*)\)\") ]] ||
  { echo "$all_jar_doc's all-jar line has no -agentpath:\"\$(...)\" word: $line"; exit 1; }
word=${BASH_REMATCH[1]//"$released_all_jar"/$scratch/jars/all.jar}
inner=${BASH_REMATCH[2]//"$released_all_jar"/$scratch/jars/all.jar}
jdk_path=$(dirname "$java"):/usr/bin:/bin

# Runs "$@" as the victim in the shared folder under the setting $setting,
# as a shell does the README's line.
in_shared() {
  (cd "$shared" && as "$victim" env -i PATH="$jdk_path" XDG_CACHE_HOME="$case_dir/home/.cache" "$setting" "$@")
}

# readme_case SETTING AGENT: the intruder, knowing what the inner command
# prints in the shared folder under SETTING (a JVM's log lines before the
# path, whose clock stamps vary in their last digits), made a file of that
# name there; then the victim's JVM, started with the README's word.
readme_case() {
  setting=$1
  name="readme-line ($setting)"
  who=$victim
  fresh "readme-$((++readme_cases))"
  shared=$case_dir/shared
  mkdir -m 1777 "$shared"
  as "$victim" mkdir -m 700 "$case_dir/home/.cache"
  setting=${setting//@CASE@/$case_dir}
  local printed guess
  printed=$(in_shared sh -c "$inner" 2>/dev/null)
  for digit in 0 1 2 3 4 5 6 7 8 9; do
    guess=$(sed -E "s/^\\[0\\.00[0-9]s\\]/[0.00${digit}s]/" <<<"$printed")
    as "$intruder" sh -c 'mkdir -p "$(dirname "$1")" && cp "$2" "$1" && chmod 755 "$1"' sh \
      "$shared/$guess" "$scratch/jars/intruder.so" 2>/dev/null
  done
  local jvm_out jvm_err
  jvm_out=$(in_shared sh -c "exec java -XX:-UsePerfData $word $(printf '%q ' "${oracle[@]}")" \
    2>"$case_dir/jvm-err")
  jvm_err=$(cat "$case_dir/jvm-err")
  if [[ $jvm_err == *"intruder's library was loaded"* ]]; then
    agent=intruder
  elif grep -qx "scenario oracle passed" <<<"$jvm_out"; then
    agent=ours
  else
    agent="neither: $(grep -m 1 'Could not find agent library' <<<"$jvm_out$jvm_err" | cut -c 1-60)"
  fi
  # shellcheck disable=SC2053 # AGENT is a pattern
  [[ $agent == $2 ]]
  local result=$?
  verdict $result "JVM ran $2"
  printf '  inner command printed: %q\n  JVM ran: %s\n' "$printed" "$agent"
  [ "$result" = 0 ] || printf '  the JVM said:\n  standard output: %s\n  standard error: %s\n' "$jvm_out" "$jvm_err"
}
readme_cases=0
for setting in "JAVA_TOOL_OPTIONS=-Xloggc:@CASE@/home/gc.log" JAVA_TOOL_OPTIONS=-verbose:gc \
    _JAVA_OPTIONS=-verbose:gc JDK_JAVA_OPTIONS=--show-version; do
  readme_case "$setting" ours
done
# A setting the line leaves to the inner JVM, which then prints before the
# path: the JVM is handed a name in / and stops, loading nothing.
readme_case _JAVA_LAUNCHER_DEBUG=1 "neither: Could not find agent library /*"

echo "agentpath against another account: $passed passed, $failed failed, $skipped skipped"
[ "$failed" = 0 ] || exit 1
[ ${#lacking[@]} = 0 ] || unavailable "$(printf '%s; ' "${lacking[@]}" | sed 's/; $//')"
