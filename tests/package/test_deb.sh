#!/usr/bin/env bash
# The Debian package made from an existing build: its dependencies are the
# runtime packages, `apt-get install ./kivora_….deb` installs it, its menu
# entry and icon are in place, and the installed program answers --version.
# The package is removed again whatever happens.
#   test_deb.sh <build folder> <version>
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

# Installing a package takes root (scripts/test runs as root).
if [ "$(id -u)" != 0 ]; then
    echo "SKIP: installing a package needs root"
    exit 77
fi

# One package test on this machine at a time: dpkg has one lock, and the
# package name is shared.
exec 9>/tmp/kivora-package-test.lock
flock 9

if dpkg-query -W -f='${Status}' kivora 2>/dev/null | grep -q 'install ok installed'; then
    fail "a kivora package is already installed; this test would replace it"
fi

work=$(mktemp -d /tmp/kivora-deb.XXXXXX)
installed=0
cleanup() {
    if [ "$installed" = 1 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get remove -y -q kivora >/dev/null 2>&1 || dpkg -r kivora >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Staged and packed from the build as it is; nothing is compiled here.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack did not make the package"; }
deb=$(find "$work" -maxdepth 1 -name "kivora_${version}_*.deb" -print -quit)
[ -n "$deb" ] || fail "no kivora_${version}_*.deb in $work"

depends=$(dpkg-deb -f "$deb" Depends)
# The libraries it links (found by dpkg-shlibdeps) and what it loads at run
# time without linking it.
for needed in libqt6quick6 libqt6dbus6 libqt6multimedia6 qml6-module-qtquick-controls \
              qml6-module-qtmultimedia gstreamer1.0-plugins-good libsecret-1-0; do
    grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 \
    && installed=1 || { installed=1; cat "$work/apt.log" >&2; fail "apt-get install $deb failed"; }

entry=/usr/share/applications/kivora.desktop
[ -f "$entry" ] || fail "no menu entry at $entry"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "the menu entry is not valid"
fi
for size in 16 32 48 256; do
    [ -f "/usr/share/icons/hicolor/${size}x${size}/apps/kivora.png" ] || fail "no ${size}px icon"
done
grep -qx 'Icon=kivora' "$entry" || fail "the entry names another icon"

# The entry's command, as a menu runs it, is the installed program.
exec_line=$(sed -n 's/^Exec=//p' "$entry" | head -n 1)
program=$(command -v "${exec_line%% *}") || fail "the entry's command '$exec_line' is not on PATH"
[ "$program" = /usr/bin/kivora ] || fail "the entry starts $program, not the installed program"
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version) || fail "kivora --version failed"
[ "$answer" = "kivora $version" ] || fail "kivora --version answered '$answer'"
env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help | grep -q -- '--version' || fail "kivora --help names no --version"

echo "PASS: $(basename "$deb") installs, and /usr/bin/kivora --version answers '$answer'"
