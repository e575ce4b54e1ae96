#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer with the address and undefined-behaviour sanitizers, in
# build-fuzz) and runs each one on a temporary copy of its corpus in fuzz/corpus/.
#   bash tools/fuzz.sh [SECONDS_PER_TARGET]     (default 15: about a minute for all of them)
# Prints per target the executions, libFuzzer's coverage (cov: edges, ft: features), the corpus size
# and the crashes, and ends non-zero on any crash, leak, time-out or sanitizer report. The input that
# caused it is kept in build-fuzz/fuzz-artifacts/TARGET/ (run the target on that file to see it again).
set -euo pipefail

seconds=${1:-15}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: bash tools/fuzz.sh [SECONDS_PER_TARGET]" >&2
    exit 2
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/packages.sh
source "$root/tools/packages.sh"
build=${VORIX_FUZZ_BUILD_DIR:-$root/build-fuzz}

# What the configuration finds (the whole of Qt's and GoogleTest's packages, as the normal build does)
# and clang with its libFuzzer and sanitizer runtimes.
vorix_install_missing build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools qt6-serialport-dev \
    libgl-dev libxcb1-dev libgtest-dev libgmock-dev clang-14 libclang-rt-14-dev

cmake -S "$root" -B "$build" -DVORIX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"

targets=(fuzz_settings_file fuzz_command_list fuzz_replies fuzz_controller_model fuzz_script_request fuzz_position_book)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=$build/fuzz-artifacts
rm -rf "$artifacts"

# The number after "NAME:" where it last stands in the log as a word of its own.
figure() {
    grep -oE "(^|[[:space:]])$1: *[0-9]+" "$2" | tail -n 1 | grep -oE '[0-9]+$' || true
}

failed=0
summary=()
for target in "${targets[@]}"; do
    corpus=$work/$target
    mkdir -p "$corpus" "$artifacts/$target"
    cp "$root/fuzz/corpus/$target/"* "$corpus/"
    log=$work/$target.log
    echo "== $target: $seconds s on a copy of fuzz/corpus/$target ($(find "$corpus" -type f | wc -l) files)"
    status=0
    # A unit that takes 10 s is a hang; leaks are looked for after each input.
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$target/" "$corpus" >"$log" 2>&1 || status=$?
    crashes=$(find "$artifacts/$target" -type f | wc -l)
    reports=$(grep -cE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|does not hold:' "$log" || true)
    line=$(printf '%-22s %12s %8s %6s %6s %7s %8s' "$target" "$(figure stat::number_of_executed_units "$log")" \
        "$(figure stat::average_exec_per_sec "$log")" "$(figure cov "$log")" "$(figure ft "$log")" \
        "$(find "$corpus" -type f | wc -l)" "$crashes")
    echo "$line"
    summary+=("$line")
    if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ] || [ "$reports" -ne 0 ]; then
        failed=1
        echo "-- $target failed (exit status $status); the end of its log:" >&2
        tail -n 60 "$log" >&2
        find "$artifacts/$target" -type f -printf 'kept: %p\n' >&2
    fi
done

echo
printf '%-22s %12s %8s %6s %6s %7s %8s\n' target executions exec/s cov ft corpus crashes
printf '%s\n' "${summary[@]}"
if [ "$failed" -ne 0 ]; then
    echo "fuzzing found faults: see above" >&2
    exit 1
fi
echo "fuzzing: no crash, leak or sanitizer report"
