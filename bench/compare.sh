#!/usr/bin/env bash
# Two builds of arv side by side on the same archives: what a change to the
# restore costs. Extracts, in alternating order, the 256 MiB corpus (with and
# without a manifest) and 100,000 tiny files (with and without a manifest),
# and prints each one's median wall seconds and peak memory, and B's time as
# a ratio of A's.
#
#   bench/compare.sh ARV_A ARV_B [--runs N] [--work DIR] [--small]
#
# The corpus and archives are made under --work (default /tmp/arv-bench) by
# ARV_B, and shared with bench/run.sh.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 2 ] || { sed -n '2,11p' "$0"; exit 2; }
a=$(realpath "$1") b=$(realpath "$2")
shift 2
runs=5 work=/tmp/arv-bench size_mib=256
while (($#)); do
  case "$1" in
    --runs) runs=$2; shift ;;
    --work) work=$2; shift ;;
    --small) size_mib=32 ;;
    *) echo "compare.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

corpus="$work/corpus-$size_mib" archives="$work/compare-$size_mib" tiny="$work/tiny"
mkdir -p "$work" "$archives"
[ -d "$corpus" ] || python3 "$here/make_corpus.py" --size-mib "$size_mib" "$corpus"
if [ ! -d "$tiny" ]; then
  python3 "$here/make_tiny.py" "$tiny"
fi
[ -f "$archives/corpus.arv" ] || (cd "$corpus" && "$b" pack -q -o "$archives/corpus.arv" --level default .)
[ -f "$archives/corpus-manifest.arv" ] || (cd "$corpus" && "$b" pack -q -o "$archives/corpus-manifest.arv" --level default --manifest .)
[ -f "$archives/tiny.arv" ] || (cd "$tiny" && "$b" pack -q -o "$archives/tiny.arv" --level default .)
[ -f "$archives/tiny-manifest.arv" ] || (cd "$tiny" && "$b" pack -q -o "$archives/tiny-manifest.arv" --level default --manifest .)

results="$work/compare.tsv"
: >"$results"
one() {  # which binary, archive, run
  local out="$work/compare-out"
  rm -rf "$out" && mkdir -p "$out"
  sync
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$2" extract -q "$archives/$3.arv" "$out" </dev/null >/dev/null
  printf '%s\t%s\t%s\n' "$1" "$3" "$(cat "$work/time.txt")" >>"$results"
  rm -rf "$out"
}
for archive in corpus corpus-manifest tiny tiny-manifest; do
  one A "$a" "$archive"  # warm-up, not counted
  for ((i = 0; i < runs; i++)); do
    one A "$a" "$archive"
    one B "$b" "$archive"
  done
done

python3 - "$results" "$runs" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
runs = int(sys.argv[2])
by = {}
for who, archive, secs, kib in rows:
    by.setdefault((archive, who), []).append((float(secs), int(kib)))
print("%-16s %10s %10s %10s %10s %8s" % ("archive", "A s", "B s", "A MiB", "B MiB", "B/A"))
for archive in ["corpus", "corpus-manifest", "tiny", "tiny-manifest"]:
    a = by[(archive, "A")][-runs:]
    b = by[(archive, "B")][-runs:]
    ma = statistics.median(s for s, _ in a)
    mb = statistics.median(s for s, _ in b)
    print("%-16s %10.3f %10.3f %10.1f %10.1f %8.3f" % (archive, ma, mb, max(k for _, k in a) / 1024,
                                                     max(k for _, k in b) / 1024, mb / ma))
PY
