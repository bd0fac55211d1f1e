#!/usr/bin/env bash
# The Windows build under Wine: cross-compiles the core, dravik-cli.exe and the core's suites
# with mingw-w64 (and dravik-cli.exe once more for 32-bit Windows), runs the suites with wine64,
# and compares dravik-cli.exe with the Linux build on the samples and on an image written by
# mkfs.fat and mtools; the comparisons run on the Linux side.
# Usage: scripts/test-windows.sh [LINUX_BUILD_DIR]   (default build; run by test.sh after it)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

linux=${1:-build}
win=build-win64
wine=/usr/lib/wine/wine64
ensure_packages "${DRAVIK_WINDOWS_PACKAGES[@]}"

echo "== Windows build (mingw-w64, 64-bit) and 32-bit compile of dravik-cli.exe" >&2
configure_and_build "$win" --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
cmake --no-warn-unused-cli -S . -B build-win32 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
  -DDRAVIK_TESTS=OFF >/dev/null
cmake --build build-win32 --target dravik-cli
# Makefile generators build the cross build too: the host tools that it runs on the build machine
# are the part that only Ninja's whole view of the build used to find.
cmake --no-warn-unused-cli -S . -B build-win-make -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DDRAVIK_TESTS=OFF >/dev/null
cmake --build build-win-make --target gbk_table >/dev/null

# Wine keeps its prefix inside the build folder; its first start creates it (slow, once).
# Without Mono and Gecko: console programs need neither, and their installers would ask for them.
export WINEPREFIX="$PWD/$win/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TZ=UTC
if ! "$wine" wineboot --init </dev/null >/dev/null 2>&1 || ! "$wine" "$win/src/dravik-cli.exe" --help </dev/null >/dev/null 2>&1; then
  echo "Wine cannot run programs on this machine: the Windows suites are skipped" >&2
  exit 0
fi

echo "== the core and CLI suites under Wine" >&2
# One at a time: the suites share one Wine server, and the session holds its image unshared.
ctest --test-dir "$win" --output-on-failure </dev/null

echo "== dravik-cli.exe against the Linux build" >&2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
lin_cli="$linux/src/dravik-cli"
win_cli=("$wine" "$win/src/dravik-cli.exe")
same() {  # same WHAT LINUX_FILE WINDOWS_FILE
  if ! cmp -s "$2" "$3"; then
    echo "dravik-cli.exe differs from the Linux build: $1" >&2
    diff "$2" "$3" | head -20 >&2
    exit 1
  fi
}
for sample in samples/*.img; do
  for command in open list "list --json" info "info --json"; do
    # shellcheck disable=SC2086  # the command's words are meant to split
    "$lin_cli" $command "$sample" >"$scratch/linux.txt" </dev/null
    # shellcheck disable=SC2086
    "${win_cli[@]}" $command "$sample" >"$scratch/windows.txt" </dev/null
    same "$command $sample" "$scratch/linux.txt" "$scratch/windows.txt"
  done
  "$lin_cli" save "$sample" "$scratch/linux.img" </dev/null
  "${win_cli[@]}" save "$sample" "$scratch/windows.img" </dev/null
  same "save $sample" "$scratch/linux.img" "$scratch/windows.img"
  rm -f "$scratch/linux.img" "$scratch/windows.img"
done
# Archive images: an ImageDisk file of the sample disk as the Linux build writes it (with bad and
# never-read sectors from a map), and one of libdsk's when it is there, read alike; and the
# ImageDisk file that dravik-cli.exe writes reads as the same disk.
cp samples/sample.img "$scratch/archive.img"
printf '0x00000000 +\n0x00000000 0x00008000 +\n0x00008000 0x00000400 -\n0x00008400 0x00000200 ?\n0x00008600 0x0015FA00 +\n' \
  >"$scratch/archive.img.map"
"$lin_cli" save "$scratch/archive.img" "$scratch/dravik.imd" </dev/null
archives=("$scratch/dravik.imd")
if command -v dsktrans >/dev/null; then
  dsktrans -itype raw -otype imd samples/sample.img "$scratch/libdsk.imd" >/dev/null 2>&1 </dev/null
  archives+=("$scratch/libdsk.imd")
fi
for archive in "${archives[@]}"; do
  for command in open list info "info --json" damage "map"; do
    # shellcheck disable=SC2086
    "$lin_cli" $command "$archive" </dev/null 2>&1 | sed "s|$scratch|SCRATCH|g" >"$scratch/linux.txt"
    # shellcheck disable=SC2086
    "${win_cli[@]}" $command "$archive" </dev/null 2>&1 | sed "s|$scratch|SCRATCH|g" >"$scratch/windows.txt"
    same "$command $(basename "$archive")" "$scratch/linux.txt" "$scratch/windows.txt"
  done
  "$lin_cli" save "$archive" "$scratch/linux.img" </dev/null
  "${win_cli[@]}" save "$archive" "$scratch/windows.img" </dev/null
  same "save $(basename "$archive") as raw" "$scratch/linux.img" "$scratch/windows.img"
  rm -f "$scratch/linux.img" "$scratch/windows.img"
done
"${win_cli[@]}" save "$scratch/archive.img" "$scratch/windows.imd" </dev/null
"$lin_cli" map "$scratch/windows.imd" >"$scratch/windows.txt" </dev/null
"$lin_cli" map "$scratch/dravik.imd" >"$scratch/linux.txt" </dev/null
same "map of the ImageDisk file dravik-cli.exe writes" "$scratch/linux.txt" "$scratch/windows.txt"
# The sector never read is zeros in both: neither file holds anything of it.
"$lin_cli" save "$scratch/windows.imd" "$scratch/windows.img" </dev/null
"$lin_cli" save "$scratch/dravik.imd" "$scratch/linux.img" </dev/null
same "the disk in the ImageDisk file dravik-cli.exe writes" "$scratch/linux.img" "$scratch/windows.img"
rm -f "$scratch/linux.img" "$scratch/windows.img"

# Short names holding every GBK pair: code page 936 and iconv's GBK must name them alike.
"$linux/tests/make_gbk_names" "$scratch/gbk.img"
for command in list "list --json"; do
  # shellcheck disable=SC2086
  "$lin_cli" $command "$scratch/gbk.img" >"$scratch/linux.txt" </dev/null
  # shellcheck disable=SC2086
  "${win_cli[@]}" $command "$scratch/gbk.img" >"$scratch/windows.txt" </dev/null
  same "$command of every GBK pair" "$scratch/linux.txt" "$scratch/windows.txt"
done
# Extracted, every one of them is a file of its own, but for the names that a file system blind
# to case takes for one: GBK's full-width Latin, Greek and Cyrillic letters and Roman numerals
# (leads A2, A3, A6, A7), which come in both cases.
"$lin_cli" extract "$scratch/gbk.img" "$scratch/linux-gbk" >/dev/null </dev/null
"${win_cli[@]}" extract "$scratch/gbk.img" "$scratch/windows-gbk" >"$scratch/gbk.log" 2>&1 </dev/null || true
if grep "not extracted" "$scratch/gbk.log" | grep -qvE '^dravik-cli: \\LEADA[2367]\\[^:]*: not extracted: its name here is that of another file or folder of the image, already extracted'; then
  echo "dravik-cli.exe extract lost names of the GBK disk that Windows can keep apart:" >&2
  grep "not extracted" "$scratch/gbk.log" | head -20 >&2
  exit 1
fi
rm -rf "$scratch/linux-gbk" "$scratch/windows-gbk"

# Building a disk: a folder with Chinese names added by dravik-cli.exe, whose arguments come as
# UTF-16 and whose times and attributes come from the Windows calls, gives the image tree the
# Linux build gives, and fsck.fat calls it clean.
mkdir -p "$scratch/author/资料/子目录"
printf '你好，软盘\r\n' >"$scratch/author/资料/中文文件名.txt"
head -c 3000 /dev/urandom >"$scratch/author/资料/子目录/Program Files.dat"
chmod a-w "$scratch/author/资料/中文文件名.txt"
touch -d "2005-07-12 09:05:02" "$scratch/author/资料/中文文件名.txt" "$scratch/author/资料/子目录/Program Files.dat" \
  "$scratch/author/资料/子目录" "$scratch/author/资料"
for side in linux windows; do
  if [ $side = linux ]; then run=("$lin_cli"); else run=("${win_cli[@]}"); fi
  LC_ALL=C.UTF-8 "${run[@]}" new "$scratch/$side-new.img" --size 720 >/dev/null </dev/null
  LC_ALL=C.UTF-8 "${run[@]}" add "$scratch/$side-new.img" "$scratch/author/资料" "$scratch/author/资料/中文文件名.txt" \
    --to / >"$scratch/$side-add.txt" </dev/null
  fsck.fat -n "$scratch/$side-new.img" >/dev/null
  "$lin_cli" list "$scratch/$side-new.img" >"$scratch/$side.txt" </dev/null
done
same "the lines of add" "$scratch/linux-add.txt" "$scratch/windows-add.txt"
same "list of an image built by new and add" "$scratch/linux.txt" "$scratch/windows.txt"
grep -q '中文文件名.txt' "$scratch/windows.txt"

# An image written by mkfs.fat and mtools, extracted three ways: files and folders, contents and
# modification times must agree (the attributes are checked with Windows calls in test_fat).
export MTOOLS_SKIP_CHECK=1
image="$scratch/mtools.img"
mkfs.fat -C -n WINE "$image" 1440 >/dev/null
mmd -i "$image" "::/Docs" "::/Docs/Nested Folder"
head -c 5000 /dev/urandom >"$scratch/random.bin"
printf 'notes\r\n' >"$scratch/notes.txt"
touch -d "2005-07-12 09:05:00" "$scratch/random.bin" "$scratch/notes.txt"
mcopy -m -i "$image" "$scratch/random.bin" "::/Docs/Nested Folder/A rather long file name.bin"
mcopy -m -i "$image" "$scratch/notes.txt" "::/README.TXT"
mcopy -m -i "$image" "$scratch/notes.txt" "::/Docs/notes for later.txt"
mcopy -s -m -i "$image" "::/" "$scratch/mtools"
for sample in "$image" samples/*.img; do
  "$lin_cli" extract "$sample" "$scratch/linux-$(basename "$sample")" </dev/null
  "${win_cli[@]}" extract "$sample" "$scratch/windows-$(basename "$sample")" </dev/null
done
diff -r "$scratch/mtools" "$scratch/windows-mtools.img" >&2
(cd "$scratch" && for tree in linux-*/; do
  tree=${tree%/}
  diff -r "$tree" "windows${tree#linux}" >&2
  # Modification times of what was extracted (the chosen folder keeps its own).
  (cd "$tree" && find . -mindepth 1 -printf '%p %TY-%Tm-%Td %TH:%TM:%TS\n' | sort) >"$scratch/linux.times"
  (cd "windows${tree#linux}" && find . -mindepth 1 -printf '%p %TY-%Tm-%Td %TH:%TM:%TS\n' | sort) >"$scratch/windows.times"
  same "modification times after extract ($tree)" "$scratch/linux.times" "$scratch/windows.times"
done)

# Deleted files of that image (a file, and a folder with everything in it), listed and recovered
# both ways: names, states and byte runs, then contents and modification times must agree.
deleted="$scratch/deleted.img"
cp "$image" "$deleted"
mdel -i "$deleted" "::/README.TXT"
mdeltree -i "$deleted" "::/Docs"
for command in "list --deleted" "list --deleted --json"; do
  # shellcheck disable=SC2086
  "$lin_cli" $command "$deleted" >"$scratch/linux.txt" </dev/null
  # shellcheck disable=SC2086
  "${win_cli[@]}" $command "$deleted" >"$scratch/windows.txt" </dev/null
  same "$command" "$scratch/linux.txt" "$scratch/windows.txt"
done
grep -q 'A rather long file name.bin' "$scratch/windows.txt"
"$lin_cli" recover "$deleted" "$scratch/linux-recovered" </dev/null
"${win_cli[@]}" recover "$deleted" "$scratch/windows-recovered" </dev/null
diff -r "$scratch/linux-recovered" "$scratch/windows-recovered" >&2
for side in linux windows; do
  (cd "$scratch/$side-recovered" && find . -mindepth 1 -printf '%p %TY-%Tm-%Td %TH:%TM:%TS\n' | sort) >"$scratch/$side.times"
done
same "modification times after recover" "$scratch/linux.times" "$scratch/windows.times"
# Digests and DFXML of the mtools image: each file's digests alike, and the same document but
# for the lines that name the program's build and the image's path as each side was given it.
"$lin_cli" list "$image" --hash md5,sha1,sha256 --json >"$scratch/linux.txt" </dev/null
"${win_cli[@]}" list "$image" --hash md5,sha1,sha256 --json >"$scratch/windows.txt" </dev/null
same "list --hash md5,sha1,sha256 --json of the mtools image" "$scratch/linux.txt" "$scratch/windows.txt"
grep -q '"sha256": "' "$scratch/windows.txt"
"$lin_cli" dfxml "$image" </dev/null | grep -v -e "<version>" -e "<image_filename>" >"$scratch/linux.txt"
"${win_cli[@]}" dfxml "$image" </dev/null | grep -v -e "<version>" -e "<image_filename>" >"$scratch/windows.txt"
same "dfxml of the mtools image" "$scratch/linux.txt" "$scratch/windows.txt"
grep -q '<hashdigest type="sha256">' "$scratch/windows.txt"

# In a zone with daylight saving time each stamp takes the offset of its own date, on Windows as
# with mktime on Linux: one summer and one winter stamp, whatever the date today.
seasons="$scratch/seasons.img"
mkfs.fat -C -n SEASONS "$seasons" 1440 >/dev/null
touch -d "2005-07-12 09:05:00" "$scratch/summer.txt"
touch -d "2005-12-12 09:05:00" "$scratch/winter.txt"
mcopy -m -i "$seasons" "$scratch/summer.txt" "$scratch/winter.txt" "::/"
TZ=Europe/Berlin "$lin_cli" extract "$seasons" "$scratch/linux-seasons" </dev/null
TZ=Europe/Berlin "${win_cli[@]}" extract "$seasons" "$scratch/windows-seasons" </dev/null
for side in linux windows; do
  (cd "$scratch/$side-seasons" && find . -mindepth 1 -printf '%p %TY-%Tm-%Td %TH:%TM:%TS\n' | sort) >"$scratch/$side.times"
done
same "modification times after extract in a zone with daylight saving time" "$scratch/linux.times" "$scratch/windows.times"

# Links planted in the target: Wine shows the host's symbolic links as what they lead to, not as
# reparse points, and the extraction must still neither delete nor write through them.
mkdir -p "$scratch/planted" "$scratch/outside"
printf safe >"$scratch/outside/target.txt"
ln -s "$scratch/outside/target.txt" "$scratch/planted/README.TXT"
ln -s "$scratch/outside" "$scratch/planted/Docs"
if "${win_cli[@]}" extract "$image" "$scratch/planted" >"$scratch/planted.log" 2>&1 </dev/null; then
  echo "dravik-cli.exe extract reported success over planted links" >&2
  exit 1
fi
if [ "$(cat "$scratch/outside/target.txt")" != safe ] || [ "$(ls "$scratch/outside")" != target.txt ] ||
  [ ! -L "$scratch/planted/README.TXT" ] || [ ! -L "$scratch/planted/Docs" ]; then
  echo "dravik-cli.exe extract went through a planted link:" >&2
  cat "$scratch/planted.log" >&2
  ls -lR "$scratch/planted" "$scratch/outside" >&2
  exit 1
fi

# Each node passed over is told as the extraction passes over it, not once the run is done: with
# the pipe on its stderr full, dravik-cli.exe stops at its first line, and by then the file that
# follows the hostile name on the disk must not be written yet.
hostile="$scratch/hostile.img"
mkfs.fat -C -n HOSTILE "$hostile" 1440 >/dev/null
printf 'outside' >"$scratch/outside.txt"
printf 'later' >"$scratch/later.txt"
mcopy -i "$hostile" "$scratch/outside.txt" "::/aqb long.txt"
mcopy -i "$hostile" "$scratch/later.txt" "::/LATER.TXT"
# The long name's "q" becomes "/" (the long name's checksum covers only the short name).
python3 - "$hostile" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
root = 19 * 512
at = data.find("aqb".encode("utf-16-le"), root, root + 14 * 512)
assert at > 0, "no long name in the root folder"
data[at + 2] = ord("/")
open(sys.argv[1], "wb").write(data)
PY
mkfifo "$scratch/stderr"
exec 3<>"$scratch/stderr"
python3 -c 'import fcntl, os
fcntl.fcntl(3, fcntl.F_SETFL, fcntl.fcntl(3, fcntl.F_GETFL) | os.O_NONBLOCK)
try:
    while True: os.write(3, b"\n" * 4096)
except BlockingIOError:
    pass'
"${win_cli[@]}" extract "$hostile" "$scratch/hostile" >/dev/null 2>"$scratch/stderr" </dev/null 3>&- &
extracting=$!
blocked=
for _ in $(seq 1200); do
  if grep -qs pipe_write /proc/$extracting/task/*/wchan; then blocked=1; break; fi
  kill -0 $extracting 2>/dev/null || break
  sleep 0.1
done
told_late=
[ -e "$scratch/hostile/LATER.TXT" ] && told_late=1
exec 4<"$scratch/stderr" 3>&-
cat <&4 >"$scratch/hostile.log" &
reader=$!
exec 4<&-
wait $extracting || true
wait $reader
if [ -z "$blocked" ] || [ -n "$told_late" ] ||
  ! grep -q '^dravik-cli: \\a/b long.txt: not extracted: its name would reach outside its folder$' "$scratch/hostile.log" ||
  [ "$(cat "$scratch/hostile/LATER.TXT")" != later ]; then
  echo "dravik-cli.exe extract did not tell the node it passed over before going on:" >&2
  grep -v '^$' "$scratch/hostile.log" >&2
  exit 1
fi

# A console of code page 936 is left so with --encoding gbk, whose bytes are for it, and switched
# to UTF-8 (65001) for the default output. Wine gives a program a console on a terminal only.
for encoding in utf-8 gbk; do
  script -qec "WINEDEBUG=+relay $wine $win/src/dravik-cli.exe --encoding $encoding info samples/sample.img" /dev/null \
    </dev/null >"$scratch/console-$encoding.log" 2>&1 || true
done
if ! grep -aq 'Call KERNEL32.SetConsoleOutputCP(0000fde9)' "$scratch/console-utf-8.log" ||
  grep -aq 'Call KERNEL32.SetConsoleOutputCP' "$scratch/console-gbk.log"; then
  echo "dravik-cli.exe switches the console's code page with --encoding gbk (or never with UTF-8 output)" >&2
  exit 1
fi

echo "== the raw device back-end (\\\\.\\A:) on a loop device that Wine maps to drive A" >&2
# Wine opens \\.\A: as the Linux device its dosdevices link "a::" names.
cp samples/sample.img "$scratch/floppy.img"
if [ "$(id -u)" -eq 0 ] && floppy=$(losetup -f --show "$scratch/floppy.img" 2>/dev/null); then
  trap 'losetup -d "$floppy"; rm -f "$WINEPREFIX/dosdevices/a::"; rm -rf "$scratch"' EXIT
  ln -sfn "$floppy" "$WINEPREFIX/dosdevices/a::"
  "${win_cli[@]}" read -o "$scratch/read.img" >"$scratch/read.log" </dev/null
  same "read of drive A" samples/sample.img "$scratch/read.img"
  grep -q "Floppy disk read success!" "$scratch/read.log"
  # Writing a compressed track image puts its raw sectors on the disk.
  "$lin_cli" save samples/sample-track.img "$scratch/track-raw.img" </dev/null
  dd if=/dev/zero of="$floppy" bs=512 count=2880 status=none
  "${win_cli[@]}" write samples/sample-track.img >"$scratch/write.log" </dev/null
  same "write onto drive A" "$scratch/track-raw.img" "$floppy"
  # A short medium, whose end Wine tells by reads alone: its absent sectors are not tried, as the
  # Linux build finds them on the same device.
  head -c 100000 samples/sample.img >"$scratch/floppy.img"
  losetup -c "$floppy"
  "${win_cli[@]}" read -o "$scratch/windows-short.img" >"$scratch/windows-short.log" 2>&1 </dev/null || true
  TMPDIR=$scratch "$lin_cli" read --device "$floppy" -o "$scratch/linux-short.img" >"$scratch/linux-short.log" 2>&1 </dev/null || true
  same "the map of a short medium in drive A" "$scratch/linux-short.img.map" "$scratch/windows-short.img.map"
  same "the image of a short medium in drive A" "$scratch/linux-short.img" "$scratch/windows-short.img"
  grep -q "2685 of 2880 sectors are not good: 0 bad, 2685 not tried" "$scratch/windows-short.log"
else
  echo "no loop device (needs root and losetup): the raw device back-end is not tested" >&2
fi

echo "== the Windows zip" >&2
cmake --build "$win" --target windows-zip
# dravik-cli.exe and the Windows README, every line of which ends in CRLF for Notepad.
mkdir "$scratch/zip"
(cd "$scratch/zip" && cmake -E tar xf "$OLDPWD/$win"/dravik-cli-*-win64.zip)
zipped=$(cd "$scratch/zip" && find . -type f | sort | tr '\n' ' ')
if [ "$zipped" != "$(printf './%s/README-Windows.txt ./%s/dravik-cli.exe ' "$(ls "$scratch/zip")" "$(ls "$scratch/zip")")" ]; then
  echo "the Windows zip holds other files than dravik-cli.exe and README-Windows.txt: $zipped" >&2
  exit 1
fi
readme=$(echo "$scratch"/zip/*/README-Windows.txt)
if [ "$(grep -c $'\r$' "$readme")" != "$(wc -l <"$readme")" ] || grep -q $'\r\r' "$readme" ||
  ! grep -q 'The floppy drive' "$readme"; then
  echo "the Windows README in the zip does not end every line in CRLF" >&2
  exit 1
fi
echo "Windows build passed under Wine." >&2
