#!/usr/bin/env bash
# Prints the desktop program's start-up time to its first painted frame, measured under
# a private X server and session bus. Usage: bench/desktop-first-frame.sh [build-dir] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-5}
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
  "$build/bench/desktop_first_frame" "$build/bin/trevamorix-desktop" "$runs"
