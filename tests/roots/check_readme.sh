#!/usr/bin/env bash
# The README as a new user on a bare Debian follows it: in a root that
# debootstrap made (minbase, and the machine's own apt settings: the files
# in /etc/apt/apt.conf.d/ that no package owns), with a clone of this
# repository, it runs the README's install lines and its two commands as
# they stand there: the blocks after "<!-- tested: roots.install -->" and
# "<!-- tested: roots.test -->", and the demo command the text names.
# Nothing is installed in the root but what those lines install: the bare
# root is cached, never an installed one, so a package the README forgets
# fails every run. What the lines download is kept between runs (the
# suite's .debs, the JDKs the tests fetch), so the time goes to installing
# and testing, not to downloading.
# With --ci, the README's install lines and then .ci/run with CI set, as a
# machine of that release runs it: what a change to the lab is tried on,
# cold (CLD_DEBIAN_CACHE an empty folder) and warm. With --user, a user's
# build on a Linux that is no Debian: the install lines (and pkg-config, for
# the consumer), then the root stripped of dpkg, apt and what names it
# Debian, then the README's plain build, its demo and its install; the
# installed library and jar list in the root's JVM as its JDK answers (the
# oracle scenario, compiled there), and docs/native.md's caller builds
# against the installed prefix with pkg-config and with find_package and
# runs.
#   check_readme.sh SUITE [--ci|--user]   (bookworm, trixie: the Debian releases
#                                          the README names; bullseye for --user)
set -euo pipefail
suite=$1
mode=${2:-}
[ $# -le 2 ] && [[ "$mode" == "" || "$mode" == --ci || "$mode" == --user ]] ||
  { echo "usage: check_readme.sh SUITE [--ci|--user]"; exit 2; }
top=$(cd "$(dirname "$0")/../.." && pwd)
# The lab's cache, where the lab keeps it, and the roots made from Debian's
# archive in it.
jdks=$("$top/lab/provision" cache | sed -n 's/^CACHE=//p')
roots=$jdks/roots

. "$(dirname "$0")/../common/unavailable.sh"
[ "$(id -u)" = 0 ] || unavailable "making and entering a root needs root"
command -v debootstrap >/dev/null || unavailable "no debootstrap: apt-get install debootstrap"
unshare --mount --propagation private true 2>/dev/null ||
  unavailable "this machine allows no private mount namespace (unshare --mount)"

# The README's lines, each a command.
. "$(dirname "$0")/../common/doc_block.sh"
install_lines=$(doc_block "$top/README.md" roots.install)
test_lines=$(doc_block "$top/README.md" roots.test)
demo=$(grep -o '`cmake --workflow --preset demo`' "$top/README.md" | head -n 1 | tr -d '`')
user_lines=$(doc_block "$top/README.md" roots.user-build)
user_install=$(doc_block "$top/README.md" docs.readme.install)
[ -n "$install_lines" ] && [ -n "$test_lines" ] && [ -n "$demo" ] && [ -n "$user_lines" ] && [ -n "$user_install" ] ||
  { echo "README.md lacks a roots.install, roots.test, roots.user-build or docs.readme.install block, or names no demo command"; exit 1; }

# The bare root, made once per machine and suite.
mkdir -p "$roots"
bare=$roots/$suite-minbase.tar
exec 9>"$roots/$suite.lock"
flock 9
if [ ! -f "$bare" ]; then
  echo "== making a bare Debian $suite root (debootstrap --variant=minbase)"
  made=$(mktemp -d "$roots/$suite-make.XXXXXX")
  if ! LC_ALL=C debootstrap --variant=minbase "$suite" "$made/root" >"$made/debootstrap.log" 2>&1; then
    tail -n 20 "$made/debootstrap.log"
    rm -rf "$made"
    unavailable "debootstrap could not make a Debian $suite root"
  fi
  tar -C "$made/root" -cf "$bare.part" .
  mv "$bare.part" "$bare"
  rm -rf "$made"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/cld-root-$suite.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir "$root"
tar -C "$root" -xf "$bare"
for file in /etc/apt/apt.conf.d/*; do
  dpkg -S "$file" >/dev/null 2>&1 || cp "$file" "$root/etc/apt/apt.conf.d/"
done
# The downloads the lines make, kept for the next run: apt's .debs (the
# machine's own settings may delete them after each install, so apt is told
# to keep them here) and the JDKs and musl the tests fetch, at the path they
# have here, which the programs of a JDK adapted with patchelf name.
mkdir -p "$roots/$suite-debs/partial" "$jdks" "$root$jdks"
printf 'Binary::apt::APT::Keep-Downloaded-Packages "true";\n' >"$root/etc/apt/apt.conf.d/zz-cld-keep-debs"
# What is committed, as a user's clone has it: not the work tree.
git clone -q "$top" "$root/root/classloaderdump"

{
  echo 'set -u'
  echo 'cd /root/classloaderdump'
  echo 'export DEBIAN_FRONTEND=noninteractive'
  echo 'step() { local start=$SECONDS; echo "== $*"; if ! bash -c "$*"; then echo "== failed after $((SECONDS - start)) s: $*"; exit 1; fi; echo "== done in $((SECONDS - start)) s"; }'
  while IFS= read -r line; do printf 'step %q\n' "$line"; done <<<"$install_lines"
  if [ "$mode" = --ci ]; then
    printf 'step %q\n' "CI=true bash .ci/run"
  elif [ "$mode" = --user ]; then
    echo 'step "apt-get install -y --no-install-recommends pkg-config"'
    echo 'step "rm -rf /usr/bin/dpkg* /usr/bin/apt* /usr/sbin/dpkg* /var/lib/dpkg /etc/debian_version /usr/lib/os-release /etc/os-release"'
    while IFS= read -r line; do printf 'step %q\n' "$line"; done <<<"$user_lines"
    while IFS= read -r line; do printf 'step %q\n' "$line"; done <<<"$user_install"
    cat <<'USER'
prefix=$HOME/.local
library=$(echo "$prefix"/lib*/libclassloaderdump.so)
jdk=$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")
step "nm -D --defined-only $library | awk '{print \$3}' | sort"
step "javac --release 8 -nowarn -d oracle tests/jvm/java/com/qel/tq/classloader/jvmtest/OracleAgent.java && jar cfm oracle.jar tests/jvm/oracle.manifest -C oracle ."
step "javac --release 8 -nowarn -d samples tests/jvm/samples/com/qel/tq/samples/*.java && jar cf samples.jar -C samples ."
step "javac --release 8 -nowarn -d scenarios -cp $prefix/share/java/classloaderdump.jar:oracle.jar support/java/com/qel/tq/classloader/synthetic/*.java tests/jvm/java/com/qel/tq/classloader/jvmtest/*.java"
step "java -agentpath:$library -javaagent:oracle.jar -cp $prefix/share/java/classloaderdump.jar:scenarios -Dcld.samples=samples.jar com.qel.tq.classloader.jvmtest.Scenarios oracle | tee oracle.out && grep -qx 'scenario oracle passed' oracle.out"
step "cc -shared -fPIC -o libcaller.so examples/native-caller/caller.c \$(PKG_CONFIG_PATH=\$(dirname $library)/pkgconfig pkg-config --cflags classloaderdump) -I$jdk/include -I$jdk/include/linux && javac -d classes examples/native-caller/example/Caller.java && java -agentpath:$library -cp classes example.Caller \$PWD/libcaller.so $library"
step "cmake -S examples/native-caller -B build/caller -DCMAKE_PREFIX_PATH=$prefix && cmake --build build/caller && java -agentpath:$library -cp build/caller/caller.jar example.Caller \$PWD/build/caller/libcaller.so $library"
USER
  else
    printf 'step %q\n' "$demo"
    while IFS= read -r line; do printf 'step %q\n' "$line"; done <<<"$test_lines"
  fi
} >"$root/root/readme-lines.sh"

# / a mount point of a private mount namespace of its own (pivot_root, not
# chroot: a chrooted process may make no user namespace, which the tests do).
echo "== README.md on Debian $suite${mode:+ ($mode)}"
unshare --mount --propagation private bash -c '
  set -e
  root=$1 debs=$2 jdks=$3
  mount --bind "$root" "$root"
  mount --bind "$debs" "$root/var/cache/apt/archives"
  mount --bind "$jdks" "$root$jdks"
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs tmpfs "$root/tmp"
  mkdir -p "$root/.old-root"
  cd "$root"
  pivot_root . .old-root
  umount -l /.old-root
  rmdir /.old-root
  exec env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb CLD_DEBIAN_CACHE="$jdks" ${CI:+CI=$CI} \
    bash /root/readme-lines.sh
' sh "$root" "$roots/$suite-debs" "$jdks"
