#!/usr/bin/env bash
# Packing benchmark: `arv pack` at each level, on one thread and on every
# core, against `zip -r` at the matching level, `tar -I pigz` and
# `tar -I 'zstd -T0'` on the same corpus, in one run, in alternating order.
# Prints median wall seconds, CPU seconds, the archive's size, peak memory and
# the speed as a multiple of zip's at the same level.
#
#   bench/pack.sh [--small] [--runs N] [--work DIR] [--build DIR]
#
# The corpus is bench/make_corpus.py's (shared with bench/run.sh), made under
# --work (default /tmp/arv-bench).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
size_mib=256 runs=5 work=/tmp/arv-bench build="$root/build"
while (($#)); do
  case "$1" in
    --small) size_mib=32 ;;
    --runs) runs=$2; shift ;;
    --work) work=$2; shift ;;
    --build) build=$2; shift ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) echo "pack.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

arv="$build/tools/arv/arv"
[ -x "$arv" ] || { echo "pack.sh: build first: $arv is missing" >&2; exit 1; }
for tool in zip tar python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "pack.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
cores=$(nproc)
corpus="$work/corpus-$size_mib" out="$work/pack-out" results="$work/pack.tsv"
mkdir -p "$work"
[ -d "$corpus" ] || python3 "$here/make_corpus.py" --size-mib "$size_mib" "$corpus"

# name, command (run inside the corpus, writing $out/archive)
jobs=(
  "arv-fastest-1|$arv pack -q --level fastest --threads 1 -o \$out/archive ."
  "arv-fastest-$cores|$arv pack -q --level fastest -o \$out/archive ."
  "zip-1|zip -q -r -1 \$out/archive ."
  "arv-default-1|$arv pack -q --level default --threads 1 -o \$out/archive ."
  "arv-default-$cores|$arv pack -q --level default -o \$out/archive ."
  "zip-6|zip -q -r -6 \$out/archive ."
  "arv-max-1|$arv pack -q --level max --threads 1 -o \$out/archive ."
  "arv-max-$cores|$arv pack -q --level max -o \$out/archive ."
  "zip-9|zip -q -r -9 \$out/archive ."
)
command -v pigz >/dev/null && jobs+=("tar-pigz|tar -cf \$out/archive -I pigz .")
command -v zstd >/dev/null && jobs+=("tar-zstd-T0|tar -cf \$out/archive -I 'zstd -T0' .")

: >"$results"
for ((run = 1; run <= runs; run++)); do
  echo "== run $run of $runs"
  for job in "${jobs[@]}"; do
    name=${job%%|*} command=${job#*|}
    rm -rf "$out" && mkdir -p "$out"
    (cd "$corpus" && out="$out" /usr/bin/time -f "%e %U %S %M" -o "$work/pack-time.txt" bash -c "$command" >/dev/null)
    size=$(du -cb "$out" | tail -1 | cut -f1)
    printf '%s\t%s\t%s\n' "$name" "$(cat "$work/pack-time.txt")" "$size" >>"$results"
  done
done
rm -rf "$out"

python3 - "$results" "$runs" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
by = {}
for name, wall, user, sys_, kib, size in rows:
    by.setdefault(name, []).append((float(wall), float(user) + float(sys_), int(kib), int(size)))
zip_of = {"fastest": "zip-1", "default": "zip-6", "max": "zip-9"}
print("%-18s %8s %8s %10s %8s %8s" % ("packer", "wall s", "CPU s", "size MB", "MiB", "x zip"))
for name, runs in by.items():
    wall = statistics.median(r[0] for r in runs)
    cpu = statistics.median(r[1] for r in runs)
    level = name.split("-")[1] if name.startswith("arv-") else None
    ref = name if name.startswith("zip-") else zip_of.get(level, "zip-6")
    ratio = statistics.median(r[0] for r in by[ref]) / wall if ref in by else float("nan")
    print("%-18s %8.2f %8.2f %10.1f %8.1f %8.2f" % (name, wall, cpu, runs[0][3] / 1e6, max(r[2] for r in runs) / 1024, ratio))
PY
