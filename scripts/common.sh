# Shared by run.sh and test.sh: install the Debian packages that are missing, configure, build.
# Sourced, not run.

DRAVIK_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev libsqlite3-dev
  qt6-base-dev fonts-wqy-zenhei
  scdoc librsvg2-bin file
  shared-mime-info desktop-file-utils qt6-translations-l10n
)

# What the tests use besides: mkfs.fat and mtools for independent images, libfuse3 for a disk
# with bad sectors, clang with libFuzzer for the fuzz targets, Xvfb for the skin in a real X window;
# xdg-utils and gio to see the ".img" association as a desktop does; for the package: lintian, the
# validators of its metadata, groff and man for the manual pages, bash-completion, and the MIME and
# desktop databases; GNU ddrescue for mapfiles made and checked by its own tools; The Sleuth Kit and
# xmllint for deleted entries, digests and DFXML; sqlite3 to read the catalogue back; libdsk's
# dsktrans for archive images (ImageDisk, Teledisk, CopyQM) written and read by another program.
DRAVIK_TEST_PACKAGES=(dosfstools mtools gddrescue libfuse3-dev fuse3 clang libclang-rt-dev xvfb xauth xdg-utils libglib2.0-bin
  lintian appstream desktop-file-utils groff-base man-db bash-completion shared-mime-info
  sleuthkit libxml2-utils libdsk-utils sqlite3)

# The Windows build: mingw-w64 for 64-bit and 32-bit Windows, GoogleTest's sources to build it with
# that compiler, and Wine to run the result.
DRAVIK_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix googletest wine64)

# Installs the packages that are not installed yet; does nothing when all are there.
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

# configure_and_build BUILD_DIR [CMAKE_OPTIONS...]
configure_and_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" --parallel
}

# Whether clang can link a libFuzzer program here.
have_libfuzzer() {
  command -v clang++ >/dev/null || return 1
  local probe
  probe=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
  clang++ -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" 2>/dev/null
  local rc=$?
  rm -rf "$probe"
  return $rc
}
