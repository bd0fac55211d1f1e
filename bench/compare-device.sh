#!/usr/bin/env bash
# Reads and writes a 1.44 MB loop device with dravik-cli beside `dd bs=61440` with direct I/O,
# and reads a device with 20 bad sectors beside GNU ddrescue (when installed), as whole
# processes run alternately; prints each time and the ratios. Needs root and loop devices.
# Usage: bench/compare-device.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-10}
[ "$(id -u)" -eq 0 ] || { echo "needs root for loop devices" >&2; exit 1; }
work=$(mktemp -d /tmp/dravik-device-XXXXXX)
loops=()
cleanup() {
  for l in "${loops[@]}"; do losetup -d "$l" 2>/dev/null || true; done
  if mountpoint -q "$work/mnt" 2>/dev/null; then umount "$work/mnt"; fi
  [ -n "${fuse_pid:-}" ] && wait "$fuse_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export TMPDIR="$work"
"$build/bench/make_full_image" "$work/full.img"
loop=$(losetup -f --show "$work/full.img")
loops+=("$loop")

source "$(dirname "$0")/timing.sh"
ratio() {  # ratio LABEL OURS THEIRS THEIR_LABEL
  awk -v o="$2" -v t="$3" -v n="$runs" -v a="$1" -v b="$4" 'BEGIN {
    printf "%-28s %9.3f ms   %-34s %9.3f ms   ratio %.2f\n", a, o / n / 1e6, b, t / n / 1e6, o / t }'
}

ours=$(elapsed "$build/src/dravik-cli" read --device "$loop")
theirs=$(elapsed dd if="$loop" of=/dev/null bs=61440 iflag=direct)
ratio "dravik-cli read" "$ours" "$theirs" "dd bs=61440 iflag=direct (read)"
ours=$(elapsed "$build/src/dravik-cli" write --device "$loop" "$work/full.img")
theirs=$(elapsed dd if="$work/full.img" of="$loop" bs=61440 oflag=direct)
ratio "dravik-cli write" "$ours" "$theirs" "dd bs=61440 oflag=direct (write)"

if [ -x "$build/tests/bad-sector-fs" ] && command -v ddrescue >/dev/null; then
  mkdir "$work/mnt"
  "$build/tests/bad-sector-fs" "$work/full.img" "$work/mnt" $(seq 100 137 2900 | head -n 20) 2>/dev/null &
  fuse_pid=$!
  for _ in $(seq 50); do [ -e "$work/mnt/disk.img" ] && break; sleep 0.1; done
  bad=$(losetup --direct-io=on -f --show "$work/mnt/disk.img")
  loops+=("$bad")
  ours=$(elapsed "$build/src/dravik-cli" read --device "$bad")
  theirs=$(elapsed sh -c "rm -f '$work/rescue.img' '$work/rescue.map'; ddrescue -q '$bad' '$work/rescue.img' '$work/rescue.map'")
  ratio "dravik-cli read, 20 bad" "$ours" "$theirs" "ddrescue (defaults), 20 bad"
else
  echo "bad-sector comparison skipped: needs tests/bad-sector-fs (libfuse3) and ddrescue (gddrescue)" >&2
fi
