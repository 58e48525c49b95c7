#!/bin/bash
# 100,000 tiny files (make_tiny.py) extracted by unzip, tar -xzf, arv with and
# without a manifest, and the installer's own run, in alternating order: the
# median wall time and peak RSS of each whole process, and its speed as a
# multiple of unzip's. Each run writes into a fresh folder, removed outside
# the timing.
#
#   bench/tiny.sh [--runs N] [--work DIR] [--build DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=5 work=/tmp/arv-bench-tiny build="$here/../build"
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--work DIR] [--build DIR]" >&2; exit 2 ;;
  esac
done
arv="$build/tools/arv/arv"
setup_bench="$build/installer/qt/setup_bench"
[ -x "$arv" ] || { echo "no $arv: build the arv target first" >&2; exit 1; }

mkdir -p "$work"
if [ ! -f "$work/tiny-manifest.arv" ]; then
  echo "== making and packing 100,000 tiny files"
  rm -rf "$work/tiny" && python3 "$here/make_tiny.py" "$work/tiny"
  (cd "$work/tiny" && zip -q -r -9 "$work/tiny.zip" . && tar -czf "$work/tiny.tar.gz" .)
  (cd "$work/tiny" && "$arv" pack -q -o "$work/tiny.arv" ./* && "$arv" pack -q --manifest -o "$work/tiny-manifest.arv" ./*)
fi

tools=(unzip tar arv-manifest arv-plain)
[ -x "$setup_bench" ] && tools+=(setup-manifest) || echo "(no $setup_bench: the installer's run is skipped)"
command_of() {  # tool, output folder
  case $1 in
    unzip) cmd=(unzip -q -o "$work/tiny.zip" -d "$2") ;;
    tar) mkdir -p "$2"; cmd=(tar -xzf "$work/tiny.tar.gz" -C "$2") ;;
    arv-manifest) cmd=("$arv" extract -q "$work/tiny-manifest.arv" "$2") ;;
    arv-plain) cmd=("$arv" extract -q --full-path "$work/tiny.arv" "$2") ;;
    setup-manifest) cmd=(env QT_QPA_PLATFORM=offscreen "$setup_bench" "$work/tiny-manifest.arv" "$2") ;;
  esac
}

results="$work/results.txt"
: >"$results"
for ((run = 0; run < runs; run++)); do
  n=${#tools[@]}
  for ((k = 0; k < n; k++)); do
    tool=${tools[$(((run + k) % n))]}  # each run starts one tool further on
    rm -rf "$work/out" && mkdir -p "$work/out"
    command_of "$tool" "$work/out/x"
    /usr/bin/time -f "$tool %e %M" -a -o "$results" "${cmd[@]}" >/dev/null
  done
done
rm -rf "$work/out"

echo "== $runs runs, load $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/medians.py" "$results" unzip
