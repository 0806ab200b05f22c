#!/usr/bin/env bash
# Builds the release packages: for each arch in turn, one Release build of
# the library and the jar through its configure preset, packed by CPack as a
# .tar.gz and a .deb (one install component each); then the jar that carries
# every processor's library (the all jar); then, with Maven, the Maven
# repository folder of the jar, its sources and Javadoc, every archive by its
# classifier and the all jar as classifier "all", and that folder as one zip;
# then SHA256SUMS over them all, and BUILT-ON. Run by the release target
# (`cmake --workflow --preset release`).
#
#   release.sh --source DIR --binary DIR --java-home JDK --version V --archs BUILD_ARCH,ARCH,...
#              [--jobs N] [--fakeroot FAKEROOT]
#              [--maven MVN --settings FILE --deploy-plugin G:A:V --faketime FAKETIME]
set -euo pipefail
jobs=4
fakeroot=""
maven=""
while [ $# -gt 0 ]; do
  case "$1" in
    --source) source_dir=$2 ;;
    --binary) binary_dir=$2 ;;
    --java-home) java_home=$2 ;;
    --version) version=$2 ;;
    --archs) IFS=, read -ra archs <<<"$2" ;;
    --jobs) jobs=$2 ;;
    --fakeroot) fakeroot=$2 ;;
    --maven) maven=$2 ;;
    --settings) settings=$2 ;;
    --deploy-plugin) deploy_plugin=$2 ;;
    --faketime) faketime=$2 ;;
    *) echo "release: no option $1" >&2; exit 2 ;;
  esac
  shift 2
done
artifacts="$binary_dir/artifacts"
scripts="$source_dir/cmake/scripts"

# One time for everything the release holds, so that the same commit gives
# the same bytes: SOURCE_DATE_EPOCH from the environment, else the commit's
# time. CPack, jar (MakeJar.cmake) and every time CMake writes follow it.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null) ||
    { echo "release: not a git checkout, so no commit time: set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH
release_time=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
# One umask, so that the folders the install makes and the files Maven
# writes have the same modes whatever the user's.
umask 022
mkdir -p "$binary_dir"
echo "$SOURCE_DATE_EPOCH" >"$binary_dir/source-date-epoch.txt"
echo "== release: SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH ($release_time UTC)"
rm -rf "$artifacts"
mkdir -p "$artifacts"

# CPack's archives record the packing user as each file's owner (its Debian
# packages say root): a user other than root packs under fakeroot, so that
# every release says root.
packer=()
if [ "$(id -u)" != 0 ]; then
  [ -n "$fakeroot" ] || { echo "release: packing as a user other than root needs fakeroot" >&2; exit 1; }
  packer=("$fakeroot")
fi

# A step's output is shown when it fails.
quietly() {
  local arch=$1 step=$2 log
  shift 2
  echo "== $arch: $*"
  log=$(mktemp)
  if ! (cd "$source_dir" && "$@") >"$log" 2>&1; then
    cat "$log"
    rm -f "$log"
    echo "release: $step failed for $arch" >&2
    exit 1
  fi
  rm -f "$log"
}

for arch in "${archs[@]}"; do
  build="$binary_dir/archs/$arch"
  # From nothing, every time: a release holds nothing an earlier build left.
  rm -rf "$build"
  quietly "$arch" configure cmake --preset "$arch" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    "-DJAVA_HOME=$java_home"
  quietly "$arch" build cmake --build "$build" --parallel "$jobs"
  quietly "$arch" package "${packer[@]}" cpack -B "$build/packages" --config "$build/CPackConfig.cmake"
  cp "$build"/packages/*.tar.gz "$build"/packages/*.deb "$artifacts/"
done

# One jar for every processor: the class, the launcher, and each archive's
# library as the archive holds it. The build machine's build gives the jars.
echo "== release: the all jar"
classes="$binary_dir/archs/${archs[0]}/code/classpath"
list=$(IFS=,; echo "${archs[*]}")
cmake "-DJAR=$java_home/bin/jar" "-DARTIFACTS=$artifacts" "-DARCHS=$list" "-DVERSION=$version" \
  "-DSCRATCH=$binary_dir/all-jar" "-DCLASS_JARS=$classes/classloaderdump.jar,$classes/classloaderdump-launcher.jar" \
  "-DMANIFEST=$classes/manifest.txt" -P "$scripts/MakeAllJar.cmake"

if [ -n "$maven" ]; then
  echo "== release: the Maven set"
  cmake "-DMAVEN=$maven" "-DSETTINGS=$settings" "-DDEPLOY_PLUGIN=$deploy_plugin" "-DSOURCE_DIR=$source_dir" \
    "-DVERSION=$version" "-DJAR=$classes/classloaderdump.jar" "-DSOURCES=$classes/classloaderdump-sources.jar" \
    "-DJAVADOC=$classes/classloaderdump-javadoc.jar" "-DARTIFACTS=$artifacts" "-DARCHS=$list" \
    "-DREPOSITORY=$artifacts/maven" "-DSCRATCH=$binary_dir/maven" "-DFAKETIME=$faketime" "-DTIME=$release_time" \
    "-DJAR_TOOL=$java_home/bin/jar" -P "$scripts/MakeMavenSet.cmake"
fi

cd "$artifacts"
shopt -s nullglob
mapfile -t files < <(printf '%s\n' *.tar.gz *.deb *.zip *.jar | LC_ALL=C sort)
sha256sum -- "${files[@]}" >SHA256SUMS
# The same commit gives the same bytes on one Debian release; another
# release's compiler gives others, so the release says whose they are.
suite=$(. /etc/os-release && echo "$PRETTY_NAME")
echo "$suite" >BUILT-ON
echo "== release artifacts in $artifacts:"
for file in "${files[@]}"; do
  echo "  $file  ($(stat -c %s -- "$file") bytes)"
done
echo "  SHA256SUMS"
echo "  BUILT-ON ($suite)"
echo "== release: made for $(IFS=,; echo "${archs[*]}" | sed 's/,/, /g')"
