#!/usr/bin/env python3
"""The cost of a call of the Python module beyond the controller's own bytes and the mandated pauses,
on each way a stage goes: through a window (its control socket) and directly (one vorix-run --serve).

    python3 bench/python_routes.py BUILD/cli/vorix-run BUILD/app/vorix [CALLS]

Both ways drive the simulated controller with a byte trace. For each call the trace gives the time from
the first byte the link sent to the last one it received: the controller's own bytes at 9600 baud, its
answers and the pauses the program must keep (100 ms after a move). What the call took beyond that is
its overhead: Python, the JSON lines, the process or the socket, reading the settings and opening the
port. The figures are the median and the 90th percentile over CALLS calls (50 by default) of a position
read and of a move of 10 um. The goal is at most 2 ms.
"""

from __future__ import annotations

import datetime
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SETTINGS = "COM1 0 0 0 100 200 -300 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1\r\n"


def wire_span(trace: str, offset: int) -> tuple[float, int]:
    """Seconds from the first byte sent to the last received in the trace after ``offset``, and the new
    offset."""
    with open(trace, encoding="utf-8") as file:
        file.seek(offset)
        text = file.read()
        end = file.tell()
    stamps = []
    for line in text.splitlines():
        stamp, _, rest = line.partition(" ")
        if rest[:1] in ("<", ">"):
            when = datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%S.%fZ")
            stamps.append(when.replace(tzinfo=datetime.timezone.utc).timestamp())
    return (stamps[-1] - stamps[0] if stamps else 0.0), end


def measure(stage, trace: str, calls: int) -> dict[str, list[float]]:
    import vorix  # noqa: F401  (on the path given by main)

    stage.position()  # the way chosen, vorix-run started, the connection open
    overheads: dict[str, list[float]] = {"position": [], "move 10 um": []}
    offset = os.path.getsize(trace)
    for n in range(calls):
        for name, call in (("position", stage.position), ("move 10 um", lambda: stage.move(10 * (n % 2), 0, 0))):
            started = time.perf_counter()
            call()
            took = time.perf_counter() - started
            span, offset = wire_span(trace, offset)
            overheads[name].append((took - span) * 1000)
    return overheads


def report(route: str, overheads: dict[str, list[float]]) -> None:
    for name, values in overheads.items():
        values = sorted(values)
        p90 = values[int(0.9 * (len(values) - 1))]
        print(f"{route:8s} {name:12s} overhead: median {statistics.median(values):5.2f} ms, 90% {p90:5.2f} ms "
              f"({len(values)} calls)")


def main() -> int:
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    vorix_run, window_program = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    calls = int(sys.argv[3]) if len(sys.argv) > 3 else 50
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import vorix

    base = tempfile.mkdtemp(prefix="vorix-bench-")
    os.chmod(base, 0o700)
    runtime = os.path.join(base, "runtime")
    os.mkdir(runtime, 0o700)
    os.environ["XDG_RUNTIME_DIR"] = runtime  # the bench's own window, never one of the user's
    with open(os.path.join(base, "Vorix.ini"), "w", newline="") as file:
        file.write(SETTINGS)
    window = None
    try:
        trace = os.path.join(base, "direct.trace")
        with vorix.Stage("COM1", via="direct", simulate=True, speed_factor=100.0, trace=trace, folder=base,
                         program=vorix_run) as stage:
            direct = measure(stage, trace, calls)

        trace = os.path.join(base, "window.trace")
        window = subprocess.Popen([window_program, "--simulate", "--speed-factor", "100", "--trace", trace], cwd=base,
                                  env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket = os.path.join(runtime, "vorix", "COM1.simulated.socket")
        deadline = time.monotonic() + 30
        while not os.path.exists(socket):
            if window.poll() is not None or time.monotonic() > deadline:
                print("the window did not start", file=sys.stderr)
                return 1
            time.sleep(0.05)
        with vorix.Stage("COM1", via="window", simulate=True, folder=base, program=vorix_run) as stage:
            through_window = measure(stage, trace, calls)
    finally:
        if window is not None:
            window.send_signal(signal.SIGTERM)
            window.wait(30)
        shutil.rmtree(base, ignore_errors=True)
    print("A call's cost beyond the controller's bytes and the mandated pauses (goal: at most 2 ms)")
    report("direct", direct)
    report("window", through_window)
    return 0


if __name__ == "__main__":
    sys.exit(main())
