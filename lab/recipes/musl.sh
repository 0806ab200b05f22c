#!/usr/bin/env bash
# Debian's musl (the C library of Alpine Linux) and its development files for
# an arch, with a file of gcc settings (what musl-gcc hands to gcc) that
# compiles and links against the unpacked root instead of the system's musl.
#   musl.sh ARCH
# Gives ROOT, LIBC, GCC_SETTINGS, LAUNCHER (one a word) and VERSION. Run by
# provision.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib.sh
source "$(dirname "$0")/../lib.sh"
[ $# -eq 1 ] || wrong "usage: provision musl ARCH"
arch=$1
known "$arch"
suite=$(cell "$arch" musl_suite)
what="musl for $arch from Debian $suite"
[ -n "$suite" ] || unavailable "musl for $arch: Debian has no musl for this architecture"
folder=$(debian "musl-linux-$arch" DEB_HOST_MULTIARCH)
fetched=$(fetch "$what" "$suite" "$arch" musl musl-dev) || exit $?
root=$(answers FOLDER "$fetched")

# Older suites keep it in /lib, merged-/usr ones in /usr/lib.
libc=""
for place in "$root/lib/$folder/libc.so" "$root/usr/lib/$folder/libc.so"; do
  [ -n "$libc" ] || [ ! -e "$place" ] || libc=$(realpath "$place")
done
debian_settings="$root/usr/lib/$folder/musl-gcc.specs"
[ -n "$libc" ] && [ -f "$debian_settings" ] ||
  unavailable "$what: the packages hold no $folder/libc.so or musl-gcc settings file"
# musl-gcc's settings name the system's musl; these the unpacked, whose
# libc.so may lie outside usr/ where no merged /usr joins the two. Its folder
# comes first: the linker takes the libc.a of the first folder that has either.
# Read whole: the file ends with the blank line that closes its last entry.
settings=$(cat "$debian_settings" && echo .)
settings=${settings%.}
settings=${settings//"/usr/include/$folder"/"$root/usr/include/$folder"}
settings=${settings//"/usr/lib/$folder"/"$root/usr/lib/$folder"}
settings=${settings//"-L$root/usr/lib/$folder"/"-L$(dirname "$libc") -L$root/usr/lib/$folder"}
# Written only when it changes: programs built with it depend on it. Under
# the cache's lock: two runs at once would share the one .new file.
lock "$cache/.lock"
printf '%s' "$settings" >"$root/musl-gcc.local.new"
if cmp -s "$root/musl-gcc.local.new" "$root/musl-gcc.local"; then
  rm "$root/musl-gcc.local.new"
else
  mv "$root/musl-gcc.local.new" "$root/musl-gcc.local"
fi
unlock "$cache/.lock"

# A program linked against it starts through musl's loader, which is its
# libc, under qemu where the arch is not this machine's; a program of this
# machine's arch built by musl-gcc names the system's loader itself.
launcher=()
if [ "$arch" != "$build_arch" ]; then
  starts=$(runner "$what" "$arch" /)
  [ -z "$starts" ] || launcher=("$(answers LAUNCHER "$starts" | head -n 1)")
  launcher+=("$libc")
fi
answer ROOT "$root"
answer LIBC "$libc"
answer GCC_SETTINGS "$root/musl-gcc.local"
for word in "${launcher[@]}"; do answer LAUNCHER "$word"; done
answer VERSION "$(answers VERSION "$fetched")"
