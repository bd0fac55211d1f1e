#!/usr/bin/env bash
# Extracts the same full 1.44 MB image with `dravik-cli extract` and with mtools'
# `mcopy -s -p -m`, as whole processes run alternately, and prints each time and their ratio.
# Usage: bench/compare-extract.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-50}
work=$(mktemp -d /tmp/dravik-extract-XXXXXX)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
"$build/bench/make_full_image" "$work/full.img"
export MTOOLS_SKIP_CHECK=1

elapsed() {  # elapsed NAME COMMAND...: nanoseconds for $runs runs, each into a fresh folder
  local name=$1 start end
  shift
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/$name"
    mkdir "$work/$name"
    "$@" >/dev/null 2>&1
  done
  end=$(date +%s%N)
  echo $((end - start))
}

dravik=$(elapsed ours "$build/src/dravik-cli" extract "$work/full.img" "$work/ours")
mcopy=$(elapsed theirs mcopy -s -p -m -i "$work/full.img" '::*' "$work/theirs/")
dravik2=$(elapsed ours "$build/src/dravik-cli" extract "$work/full.img" "$work/ours")
mcopy2=$(elapsed theirs mcopy -s -p -m -i "$work/full.img" '::*' "$work/theirs/")
awk -v d="$(((dravik + dravik2) / 2))" -v m="$(((mcopy + mcopy2) / 2))" -v n="$runs" 'BEGIN {
  printf "dravik-cli extract : %8.3f ms per run\n", d / n / 1e6
  printf "mcopy -s -p -m     : %8.3f ms per run\n", m / n / 1e6
  printf "ratio dravik/mcopy : %.2f\n", d / m
}'
