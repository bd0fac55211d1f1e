#!/usr/bin/env bash
# Lists the same full 1.44 MB image with `dravik-cli list` and with mtools' `mdir -/ -a`,
# as whole processes run alternately, and prints the time of each and their ratio.
# Usage: bench/compare-list.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-200}
image=$(mktemp /tmp/dravik-full-XXXXXX.img)
trap 'rm -f "$image"' EXIT
"$build/bench/make_full_image" "$image"
export MTOOLS_SKIP_CHECK=1

source "$(dirname "$0")/timing.sh"

dravik=$(elapsed "$build/src/dravik-cli" list "$image")
mdir=$(elapsed mdir -i "$image" -/ -a ::)
dravik2=$(elapsed "$build/src/dravik-cli" list "$image")
mdir2=$(elapsed mdir -i "$image" -/ -a ::)
dravik=$(((dravik + dravik2) / 2))
mdir=$(((mdir + mdir2) / 2))
awk -v d="$dravik" -v m="$mdir" -v n="$runs" 'BEGIN {
  printf "dravik-cli list  : %8.3f ms per run\n", d / n / 1e6
  printf "mdir -/ -a       : %8.3f ms per run\n", m / n / 1e6
  printf "ratio dravik/mdir: %.2f\n", d / m
}'
