# What every recipe of the lab shares: the processor table, Debian's facts,
# the cache and its marks, apt with a configuration of its own, and the
# steps of a build. Sourced by lab/provision, never run.

# The tools' output is read: they speak C.
export LC_ALL=C

lab_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
table="$lab_dir/../cmake/archs.table"
cache="${CLD_DEBIAN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/classloaderdump/debian}"
# The lists of a suite are fetched again once they are older than this.
lists_max_age_hours=24

# Progress goes to standard error; standard output carries only the answer.
note() { printf '%s\n' "$*" >&2; }
# What cannot be had here: one line, and the status that says so.
unavailable() { printf '%s\n' "$*" >&2; exit 3; }
answer() { printf '%s=%s\n' "$1" "$2"; }

# cell ARCH COLUMN: a cell of the processor table, the column named as its
# first row names it (jdk_from, os_arch).
cell() {
  local value
  value=$(awk -F' *[|] *' -v arch="$1" -v name="$2" '
    /^#/ || NF < 2 { next }
    !column { for (i = 2; i <= NF; i++) if ($i == name) column = i; if (!column) exit 4; next }
    { sub(/ +$/, "") }
    $1 == arch { print $column; found = 1 }
    END { if (column && !found) exit 3 }' "$table") || {
    [ $? = 4 ] && note "lab: the processor table has no column $2" || note "lab: '$1' is no arch of the processor table"
    exit 2
  }
  printf '%s' "$value"
}

# debian ARCH VARIABLE: what dpkg-architecture knows of a Debian arch
# (DEB_HOST_GNU_TYPE, DEB_HOST_MULTIARCH, DEB_HOST_ARCH_ENDIAN), musl-linux-*
# included. It warns that the build's compiler is not that arch's: it is not
# meant to be.
debian() {
  need "what Debian calls $1" dpkg-architecture
  local value
  value=$(dpkg-architecture -a "$1" -q "$2" 2>/dev/null) && [ -n "$value" ] ||
    { note "lab: dpkg-architecture knows no $2 of $1"; exit 2; }
  printf '%s' "$value"
}

# known ARCH: stops, as a wrong question, where the table has no such arch
# (musl-linux-<arch> being <arch>'s musl).
known() {
  awk -F' *[|] *' -v arch="${1#musl-linux-}" '/^[a-z]/ && header++ && $1 == arch { found = 1 } END { exit !found }' "$table" ||
    { note "lab: '$1' is no arch of the processor table"; exit 2; }
}

build_arch=$(dpkg --print-architecture)

# native ARCH: whether a program of ARCH runs here without qemu.
native() {
  [ "$1" = "$build_arch" ] && return 0
  local on
  on=$(cell "$1" native_on)
  [[ " $on " == *" $build_arch "* ]]
}

# runner ARCH ROOT: sets launcher to the words that start a program of ARCH
# here whose libraries lie below ROOT: none where it runs natively, else
# qemu-user's for it (and stops, as unavailable, where that is missing).
runner() {
  launcher=()
  native "$1" && return 0
  local qemu
  qemu=$(cell "$1" qemu)
  need "$what (to run it)" "$qemu"
  launcher=("$(command -v "$qemu")" -L "$2")
}

# need WHAT PROGRAM...: stops, as unavailable, naming every program that is
# missing and the package that brings it.
need() {
  local what=$1 program missing=()
  shift
  for program in "$@"; do
    command -v "$program" >/dev/null || missing+=("needs $program: apt-get install $(package_of "$program")")
  done
  [ ${#missing[@]} -eq 0 ] || unavailable "$what: $(printf '%s; ' "${missing[@]}" | sed 's/; $//')"
}

# The Debian package that brings a program the lab runs (cmake/packages.table).
package_of() {
  awk -F'|' -v what="$1" '/^[a-z0-9]/ { n = split($3, looked_for, " "); for (i = 1; i <= n; i++) if (looked_for[i] == what) { gsub(/ /, "", $1); print $1; exit } }' "$lab_dir/../cmake/packages.table"
}

# Cache marks: a file .cld-state in a folder, written last, that says "done"
# and what the folder holds, or "failed" and why.
#   state FOLDER HOLDS: prints done, failed or nothing
state() {
  [ -f "$1/.cld-state" ] || return 0
  local mark
  mark=$(cat "$1/.cld-state")
  if [ "$mark" = "done $2" ]; then
    echo done
  elif [[ "$mark" == failed* ]]; then
    echo failed
  fi
}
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

# apt_setup SUITE ARCH|source: sets apt_options to a configuration of its
# own under the cache (sources, lists, cache, an empty dpkg status), so the
# system's sources, architectures and packages are never touched, with lists
# that are fresh where the network allows, and update_failure to the first
# line of a failed refresh. Downloads are checked against Debian's archive
# keyring.
apt_setup() {
  local suite=$1 arch=$2 archive type=deb
  archive=$(mirror)
  [ -n "$archive" ] || unavailable "$what: no Debian archive in apt's sources"
  [ "$arch" = source ] && type=deb-src
  local dir="$cache/apt/$suite-$arch"
  mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
  lock "$cache/.lock"
  echo "$type [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive $suite main" >"$dir/sources.list"
  [ -f "$dir/status" ] || : >"$dir/status"
  apt_options=(-o "Dir::Etc::sourcelist=$dir/sources.list" -o "Dir::Etc::sourceparts=-"
    -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache"
    -o "Dir::State::status=$dir/status" -o "Debug::NoLocking=1" -qq)
  [ "$arch" = source ] || apt_options+=(-o "APT::Architecture=$arch" -o "APT::Architectures::=$arch")
  # Root's downloads drop to the _apt user, who cannot write into root's
  # cache; a user's own apt run needs no such setting.
  [ "$(id -u)" != 0 ] || apt_options+=(-o "APT::Sandbox::User=root")
  update_failure=""
  local list
  list=$(find "$dir/lists" -maxdepth 1 \( -name '*_Packages*' -o -name '*_Sources*' \) -mmin -$((lists_max_age_hours * 60)) | head -n 1)
  if [ -z "$list" ]; then
    note "Debian fetch: refreshing $suite $type lists $arch"
    local errors
    if ! errors=$(apt-get "${apt_options[@]}" update 2>&1 >/dev/null); then
      note "Debian fetch: apt-get update failed, going on with the lists at hand: $errors"
      update_failure=$(head -n 1 <<<"$errors")
    fi
  fi
}

# fetch SUITE ARCH PACKAGE...: the packages unpacked into
# <cache>/<suite>-<arch>/<first>_<version>/, keyed by the first one's version,
# so that a second run reuses them and a new version lands beside the old.
# Sets fetched and fetched_version. Absolute links inside (the packages' links
# into /etc) point into the folder.
fetch() {
  local suite=$1 arch=$2
  shift 2
  apt_setup "$suite" "$arch"
  local version
  version=$(apt-cache "${apt_options[@]}" policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p')
  if [ -z "$version" ] || [ "$version" = "(none)" ]; then
    [ -z "$update_failure" ] || unavailable "$what: the package lists could not be fetched ($update_failure): apt-get update needs the network, and for a suite whose lists are old the machine's own apt settings"
    unavailable "$what: the archive has no $1:$arch"
  fi
  local folder="$cache/$suite-$arch/${1}_${version//[^A-Za-z0-9.+~-]/_}"
  local holds
  holds="$(IFS=';'; echo "$*") $version $arch"
  if [ "$(state "$folder" "$holds")" != done ]; then
    note "Debian fetch: downloading $1:$arch $version from Debian $suite"
    local download="$folder.download" errors deb
    rm -rf "$download" "$folder"
    mkdir -p "$download/files" "$download/root"
    errors=$(cd "$download/files" && apt-get "${apt_options[@]}" download "$1=$version" "${@:2}" 2>&1 >/dev/null) || {
      rm -rf "$download"
      unavailable "$what: download failed ($(head -n 1 <<<"$errors")): check the network, then try again"
    }
    for deb in "$download"/files/*.deb; do
      dpkg -x "$deb" "$download/root" || unavailable "$what: cannot unpack $deb"
    done
    mv "$download/root" "$folder"
    rm -rf "$download"
    local link target
    while IFS= read -r -d '' link; do
      target=$(readlink "$link")
      [[ "$target" == "$folder/"* ]] || ln -sfn "$folder$target" "$link"
    done < <(find "$folder" -type l -lname '/*' -print0)
    # Merged-/usr suites ship everything under usr/; programs and the loader
    # still name /lib and /bin.
    local top
    for top in bin sbin lib lib64; do
      [ -e "$folder/$top" ] || [ ! -d "$folder/usr/$top" ] || ln -s "usr/$top" "$folder/$top"
    done
    mark "$folder" done "$holds"
  fi
  unlock "$cache/.lock"
  fetched=$folder
  fetched_version=$version
}

# fetch_source SUITE PACKAGE: a source package, checked against the suite's
# signed index, into <cache>/<suite>-source/<package>_<version>/. Sets
# fetched_tarball to its upstream tarball (the .orig one: upstream's code,
# without Debian's changes) and fetched_version.
fetch_source() {
  local suite=$1 package=$2
  apt_setup "$suite" source
  local version
  version=$(apt-cache "${apt_options[@]}" showsrc --only-source "$package" 2>/dev/null | sed -n 's/^Version: //p' | head -n 1)
  if [ -z "$version" ]; then
    [ -z "$update_failure" ] || unavailable "$what: the package lists could not be fetched ($update_failure): apt-get update needs the network, and for a suite whose lists are old the machine's own apt settings"
    unavailable "$what: the archive has no source package $package"
  fi
  local folder="$cache/$suite-source/${package}_${version//[^A-Za-z0-9.+~-]/_}"
  local holds="$package $version source"
  if [ "$(state "$folder" "$holds")" != done ]; then
    note "Debian fetch: downloading source package $package $version from Debian $suite"
    local errors
    rm -rf "$folder.download" "$folder"
    mkdir -p "$folder.download"
    errors=$(cd "$folder.download" && apt-get "${apt_options[@]}" source --download-only "$package=$version" 2>&1 >/dev/null) || {
      rm -rf "$folder.download"
      unavailable "$what: download failed ($(head -n 1 <<<"$errors")): check the network, then try again"
    }
    mv "$folder.download" "$folder"
    mark "$folder" done "$holds"
  fi
  unlock "$cache/.lock"
  # The main upstream tarball: not a component's (orig-NAME) nor a signature.
  fetched_tarball=$(find "$folder" -maxdepth 1 -name '*.orig.tar.*' ! -name '*.asc' ! -name '*.orig-*' | sort | head -n 1)
  [ -n "$fetched_tarball" ] || unavailable "$what: source $package $version has no upstream tarball"
  fetched_version=$version
}

# The steps of a build kept in the cache (a JDK, a compiler): each prints a
# line and keeps its log and its time in <base>/logs, and the first that
# fails stops the rest and leaves a note in the cache, so that the next run
# says so at once instead of building for half an hour again.
#   steps_open KIND NAME VERSION SOURCES HOLDS: base=<cache>/KIND/NAME_VERSION_<recipe>,
#     the recipe a hash of SOURCES (one version a line), of the recipe's own
#     file and of this one; takes its lock; stops, as unavailable, with the
#     note an earlier build left where it failed; then sets built to "done"
#     where it is built. work is its scratch folder.
#   steps_begin, then step NAME DIRECTORY COMMAND..., then steps_done.
steps_open() {
  local kind=$1 name=$2 version=$3 sources=$4 recipe
  recipe=$( { printf '%s' "$sources"; sha256sum "${BASH_SOURCE[1]}" "${BASH_SOURCE[0]}" | cut -d' ' -f1; } | sha256sum | cut -c1-12)
  base="$cache/$kind/${name}_${version//[^A-Za-z0-9.+~-]/_}_$recipe"
  work="$base/work"
  steps_holds=$5
  mkdir -p "$base"
  lock "$base.lock" 7200
  printf '%s' "$sources" >"$base/sources.txt"
  built=$(state "$base" "$steps_holds")
  [ "$built" != failed ] || unavailable "$(sed -n '1s/^failed //p' "$base/.cld-state") (delete $base to try again)"
}

steps_begin() {
  note "$what: building once for this machine, into $base"
  steps_started=$(date +%s)
  rm -rf "$work" "$base/logs"
  mkdir -p "$work" "$base/logs"
  jobs=$(nproc)
  step_number=0
}

step() {
  local name=$1 directory=$2
  shift 2
  step_number=$((step_number + 1))
  local log="$base/logs/$step_number-$name.log" start status=0
  note "$what: step $step_number, $name (log: $log)"
  start=$(date +%s)
  (cd "$directory" && "$@") >"$log" 2>&1 || status=$?
  echo "$step_number-$name $(($(date +%s) - start)) s" >>"$base/logs/times.txt"
  if [ "$status" != 0 ]; then
    local why="$what: $name failed ($status), see $log"
    mark "$base" failed "$why"
    rm -rf "$work"
    unavailable "$why (delete $base to try again)"
  fi
}

steps_done() {
  rm -rf "$work"
  local seconds=$(($(date +%s) - steps_started))
  echo "all $seconds s on $jobs jobs" >>"$base/logs/times.txt"
  note "$what: built in $seconds s"
  mark "$base" done "$steps_holds"
}
