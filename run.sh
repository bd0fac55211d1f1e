#!/usr/bin/env bash
# Installs what is missing, builds Dravik and opens an image (the bundled sample by default):
# in the window when a display is available, else as the command line's open.
# Usage: ./run.sh [IMAGE]
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

ensure_packages "${DRAVIK_PACKAGES[@]}"
configure_and_build build >/dev/null
image=${1:-samples/sample.img}
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/src/dravik "$image"
fi
exec build/src/dravik-cli open "$image"
