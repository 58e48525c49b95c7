#!/usr/bin/env bash
# Builds arv's Debian package: a Release build in build-package/, then cpack.
#   scripts/package.sh          writes build-package/arv_VERSION_ARCH.deb
#   scripts/package.sh --check  then installs it on a fresh minimal Debian made with debootstrap
#                               (dpkg -i, apt-get -f install) and checks arv --version, man arv,
#                               the bash completion and a make-installer run there
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build=build-package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DARV_BUILD_TESTS=OFF -DARV_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/arv_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/arv_*.deb)
echo "$deb: $(du -k "$deb" | cut -f1) KiB"
dpkg-deb --field "$deb" Depends
# The completion is only loaded by bash-completion.
dpkg-deb --field "$deb" Recommends | grep -qw bash-completion ||
  { echo "package.sh: $deb does not recommend bash-completion" >&2; exit 1; }
[ "${1:-}" = --check ] || exit 0

# The download is kept between runs; the system is unpacked afresh each time.
source scripts/lib/fresh_debian.sh
root=$PWD/$build/chroot
fresh_debian "$root" man-db,bash-completion
cp "$deb" "$root/tmp/arv.deb"
cp -r examples/demo "$root/tmp/demo"

in_fresh_debian "$root" <<'INNER'
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
# apt's chatter goes to a log that is shown when it fails.
quiet() { "$@" >>/tmp/apt.log 2>&1 || { cat /tmp/apt.log >&2; fail "$*"; }; }
export DEBIAN_FRONTEND=noninteractive
quiet apt-get update
dpkg -i /tmp/arv.deb >>/tmp/apt.log 2>&1 || true  # it names the missing dependencies, which apt then brings
quiet apt-get -f install -y --no-install-recommends
dpkg -s arv | grep -q "^Status: install ok installed" || fail "arv is not installed"

arv --version | grep -q "^arv [0-9]" || fail "arv --version: $(arv --version)"
MANPAGER=cat MANWIDTH=100 man arv >/tmp/man.txt 2>/dev/null || fail "man arv"
grep -q "make-installer" /tmp/man.txt && grep -q "EXIT STATUS" /tmp/man.txt || fail "man arv lacks its commands"

complete_words() {
  bash -c 'source /usr/share/bash-completion/bash_completion
           COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
           _completion_loader arv; _arv; printf "%s\n" "${COMPREPLY[@]}"' _ "$@"
}
complete_words arv ma | grep -qx make-installer || fail "no completion of commands"
complete_words arv make-installer --si | grep -qx -- --single-file || fail "no completion of options"
complete_words arv pack --level m | grep -qx max || fail "no completion of option values"

# The package brings everything make-installer needs: strip, patchelf, ldd, Qt and its plugin.
arv make-installer /tmp/demo /tmp/inst --app Demo --title "Demo Setup" --single-file /tmp/demo.run >/dev/null
/tmp/demo.run --check >/dev/null || fail "the single file made in the chroot is not intact"
echo "PASS: $(arv --version) installs with dpkg -i and apt-get -f install; man arv, completion and make-installer work"
INNER
