#!/usr/bin/env bash
# Runs every fuzz target for a given time on its seed folder: the bundled sample disk in every
# format, the hostile images of the tests, images made by mkfs.fat and mcopy, mapfiles, the skin's
# pictures, and the inputs that once made a target fail. Usage: fuzz/run-all.sh BUILD_DIR [SECONDS_PER_TARGET]
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-15}
here=$(cd "$(dirname "$0")" && pwd)
resources=$(cd "$here/../resources" && pwd)
work="$build/fuzz-run"
rm -rf "$work"
mkdir -p "$work/seeds" "$work/corpus" "$work/mtools"

# Independent images: a 1.44 MB and a 720 KB disk written by mtools.
mtools_images=()
if command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null; then
  printf 'hello\n' >"$work/mtools/hello.txt"
  head -c 3000 /dev/urandom >"$work/mtools/random.bin"
  for kb in 1440 720; do
    image="$work/mtools/mtools-$kb.img"
    mkfs.fat -C -n MTOOLS "$image" "$kb" >/dev/null
    MTOOLS_SKIP_CHECK=1 mmd -i "$image" ::/SUB ::/SUB/DEEPER
    MTOOLS_SKIP_CHECK=1 mcopy -i "$image" "$work/mtools/hello.txt" "::/A long file name.txt"
    MTOOLS_SKIP_CHECK=1 mcopy -i "$image" "$work/mtools/random.bin" ::/SUB/DEEPER/RANDOM.BIN
    mtools_images+=("$image")
  done
fi
"$build/fuzz/make_fuzz_seeds" "$work/seeds" "${mtools_images[@]}"
cp "$resources"/*.bmp "$work/seeds/FuzzBitmapLoad/"

# Each target with its seed folder and its longest input. Images are trimmed of their zeros,
# which the targets give back, so that inputs stay small and fast.
targets=(
  "FuzzLoadRaw $work/seeds/FuzzLoadRaw 65536"
  "FuzzLoadTrack $work/seeds/FuzzLoadTrack 65536"
  "FuzzLoadHeader $work/seeds/FuzzLoadHeader 65536"
  "FuzzNames $work/seeds/FuzzNames 512"
  "FuzzReadMapfile $work/seeds/FuzzReadMapfile 65536"
  "FuzzLoadCqm $work/seeds/FuzzLoadCqm 65536"
  "FuzzLoadTd0 $work/seeds/FuzzLoadTd0 65536"
  "FuzzReadDisk $work/seeds/FuzzReadDisk 65536"
  "FuzzLoadArchive $work/seeds/FuzzLoadArchive 65536"
  "FuzzVolumeEdit $work/seeds/FuzzVolumeEdit 65536"
  "FuzzBitmapLoad $work/seeds/FuzzBitmapLoad 65536"
  "FuzzBitmapEffects $resources 4096"
)

TIMEFORMAT="%U %S"
summary=()
for line in "${targets[@]}"; do
  read -r target seeds max_len <<<"$line"
  [ -x "$build/fuzz/$target" ] || continue
  corpus="$work/corpus/$target"
  mkdir -p "$corpus"
  regressions=()
  [ -d "$here/regressions/$target" ] && regressions=("$here/regressions/$target")
  echo "== $target for ${seconds}s" >&2
  # The seeds and regressions first, each extracted both into memory and into a real folder.
  # (An empty first folder: libFuzzer may copy inputs into it, and the seeds may be the sources'.)
  mkdir -p "$work/seed-pass/$target"
  DRAVIK_FUZZ_EXTRACTION=both QT_QPA_PLATFORM=offscreen "$build/fuzz/$target" -runs=0 -max_len="$max_len" \
    "$work/seed-pass/$target" "$seeds" "${regressions[@]}" </dev/null 2>"$work/$target-seeds.log" || {
    tail -n 60 "$work/$target-seeds.log" >&2
    echo "$target failed on a seed or regression (see $work/$target-seeds.log)" >&2
    exit 1
  }
  # New inputs go to the first folder; the seeds and regressions are only read.
  # Timed too: on a shared machine the inputs per CPU second are the steadier figure.
  { time QT_QPA_PLATFORM=offscreen "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$work/$target-" "$corpus" "$seeds" "${regressions[@]}" \
    </dev/null 2>"$work/$target.log"; } 2>"$work/$target.time" || {
    tail -n 60 "$work/$target.log" >&2
    echo "$target found a failure; the input is in $work (make it a case in fuzz/regressions/$target)" >&2
    exit 1
  }
  # What the seeds reach (libFuzzer's cov: and ft: after its pass over them) and how fast the
  # target runs; the summary at the end repeats both for every target.
  seed_cov=$(grep -Eo 'INITED cov: [0-9]+ ft: [0-9]+' "$work/$target-seeds.log" | tail -n 1 | cut -d' ' -f2-)
  rate=$(grep -Eo 'average_exec_per_sec: *[0-9]+' "$work/$target.log" | grep -Eo '[0-9]+$' || echo 0)
  runs=$(grep -Eo '^Done [0-9]+ runs' "$work/$target.log" | grep -Eo '[0-9]+' || echo 0)
  per_cpu=$(awk -v runs="$runs" '{ cpu = $1 + $2 } END { printf "%d", (cpu > 0 ? runs / cpu : 0) }' "$work/$target.time")
  summary+=("$(printf '%-18s seeds %-22s %7s inputs a second, %7s per CPU second' "$target" \
    "${seed_cov:-cov: ? ft: ?}" "$rate" "$per_cpu")")
  echo "${summary[-1]}" >&2
done
echo "== inputs a second with ${seconds}s per target, and the seed pass's coverage" >&2
printf '%s\n' "${summary[@]}" >&2
