#!/usr/bin/env bash
# Runs every benchmark of a build and gathers their figures, each against its target, in one report:
#   bash bench/report.sh [BUILD_DIR] [REPORT_FILE]
# (defaults: build and BUILD_DIR/bench-report.txt). Run it on an otherwise idle machine: every figure but
# the instruction count is a time, and other work shows up in it. It takes about two minutes.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
report=${2:-$build/bench-report.txt}
bench=$build/bench
export QT_QPA_PLATFORM=offscreen

{
    echo "Vorix benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "build: $(grep -m1 '^CMAKE_BUILD_TYPE:' "$build/CMakeCache.txt" | cut -d= -f2)"
    echo
} >"$report"

section() {
    local title=$1
    shift
    echo "== $title" | tee -a "$report"
    if ! "$@" 2>&1 | grep -v '^QStandardPaths\|propagateSizeHints' | tee -a "$report"; then
        echo "   (did not run to its end)" | tee -a "$report"
    fi
    echo >>"$report"
}

section "Start-up and memory against a bare Qt main window of text" "$bench/bench_startup"
section "Stop to the interrupt on the wire" "$bench/bench_stop"
section "Instructions per position exchange" "$bench/bench_position_exchange"
section "CPU while waiting for a silent controller" "$bench/bench_silent_wait"
section "CPU during a 5-second move and a 5-second wait on a silent controller" "$bench/bench_move_wait"
section "The line unplugged during a move" "$bench/bench_unplug"
section "Per Move line of a command-list run" "$bench/bench_host_run"
section "Per leg of a line along the pipette" "$bench/bench_pipette_legs"
section "Repaint of the plan with a list of 32767 moves" "$bench/bench_plan_repaint"
section "A position request through the control socket against vorix-run on the port" "$bench/bench_script_socket"
section "The window's CPU per move asked for through its control socket" "$bench/bench_window_move"
section "Download of 100 steps, and the wait for a stored-program run" "$bench/bench_controller_program"
echo "report written to $report"
