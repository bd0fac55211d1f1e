#!/usr/bin/env bash
# Reads and writes a 1.44 MB loop device with dravik-cli beside `dd bs=61440` with direct I/O (a
# read beside dd copying the device to a file, a verified write beside dd writing and dd reading
# back), and rescues a device with flaky and hard sectors with `read` + `read --resume --passes N`
# beside GNU `ddrescue -d -r N` (when installed), as whole processes; prints the times, their
# ratios and what each rescue got, over all runs. Needs root; one run at a time.
# Usage: bench/compare-device.sh [BUILD_DIR] [RUNS] [PASSES]
set -euo pipefail
build=${1:-build}
runs=${2:-10}
passes=${3:-3}
[[ $runs =~ ^[1-9][0-9]*$ && $passes =~ ^[0-9]+$ ]] || { echo "usage: $0 [BUILD_DIR] [RUNS] [PASSES]" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "needs root for loop devices" >&2; exit 1; }
# One run at a time: two would time each other, and each changes the kernel's console level.
state=/run/dravik-compare-device
[ -d /run ] || state=/tmp/dravik-compare-device
# The lock is descriptor 9; every program started is given none, so that one left running by a
# killed run does not hold it.
exec 9>"$state.lock"
flock -n 9 || { echo "another bench/compare-device.sh is running" >&2; exit 1; }
work=$(mktemp -d /tmp/dravik-device-XXXXXX)
loops=()
cleanup() {
  set +e
  if [ -f "$state.console" ]; then
    cat "$state.console" >/proc/sys/kernel/printk && rm -f "$state.console"
  fi
  # A run stopped in the middle of a rescue: the programs still reading let go of the device first.
  local busy
  busy=$(ps -o pid=,comm= --ppid $$ | awk '$2 == "dravik-cli" || $2 == "ddrescue" || $2 == "dd" { print $1 }')
  [ -n "$busy" ] && kill $busy 2>/dev/null && sleep 0.3
  for l in "${loops[@]}"; do losetup -d "$l" 2>/dev/null; done
  [ -n "${faulty:-}" ] && losetup -d "$faulty" 2>/dev/null
  if mountpoint -q "$work/mnt" 2>/dev/null; then
    umount "$work/mnt" 2>/dev/null || { sleep 1; umount "$work/mnt" 2>/dev/null; } || umount -l "$work/mnt"
  fi
  # A helper stopped before it mounted, or left by a lazy unmount, would never end by itself.
  [ -n "${fuse_pid:-}" ] && kill "$fuse_pid" 2>/dev/null
  [ -n "${fuse_pid:-}" ] && wait "$fuse_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Interrupted or terminated, the run stops and cleans up.
trap 'exit 130' INT
trap 'exit 143' TERM
export TMPDIR="$work"
# Every failed read makes the kernel log an I/O error, and a machine whose console is a serial line
# (virtual machines) prints each one there: 2 ms a line, for whichever program comes first in the
# kernel's five-second allowance of ten lines. That would weigh the rescues by chance, so during the
# run only emergencies reach the console; the kernel's log still records every line. The level to
# go back to is kept in a file until it is restored, so that a run that was killed (and could not
# restore it) is mended by the next one.
[ -f "$state.console" ] || awk '{ print $1 }' /proc/sys/kernel/printk >"$state.console"
if ! echo 1 2>/dev/null >/proc/sys/kernel/printk; then  # a container may not allow it
  rm -f "$state.console"
fi
"$build/bench/make_full_image" "$work/full.img"
loop=$(losetup -f --show "$work/full.img")
loops+=("$loop")

source "$(dirname "$0")/timing.sh"
ratio() {  # ratio LABEL OURS THEIRS THEIR_LABEL [TOTAL_OURS TOTAL_THEIRS]: per-run times and their ratio
  awk -v o="$2" -v t="$3" -v a="$1" -v b="$4" -v to="${5:-}" -v tt="${6:-}" 'BEGIN {
    printf "%-28s %9.3f ms   %-34s %9.3f ms   ratio %.2f", a, o / 1e6, b, t / 1e6, o / t
    if (to != "") printf "   (totals %.2f)", to / tt
    printf "\n" }'
}
compare() {  # compare LABEL OURS THEIR_LABEL THEIRS: medians of alternate runs, and the totals' ratio
  # One untimed run of each first, and nothing left for the kernel to write out from before.
  "$2" 9>&- >/dev/null 2>&1 || true
  "$4" 9>&- >/dev/null 2>&1 || true
  sync
  side_by_side "$2" "$4"
  ratio "$1" "$ours_median" "$theirs_median" "$3" "$ours_total" "$theirs_total"
}

# Both reads leave the image in a file; `read` then opens it as the window does (load, list,
# report), which the second line sets beside dd followed by `dravik-cli open` of dd's copy.
dravik_read() { "$build/src/dravik-cli" read --device "$loop"; }
dd_read() { dd if="$loop" of="$work/dd.img" bs=61440 iflag=direct; }
dd_read_open() { dd_read && "$build/src/dravik-cli" open "$work/dd.img"; }
dravik_write() { "$build/src/dravik-cli" write --no-verify --device "$loop" "$work/full.img"; }
dd_write() { dd if="$work/full.img" of="$loop" bs=61440 oflag=direct; }
dravik_write_verified() { "$build/src/dravik-cli" write --device "$loop" "$work/full.img"; }
dd_write_read_back() { dd_write && dd if="$loop" of=/dev/null bs=61440 iflag=direct; }
echo "medians of $runs runs of each, the two programs taking turns"
compare "dravik-cli read" dravik_read "dd bs=61440 iflag=direct to a file" dd_read
compare "dravik-cli read" dravik_read "dd to a file + dravik-cli open" dd_read_open
compare "dravik-cli write --no-verify" dravik_write "dd bs=61440 oflag=direct (write)" dd_write
compare "dravik-cli write (verified)" dravik_write_verified "dd write + dd read back" dd_write_read_back

if [ ! -x "$build/tests/bad-sector-fs" ] || ! command -v ddrescue >/dev/null; then
  echo "rescue comparison skipped: needs tests/bad-sector-fs (libfuse3) and ddrescue (gddrescue)" >&2
  exit 0
fi
# 20 flaky sectors, readable on their 2nd to 5th read, and 5 hard ones, the same for both tools;
# every rescue starts on a freshly mounted device, so that the flaky sectors start afresh.
faults=()
for i in $(seq 0 19); do faults+=("$((97 + i * 139)):flaky=$((2 + i % 4))"); done
for s in 333 1201 1202 2222 2800; do faults+=("$s"); done
mkdir "$work/mnt"
mount_faulty() {
  # Without the lock's descriptor: a helper left behind by a killed run must not hold the lock.
  "$build/tests/bad-sector-fs" "$work/full.img" "$work/mnt" "${faults[@]}" 2>/dev/null 9>&- &
  fuse_pid=$!
  for _ in $(seq 50); do [ -e "$work/mnt/disk.img" ] && break; sleep 0.1; done
  faulty=$(losetup --direct-io=on -f --show "$work/mnt/disk.img")
}
unmount_faulty() {
  losetup -d "$faulty"
  faulty=
  umount "$work/mnt"
  wait "$fuse_pid" 2>/dev/null || true
  fuse_pid=
}
# What each rescue got, told by its map (what a user goes by) and checked against the disk: the
# sectors the map does not call good, and the sectors it calls good that are not as on the disk.
not_good() { ddrescuelog -b512 -l'?*/-' "$1" | wc -l; }
wrong_good() {  # wrong_good IMAGE MAP; a sector past the end of IMAGE is not as on the disk either
  local held=$(($(stat -c %s "$1" 2>/dev/null || echo 0) / 512)) disk=$(($(stat -c %s "$work/full.img") / 512))
  comm -12 <({ cmp -l "$work/full.img" "$1" 2>/dev/null | awk '{ print int(($1 - 1) / 512) }' | uniq
               seq "$held" $((disk - 1)); } | sort -u) \
           <(ddrescuelog -b512 -l+ "$2" | sort) | wc -l
}
span() { sort -n "$1" | awk 'NR == 1 { low = $1 } { high = $1 } END { print (low == high ? low : low " to " high) }'; }
rescue() {  # rescue NAME COMMAND...: one rescue on a fresh device; its time and tallies go to files
  local name=$1 start end
  shift
  rm -f "$work/$name.img" "$work/$name.img.map"
  mount_faulty
  # Both programs end with fsync: neither should wait for what the one before left unwritten.
  sync
  start=$((${EPOCHREALTIME/[.,]/} * 1000))
  local status=0
  "$@" 9>&- >/dev/null 2>&1 || status=$?
  end=$((${EPOCHREALTIME/[.,]/} * 1000))
  # ddrescue takes Ctrl-C itself and ends with 130: the run stops there, not counting that rescue.
  if [ "$status" -gt 128 ]; then
    echo "a rescue was interrupted or died (status $status)" >&2
    exit 130
  fi
  if [ ! -s "$work/$name.img.map" ]; then
    echo "a rescue left no map: $* (status $status)" >&2
    exit 1
  fi
  unmount_faulty
  echo $((end - start)) >>"$work/times.$name"
  not_good "$work/$name.img.map" >>"$work/bad.$name"
  wrong_good "$work/$name.img" "$work/$name.img.map" >>"$work/wrong.$name"
}
dravik_rescue() {  # the first read ends with 1 when sectors stayed bad; beyond 128 it was stopped
  local status=0
  "$build/src/dravik-cli" read --device "$faulty" -o "$work/dravik.img" || status=$?
  [ "$status" -le 128 ] || return "$status"
  "$build/src/dravik-cli" read --device "$faulty" -o "$work/dravik.img" --resume --passes "$passes"
}
gnu_rescue() { ddrescue -d -r "$passes" "$faulty" "$work/gnu.img" "$work/gnu.img.map"; }
for ((i = 0; i < runs; i++)); do
  rescue dravik dravik_rescue
  rescue gnu gnu_rescue
done
read -r dravik_total dravik_median < <(sum_and_median <"$work/times.dravik")
read -r gnu_total gnu_median < <(sum_and_median <"$work/times.gnu")
ratio "dravik read + resume" "$dravik_median" "$gnu_median" "ddrescue -d -r $passes" "$dravik_total" "$gnu_total"
echo "sectors left not good in the map, of 25 damaged (5 are hard): dravik-cli $(span "$work/bad.dravik"), ddrescue $(span "$work/bad.gnu")"
echo "sectors good in the map but not as on the disk: dravik-cli $(span "$work/wrong.dravik"), ddrescue $(span "$work/wrong.gnu")"
