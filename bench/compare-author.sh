#!/usr/bin/env bash
# Builds a full 1.44 MB image from a folder of 1,200 small files with `dravik-cli new` + `add` and
# with mtools' `mformat` + `mcopy -s`, as whole processes run alternately, and prints the medians
# and their ratio; then times `new` + `add` of 100, 1,000 and 2,800 files, for the growth.
# Usage: bench/compare-author.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
cli="$build/src/dravik-cli"
work=$(mktemp -d /tmp/dravik-author-XXXXXX)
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

# 1,200 files of 1,000 bytes (two clusters each) with long names: 92 % of the disk.
make_folder "$work/files" 1200 1000 "small file " .txt
ours() { rm -f "$work/ours.img" && "$cli" new "$work/ours.img" && "$cli" add "$work/ours.img" "$work/files"; }
theirs() { rm -f "$work/theirs.img" && mformat -C -f 1440 -i "$work/theirs.img" :: && mcopy -s -i "$work/theirs.img" "$work/files" ::; }
# Both must have built the same tree, or the times compare nothing.
ours >/dev/null && theirs >/dev/null
fsck.fat -n "$work/ours.img" >/dev/null
[ "$(mdir -/ -b -i "$work/ours.img" :: | sort)" = "$(mdir -/ -b -i "$work/theirs.img" :: | sort)" ] ||
  { echo "the two images hold different trees" >&2; exit 1; }

side_by_side ours theirs
awk -v d="$ours_median" -v m="$theirs_median" -v n="$runs" 'BEGIN {
  printf "1,200 files, median of %d runs\n", n
  printf "dravik-cli new + add : %8.3f ms\n", d / 1e6
  printf "mformat + mcopy -s   : %8.3f ms\n", m / 1e6
  printf "ratio dravik/mtools  : %.2f\n", d / m
}'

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
