#!/usr/bin/env bash
# The home tab's CPU cost while idle, against the local site (which must be
# running: scripts/site status), in a window on $DISPLAY.
#
#   bench/bench_home_cpu.sh [seconds]     (default 10 per situation)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="$root/build/bench/bench_home_cpu"
[ -x "$bench" ] || cmake --build "$root/build" --target bench_home_cpu
eval "$("$root/scripts/site" env)"
export KIVORA_SITE_URL
: "${DISPLAY:?a display is needed (Xvfb :NN, then DISPLAY=:NN)}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-xcb}"
# Qt Multimedia's warnings about the missing sound server are noise here.
QT_LOGGING_RULES="qt.multimedia.*=false" exec "$bench" "$@" 2> >(grep -v -e PulseAudio -e 'Failed to connect' -e RadioCard.qml >&2)
