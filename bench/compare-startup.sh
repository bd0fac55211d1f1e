#!/usr/bin/env bash
# Whole-process time from start to the first painted window with an image loaded, for the sample
# and for a full 1.44 MB image, beside `dravik-cli open` of the same images. Runs offscreen.
# Usage: bench/compare-startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-20}
work=$(mktemp -d /tmp/dravik-startup-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_full_image" "$work/full.img"
export QT_QPA_PLATFORM=offscreen DRAVIK_QUIT_AFTER_PAINT=1 XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"

source "$(dirname "$0")/timing.sh"

for image in "$(dirname "$0")/../samples/sample.img" "$work/full.img"; do
  window=$(elapsed "$build/src/dravik" "$image")
  cli=$(elapsed "$build/src/dravik-cli" open "$image")
  awk -v w="$window" -v c="$cli" -v n="$runs" -v name="$(basename "$image")" 'BEGIN {
    printf "%-12s window painted: %8.2f ms   dravik-cli open: %8.2f ms   ratio %.1f\n", name, w / n / 1e6, c / n / 1e6, w / c }'
done
