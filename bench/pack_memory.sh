#!/usr/bin/env bash
# Whether packing takes more memory for more files: `arv pack` of the first
# 1, 10 and 100 folders of bench/tiny.sh's 100,000 tiny files (1,000 files a
# folder), with and without a manifest, each run in turn, a fresh archive
# each time. Prints each one's median wall seconds and peak RSS.
#
#   bench/pack_memory.sh [--runs N] [--work DIR] [--build DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=3 work=/tmp/arv-bench-tiny build="$here/../build"
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
    *) echo "usage: $0 [--runs N] [--work DIR] [--build DIR]" >&2; exit 2 ;;
  esac
done
arv="$build/tools/arv/arv"
[ -x "$arv" ] || { echo "no $arv: build the arv target first" >&2; exit 1; }
[ -d "$work/tiny" ] || python3 "$here/make_tiny.py" "$work/tiny"

results="$work/pack-memory.txt" archive="$work/pack-memory.arv"
: >"$results"
folders=("$work"/tiny/*)
for ((run = 0; run < runs; run++)); do
  for count in 1 10 100; do
    for manifest in "" --manifest; do
      rm -f "$archive"
      /usr/bin/time -f "$((count * 1000))-files${manifest:+-manifest} %e %M" -a -o "$results" \
        "$arv" pack -q $manifest -o "$archive" "${folders[@]:0:count}" >/dev/null
    done
  done
done
rm -f "$archive"
echo "== $runs runs, load $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/medians.py" "$results" 1000-files
