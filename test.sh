#!/usr/bin/env bash
# Installs what is missing, builds Dravik and runs every test suite, then all of them again
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

ensure_packages "${DRAVIK_PACKAGES[@]}"

echo "== build and test" >&2
configure_and_build build
ctest --test-dir build --output-on-failure --parallel 2 </dev/null

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer" >&2
configure_and_build build-sanitize -DDRAVIK_SANITIZE=ON -DDRAVIK_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure --parallel 2 </dev/null
echo "All tests passed." >&2
