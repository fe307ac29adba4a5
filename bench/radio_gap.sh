#!/usr/bin/env bash
# Measures the radio's silence between clips against the local site (which
# it brings up when it is not running, unless KIVORA_SITE_URL names one) and
# prints the table.
#
#   bench/radio_gap.sh [articles]     (default 21: 21 + 20 transitions per mode)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/scripts/lib/common.sh"
# The bench plays into a private sound server's null sink and records it.
ensure_packages "${KIVORA_BENCH_SOUND_PACKAGES[@]}"
bench="$root/build/bench/bench_radio_gap"
[ -x "$bench" ] || cmake --build "$root/build" --target bench_radio_gap
# A site named by KIVORA_SITE_URL is used as it is (one shared by others must
# not be set up again); otherwise this checkout's own site, brought up if needed.
if [ -z "${KIVORA_SITE_URL:-}" ]; then
  "$root/scripts/site" status >/dev/null 2>&1 || "$root/scripts/site" up
  eval "$("$root/scripts/site" env)"
fi
export KIVORA_SITE_URL
# Qt Multimedia's warnings about the missing sound server are noise here.
QT_LOGGING_RULES="qt.multimedia.*=false" exec "$bench" "$@" 2> >(grep -v -e PulseAudio -e 'Failed to connect' >&2)
