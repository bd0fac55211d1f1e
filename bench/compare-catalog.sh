#!/usr/bin/env bash
# Catalogues a folder of generated 1.44 MB images (300 files each, every tenth damaged, some as
# track and header images) with `dravik-cli catalog --jobs 1` and `--jobs 2`, beside sleuthkit's
# `fiwalk -X` run over the same images one by one, as whole processes; prints the times, images
# per second, the ratios and the peak memory of each catalogue run.
# Usage: bench/compare-catalog.sh [BUILD_DIR] [IMAGES]
set -euo pipefail
build=${1:-build}
count=${2:-2000}
[[ $count =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [BUILD_DIR] [IMAGES]" >&2; exit 2; }
cli="$build/src/dravik-cli"
command -v fiwalk >/dev/null || { echo "fiwalk missing (Debian package sleuthkit)" >&2; exit 1; }
work=$(mktemp -d "${DRAVIK_BENCH_DIR:-/tmp}/dravik-catalog-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/images" "$work/xml"
"$build/bench/make_catalog_images" "$work/images" "$count"

now() { local t=${EPOCHREALTIME/[.,]/}; echo $((t * 1000)); }

# catalog JOBS: seconds and peak kilobytes of one run into a new database.
catalog() {
  rm -f "$work/cat.db"
  /usr/bin/time -f %M -o "$work/peak" "$cli" catalog "$work/cat.db" "$work/images" --jobs "$1" >/dev/null
  cat "$work/peak"
}

start=$(now); peak1=$(catalog 1); one=$(($(now) - start))
rows=$(sqlite3 "$work/cat.db" "SELECT count(*) FROM images WHERE error IS NULL")
[ "$rows" -eq "$count" ] || { echo "catalogued $rows images of $count" >&2; exit 1; }
start=$(now); peak2=$(catalog 2); two=$(($(now) - start))
start=$(now)
for image in "$work"/images/*.img; do fiwalk -X "$work/xml/$(basename "$image").xml" "$image" >/dev/null 2>&1 || true; done
fiwalk=$(($(now) - start))
# The peak of a run half as large: it must not grow with the number of images once SQLite's page
# cache (32 MB) is full, as it is after a few hundred images.
mkdir "$work/half"
images=("$work"/images/*.img)
for image in "${images[@]:0:$(((count + 1) / 2))}"; do ln "$image" "$work/half/"; done
rm -f "$work/cat.db"
/usr/bin/time -f %M -o "$work/peak" "$cli" catalog "$work/cat.db" "$work/half" --jobs 1 >/dev/null
peak_half=$(cat "$work/peak")

awk -v n="$count" -v a="$one" -v b="$two" -v f="$fiwalk" -v p1="$peak1" -v p2="$peak2" -v ph="$peak_half" 'BEGIN {
  printf "%d images\n", n
  printf "dravik-cli catalog --jobs 1 : %8.2f s  %7.1f images/s  peak %6.1f MB\n", a / 1e9, n / (a / 1e9), p1 / 1024
  printf "dravik-cli catalog --jobs 2 : %8.2f s  %7.1f images/s  peak %6.1f MB\n", b / 1e9, n / (b / 1e9), p2 / 1024
  printf "fiwalk -X, one by one       : %8.2f s  %7.1f images/s\n", f / 1e9, n / (f / 1e9)
  printf "ratio --jobs 1 / fiwalk     : %.3f\n", a / f
  printf "ratio --jobs 2 / fiwalk     : %.3f\n", b / f
  printf "peak of half the images, --jobs 1: %.1f MB\n", ph / 1024
}'
