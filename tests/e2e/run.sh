#!/usr/bin/env bash
# End-to-end runs of the built program in a virtual display, driven through the accessibility bus.
#   bash tests/e2e/run.sh [BUILD_DIR] [SCENARIO...]     (BUILD_DIR defaults to $VORIX_BUILD_DIR, then build/)
# Installs what is missing from Debian's archive, starts Xvfb, a session bus and the accessibility bus,
# runs every scenario (or the ones named, e.g. move_typed) and saves screenshots in
# BUILD_DIR/e2e-screenshots/. Everything it starts is stopped again, also when a step fails.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-${VORIX_BUILD_DIR:-$root/build}}
shift || true
build=$(cd "$build" && pwd)
for program in app/vorix sim/vorix-sim; do
    [ -x "$build/$program" ] || { echo "E2E FAILED: no $build/$program; build first" >&2; exit 1; }
done

# shellcheck source=tools/packages.sh
source "$root/tools/packages.sh"
# python3-pyatspi brings the bindings of the accessibility bus; the Qt platform plugin for X is part of
# libqt6gui6, which the build already needs.
vorix_install_missing xvfb dbus-daemon dbus-bin at-spi2-core python3-pyatspi xdotool imagemagick fonts-dejavu-core

scenarios=("$@")
if ((${#scenarios[@]} == 0)); then
    scenarios=(move_typed move_preset_and_plan capture_and_run controller_program unplug close_box plan_path
        script_socket)
fi

shots="$build/e2e-screenshots"
rm -rf "$shots"
mkdir -p "$shots"
work=$(mktemp -d)
started=()

stop_all() {
    local status=$? pid
    trap - EXIT INT TERM
    # Each helper runs as the leader of its own process group, so the group takes its children along
    # (the accessibility bus's own daemon and registry, a program a scenario left running).
    for pid in "${started[@]}"; do
        kill -TERM -- "-$pid" 2>/dev/null || true
    done
    for pid in "${started[@]}"; do
        for _ in $(seq 50); do
            kill -0 -- "-$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL -- "-$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    # The helpers' own logs tell why a set-up step failed.
    [ "$status" -eq 0 ] || cp "$work"/*.log "$shots"/ 2>/dev/null || true
    rm -rf "$work"
    exit "$status"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# wait_file FILE WHAT: polls until FILE is not empty, for at most 20 s.
wait_file() {
    for _ in $(seq 200); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    echo "E2E FAILED: setting up: $2 did not start" >&2
    exit 1
}

# The virtual display picks a free display number itself and writes it to the pipe; it does not reset
# when the last program of a scenario leaves it.
setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
started+=($!)
wait_file "$work/display" "Xvfb"
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY
for _ in $(seq 100); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
done
xdotool getdisplaygeometry >/dev/null 2>&1 || {
    echo "E2E FAILED: setting up: the virtual display $DISPLAY does not answer" >&2
    cat "$work/xvfb.log" >&2
    exit 1
}

setsid dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >"$work/dbus.log" 2>&1 &
started+=($!)
wait_file "$work/bus" "the session bus"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS

# The accessibility bus; the registry starts on it when the first program registers.
setsid /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
started+=($!)
for _ in $(seq 200); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 &&
        break
    sleep 0.1
done
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 || {
    echo "E2E FAILED: setting up: the accessibility bus did not start" >&2
    exit 1
}
# The registry, started now and awaited: a program and a scenario that both start it at the same
# moment may each miss the other.
registry_answers() {
    timeout 30 /usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0).childCount' >/dev/null 2>&1
}
for _ in $(seq 20); do
    registry_answers && break
    sleep 0.5
done
registry_answers || {
    echo "E2E FAILED: setting up: the accessibility registry does not answer" >&2
    exit 1
}

# Qt 6.4 offers its widgets on the bus only when asked to: the desktop's accessibility switch, which
# nothing sets here, or QT_LINUX_ACCESSIBILITY_ALWAYS_ON.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export VORIX_BUILD_DIR="$build" VORIX_E2E_SHOTS="$shots" PYTHONDONTWRITEBYTECODE=1
# Qt's own file prompts and look, whatever desktop the caller runs: a platform theme would put up the
# desktop's own file prompt, with other names.
unset QT_SCALE_FACTOR QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE XDG_CURRENT_DESKTOP DESKTOP_SESSION

failed=()
begin=$SECONDS
for scenario in "${scenarios[@]}"; do
    script="$here/$scenario.py"
    [ -f "$script" ] || { echo "E2E FAILED: no scenario named $scenario" >&2; failed+=("$scenario"); continue; }
    # Debian's own python: its pyatspi is not on the other pythons a PATH may offer first. Each scenario
    # has a bound of its own, and whatever it leaves running is ended before the next one starts.
    setsid timeout 300 /usr/bin/python3 "$script" &
    pid=$!
    started+=("$pid")
    status=0
    wait "$pid" || status=$?
    if [ "$status" -eq 124 ]; then
        echo "E2E FAILED: scenario '$scenario' did not end within 300 s" >&2
    fi
    [ "$status" -eq 0 ] || failed+=("$scenario")
    kill -TERM -- "-$pid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 -- "-$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL -- "-$pid" 2>/dev/null || true
done

echo "e2e: ${#scenarios[@]} scenarios in $((SECONDS - begin)) s; screenshots in $shots"
if ((${#failed[@]})); then
    echo "E2E FAILED: ${failed[*]}" >&2
    exit 1
fi
echo "e2e: all passed"
