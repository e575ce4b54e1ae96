#!/usr/bin/env bash
# Starts Vorix on the simulated controller in a virtual display and saves a screenshot of the screen.
#   bash tools/screenshot.sh [OUTPUT.png]     (after a build; installs Xvfb and ImageMagick if missing)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
output=$(realpath -m "${1:-vorix-screenshot.png}")
vorix=${VORIX_BINARY:-$root/build/app/vorix}
[ -x "$vorix" ] || { echo "build Vorix first (bash tools/setup.sh test)" >&2; exit 1; }

missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v import >/dev/null || missing+=(imagemagick)
if ((${#missing[@]})); then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
# VORIX_SCREEN sets the virtual screen, e.g. 2048x1536x24 for a look at QT_SCALE_FACTOR=2.
Xvfb "$display" -screen 0 "${VORIX_SCREEN:-1024x768x24}" >/dev/null 2>&1 &
xvfb=$!
stop() {
    [ -z "${app:-}" ] || { kill "$app" 2>/dev/null && wait "$app" 2>/dev/null; } || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap stop EXIT
sleep 1

# A settings file with a stored position and velocity, so the window opens without the first-start dialog.
printf 'COM1 0 0 0 100 200 -300 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1' >"$work/Vorix.ini"
(cd "$work" && DISPLAY=$display exec "$vorix" --simulate) &
app=$!
sleep 4
DISPLAY=$display import -window root "$output"
echo "screenshot: $output"
