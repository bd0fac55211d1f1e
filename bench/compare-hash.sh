#!/usr/bin/env bash
# The SHA-256 of every file of a full 1.44 MB image: `dravik-cli list --hash sha256` beside
# `sha256sum` of the files extracted beforehand, and beside `dravik-cli extract` + `sha256sum`.
# Usage: bench/compare-hash.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-41}
cd "$(dirname "$0")/.."
source bench/timing.sh
work=$(mktemp -d /tmp/dravik-hash-XXXXXX)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
cli="$build/src/dravik-cli"
"$build/bench/make_full_image" "$work/full.img"
# Names that the image holds twice in one folder are extracted once: throughput is per byte hashed.
"$cli" extract "$work/full.img" "$work/files" >/dev/null 2>&1 || true
mapfile -t files < <(find "$work/files" -type f | sort)
bytes=$(cat "${files[@]}" | wc -c)
our_bytes=$("$cli" list "$work/full.img" --json | awk -F'[:,]' '/"dir": false/ { file = 1 } /"size":/ && file { s += $2; file = 0 } END { print s }')

ours() { "$cli" list "$work/full.img" --hash sha256; }
sums() { sha256sum "${files[@]}"; }
extract_and_sum() {
  rm -rf "$work/again"
  "$cli" extract "$work/full.img" "$work/again"
  (cd "$work/again" && find . -type f -exec sha256sum {} +)
}

# Every digest of sha256sum must be one that the listing gives, before anything is timed.
if [ -n "$(comm -13 <(ours | awk 'NF > 1 { print $NF }' | sort -u) <(sums | awk '{ print $1 }' | sort -u))" ]; then
  echo "list --hash sha256 and sha256sum disagree" >&2
  exit 1
fi

side_by_side ours sums
printf 'medians of %d alternating runs; the image holds %d bytes of files, %d extracted\n' "$runs" "$our_bytes" "$bytes"
awk -v o="$ours_median" -v t="$theirs_median" -v ob="$our_bytes" -v tb="$bytes" 'BEGIN {
  printf "dravik-cli list --hash sha256         : %8.3f ms  %7.1f MB/s\n", o / 1e6, ob / (o / 1e9) / 1e6
  printf "sha256sum of the extracted files      : %8.3f ms  %7.1f MB/s\n", t / 1e6, tb / (t / 1e9) / 1e6
  printf "throughput ratio (ours / sha256sum)   : %.2f\n", (ob / o) / (tb / t)
}'
side_by_side ours extract_and_sum
awk -v o="$ours_median" -v t="$theirs_median" 'BEGIN {
  printf "dravik-cli extract + sha256sum       : %8.3f ms\n", t / 1e6
  printf "time ratio (extract+sum / ours)       : %.2f\n", t / o
}'
