#!/usr/bin/env bash
# Renders the app icon (packaging/kivora.svg) to the PNG sizes the desktop
# uses and to the Windows .ico. The results are committed; run this after
# changing the SVG. Needs Debian's librsvg2-bin and imagemagick.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
svg="$root/packaging/kivora.svg"
for size in 16 22 24 32 48 64 128 256 512; do
    dir="$root/packaging/icons/hicolor/${size}x${size}/apps"
    mkdir -p "$dir"
    rsvg-convert -w "$size" -h "$size" "$svg" -o "$dir/kivora.png"
done
mkdir -p "$root/packaging/windows"
/usr/bin/convert $(for size in 16 24 32 48 64 256; do
    echo "$root/packaging/icons/hicolor/${size}x${size}/apps/kivora.png"
done) "$root/packaging/windows/kivora.ico"
