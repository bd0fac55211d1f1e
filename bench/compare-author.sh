#!/usr/bin/env bash
# Builds a full 1.44 MB image from a folder of 1,200 small files with `dravik-cli new` + `add` and
# with mtools' `mformat` + `mcopy -s`, as whole processes run alternately, and prints the medians
# and their ratio; then times `new` + `add` of 100, 1,000 and 2,800 files, for the growth.
# Usage: bench/compare-author.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
cli="$build/src/dravik-cli"
# DRAVIK_BENCH_DIR=/dev/shm measures in memory, where putting the image on the medium (fsync) costs nothing.
work=$(mktemp -d "${DRAVIK_BENCH_DIR:-/tmp}/dravik-author-XXXXXX")
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1

source "$(dirname "$0")/timing.sh"

# make_folder DIR COUNT BYTES PREFIX SUFFIX [EMPTY]: COUNT files of BYTES bytes named PREFIX,
# number, SUFFIX; with EMPTY, every fourth file is empty.
make_folder() {
  mkdir -p "$1"
  head -c "$3" /dev/urandom >"$work/piece"
  local i
  for ((i = 0; i < $2; i++)); do
    if [ -n "${6-}" ] && ((i % 4 == 3)); then : >"$1/$4$i$5"; else cp "$work/piece" "$1/$4$i$5"; fi
  done
}

# compare LABEL FOLDER: new + add beside mformat + mcopy -s of the same folder, alternately.
compare() {
  folder=$2
  ours() { rm -f "$work/ours.img" && "$cli" new "$work/ours.img" && "$cli" add "$work/ours.img" "$folder"; }
  theirs() { rm -f "$work/theirs.img" && mformat -C -f 1440 -i "$work/theirs.img" :: && mcopy -s -i "$work/theirs.img" "$folder" ::; }
  # Both must have built the same tree, or the times compare nothing.
  ours >/dev/null && theirs >/dev/null
  fsck.fat -n "$work/ours.img" >/dev/null
  [ "$(mdir -/ -b -i "$work/ours.img" :: | sort)" = "$(mdir -/ -b -i "$work/theirs.img" :: | sort)" ] ||
    { echo "the two images hold different trees" >&2; exit 1; }
  side_by_side ours theirs
  awk -v l="$1" -v d="$ours_median" -v m="$theirs_median" -v n="$runs" 'BEGIN {
    printf "%s, median of %d runs\n", l, n
    printf "dravik-cli new + add : %10.3f ms\n", d / 1e6
    printf "mformat + mcopy -s   : %10.3f ms\n", m / 1e6
    printf "ratio dravik/mtools  : %.4f\n", d / m
  }'
}

# 1,200 files of 1,000 bytes (two clusters each): 92 % of the disk. With long names, each of
# which needs a numeric tail, and with names that fit 8.3, which need none.
make_folder "$work/files" 1200 1000 "small file " .txt
make_folder "$work/short" 1200 1000 F .TXT
compare "1,200 files with long names" "$work/files"
compare "1,200 files with 8.3 names" "$work/short"

echo "growth with the number of files (dravik-cli new + add, median; per file beyond the first 100):"
for count in 100 1000 2800; do
  # 8.3 names and one cluster for three files in four: 2,800 files and their folder still fit.
  make_folder "$work/n$count" "$count" 300 F .TXT empty
  grow() { rm -f "$work/grow.img" && "$cli" new "$work/grow.img" && "$cli" add "$work/grow.img" "$work/n$count"; }
  grow >/dev/null
  side_by_side grow true
  [ "$count" = 100 ] && base=$ours_median
  awk -v c="$count" -v d="$ours_median" -v b="$base" 'BEGIN {
    printf "%6d files: %8.3f ms", c, d / 1e6
    if (c > 100) printf ", %6.2f us a file beyond the first 100", (d - b) / 1e3 / (c - 100)
    printf "\n"
  }'
done
