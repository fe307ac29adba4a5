# The Windows toolchain for scripts/windows: Qt 6.4 and the app's libraries
# cross-built for x86_64-w64-mingw32 from Debian's source packages, into
# $KIVORA_WINDOWS_SDK (default ~/.cache/kivora/windows-sdk):
#
#   prefix/    what the app builds against and ships (Qt, QCoro, QtKeychain,
#              gumbo, nlohmann/json)
#   sources/   the unpacked source packages (Debian's patches applied)
#   build/     one build folder per package, removed once it is installed
#   stamps/    one file per finished step: a second run skips them
#   logs/      each step's configure and build output
#   apt/       a private apt configuration with the deb-src entries
#
# Each step is resumable: an interrupted build goes on where it stopped.

# The MinGW runtime, Wine, NSIS and Qt's host tools, which serve the
# cross-build (moc, rcc, qsb, qmlcachegen, qmltyperegistrar).
KIVORA_WINDOWS_PACKAGES=(
    build-essential cmake ninja-build pkg-config python3 dpkg-dev tcl
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
    wine64 nsis libwine-dev
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
    qt6-shadertools-dev qt6-shader-baker qt6-multimedia-dev qt6-httpserver-dev
)

# The source packages, in build order. Qt's modules are taken at the
# version of the host's Qt (the binary package named after the colon),
# whose tools must match them.
KIVORA_WINDOWS_SOURCES=(
    qt6-base:qt6-base-dev
    qt6-shadertools:qt6-shader-baker
    qt6-declarative:qt6-declarative-dev-tools
    qt6-multimedia:qt6-multimedia-dev
    qt6-httpserver:qt6-httpserver-dev
    sqlite3 qcoro qtkeychain gumbo-parser nlohmann-json3
)

KIVORA_WINDOWS_SDK="${KIVORA_WINDOWS_SDK:-$HOME/.cache/kivora/windows-sdk}"
KIVORA_WINDOWS_PREFIX="$KIVORA_WINDOWS_SDK/prefix"
# At most 8 compilers at once, fewer on a smaller machine.
KIVORA_WINDOWS_JOBS="${KIVORA_WINDOWS_JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))}"
KIVORA_MINGW=x86_64-w64-mingw32
KIVORA_MINGW_SYSROOT=/usr/$KIVORA_MINGW

# The step being run, for the messages and the logs.
toolchain_step=""
toolchain_total=0
toolchain_index=0

tc_stamp() { printf '%s/stamps/%s' "$KIVORA_WINDOWS_SDK" "$1"; }

# Runs one step unless its stamp says it is done; its output goes to a log,
# whose tail is shown if it fails.
tc_run_step() {
    local name=$1 fn=$2 started
    toolchain_index=$((toolchain_index + 1))
    if [ -e "$(tc_stamp "$name")" ]; then
        log "toolchain [$toolchain_index/$toolchain_total] $name: done before"
        return 0
    fi
    log "toolchain [$toolchain_index/$toolchain_total] $name ($KIVORA_WINDOWS_JOBS jobs; log: $KIVORA_WINDOWS_SDK/logs/$name.log)"
    toolchain_step=$name
    started=$(date +%s)
    # In a subshell of its own, where a failing command ends the step (in an
    # "if" it would not).
    local status=0
    set +e
    (
        set -e
        cd "$KIVORA_WINDOWS_SDK"
        "$fn"
    ) >"$KIVORA_WINDOWS_SDK/logs/$name.log" 2>&1
    status=$?
    set -e
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$KIVORA_WINDOWS_SDK/logs/$name.log" >&2
        echo "scripts/windows toolchain: step '$name' failed; see $KIVORA_WINDOWS_SDK/logs/$name.log" >&2
        echo "Running it again resumes there." >&2
        return 1
    fi
    printf '%s\n' "$(($(date +%s) - started))" >"$(tc_stamp "$name")"
    log "toolchain $name: $(cat "$(tc_stamp "$name")") s"
}

# The unpacked source folder of a source package.
tc_source_dir() {
    local dir
    dir=$(find "$KIVORA_WINDOWS_SDK/sources" -mindepth 1 -maxdepth 1 -type d -name "$1-[0-9]*" | sort | tail -n 1)
    [ -n "$dir" ] || { echo "No unpacked source of $1" >&2; return 1; }
    printf '%s' "$dir"
}

tc_apt() {
    local apt_dir="$KIVORA_WINDOWS_SDK/apt"
    apt-get -q -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null \
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
        -o APT::Sandbox::User=root -o DPkg::Lock::Timeout=300 "$@"
}

# deb-src entries for the archive the machine installs from, in an apt
# configuration of our own: the machine's sources stay as they are.
step_sources() {
    local apt_dir="$KIVORA_WINDOWS_SDK/apt" entries
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    entries=$(python3 - <<'EOF'
import glob, re
lines = []
# Debian 12's deb822 sources, and any classic one-line entries.
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    for stanza in re.split(r"\n\s*\n", open(path).read()):
        fields = {}
        for line in stanza.splitlines():
            if line.startswith("#") or ":" not in line:
                continue
            key, value = line.split(":", 1)
            fields[key.strip().lower()] = value.strip()
        if "deb" not in fields.get("types", "").split() or fields.get("enabled", "yes") == "no":
            continue
        signed = fields.get("signed-by")
        options = f"[signed-by={signed}] " if signed else ""
        for uri in fields.get("uris", "").split():
            for suite in fields.get("suites", "").split():
                lines.append(f"deb-src {options}{uri} {suite} {fields.get('components', 'main')}")
for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        for line in open(path):
            if line.startswith("deb "):
                lines.append("deb-src " + line[4:].strip())
    except OSError:
        pass
print("\n".join(dict.fromkeys(lines)))
EOF
)
    [ -n "$entries" ] || { echo "No Debian archive in /etc/apt/sources*" >&2; return 1; }
    printf '%s\n' "$entries" >"$apt_dir/sources.list"
    cat "$apt_dir/sources.list"
    tc_apt update

    local entry pkg host version wanted=()
    for entry in "${KIVORA_WINDOWS_SOURCES[@]}"; do
        pkg=${entry%%:*}
        if [ "$entry" != "$pkg" ]; then
            host=${entry#*:}
            version=$(dpkg-query -W -f='${source:Version}' "$host")
            wanted+=("$pkg=$version")
        else
            wanted+=("$pkg")
        fi
    done
    mkdir -p "$KIVORA_WINDOWS_SDK/sources"
    cd "$KIVORA_WINDOWS_SDK/sources"
    rm -rf -- */
    # Unpacking applies Debian's patches (dpkg-source).
    tc_apt source "${wanted[@]}"
    ls -d */
}

# The CMake toolchain file, copied into the SDK: Qt records its path, and the
# SDK outlives the checkout it was made from.
tc_toolchain_file() { printf '%s' "$KIVORA_WINDOWS_SDK/mingw-w64-x86_64.cmake"; }

# Windows code spells some headers with capitals where MinGW-w64 (and Qt)
# ship them in lower case (Mfidl.h, InitGuid.h, even QUrl.h): on a
# case-sensitive file system, links by the spelled names, in a folder on the
# include path (the toolchain file adds it).
tc_case_links() {
    local src=$1 header lower dir="$KIVORA_WINDOWS_SDK/mingw-case/include" found candidate
    shift
    mkdir -p "$dir"
    grep -rhoE '#include [<"][A-Za-z_]+\.h[">]' "$src" | sed -E 's/#include [<"]//; s/[">]$//' | sort -u |
        while read -r header; do
            lower=$(printf '%s' "$header" | tr 'A-Z' 'a-z')
            [ "$header" != "$lower" ] || continue
            find "$src" -name "$header" -print -quit | grep -q . && continue
            found=""
            for candidate in "$@"; do
                [ -e "$candidate/$header" ] && { found=""; break; }
                [ -e "$candidate/$lower" ] && [ -z "$found" ] && found="$candidate/$lower"
            done
            if [ -n "$found" ]; then
                ln -sfn "$found" "$dir/$header"
                echo "$header -> $found"
            fi
        done
}

# cmake for one package against the SDK: configure once, build, install.
tc_cmake() {
    local name=$1 source=$2
    shift 2
    local build="$KIVORA_WINDOWS_SDK/build/$name"
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$source" -B "$build" -G Ninja -Wno-dev \
            -DCMAKE_TOOLCHAIN_FILE="$(tc_toolchain_file)" -DKIVORA_WINDOWS_SDK="$KIVORA_WINDOWS_SDK" \
            -DCMAKE_INSTALL_PREFIX="$KIVORA_WINDOWS_PREFIX" -DCMAKE_BUILD_TYPE=Release "$@"
    fi
    cmake --build "$build" -j "$KIVORA_WINDOWS_JOBS"
    cmake --install "$build"
    rm -rf "$build"
}

# A Qt module after qtbase: Qt's own toolchain file, which chains ours.
tc_qt_module() {
    local name=$1
    shift
    tc_cmake "$name" "$(tc_source_dir "$name")" \
        -DCMAKE_TOOLCHAIN_FILE="$KIVORA_WINDOWS_PREFIX/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF "$@"
}

step_sqlite() {
    # Debian's Qt has no bundled SQLite: the amalgamation is made from
    # Debian's sqlite3 source and put where Qt's SQLite driver looks for it.
    local src build="$KIVORA_WINDOWS_SDK/build/sqlite3"
    src=$(tc_source_dir sqlite3)
    rm -rf "$build"
    mkdir -p "$build"
    cd "$build"
    "$src/configure" --disable-tcl
    make sqlite3.c
    local qt_sqlite
    qt_sqlite="$(tc_source_dir qt6-base)/src/3rdparty/sqlite"
    mkdir -p "$qt_sqlite"
    cp sqlite3.c sqlite3.h "$qt_sqlite/"
    grep -m1 '#define SQLITE_VERSION ' "$qt_sqlite/sqlite3.h"
    rm -rf "$build"
}

step_wintab() {
    # Debian's Qt also drops the Wintab headers that the Windows platform
    # plug-in includes (tablet input); Wine's (LGPL) declare the same API.
    local dir
    dir="$(tc_source_dir qt6-base)/src/3rdparty/wintab"
    mkdir -p "$dir"
    cp /usr/include/wine/wine/windows/wintab.h "$dir/wine_wintab.h"
    cp /usr/include/wine/wine/windows/pktdef.h "$dir/"
    # Wine's header names its A/W types through two macros of Wine's own
    # headers, and lacks Wacom's name for the calling convention: those for
    # MinGW's.
    cat >"$dir/wintab.h" <<'HEADER'
#ifndef KIVORA_WINTAB_H
#define KIVORA_WINTAB_H
#ifndef WINELIB_NAME_AW
# ifdef UNICODE
#  define WINELIB_NAME_AW(name) name##W
# else
#  define WINELIB_NAME_AW(name) name##A
# endif
#endif
#ifndef DECL_WINELIB_TYPE_AW
# define DECL_WINELIB_TYPE_AW(type) typedef WINELIB_NAME_AW(type) type;
#endif
#include "wine_wintab.h"
/* The calling convention Wacom's header names API. */
#ifndef API
# define API WINAPI
#endif
#endif
HEADER
    ls "$dir"
}

step_qtbase() {
    cp "$KIVORA_ROOT/cmake/mingw-w64-x86_64.cmake" "$(tc_toolchain_file)"
    # Bundled third-party code (zlib, libpng, libjpeg, freetype, harfbuzz,
    # pcre2, SQLite): none of the host's libraries is for Windows. TLS
    # through Schannel, the system's own. No D-Bus, ICU, zstd or OpenSSL.
    tc_cmake qtbase "$(tc_source_dir qt6-base)" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_pkg_config=OFF -DFEATURE_androiddeployqt=OFF \
        -DFEATURE_schannel=ON -DFEATURE_openssl=OFF -DINPUT_openssl=no \
        -DFEATURE_dbus=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_glib=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
        -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_sqlite=OFF \
        -DFEATURE_sql_sqlite=ON -DFEATURE_sql_odbc=OFF -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF \
        -DFEATURE_sql_ibase=OFF -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF \
        -DFEATURE_printsupport=OFF -DFEATURE_opengles2=OFF
}

step_qtshadertools() { tc_qt_module qt6-shadertools; }

step_qtdeclarative() {
    # Qt's QML debugging server is left out of a reader's build.
    tc_qt_module qt6-declarative -DFEATURE_qml_debug=OFF
}

step_qtmultimedia() {
    # Windows Media Foundation is the backend (Debian has no MinGW FFmpeg);
    # MinGW names its libraries in lower case, which FindWMF spells with
    # capitals.
    local lib="$KIVORA_MINGW_SYSROOT/lib" args=() name
    for name in strmiids amstrmid dmoguids uuid msdmo ole32 oleaut32 mf mfuuid mfplat mfcore propsys; do
        args+=("-DWMF_$(printf '%s' "$name" | tr 'a-z' 'A-Z')_LIBRARY=$lib/lib$name.a")
    done
    tc_case_links "$(tc_source_dir qt6-multimedia)/src" "$KIVORA_MINGW_SYSROOT/include" "$KIVORA_WINDOWS_PREFIX"/include/Qt*
    tc_qt_module qt6-multimedia -DFEATURE_ffmpeg=OFF -DFEATURE_gstreamer=OFF -DFEATURE_wmf=ON \
        -DFEATURE_spatialaudio=OFF -DFEATURE_spatialaudio_quick3d=OFF "${args[@]}"
}

step_qthttpserver() { tc_qt_module qt6-httpserver; }

tc_with_qt() {
    tc_cmake "$@" -DCMAKE_TOOLCHAIN_FILE="$KIVORA_WINDOWS_PREFIX/lib/cmake/Qt6/qt.toolchain.cmake"
}

step_qcoro() {
    tc_with_qt qcoro "$(tc_source_dir qcoro)" -DUSE_QT_VERSION=6 -DBUILD_TESTING=OFF \
        -DQCORO_BUILD_EXAMPLES=OFF -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTWEBSOCKETS=OFF \
        -DQCORO_WITH_QTQUICK=OFF -DQCORO_WITH_QML=OFF
}

step_qtkeychain() {
    # The Windows Credential Manager (wincred).
    tc_with_qt qtkeychain "$(tc_source_dir qtkeychain)" -DBUILD_WITH_QT6=ON -DBUILD_TRANSLATIONS=OFF \
        -DBUILD_TEST_APPLICATION=OFF -DUSE_CREDENTIAL_STORE=ON
}

step_gumbo() {
    # gumbo builds with autotools upstream; its C files and a pkg-config file
    # are all the app needs, built as a static library.
    local src wrapper="$KIVORA_WINDOWS_SDK/build/gumbo-cmake"
    src=$(tc_source_dir gumbo-parser)
    mkdir -p "$wrapper"
    cat >"$wrapper/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(gumbo VERSION 0.10.1 LANGUAGES C)
file(GLOB sources "$src/src/*.c")
add_library(gumbo STATIC \${sources})
target_include_directories(gumbo PRIVATE "$src/src")
set_target_properties(gumbo PROPERTIES C_STANDARD 99)
install(TARGETS gumbo ARCHIVE DESTINATION lib)
install(FILES "$src/src/gumbo.h" "$src/src/tag_enum.h" DESTINATION include)
file(WRITE \${CMAKE_BINARY_DIR}/gumbo.pc "prefix=\${CMAKE_INSTALL_PREFIX}
libdir=\\\${prefix}/lib
includedir=\\\${prefix}/include

Name: Gumbo
Description: Google's HTML5 parser library
Version: 0.10.1
Libs: -L\\\${libdir} -lgumbo
Cflags: -I\\\${includedir}
")
install(FILES \${CMAKE_BINARY_DIR}/gumbo.pc DESTINATION lib/pkgconfig)
EOF
    tc_cmake gumbo "$wrapper"
    rm -rf "$wrapper"
}

step_nlohmann_json() {
    tc_cmake nlohmann-json "$(tc_source_dir nlohmann-json3)" -DJSON_BuildTests=OFF -DJSON_Install=ON
}

# The whole toolchain; a second run finds every stamp and returns at once.
KIVORA_WINDOWS_PREPARE=(sources:step_sources sqlite:step_sqlite wintab:step_wintab)
KIVORA_WINDOWS_BUILDS=(qtbase:step_qtbase qtshadertools:step_qtshadertools qtdeclarative:step_qtdeclarative
    qtmultimedia:step_qtmultimedia qthttpserver:step_qthttpserver
    qcoro:step_qcoro qtkeychain:step_qtkeychain gumbo:step_gumbo nlohmann-json:step_nlohmann_json)

windows_toolchain_ready() {
    local entry
    for entry in "${KIVORA_WINDOWS_BUILDS[@]}"; do
        [ -e "$(tc_stamp "${entry%%:*}")" ] || return 1
    done
}

windows_toolchain() {
    local started entry
    started=$(date +%s)
    ensure_packages "${KIVORA_WINDOWS_PACKAGES[@]}"
    if windows_toolchain_ready; then
        log "toolchain: every step done before, in $KIVORA_WINDOWS_SDK"
        return 0
    fi
    mkdir -p "$KIVORA_WINDOWS_SDK"/{stamps,logs,build}
    # The unpacked sources are removed once everything is built; a step
    # added later unpacks them again.
    [ -d "$KIVORA_WINDOWS_SDK/sources" ] ||
        rm -f "$(tc_stamp sources)" "$(tc_stamp sqlite)" "$(tc_stamp wintab)"
    toolchain_total=$((${#KIVORA_WINDOWS_PREPARE[@]} + ${#KIVORA_WINDOWS_BUILDS[@]}))
    toolchain_index=0
    for entry in "${KIVORA_WINDOWS_PREPARE[@]}" "${KIVORA_WINDOWS_BUILDS[@]}"; do
        tc_run_step "${entry%%:*}" "${entry#*:}"
    done
    rm -rf "$KIVORA_WINDOWS_SDK/sources" "$KIVORA_WINDOWS_SDK/build" "$KIVORA_WINDOWS_SDK/apt"
    log "toolchain ready in $KIVORA_WINDOWS_SDK ($(du -sh "$KIVORA_WINDOWS_PREFIX" | cut -f1); this run $(($(date +%s) - started)) s)"
}
