# Shared by scripts/run and scripts/test: the packages the app needs on a
# fresh Debian 12, and the build.

KIVORA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
KIVORA_BUILD="$KIVORA_ROOT/build"

# Building the app.
KIVORA_BUILD_PACKAGES=(
    cmake ninja-build g++ pkg-config git ca-certificates
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
    qt6-multimedia-dev qt6-httpserver-dev qt6-websockets-dev qt6-tools-dev
    qcoro-qt6-dev qtkeychain-qt6-dev nlohmann-json3-dev libgumbo-dev libxcb1-dev
)
# Running it: QML modules, GL, audio decoding, fonts, the credential store,
# the article store's SQLite driver.
KIVORA_RUNTIME_PACKAGES=(
    qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
    qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-shapes
    qml6-module-qtquick-dialogs qml6-module-qtmultimedia
    qml6-module-qtcore
    libgl1-mesa-dri libegl-mesa0 fonts-dejavu-core fonts-noto-color-emoji
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    libsecret-1-0 libqt6sql6-sqlite
)
# Headless tests: a virtual display, a private session bus and keyring,
# screenshots, the scripted tests' interpreter, and for the walk through the
# real window the accessibility bus and real input; for the package test,
# the Debian packaging tools and the desktop entry checker; for the radio's
# stream player a private sound server with a null sink to play into, and
# GStreamer's output to it.
KIVORA_TEST_PACKAGES=(
    qml6-module-qttest xvfb xauth x11-utils imagemagick
    dbus dbus-x11 gnome-keyring python3
    at-spi2-core python3-pyatspi python3-pil xdotool xclip
    dpkg-dev desktop-file-utils
    pulseaudio gstreamer1.0-pulseaudio
)
# The radio benchmark: the same sound server, and its recorder (to record
# what the radio plays).
KIVORA_BENCH_SOUND_PACKAGES=(pulseaudio pulseaudio-utils gstreamer1.0-pulseaudio)
# The fuzz targets: clang and its runtime libraries (libFuzzer, the
# sanitizers).
KIVORA_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

log() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }

# Installs whichever of the given Debian packages are missing.
ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages: ${missing[*]}" >&2
        echo "Run this script as root (or install them) on Debian 12." >&2
        return 1
    fi
    log "Installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    local apt=(apt-get -y -q -o DPkg::Lock::Timeout=300)
    if ! "${apt[@]}" install --no-install-recommends "${missing[@]}"; then
        "${apt[@]}" update
        "${apt[@]}" install --no-install-recommends "${missing[@]}"
    fi
}

# Builds into $KIVORA_BUILD; arguments are extra CMake settings, used when
# that folder is first configured.
build_app() {
    log "Building into $KIVORA_BUILD"
    if [ ! -f "$KIVORA_BUILD/build.ninja" ]; then
        cmake -S "$KIVORA_ROOT" -B "$KIVORA_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    fi
    cmake --build "$KIVORA_BUILD" -j "$(nproc)"
}
