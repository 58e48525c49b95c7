#!/usr/bin/env bash
# Extraction benchmark: `arv extract` against `unzip -q -o` and `tar -xzf` on
# the same files, in one run, in alternating order, several times over.
# Prints median wall seconds, MB/s of extracted data, the ratio to unzip and
# the peak resident memory of each, then runs the block decoder benchmark.
#
#   bench/run.sh [--small] [--runs N] [--work DIR] [--build DIR] [--no-big]
#
# --small makes a 32 MiB corpus for a quick look; the default is 256 MiB.
# Everything is made under --work (default /tmp/arv-bench), never in the repo.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
size_mib=256
runs=5
work=/tmp/arv-bench
build="$root/build"
big=1

while (($#)); do
  case "$1" in
    --small) size_mib=32 ;;
    --runs) runs=$2; shift ;;
    --work) work=$2; shift ;;
    --build) build=$2; shift ;;
    --no-big) big=0 ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

arv="$build/tools/arv/arv"
setup_bench="$build/installer/qt/setup_bench"
decoder_bench="$build/bench/block_decoder_bench"
[ -x "$arv" ] || { echo "run.sh: build first: $arv is missing" >&2; exit 1; }
for tool in zip unzip tar python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

corpus="$work/corpus-$size_mib"
archives="$work/archives-$size_mib"
results="$work/results-$size_mib.tsv"
mkdir -p "$work"

make_corpus() {
  [ -d "$corpus" ] && return
  echo "== making a $size_mib MiB corpus in $corpus"
  python3 "$here/make_corpus.py" --size-mib "$size_mib" "$corpus"
}

# 100,000 files of 10 to 500 bytes in 100 folders, where the cost per file
# sets the pace; and one 2 GiB file, whose peak memory must be that of a
# small archive.
make_tiny_and_big() {
  local tiny="$work/tiny" big_dir="$work/big"
  if [ ! -f "$archives/tiny.arv" ]; then
    echo "== making and packing 100,000 tiny files"
    rm -rf "$tiny" && python3 "$here/make_tiny.py" "$tiny"
    (cd "$tiny" && zip -q -r -9 "$archives/tiny.zip" .)
    (cd "$tiny" && "$arv" pack -q -o "$archives/tiny.arv" --level default .)
  fi
  if [ "$big" = 1 ] && [ ! -f "$archives/big.arv" ]; then
    echo "== making and packing one 2 GiB file (less 1 MiB, the most a header's total size holds)"
    mkdir -p "$big_dir"
    # Compressible but not trivially: the corpus's own files over and over.
    python3 - "$corpus" "$big_dir/big.bin" <<'PY'
import os, sys
chunks = []
for folder, _, names in os.walk(sys.argv[1]):
    for n in sorted(names):
        chunks.append(open(os.path.join(folder, n), "rb").read())
        if sum(map(len, chunks)) > 64 << 20: break
    if sum(map(len, chunks)) > 64 << 20: break
data = b"".join(chunks)
with open(sys.argv[2], "wb") as out:
    left = (2 << 30) - (1 << 20)  # a header's total size stops just short of 2 GiB
    while left:
        piece = data[:left]
        out.write(piece)
        left -= len(piece)
PY
    (cd "$big_dir" && "$arv" pack -q -o "$archives/big.arv" --level default big.bin)
    rm -rf "$big_dir"
  fi
}

make_archives() {
  [ -f "$archives/done" ] && return
  rm -rf "$archives" && mkdir -p "$archives"
  echo "== packing (arv default and max, zip -9, tar -czf, two arv volumes, a 10 MiB arv archive)"
  (cd "$corpus" && "$arv" pack -q -o "$archives/default.arv" --level default .)
  (cd "$corpus" && "$arv" pack -q -o "$archives/max.arv" --level max .)
  (cd "$corpus" && "$arv" pack -q -o "$archives/manifest.arv" --level default --manifest .)
  (cd "$corpus" && zip -q -r -9 "$archives/corpus.zip" .)
  (cd "$corpus" && tar -czf "$archives/corpus.tgz" .)
  local half=$(( $(stat -c %s "$archives/default.arv") / 2 + 1024 * 1024 ))
  mkdir -p "$archives/volumes"
  (cd "$corpus" && "$arv" pack -q -o "$archives/volumes/setup.arv" --level default --max-size "$half" .)
  # The first directories of the corpus up to about 10 MiB: peak memory must not grow with the archive.
  local small_list=() small_bytes=0
  for d in "$corpus"/*/*/; do
    small_list+=("$d")
    small_bytes=$((small_bytes + $(du -sb "$d" | cut -f1)))
    ((small_bytes < 10 * 1024 * 1024)) || break
  done
  "$arv" pack -q -o "$archives/small.arv" --level default "${small_list[@]}"
  touch "$archives/done"
}

# One timed extraction: name, then the command with OUT standing for the fresh target directory.
timed() {
  local name=$1 run=$2; shift 2
  local out="$work/out-$name"
  rm -rf "$out" && mkdir -p "$out"
  local cmd=("${@//OUT/$out}")
  sync
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "${cmd[@]}" </dev/null >/dev/null
  printf '%s\t%s\t%s\n' "$name" "$run" "$(cat "$work/time.txt")" >>"$results"
  if [ "$run" = 1 ] && [ "$name" = arv-default ]; then
    # arv keeps the packed folder's own name below the target
    diff -rq "$corpus" "$out/$(basename "$corpus")" >/dev/null || { echo "run.sh: arv extract did not reproduce the corpus" >&2; exit 1; }
  fi
  rm -rf "$out"
}

# The installer's own install run, offscreen, on the same archive. The
# program comes with the installer; until it is built this run is skipped.
run_setup() {
  local run=$1
  if [ -x "$setup_bench" ]; then
    timed setup "$run" env QT_QPA_PLATFORM=offscreen "$setup_bench" "$archives/default.arv" OUT
  elif [ "$run" = 1 ]; then
    echo "   (setup: skipped, $setup_bench is not built)"
  fi
}

run_one() {
  local which=$1 run=$2
  case "$which" in
    arv-default) timed arv-default "$run" "$arv" extract --full-path "$archives/default.arv" OUT ;;
    arv-max) timed arv-max "$run" "$arv" extract --full-path "$archives/max.arv" OUT ;;
    arv-2vol) timed arv-2vol "$run" "$arv" extract --full-path "$archives/volumes/setup.arv" OUT ;;
    # The same files with their manifest: placed by it, every digest checked, modes set.
    arv-manifest) timed arv-manifest "$run" "$arv" extract --no-space-check "$archives/manifest.arv" OUT ;;
    arv-10mib) timed arv-10mib "$run" "$arv" extract --full-path "$archives/small.arv" OUT ;;
    # The same restore on one thread: what decoding ahead gains.
    arv-1thread) timed arv-1thread "$run" "$arv" extract --full-path --no-decode-ahead "$archives/default.arv" OUT ;;
    unzip-tiny) timed unzip-tiny "$run" unzip -q -o "$archives/tiny.zip" -d OUT ;;
    arv-tiny) timed arv-tiny "$run" "$arv" extract --full-path "$archives/tiny.arv" OUT ;;
    arv-2gib) if [ "$big" = 1 ]; then timed arv-2gib "$run" "$arv" extract --full-path "$archives/big.arv" OUT; fi ;;
    unzip) timed unzip "$run" unzip -q -o "$archives/corpus.zip" -d OUT ;;
    tar) timed tar "$run" tar -xzf "$archives/corpus.tgz" -C OUT ;;
    setup) run_setup "$run" ;;
  esac
}

make_corpus
make_archives
make_tiny_and_big
: >"$results"
order=(unzip arv-default tar arv-max arv-2vol arv-manifest setup arv-10mib arv-1thread unzip-tiny arv-tiny arv-2gib)
echo "== $runs runs, each starting one tool further on in: ${order[*]}"
for ((run = 1; run <= runs; run++)); do
  for ((k = 0; k < ${#order[@]}; k++)); do
    run_one "${order[$(((k + run - 1) % ${#order[@]}))]}" "$run"
  done
  echo "   run $run done"
done

corpus_bytes=$(du -sb --apparent-size "$corpus" | cut -f1)
small_bytes=$("$arv" list "$archives/small.arv" 2>/dev/null | tail -n 1 | awk '{print $1}')
python3 - "$results" "$corpus_bytes" "$small_bytes" "$archives" <<'PY'
import os, statistics, sys
path, corpus_bytes, small_bytes, archives = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
rows = {}
for line in open(path):
    name, run, secs, rss = line.split()
    rows.setdefault(name, []).append((float(secs), int(rss)))
files = {"arv-1thread": "default.arv", "unzip-tiny": "tiny.zip", "arv-tiny": "tiny.arv", "arv-2gib": "big.arv",
         "arv-default": "default.arv", "arv-max": "max.arv", "unzip": "corpus.zip", "tar": "corpus.tgz",
         "arv-2vol": "volumes", "arv-manifest": "manifest.arv", "setup": "default.arv", "arv-10mib": "small.arv"}
labels = {"arv-1thread": "arv extract (default, --no-decode-ahead)",
          "unzip-tiny": "unzip -q -o (100,000 tiny files)", "arv-tiny": "arv extract (100,000 tiny files)",
          "arv-2gib": "arv extract (one 2 GiB file)", "arv-default": "arv extract (default)", "arv-max": "arv extract (max)", "unzip": "unzip -q -o (zip -9)",
          "tar": "tar -xzf (tar -czf)", "arv-2vol": "arv extract (default, 2 volumes)",
          "arv-manifest": "arv extract (default, manifest)",
          "setup": "setup_bench (offscreen install)", "arv-10mib": "arv extract (10 MiB archive)"}
def size(name):
    p = os.path.join(archives, files[name])
    if os.path.isdir(p):
        return sum(os.path.getsize(os.path.join(p, f)) for f in os.listdir(p))
    return os.path.getsize(p)
unzip = statistics.median(s for s, _ in rows["unzip"])
print()
print("| extractor | archive MiB | runs | median s | MB/s | vs unzip | peak RSS MiB |")
print("|---|---:|---:|---:|---:|---:|---:|")
tiny_unzip = statistics.median(s for s, _ in rows["unzip-tiny"]) if "unzip-tiny" in rows else float("nan")
for name in ["unzip", "tar", "arv-default", "arv-1thread", "arv-max", "arv-2vol", "arv-manifest", "setup",
             "arv-10mib", "unzip-tiny", "arv-tiny", "arv-2gib"]:
    if name not in rows:
        continue
    med = statistics.median(s for s, _ in rows[name])
    data = {"arv-10mib": small_bytes, "arv-2gib": (2 << 30) - (1 << 20)}.get(name, corpus_bytes)
    base = tiny_unzip if name.endswith("-tiny") else unzip
    ratio = "%.2f" % (base / med) if name not in ("arv-10mib", "arv-2gib") else "–"
    speed = "%.0f" % (data / med / 1e6) if not name.endswith("-tiny") else "–"
    rss = max(r for _, r in rows[name]) / 1024
    print("| %s | %.1f | %d | %.3f | %s | %s | %.1f |" % (labels[name], size(name) / 2**20, len(rows[name]), med,
          speed, ratio, rss))
if "arv-manifest" in rows:
    print("\narv extract with the manifest / without: %.3f" %
          (statistics.median(s for s, _ in rows["arv-manifest"]) / statistics.median(s for s, _ in rows["arv-default"])))
if "arv-1thread" in rows:
    print("\ndecoding ahead / one thread: %.3f" %
          (statistics.median(s for s, _ in rows["arv-default"]) / statistics.median(s for s, _ in rows["arv-1thread"])))
if "setup" in rows:
    print("\nsetup_bench / arv extract (default): %.3f" %
          (statistics.median(s for s, _ in rows["setup"]) / statistics.median(s for s, _ in rows["arv-default"])))
PY

echo
echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), Debian $(cat /etc/debian_version)"
if [ -x "$decoder_bench" ]; then
  echo
  echo "== block decoder alone, on the blocks of $archives/default.arv"
  ARV_BENCH_ARCHIVE="$archives/default.arv" "$decoder_bench" --benchmark_min_time=1
fi
