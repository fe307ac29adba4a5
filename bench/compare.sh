#!/usr/bin/env bash
# The side-by-side benchmark: the app versus Chromium against the local
# site, in one run, printing one table. Brings up what it needs (packages,
# the site when it is not running, a virtual display with a window manager
# so that minimising means what it does on a desktop, a session bus with the
# accessibility bus) and takes down what it started.
#
#   bench/compare.sh [--runs N] [--idle SECONDS] [--radio-articles N] [--launch-only | --idle-only]
set -euo pipefail
. "$(dirname "$0")/../scripts/lib/common.sh"

ensure_packages "${KIVORA_BUILD_PACKAGES[@]}" "${KIVORA_RUNTIME_PACKAGES[@]}" "${KIVORA_TEST_PACKAGES[@]}" \
    chromium openbox "${KIVORA_BENCH_SOUND_PACKAGES[@]}"
# Node from elsewhere (one that bundles npm) is kept; Debian's otherwise.
command -v node >/dev/null && command -v npm >/dev/null || ensure_packages nodejs npm
build_app
(cd "$KIVORA_ROOT/bench/browser" && [ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund)

work=$(mktemp -d /tmp/kivora-bench.XXXXXX)
started_site=""
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "$started_site" ] && "$KIVORA_ROOT/scripts/site" down >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# A site that answers on the port is used as it is, whichever checkout
# started it: starting a second one would rewrite the running one's set-up.
site_answers() {
    python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], timeout=10)' \
        "http://127.0.0.1:${KIVORA_SITE_PORT:-8642}/?rest_route=/" >/dev/null 2>&1
}
if ! site_answers; then
    "$KIVORA_ROOT/scripts/site" up
    started_site=1
fi
eval "$("$KIVORA_ROOT/scripts/site" env)"
export KIVORA_SITE_URL

display=120
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- bash -c '
    printf "kivora-bench" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    sleep 1
    /usr/bin/python3 "'"$KIVORA_ROOT"'/bench/compare.py" "$@"
' bash "$@"
