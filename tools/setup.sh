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
# shellcheck source=tools/packages.sh
source "$root/tools/packages.sh"
build=${VORIX_BUILD_DIR:-$root/build}

packages=(build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev libxcb1-dev
    libgtest-dev libgmock-dev fonts-dejavu-core python3)
# The test suite checks the sources' layout with Debian 12's clang-format.
[ "$mode" != test ] || packages+=(clang-format)
# The package step works out the libraries' packages (dpkg-shlibdeps, which asks file(1) about each program).
[ "$mode" != package ] || packages+=(dpkg-dev file)
vorix_install_missing "${packages[@]}"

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
