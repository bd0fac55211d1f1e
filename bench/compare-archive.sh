#!/usr/bin/env bash
# Opens full 1.44 MB archive images (recognised, converted and saved as the raw dump) with
# `dravik-cli save X out.raw` beside libdsk's `dsktrans -itype TYPE -otype raw X out.raw`, as
# whole processes run alternately, and prints the medians and their ratio for each format.
# Usage: bench/compare-archive.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-50}
cli="$build/src/dravik-cli"
work=$(mktemp -d "${DRAVIK_BENCH_DIR:-/tmp}/dravik-archive-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work

source "$(dirname "$0")/timing.sh"

# Each format: its dsktrans type and extension. A format joins with one line.
formats=(
  "imd .imd"
  "tele .td0"
  "copyqm .cqm"
)

"$build/bench/make_full_image" "$work/full.img"
for format in "${formats[@]}"; do
  read -r type extension <<<"$format"
  archive="$work/full$extension"
  dsktrans -itype raw -otype "$type" "$work/full.img" "$archive" >/dev/null 2>&1 </dev/null
  ours() { "$cli" save --force "$archive" "$work/ours.raw"; }
  theirs() { dsktrans -itype "$type" -otype raw "$archive" "$work/theirs.raw" </dev/null; }
  # Both must give the disk, or the times compare nothing.
  ours >/dev/null && theirs >/dev/null 2>&1
  cmp -s "$work/ours.raw" "$work/full.img" && cmp -s "$work/theirs.raw" "$work/full.img" ||
    { echo "$type: the two conversions differ from the disk" >&2; exit 1; }
  side_by_side ours theirs
  awk -v t="$type" -v d="$ours_median" -v m="$theirs_median" -v n="$runs" -v s="$(stat -c %s "$archive")" 'BEGIN {
    printf "%s (%d bytes), median of %d runs\n", t, s, n
    printf "dravik-cli save X out.raw     : %8.3f ms\n", d / 1e6
    printf "dsktrans -itype %-6s -otype raw: %8.3f ms\n", t, m / 1e6
    printf "ratio dravik/dsktrans         : %.3f\n", d / m
  }'
done
