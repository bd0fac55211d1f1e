#!/usr/bin/env bash
# Runs every fuzz target for a bounded time with the bundled samples as seed corpus.
# Usage: fuzz/run-all.sh BUILD_DIR [SECONDS_PER_TARGET]
set -euo pipefail
build=$1
seconds=${2:-15}
samples=$(cd "$(dirname "$0")/../samples" && pwd)
work="$build/fuzz-run"
rm -rf "$work"
mkdir -p "$work/tmp" "$work/FuzzLoadRaw" "$work/FuzzLoadTrack" "$work/FuzzLoadHeader" "$work/FuzzExtract" "$work/FuzzReadMapfile"
cp "$samples/sample.img" "$work/FuzzLoadRaw/"
cp "$samples/sample.img" "$work/FuzzExtract/"
cp "$samples"/sample*.img "$work/FuzzLoadTrack/"
# The header target reads a chooser byte and four count bytes before the sector dump.
{ printf '\000\240\000\044\000'; cat "$samples/sample.img"; } >"$work/FuzzLoadHeader/text-headed"
{ printf '\004\000\000\000\000'; cat "$samples/sample.img"; } >"$work/FuzzLoadHeader/type-byte"
# A map as GNU ddrescue writes it: comments, the status line, blocks of each kind.
printf '# Mapfile. Created by GNU ddrescue version 1.27\n# current_pos  current_status  current_pass\n0x00000000     ?               1\n#      pos        size  status\n0x00000000  0x00001000  +\n0x00001000  0x00000200  -\n0x00001200  0x00000400  *\n0x00001600  0x00000200  /\n0x00001800  0x00166800  ?\n' >"$work/FuzzReadMapfile/ddrescue.map"

for target in FuzzLoadRaw FuzzLoadTrack FuzzLoadHeader FuzzExtract FuzzReadMapfile; do
  echo "== $target for ${seconds}s" >&2
  TMPDIR="$work/tmp" "$build/fuzz/$target" -max_total_time="$seconds" -max_len=1500000 -print_final_stats=0 \
    -artifact_prefix="$work/$target-" "$work/$target" </dev/null 2>"$work/$target.log" || {
    tail -n 60 "$work/$target.log" >&2
    echo "$target found a failure; the input is in $work" >&2
    exit 1
  }
  grep -E '^Done' "$work/$target.log" >&2 || true
done
