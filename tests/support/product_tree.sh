# A product tree for the round trips through pack, extract and the installer,
# and the comparison of what came back. Source it; same_product needs $work
# and a function fail that reports a difference.
#   make_product DIR      makes the tree in DIR
#   same_product SRC DST  fails unless DST holds SRC's tree

# Everything a product has: an executable, a private file, an empty and a
# private folder, links, spaces, accents, CJK, names with a backslash, a line
# feed, a tab, a byte outside UTF-8 and 255 bytes, two files of one name, and a
# file too large for one 40 KiB volume; every item with a time of its own, to
# the nanosecond, on odd seconds too, and one from before 1980.
make_product() {
  local d=$1
  mkdir -p "$d/bin" "$d/share" "$d/docs/with spaces" "$d/docs/日本語" "$d/a" "$d/b" "$d/empty folder" "$d/private dir"
  printf '#!/bin/sh\necho tool\n' >"$d/bin/tool"
  chmod 755 "$d/bin/tool"
  printf 'secret=1\n' >"$d/share/private.conf"
  chmod 600 "$d/share/private.conf"
  chmod 700 "$d/private dir"
  printf 'accents\n' >"$d/docs/with spaces/résumé.txt"
  printf 'CJK\n' >"$d/docs/日本語/ファイル.txt"
  printf 'one\n' >"$d/a/copyright"
  printf 'two\n' >"$d/b/copyright"
  head -c 50000 /dev/urandom >"$d/share/big.bin"
  ln -s ../bin/tool "$d/share/tool"
  ln -s /nowhere "$d/share/dangling"
  printf 'old\n' >"$d/docs/from 1975.txt"
  # Names Linux allows that no stored name holds: each ships under a stand-in.
  mkdir -p "$d/odd"
  for name in 'back\slash' $'new\nline' $'tab\there' $'latin1-\xe9' 'co:lon' "$(printf 'n%.0s' {1..255})"; do
    printf '%s\n' "$name" >"$d/odd/$name"
  done
  python3 - "$d" <<'PY'
import os, sys
t = 1100000000 * 10**9
for root, dirs, files in os.walk(sys.argv[1]):
    for name in sorted(dirs + files):
        t += 86401 * 10**9 + 123456789
        when = 165000000 * 10**9 + 7 if name == 'from 1975.txt' else t
        os.utime(os.path.join(root, name), ns=(when, when), follow_symlinks=False)
PY
}

# Compares two trees: paths, kinds, modes (less the umask for a user), link
# targets, bytes and modification times to the nanosecond.
same_product() {
  python3 - "$1" "$2" >"$work/tree-diff" <<'PY' || fail "trees differ: $(head -5 "$work/tree-diff")"
import os, stat, sys
def tree(top):
    out, names = {}, {}
    for root, dirs, files in os.walk(top):
        for name in dirs + files:
            p = os.path.join(root, name)
            st = os.lstat(p)
            kind = 'l' if stat.S_ISLNK(st.st_mode) else 'd' if stat.S_ISDIR(st.st_mode) else 'f'
            body = os.readlink(p) if kind == 'l' else open(p, 'rb').read() if kind == 'f' else None
            mode = 0 if kind == 'l' else stat.S_IMODE(st.st_mode)
            rel = os.path.relpath(p, top)
            out[rel] = (kind, mode, st.st_mtime_ns, body)
            if kind == 'f':
                names.setdefault(st.st_ino, []).append(rel)
    # The other names of a file inside the tree (hard links), after its body.
    for group in names.values():
        for rel in group:
            out[rel] += (tuple(sorted(set(group) - {rel})),)
    return out
src, dst = tree(sys.argv[1]), tree(sys.argv[2])
mask = 0 if os.geteuid() == 0 else 0o022
bad = 0
for path in sorted(set(src) | set(dst)):
    a, b = src.get(path), dst.get(path)
    if a and b and a[0] != 'l':
        a = (a[0], a[1] & ~mask & 0o1777) + a[2:]
    if a != b:
        print(path, a and a[:3] + a[4:], b and b[:3] + b[4:])
        bad += 1
sys.exit(1 if bad else 0)
PY
}
