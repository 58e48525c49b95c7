# A fresh minimal Debian of this machine's own release, made with debootstrap,
# to show that something works on a new machine. Run as root. Source it; it defines:
#   fresh_debian ROOT [PACKAGES]  unpacks a fresh system into ROOT (emptied first): minbase plus
#                        the comma-separated PACKAGES; the download is kept beside ROOT and made
#                        only once, the system is unpacked afresh every time
#   in_fresh_debian ROOT [NAME=VALUE...]  runs the bash script on standard input as root in ROOT, in a
#                        mount namespace of its own with /proc, /sys and /dev, with an environment
#                        of nothing but a login's basics and the NAME=VALUEs

# The archive this machine's apt already uses for its release, from its own
# sources (one-line and deb822 style), so nothing names a host.
debian_mirror() {
  local suite=$1 sources=() f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sources+=("$f")
  done
  ((${#sources[@]})) || return 0
  awk -v suite="$suite" '
    function stanza() { if (binary && has && uri != "") { print uri; binary = 0; exit } uri = ""; binary = has = 0 }
    FNR == 1 { stanza() }
    /^deb / { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i ~ /:\/\//) { if ($(i + 1) == suite) { print $i; exit } break } }
    /^Types:/ { binary = / deb( |$)/ }
    /^URIs:/ { uri = $2 }
    /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) has = 1 }
    /^$/ { stanza() }
    END { stanza() }' "${sources[@]}"
}

fresh_debian() {
  local root=$1 include=() suite mirror tarball
  [ -z "${2:-}" ] || include=(--include="$2")
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  tarball=$(dirname "$root")/debootstrap-$suite${2:+-${2//,/-}}.tgz
  mirror=$(debian_mirror "$suite")
  [ -n "$mirror" ] || { echo "fresh_debian: no apt source for $suite on this machine" >&2; return 1; }
  rm -rf "$root"
  if [ ! -f "$tarball" ]; then
    echo "Downloading a minimal $suite (debootstrap)"
    debootstrap --variant=minbase "${include[@]}" --make-tarball="$tarball" "$suite" "$root.dl" "$mirror" >/dev/null
    rm -rf "$root.dl"
  fi
  echo "Unpacking a minimal $suite into $root"
  debootstrap --variant=minbase "${include[@]}" --unpack-tarball="$tarball" "$suite" "$root" "$mirror" >/dev/null
  # A throwaway system: dpkg need not sync every file it writes.
  echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
}

in_fresh_debian() {
  # shellcheck disable=SC2016 # expanded by the shell in the namespace
  unshare --mount --propagation private bash -c '
    set -e
    root=$1
    shift
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@" bash -s' \
    _ "$@"
}
