#!/usr/bin/env bash
# Debian's JDK for an arch, unpacked with the C and C++ runtimes of the same
# suite: older and newer releases for this processor, and the JDKs of other
# processors under qemu.
#   jdk.sh jdk|jdk-development ARCH [N [SUITE]]
# Gives HOME, LAUNCHER (one a word) and VERSION. Run by provision.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib.sh
source "$(dirname "$0")/../lib.sh"
recipe=$1
arch=${2:-}
feature=${3:-}
suite=${4:-sid}
usage="usage: provision $recipe ARCH [N [SUITE]]"
[ -n "$arch" ] && [ $# -le 4 ] || wrong "$usage"
[[ -z "$feature" || "$feature" =~ ^[1-9][0-9]*$ ]] || wrong "$usage (N: a feature release, as 17)"
[[ "$suite" =~ ^[a-z]+$ ]] || wrong "$usage (SUITE: a Debian suite's name, as sid)"
known "$arch"
[[ -z "$feature" || "$arch" != musl-linux-* ]] || wrong "provision: no Debian package is a JDK for $arch"

if [ -z "$feature" ]; then
  [ "$recipe" = jdk ] || wrong "provision: $recipe needs a feature release"
  # The JDK the processor table names.
  if [[ "$arch" == musl-linux-* ]]; then
    [ -n "$(cell "${arch#musl-linux-}" musl_jvm)" ] ||
      unavailable "the processor table gives ${arch#musl-linux-} no musl JVM yet"
    exec "$lab_dir/provision" source-jdk "$arch"
  fi
  case "$(cell "$arch" jdk_from)" in
    none) unavailable "the processor table gives $arch no JVM yet" ;;
    source) exec "$lab_dir/provision" source-jdk "$arch" ;;
  esac
  feature=$(cell "$arch" jdk)
  suite=$(cell "$arch" jdk_suite)
fi

# The first package names the cache folder: the development JDK has one of
# its own beside the runtime.
packages=("openjdk-$feature-jre-headless")
what="JDK $feature for $arch from Debian $suite"
if [ "$recipe" = jdk-development ]; then
  packages=("openjdk-$feature-jdk-headless" "openjdk-$feature-jre-headless")
  what="JDK $feature with its development tools for $arch from Debian $suite"
fi
multiarch=$(debian "$arch" DEB_HOST_MULTIARCH)

# How a program of that arch starts here: natively, with the unpacked C
# library through patchelf, or under qemu.
if native "$arch"; then
  need "$what (to start it with its own C library)" patchelf
else
  runner "$what" "$arch" / >/dev/null
fi

fetched=$(fetch "$what" "$suite" "$arch" "${packages[@]}" libc6 libstdc++6 libgcc-s1 zlib1g) || exit $?
root=$(answers FOLDER "$fetched")
version=$(answers VERSION "$fetched")
starts=$(runner "$what" "$arch" "$root")
mapfile -t launcher < <(answers LAUNCHER "$starts")
home="$root/usr/lib/jvm/java-$feature-openjdk-$arch"
[ -x "$home/bin/java" ] || unavailable "$what: ${packages[0]} holds no bin/java"

lock "$cache/.lock"
if native "$arch"; then
  # A newer suite's JDK needs that suite's C library: each of its programs
  # (java; javac, jlink and the rest in a development JDK; the helper that
  # starts a JVM's child processes) gets the unpacked loader and library
  # path, so it finds its own home through /proc/self/exe as usual. Each is
  # adapted once, so this is cheap on a JDK that was.
  for program in "$home"/bin/* "$home/lib/jspawnhelper"; do
    [ -e "$program" ] || continue
    program=$(realpath "$program")
    interpreter=$(patchelf --print-interpreter "$program" 2>/dev/null) || continue
    [[ "$interpreter" == /* && "$interpreter" != "$root/"* ]] || continue
    rpath=$(patchelf --print-rpath "$program")
    # Newer suites ship the loader under /usr only (merged /usr).
    own_interpreter="$root$interpreter"
    [ -e "$own_interpreter" ] || own_interpreter="$root/usr$interpreter"
    libraries="$root/usr/lib/$multiarch:$root/lib/$multiarch"
    [ -z "$rpath" ] || libraries="$rpath:$libraries"
    patchelf --set-interpreter "$(realpath "$own_interpreter")" --force-rpath --set-rpath "$libraries" "$program" ||
      { rm -rf "$root"; unavailable "$what: patchelf could not adapt $program"; }
  done
fi
# The home is marked once it has started.
holds="${packages[0]} $version $arch, started"
if [ "$(state "$home" "$holds")" != "done" ]; then
  # Only a JDK that starts is kept.
  tools=(java)
  [ "$recipe" != jdk-development ] || tools+=(javac jlink)
  for tool in "${tools[@]}"; do
    flag=--version
    [ "$tool" != java ] || flag=-version
    if ! started=$(timeout 120 "${launcher[@]}" "$home/bin/$tool" $flag 2>&1 >/dev/null); then
      rm -rf "$root"
      unavailable "$what: the unpacked JDK does not start ($(head -n 1 <<<"$started"))"
    fi
  done
  mark "$home" "done" "$holds"
fi
unlock "$cache/.lock"

answer HOME "$home"
[ -z "$starts" ] || printf '%s\n' "$starts"
answer VERSION "$version"
