# shellcheck shell=bash
# What every recipe of the lab shares: Debian's facts, the cache and its
# marks, apt with a configuration of its own, and the steps of a build.
# Sourced by lab/provision and by each recipe, never run. Each function
# takes what it uses as arguments and gives its results as NAME=VALUE lines
# (read with answers) or as plain output; it stops the run with status 3
# (unavailable) or 2 (wrong). What it sets for the recipes: lab_dir, cache
# and build_arch, constants of the run.

# The tools' output is read: they speak C.
export LC_ALL=C

lab_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tables.sh
source "$lab_dir/tables.sh"
cache="${CLD_DEBIAN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/classloaderdump/debian}"
# The lists of a suite are fetched again once they are older than this.
lists_max_age_hours=24

# Progress goes to standard error; standard output carries only the answer.
note() { printf '%s\n' "$*" >&2; }
# What cannot be had here: one line, and the status that says so.
unavailable() { printf '%s\n' "$*" >&2; exit 3; }
# A question the lab has no answer to: one line, and the status that says so.
wrong() { printf '%s\n' "$*" >&2; exit 2; }
answer() { printf '%s=%s\n' "$1" "$2"; }
# answers NAME TEXT: the values NAME has in TEXT's NAME=VALUE lines, one a
# line, in order: the one reader of an answer.
answers() { awk -v name="$1=" 'index($0, name) == 1 { print substr($0, length(name) + 1) }' <<<"$2"; }

# cell ARCH COLUMN: a cell of the processor table; a wrong question where the
# table has no such arch or column.
cell() {
  local value status=0
  value=$(table_cell "$1" "$2") || status=$?
  case $status in
    0) printf '%s' "$value" ;;
    4) wrong "lab: the processor table has no column $2" ;;
    *) wrong "lab: '$1' is no arch of the processor table" ;;
  esac
}

# known ARCH: a wrong question where the table has no such arch
# (musl-linux-<arch> being <arch>'s musl).
known() { cell "${1#musl-linux-}" arch >/dev/null; }

# debian ARCH VARIABLE: what dpkg-architecture knows of a Debian arch
# (DEB_HOST_GNU_TYPE, DEB_HOST_MULTIARCH), musl-linux-*
# included. It warns that the build's compiler is not that arch's: it is not
# meant to be.
debian() {
  need "what Debian calls $1" dpkg-architecture
  local value
  value=$(dpkg-architecture -a "$1" -q "$2" 2>/dev/null) && [ -n "$value" ] ||
    wrong "lab: dpkg-architecture knows no $2 of $1"
  printf '%s' "$value"
}

command -v dpkg >/dev/null || unavailable "lab: needs dpkg, Debian's package manager: the lab fetches from Debian's archive"
build_arch=$(dpkg --print-architecture)

# native ARCH: whether a program of ARCH runs here without qemu.
native() {
  [ "$1" = "$build_arch" ] && return 0
  local on
  on=$(cell "$1" native_on)
  [[ " $on " == *" $build_arch "* ]]
}

# runner WHAT ARCH ROOT: LAUNCHER lines, the words that start a program of
# ARCH here whose libraries lie below ROOT: none where it runs natively, else
# qemu-user's for it (unavailable where that is missing).
runner() {
  native "$2" && return 0
  local qemu
  qemu=$(cell "$2" qemu)
  need "$1 (to run it)" "$qemu"
  answer LAUNCHER "$(command -v "$qemu")"
  answer LAUNCHER -L
  answer LAUNCHER "$3"
}

# need WHAT PROGRAM...: unavailable, naming every program that is missing and
# the package that brings it.
need() {
  local what=$1 program missing=()
  shift
  for program in "$@"; do
    command -v "$program" >/dev/null || missing+=("needs $program: apt-get install $(package_of "$program")")
  done
  [ ${#missing[@]} -eq 0 ] || unavailable "$what: $(printf '%s; ' "${missing[@]}" | sed 's/; $//')"
}

# Cache marks: a file .cld-state in a folder, written last, that says "done"
# and what the folder holds, or "failed" and why.
#   state FOLDER HOLDS: prints done, failed or nothing
state() {
  [ -f "$1/.cld-state" ] || return 0
  local mark
  mark=$(cat "$1/.cld-state")
  if [ "$mark" = "done $2" ]; then
    echo "done"
  elif [[ "$mark" == failed* ]]; then
    echo failed
  fi
}
# mark FOLDER done|failed TEXT
mark() { printf '%s %s\n' "$2" "$3" >"$1/.cld-state"; }

# lock FILE [SECONDS]: holds the lock on FILE until unlock FILE or the
# process's end: one apt run or one build at a time per machine, a second
# one waits.
declare -A locks
lock() {
  local descriptor
  mkdir -p "$(dirname "$1")"
  exec {descriptor}>"$1"
  flock -w "${2:-1800}" "$descriptor" || unavailable "lab: $1 stayed locked for ${2:-1800} s"
  locks[$1]=$descriptor
}
unlock() {
  local descriptor=${locks[$1]}
  exec {descriptor}>&-
  unset "locks[$1]"
}

# The archive the machine's apt fetches its main suite from.
mirror() {
  apt-cache policy 2>/dev/null | sed -nE 's|^ *[0-9]+ ([a-z]+://[^ ]+) [a-z]+/main .*|\1|p' | head -n 1
}

# apt_options WHAT SUITE ARCH|source: the options, one a line, of an apt
# configuration of its own under the cache (sources, lists, cache, an empty
# dpkg status), so that the system's sources, architectures and packages are
# never touched. Downloads are checked against Debian's archive keyring.
# Run with the cache's lock held.
apt_options() {
  local what=$1 suite=$2 arch=$3 archive type=deb
  archive=$(mirror)
  [ -n "$archive" ] || unavailable "$what: no Debian archive in apt's sources"
  [ "$arch" = source ] && type="deb-src"
  local dir="$cache/apt/$suite-$arch"
  mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
  echo "$type [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive $suite main" >"$dir/sources.list"
  [ -f "$dir/status" ] || : >"$dir/status"
  local options=(-o "Dir::Etc::sourcelist=$dir/sources.list" -o "Dir::Etc::sourceparts=-"
    -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache"
    -o "Dir::State::status=$dir/status" -o "Debug::NoLocking=1" -qq)
  [ "$arch" = source ] || options+=(-o "APT::Architecture=$arch" -o "APT::Architectures::=$arch")
  # Root's downloads drop to the _apt user, who cannot write into root's
  # cache; a user's own apt run needs no such setting.
  [ "$(id -u)" != 0 ] || options+=(-o "APT::Sandbox::User=root")
  printf '%s\n' "${options[@]}"
}

# apt_refresh WHAT SUITE ARCH|source: refreshes apt_options' lists where they
# are older than lists_max_age_hours; prints nothing, or, where the refresh
# failed, apt's first line that says why. Run with the cache's lock held.
apt_refresh() {
  local dir="$cache/apt/$2-$3" options list
  mapfile -t options < <(apt_options "$@")
  # Where it could not make them, it said why.
  [ ${#options[@]} -gt 0 ] || exit 3
  list=$(find "$dir/lists" -maxdepth 1 \( -name '*_Packages*' -o -name '*_Sources*' \) -mmin -$((lists_max_age_hours * 60)) | head -n 1)
  [ -z "$list" ] || return 0
  note "Debian fetch: refreshing $2 lists $3"
  # apt-get update ends with 0 when the archive cannot be reached, and
  # says so only in its warnings: those count as a failure too.
  local errors status=0 failed
  errors=$(apt-get "${options[@]}" update 2>&1 >/dev/null) || status=$?
  failed=$(grep -m 1 -E '^(E:|W: (Failed to fetch|Some index files failed))' <<<"$errors" || true)
  if [ "$status" != 0 ] || [ -n "$failed" ]; then
    note "Debian fetch: apt-get update failed, going on with the lists at hand: $errors"
    printf '%s\n' "${failed:-$(head -n 1 <<<"$errors")}"
  fi
}

# candidate WHAT SUITE ARCH|source PACKAGE: the version of PACKAGE (a source
# package for source) that SUITE's archive has, or nothing where it has none;
# unavailable where the lists could not be fetched to ask.
candidate() {
  local what=$1 suite=$2 arch=$3 package=$4 failure version
  lock "$cache/.lock"
  failure=$(apt_refresh "$what" "$suite" "$arch") || exit $?
  local options
  mapfile -t options < <(apt_options "$what" "$suite" "$arch")
  [ ${#options[@]} -gt 0 ] || exit 3
  if [ "$arch" = source ]; then
    version=$(apt-cache "${options[@]}" showsrc --only-source "$package" 2>/dev/null | sed -n 's/^Version: //p' | head -n 1)
  else
    version=$(apt-cache "${options[@]}" policy "$package" 2>/dev/null | sed -n 's/^ *Candidate: //p')
    [ "$version" != "(none)" ] || version=""
  fi
  unlock "$cache/.lock"
  [ -n "$version" ] || [ -z "$failure" ] ||
    unavailable "$what: the package lists could not be fetched ($failure): apt-get update needs the network, and for a suite whose lists are old the machine's own apt settings"
  printf '%s' "$version"
}

# download WHAT SUITE ARCH|source FOLDER COMMAND...: runs apt-get COMMAND
# in a new folder that then becomes FOLDER. Run with the cache's lock held.
download() {
  local what=$1 suite=$2 arch=$3 folder=$4 options errors
  shift 4
  mapfile -t options < <(apt_options "$what" "$suite" "$arch")
  [ ${#options[@]} -gt 0 ] || exit 3
  rm -rf "$folder.download" "$folder"
  mkdir -p "$folder.download"
  errors=$(cd "$folder.download" && apt-get "${options[@]}" "$@" 2>&1 >/dev/null) || {
    rm -rf "$folder.download"
    unavailable "$what: download failed ($(head -n 1 <<<"$errors")): check the network, then try again"
  }
  mv "$folder.download" "$folder"
}

# fetch WHAT SUITE ARCH PACKAGE...: the packages unpacked into
# <cache>/<suite>-<arch>/<first>_<version>/, keyed by the first one's version,
# so that a second run reuses them and a new version lands beside the old.
# Gives FOLDER and VERSION. Absolute links inside (the packages' links into
# /etc) point into the folder, and the folder's mark names its place: what is
# unpacked there names it (those links, programs the jdk recipe adapts), so a
# cache moved elsewhere is fetched again. The cache's lock is held from the
# look at the mark to the new mark, so runs that fetch the same packages at
# once fetch them once.
fetch() {
  local what=$1 suite=$2 arch=$3
  shift 3
  local version
  version=$(candidate "$what" "$suite" "$arch" "$1") || exit $?
  [ -n "$version" ] || unavailable "$what: the archive has no $1:$arch"
  local folder="$cache/$suite-$arch/${1}_${version//[^A-Za-z0-9.+~-]/_}" holds
  holds="$(IFS=';'; echo "$*") $version $arch, unpacked in $folder"
  lock "$cache/.lock"
  if [ "$(state "$folder" "$holds")" != "done" ]; then
    note "Debian fetch: downloading $1:$arch $version from Debian $suite"
    download "$what" "$suite" "$arch" "$folder.debs" download "$1=$version" "${@:2}"
    rm -rf "$folder" "$folder.unpack"
    mkdir -p "$folder.unpack"
    local deb
    for deb in "$folder.debs"/*.deb; do
      dpkg -x "$deb" "$folder.unpack" || { rm -rf "$folder.unpack"; unavailable "$what: cannot unpack $deb"; }
    done
    rm -rf "$folder.debs"
    local link target
    while IFS= read -r -d '' link; do
      target=$(readlink "$link")
      [[ "$target" == "$folder/"* ]] || ln -sfn "$folder$target" "$link"
    done < <(find "$folder.unpack" -type l -lname '/*' -print0)
    # Merged-/usr suites ship everything under usr/; programs and the loader
    # still name /lib and /bin.
    local top
    for top in bin sbin lib lib64; do
      [ -e "$folder.unpack/$top" ] || [ ! -d "$folder.unpack/usr/$top" ] || ln -s "usr/$top" "$folder.unpack/$top"
    done
    mv "$folder.unpack" "$folder"
    mark "$folder" "done" "$holds"
  fi
  unlock "$cache/.lock"
  answer FOLDER "$folder"
  answer VERSION "$version"
}

# fetch_source WHAT SUITE PACKAGE: a source package, checked against the
# suite's signed index, into <cache>/<suite>-source/<package>_<version>/.
# Gives TARBALL, its upstream tarball (the .orig one: upstream's code, without
# Debian's changes), and VERSION.
fetch_source() {
  local what=$1 suite=$2 package=$3 version
  version=$(candidate "$what" "$suite" source "$package") || exit $?
  [ -n "$version" ] || unavailable "$what: the archive has no source package $package"
  local folder="$cache/$suite-source/${package}_${version//[^A-Za-z0-9.+~-]/_}"
  lock "$cache/.lock"
  if [ "$(state "$folder" "$package $version source")" != "done" ]; then
    note "Debian fetch: downloading source package $package $version from Debian $suite"
    download "$what" "$suite" source "$folder" source --download-only "$package=$version"
    mark "$folder" "done" "$package $version source"
  fi
  unlock "$cache/.lock"
  # The main upstream tarball: not a component's (orig-NAME) nor a signature.
  local tarball
  tarball=$(find "$folder" -maxdepth 1 -name '*.orig.tar.*' ! -name '*.asc' ! -name '*.orig-*' | sort | head -n 1)
  [ -n "$tarball" ] || unavailable "$what: source $package $version has no upstream tarball"
  answer TARBALL "$tarball"
  answer VERSION "$version"
}

# A build kept in the cache (a JDK, a compiler), as steps: each prints a
# line and keeps its log and its time in <folder>/logs/times.txt, and the
# first that fails stops the rest and leaves a note in the cache, so that the
# next run says so at once instead of building for half an hour again.
#
#   recipe_text FILE...: the lines of the recipe's own files (itself and what
#     it sources to shape its build) that are code, for build_folder's
#     RECIPE: an edit of a step, a flag or a module list keys a new build,
#     one of a comment does not, and nothing is bumped by hand.
#   build_folder KIND NAME VERSION RECIPE SOURCES: prints
#     <cache>/KIND/NAME/VERSION_<key>, the key a hash of RECIPE (the recipe's
#     text) and of SOURCES (what it builds from, one a line, with their
#     versions); the builds of one NAME share its folder, whatever VERSION
#     holds (an epoch's ':' becomes '_').
#   build_once WHAT FOLDER FUNCTION ARGUMENT...: unless FOLDER holds a build
#     already, runs FUNCTION FOLDER JOBS ARGUMENT..., JOBS being the
#     processors to build with; FUNCTION does all its work as steps (step
#     FOLDER NAME DIRECTORY COMMAND..., check FOLDER NAME COMMAND...), in
#     FOLDER/work, a scratch folder, so that whatever fails leaves its log
#     and the failed mark. Unavailable, with the note an earlier build left,
#     where that failed. Then removes the builds beside FOLDER that no key
#     names any more.
recipe_text() {
  grep -hvE '^[[:space:]]*(#|$)' "$@"
}

build_folder() {
  local kind=$1 name=$2 version=$3 key
  key=$(printf '%s\n%s' "$4" "$5" | sha256sum | cut -c1-12)
  printf '%s' "$cache/$kind/$name/${version//[^A-Za-z0-9.+~-]/_}_$key"
}

build_once() {
  local what=$1 folder=$2 function=$3
  shift 3
  local holds
  holds="$(basename "$folder") in $folder"
  mkdir -p "$folder"
  lock "$folder.lock" 7200
  case "$(state "$folder" "$holds")" in
    failed) unavailable "$(sed -n '1s/^failed //p' "$folder/.cld-state") (delete $folder to try again)" ;;
    done) ;;
    *)
      note "$what: building once for this machine, into $folder"
      local started jobs
      started=$(date +%s)
      jobs=$(nproc)
      rm -rf "$folder/work" "$folder/logs"
      mkdir -p "$folder/work" "$folder/logs"
      # What the steps say they are building.
      printf '%s\n' "$what" >"$folder/logs/what"
      "$function" "$folder" "$jobs" "$@"
      rm -rf "$folder/work"
      local seconds=$(($(date +%s) - started))
      echo "all $seconds s on $jobs jobs" >>"$folder/logs/times.txt"
      note "$what: built in $seconds s"
      mark "$folder" "done" "$holds"
      ;;
  esac
  unlock "$folder.lock"
  prune_beside "$folder"
}

# step_log BUILD NAME: where the next step or check of BUILD (a build_once
# folder) named NAME keeps its log, numbered after the ones before it.
step_log() {
  local logs=("$1"/logs/*.log)
  [ -e "${logs[0]}" ] || logs=()
  printf '%s' "$1/logs/$((${#logs[@]} + 1))-$2.log"
}

# step BUILD NAME DIRECTORY COMMAND...: runs COMMAND in DIRECTORY, its
# output kept in its log; where it fails, so does the build. COMMAND runs
# apart (&, then wait) under set -e: as a command of an || list, a function
# would go on past its first failing command, set -e or not.
step() {
  local build=$1 name=$2 directory=$3
  shift 3
  local log start status=0
  log=$(step_log "$build" "$name")
  note "$(cat "$build/logs/what"): step $(basename "$log" .log | cut -d- -f1), $name (log: $log)"
  start=$(date +%s)
  (set -e; cd "$directory"; "$@") >"$log" 2>&1 &
  wait $! || status=$?
  echo "$(basename "$log" .log) $(($(date +%s) - start)) s" >>"$build/logs/times.txt"
  [ "$status" = 0 ] || build_failed "$build" "$name failed ($status), see $log"
}

# check BUILD NAME COMMAND...: a look at what the steps made, as a step of
# its own: where COMMAND fails, so does the build, with the last line
# COMMAND said as the reason. A step's exit status says only that its tool
# ended well, not that it made what it should.
check() {
  local build=$1 name=$2
  shift 2
  local log status=0
  log=$(step_log "$build" "$name")
  note "$(cat "$build/logs/what"): check $(basename "$log" .log | cut -d- -f1), $name"
  "$@" >"$log" 2>&1 || status=$?
  [ "$status" = 0 ] || build_failed "$build" "$(grep -v '^$' "$log" | tail -n 1)"
}

# clean_make [NAME=VALUE...] ARGUMENT...: make with nothing of a calling
# make in its environment (a lab run from CMake's build inherits its
# jobserver and flags), the NAME=VALUE words in its environment, never on its
# command line.
clean_make() {
  local assignments=()
  while [[ $# -gt 0 && "$1" =~ ^[A-Za-z_][A-Za-z0-9_]*= ]]; do
    assignments+=("$1")
    shift
  done
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u MAKEOVERRIDES -u GNUMAKEFLAGS "${assignments[@]}" make "$@"
}

# build_failed BUILD WHY: marks BUILD failed for WHY and says so.
build_failed() {
  local build=$1 why
  why="$(cat "$build/logs/what"): $2"
  mark "$build" failed "$why"
  rm -rf "$build/work"
  unavailable "$why (delete $build to try again)"
}

# prune_beside FOLDER: removes the other builds of FOLDER's kind and name
# (its siblings in build_folder's NAME folder) that no run holds now: the
# key of this recipe and of these sources names none of them.
prune_beside() {
  local sibling
  for sibling in "$(dirname "$1")"/*; do
    [ -d "$sibling" ] && [ "$sibling" != "$1" ] || continue
    local descriptor
    exec {descriptor}>"$sibling.lock"
    if flock -n "$descriptor"; then
      note "lab: removing $sibling, which no recipe names any more"
      rm -rf "$sibling"
      rm -f "$sibling.lock"
    fi
    exec {descriptor}>&-
  done
}
