"""What the module's tests share: the programs under test, a window on the simulated controller in
a folder of its own, and bounded waits."""

from __future__ import annotations

import atexit
import os
import re
import signal
import subprocess
import tempfile
import threading
import time
from typing import Callable, Optional

VORIX = os.environ.get("VORIX", "vorix")
VORIX_RUN = os.environ.get("VORIX_RUN", "vorix-run")

# The settings file of the tests: COM1, stored positions home 0 0 0 and 1 at 100 200 -300, velocity
# 1000 um/s.
SETTINGS = "COM1 0 0 0 100 200 -300 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1\r\n"


def wait_for(what: str, condition: Callable[[], object], seconds: float = 30.0) -> object:
    """Waits until ``condition`` holds, at most ``seconds``; fails naming ``what`` never came."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} did not come within {seconds:g} s")
        time.sleep(0.02)


def write(path: str, text: str) -> str:
    with open(path, "w", newline="") as file:
        file.write(text)
    return path


def trace_lines(path: str) -> list[str]:
    """The lines of a byte trace, without their time stamps: "> 6D ...", "< 0D"."""
    try:
        with open(path, encoding="utf-8") as file:
            return [line.split(" ", 1)[1].rstrip("\n") for line in file if " " in line]
    except FileNotFoundError:
        return []


MOVE_SENT = re.compile(r"^> 6D ")
INTERRUPT_SENT = "> 03 0D"


def interrupt_when(condition: Callable[[], bool], after: float = 0.0, seconds: float = 30.0) -> threading.Thread:
    """Sends this process SIGINT (as Ctrl+C does) ``after`` seconds once ``condition`` holds, from a
    thread of its own."""

    def watch() -> None:
        deadline = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > deadline:
                return
            time.sleep(0.01)
        time.sleep(after)
        os.kill(os.getpid(), signal.SIGINT)

    thread = threading.Thread(target=watch, daemon=True)
    thread.start()
    return thread


class Window:
    """``vorix --simulate`` on the offscreen platform, in a work folder of its own, listening in a
    runtime folder of its own (which this process's XDG_RUNTIME_DIR then names)."""

    def __init__(self, speed_factor: float = 20.0, safe_travel: Optional[str] = None) -> None:
        self.work = tempfile.TemporaryDirectory(prefix="vorix-py-work-")
        self.runtime = tempfile.TemporaryDirectory(prefix="vorix-py-runtime-")
        os.chmod(self.runtime.name, 0o700)
        write(os.path.join(self.work.name, "Vorix.ini"), SETTINGS)
        if safe_travel is not None:
            write(os.path.join(self.work.name, "VorixSafeTravel.ini"), safe_travel)
        self.trace = os.path.join(self.work.name, "window.trace")
        self.socket = os.path.join(self.runtime.name, "vorix", "COM1.simulated.socket")
        self._saved_runtime = os.environ.get("XDG_RUNTIME_DIR")
        os.environ["XDG_RUNTIME_DIR"] = self.runtime.name
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        self.log = open(os.path.join(self.work.name, "window.log"), "wb")
        self.process = subprocess.Popen(
            [VORIX, "--simulate", "--speed-factor", str(speed_factor), "--trace", self.trace],
            cwd=self.work.name, env=env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        # A test run cut short (an interrupt that went on unhandled) leaves no window behind.
        atexit.register(self._end_at_exit)
        try:
            wait_for("the window's control socket",
                     lambda: os.path.exists(self.socket) or self.process.poll() is not None)
            if self.process.poll() is not None:
                raise AssertionError(f"the window ended at start with status {self.process.returncode}")
        except BaseException:
            self.close()
            raise

    def _end_at_exit(self) -> None:
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def close(self) -> None:
        atexit.unregister(self._end_at_exit)
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        if self._saved_runtime is None:
            os.environ.pop("XDG_RUNTIME_DIR", None)
        else:
            os.environ["XDG_RUNTIME_DIR"] = self._saved_runtime
        self.work.cleanup()
        self.runtime.cleanup()

    def moves_sent(self) -> int:
        return sum(1 for line in trace_lines(self.trace) if MOVE_SENT.match(line))
