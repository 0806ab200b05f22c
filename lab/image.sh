# shellcheck shell=bash
# What a JDK built from source must be, looked at after each step that makes
# it: make and jlink both end well having made nothing of their own (make
# 4.4.1 read the words of a MODULES_FILTER given on its command line as its
# own -q and -p, and jlink took the build JDK's jmods for the missing ones),
# so their exit status proves nothing. Each function prints one line saying
# what is wrong and returns 1, else prints nothing and returns 0. Sourced by
# recipes/source-jdk.sh and the lab's test.
#   jmods_made JMODS MODULE...        every MODULE.jmod is in JMODS
#   image_version HOME VERSION         HOME/release names VERSION
#   image_machine HOME REFERENCE       bin/java and every libjvm.so of HOME are
#                                      of REFERENCE's ELF class, byte order and
#                                      machine (REFERENCE: an object the target's
#                                      compiler made)
#   image_musl HOME                    bin/java names musl's loader, and no
#                                      program or library of HOME needs glibc
#   java_says VERSION OUTPUT           the output of java -version names VERSION

jmods_made() {
  local jmods=$1 module
  shift
  for module in "$@"; do
    [ -f "$jmods/$module.jmod" ] || { echo "the make wrote no $jmods/$module.jmod"; return 1; }
  done
}

image_version() {
  local said
  said=$(sed -n 's/^JAVA_VERSION="\(.*\)"$/\1/p' "$1/release" 2>/dev/null)
  [ "$said" = "$2" ] || { echo "$1/release says JAVA_VERSION \"$said\", not the source's \"$2\""; return 1; }
}

# elf_kind FILE: its ELF class, byte order and machine, as readelf names them.
elf_kind() {
  LC_ALL=C readelf --file-header "$1" 2>/dev/null |
    sed -n 's/^ *\(Class\|Data\|Machine\): *//p' | awk 'NR > 1 { printf ", " } { printf "%s", $0 }'
}

image_machine() {
  local home=$1 want file got
  want=$(elf_kind "$2")
  [ -n "$want" ] || { echo "$2 is no ELF object to compare with"; return 1; }
  local files=("$home/bin/java" "$home"/lib/*/libjvm.so)
  for file in "${files[@]}"; do
    got=$(elf_kind "$file")
    [ "$got" = "$want" ] || { echo "$file is ${got:-no ELF file}, not $want"; return 1; }
  done
}

image_musl() {
  local home=$1 loader file
  loader=$(LC_ALL=C readelf --program-headers "$home/bin/java" 2>/dev/null |
    sed -n 's/.*program interpreter: \([^]]*\)].*/\1/p')
  [[ "$loader" == */ld-musl-* ]] || { echo "$home/bin/java names the loader '$loader', not musl's"; return 1; }
  while IFS= read -r -d '' file; do
    if LC_ALL=C readelf --version-info "$file" 2>/dev/null | grep -q 'Name: GLIBC_'; then
      echo "$file needs a GLIBC_ symbol version, so glibc"
      return 1
    fi
  done < <(find "$home/bin" "$home/lib" -type f \( -name '*.so' -o -perm -u+x \) -print0)
}

java_says() {
  [[ "$2" == *"version \"$1\""* ]] ||
    { echo "java -version names no version \"$1\": $(head -n 1 <<<"$2")"; return 1; }
}
