#!/usr/bin/env bash
# Installs what Vorix needs on Debian 12 (only what is missing), builds it, and then starts it on the
# simulated controller (run), runs the whole test suite (test) or makes the Debian package (package).
#   bash tools/setup.sh run       build and start "vorix --simulate"
#   bash tools/setup.sh test      build and run every test with ctest
#   bash tools/setup.sh package   build and make build/vorix_VERSION_ARCH.deb
set -euo pipefail

mode=${1:-}
case "$mode" in
run | test | package) ;;
*)
    echo "usage: bash tools/setup.sh run|test|package" >&2
    exit 2
    ;;
esac

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VORIX_BUILD_DIR:-$root/build}

packages=(build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
    libgtest-dev libgmock-dev fonts-dejavu-core)
# The package step works out the libraries' packages (dpkg-shlibdeps, which asks file(1) about each program).
[ "$mode" != package ] || packages+=(dpkg-dev file)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# VORIX_SANITIZE=1 builds with the address and undefined-behaviour sanitizers (CI runs the suite both ways).
flags=()
if [ "${VORIX_SANITIZE:-0}" = 1 ]; then
    flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-omit-frame-pointer"
        "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
    export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
cmake -S "$root" -B "$build" "${flags[@]}"
cmake --build "$build" -j"$(nproc)"

if [ "$mode" = test ]; then
    cd "$build"
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300
elif [ "$mode" = package ]; then
    cd "$build"
    rm -f vorix_*.deb
    cpack -G DEB
    ls "$build"/vorix_*.deb
else
    exec "$build/app/vorix" --simulate
fi
