#!/usr/bin/env bash
# Extracts two full 1.44 MB images with `dravik-cli extract` and with mtools' `mcopy -s -p -m`,
# as whole processes run alternately, and prints the medians and their ratio for each image.
# Usage: bench/compare-extract.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-31}
cli="$build/src/dravik-cli"
# DRAVIK_BENCH_DIR=/dev/shm measures in memory.
work=$(mktemp -d "${DRAVIK_BENCH_DIR:-/tmp}/dravik-extract-XXXXXX")
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1

source "$(dirname "$0")/timing.sh"

# The project's own full image: 40 folders of 15 long-named files of four clusters.
"$build/bench/make_full_image" "$work/full.img"

# An image as mtools makes one: 12 folders of 100 files of 1 to 1,500 bytes, 8.3 names.
mkdir "$work/files"
head -c 1500 /dev/urandom >"$work/piece"
for ((d = 1; d <= 12; d++)); do
  mkdir "$work/files/DIR$d"
  for ((i = 0; i < 100; i++)); do
    head -c $(((i * 977 + d * 131) % 1500 + 1)) "$work/piece" >"$work/files/DIR$d/F$i.TXT"
  done
done
mformat -C -f 1440 -i "$work/mtools.img" ::
mcopy -s -i "$work/mtools.img" "$work/files"/* ::

# fresh NAME: an empty folder of that name, made before the clock starts.
fresh() {
  if [ -e "$work/$1" ]; then chmod -R u+w "$work/$1" && rm -rf "$work/$1"; fi
  mkdir "$work/$1"
}

# compare LABEL IMAGE: both programs alternately, each into a fresh folder; medians and ratio.
compare() {
  local image=$2 i start end
  local -a a=() b=()
  # Both must write the same tree, or the times compare nothing.
  fresh ours && "$cli" extract "$image" "$work/ours" 2>/dev/null
  fresh theirs && mcopy -s -p -m -i "$image" '::*' "$work/theirs/" </dev/null
  diff -r "$work/ours" "$work/theirs" >/dev/null || { echo "$1: the two extracted trees differ" >&2; exit 1; }
  for ((i = 0; i < runs; i++)); do
    fresh ours
    start=${EPOCHREALTIME/[.,]/}
    "$cli" extract "$image" "$work/ours" 9>&- >/dev/null 2>&1 || true
    end=${EPOCHREALTIME/[.,]/}
    a+=($(((end - start) * 1000)))
    fresh theirs
    start=${EPOCHREALTIME/[.,]/}
    mcopy -s -p -m -i "$image" '::*' "$work/theirs/" 9>&- </dev/null >/dev/null 2>&1 || true
    end=${EPOCHREALTIME/[.,]/}
    b+=($(((end - start) * 1000)))
  done
  read -r _ ours_median < <(printf '%s\n' "${a[@]}" | sum_and_median)
  read -r _ theirs_median < <(printf '%s\n' "${b[@]}" | sum_and_median)
  awk -v l="$1" -v d="$ours_median" -v m="$theirs_median" -v n="$runs" 'BEGIN {
    printf "%s, median of %d runs\n", l, n
    printf "dravik-cli extract : %8.3f ms\n", d / 1e6
    printf "mcopy -s -p -m     : %8.3f ms\n", m / 1e6
    printf "ratio dravik/mcopy : %.2f\n", d / m
  }'
}

compare "image made by mtools (1,200 files in 12 folders)" "$work/mtools.img"
compare "the project's full image (600 files in 40 folders)" "$work/full.img"
