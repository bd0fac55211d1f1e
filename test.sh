#!/usr/bin/env bash
# Installs what is missing, builds Dravik and runs every test suite, then the Windows build under
# Wine, then all suites again under AddressSanitizer and UndefinedBehaviorSanitizer, then each
# fuzz target for a short time.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

# Each stage says how long it took when the next one starts (and the last one at the exit, pass or fail).
stage_name=""
stage_start=$SECONDS
end_stage() {
  [ -n "$stage_name" ] && printf '== %s took %dm%02ds\n' "$stage_name" $(((SECONDS - stage_start) / 60)) \
    $(((SECONDS - stage_start) % 60)) >&2
  stage_name=""
}
stage() {
  end_stage
  stage_name=$1
  stage_start=$SECONDS
  echo "== $1" >&2
}
trap 'end_stage; printf "== all stages: %dm%02ds\n" $((SECONDS / 60)) $((SECONDS % 60)) >&2' EXIT

stage "install what is missing"
ensure_packages "${DRAVIK_PACKAGES[@]}" "${DRAVIK_TEST_PACKAGES[@]}" "${DRAVIK_WINDOWS_PACKAGES[@]}"

stage "build and test"
configure_and_build build
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure --parallel 2 </dev/null

if command -v xvfb-run >/dev/null; then
  stage "the skin and the file browser in a real X window (Xvfb)"
  xvfb-run -a env QT_QPA_PLATFORM=xcb TMPDIR="$PWD/build/test-tmp" build/tests/test_skin </dev/null
  xvfb-run -a env QT_QPA_PLATFORM=xcb TZ=UTC LC_ALL=C.UTF-8 TMPDIR="$PWD/build/test-tmp" \
    build/tests/test_app --gtest_filter='FileBrowserTest.*' </dev/null
fi

stage "the Debian package (CPack) and lintian"
cmake --build build --target package >/dev/null
deb=$(ls -t build/dravik_*.deb | head -1)
lintian --fail-on error,warning "$deb"
# Installing changes the machine: only when asked (.ci/run asks on its throwaway machine).
if [ "${DRAVIK_INSTALL_TEST:-0}" = 1 ]; then
  stage "the Debian package installed, used and purged"
  tests/packaging/install-deb.sh "$deb"
fi

stage "the Windows build, tested under Wine"
scripts/test-windows.sh build

stage "build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
configure_and_build build-sanitize -DDRAVIK_SANITIZE=ON -DDRAVIK_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure --parallel 2 </dev/null
stage "fuzz every target for a short time"
if have_libfuzzer; then
  # The window stays on, so that the skin is instrumented like the core; only the targets are built.
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDRAVIK_FUZZ=ON -DDRAVIK_TESTS=OFF -DDRAVIK_BENCH=OFF >/dev/null
  cmake --build build-fuzz --parallel --target dravik_fuzz_targets
  fuzz/run-all.sh build-fuzz "${DRAVIK_FUZZ_SECONDS:-10}"
else
  echo "clang with libFuzzer is not available: fuzzing skipped" >&2
fi
echo "All tests passed." >&2
