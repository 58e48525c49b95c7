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

# The machine's own Debian release and the archive its apt already uses.
. /etc/os-release
suite=$VERSION_CODENAME
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sources+=("$f")
done
mirror=$(awk -v suite="$suite" '
  function stanza() { if (binary && has && uri != "") { print uri; binary = 0; exit } uri = ""; binary = has = 0 }
  FNR == 1 { stanza() }
  /^deb / { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i ~ /:\/\//) { if ($(i + 1) == suite) { print $i; exit } break } }
  /^Types:/ { binary = / deb( |$)/ }
  /^URIs:/ { uri = $2 }
  /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) has = 1 }
  /^$/ { stanza() }
  END { stanza() }' "${sources[@]}")
[ -n "$mirror" ] || { echo "package.sh: no apt source for $suite on this machine" >&2; exit 1; }

# The download is kept between runs; the system is unpacked afresh each time.
tarball=$PWD/$build/debootstrap-$suite.tgz
root=$PWD/$build/chroot
rm -rf "$root"
if [ ! -f "$tarball" ]; then
  echo "Downloading a minimal $suite (debootstrap)"
  debootstrap --variant=minbase --include=man-db,bash-completion --make-tarball="$tarball" "$suite" "$root.dl" "$mirror" >/dev/null
  rm -rf "$root.dl"
fi
echo "Unpacking a minimal $suite into $root"
debootstrap --variant=minbase --include=man-db,bash-completion --unpack-tarball="$tarball" "$suite" "$root" "$mirror" >/dev/null
# A throwaway system: dpkg need not sync every file it writes.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
cp "$deb" "$root/tmp/arv.deb"
cp -r examples/demo "$root/tmp/demo"

unshare --mount --propagation private bash -s "$root" <<'OUTER'
set -euo pipefail
root=$1
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 bash -s <<'INNER'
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
OUTER
