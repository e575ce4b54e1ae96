"""What the module's tests share: a private environment for every test, the programs under test, a
window on the simulated controller in a folder of its own, and bounded waits.

Importing this module moves the test process into folders of its own before anything else runs: its
XDG_RUNTIME_DIR (mode 0700), HOME and working folder, in a folder that only this user may write to and
whose parents nobody else may write to either. So no test ever reaches a window of the user's (the
module looks for windows in XDG_RUNTIME_DIR first and takes a private one as it is), nor a file of
theirs.
"""

from __future__ import annotations

import atexit
import datetime
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
from typing import Callable, Optional


def _others_may_reach(folder: str) -> bool:
    """Whether another user could move or replace a folder that this process makes in ``folder`` (with
    ``mkdtemp``, which makes a new name of its own alone). Each folder from ``folder`` up must belong to
    this user or to root; one that others may write to is safe only when it is sticky (as /tmp is):
    nobody else can then rename or remove what is ours in it."""
    path = os.path.abspath(folder)
    while True:
        info = os.stat(path)
        if info.st_uid not in (0, os.getuid()):
            return True
        if info.st_mode & (stat.S_IWGRP | stat.S_IWOTH) and not info.st_mode & stat.S_ISVTX:
            return True
        parent = os.path.dirname(path)
        if parent == path:
            return False
        path = parent


# The longest path below the run's folder that names a socket: a test's own folder, its runtime folder
# and the window's socket in it. A socket's path must fit in sockaddr_un (108 bytes with its NUL).
_DEEPEST_SOCKET = "/vorix-py-arguments-xxxxxxxx/runtime/vorix/COM1.simulated.socket"
_SOCKET_PATH_MAX = 107


def _private_base() -> str:
    """A fresh folder for this test run's environment, where no other user can reach, with room below it
    for the tests' sockets: the temporary folder first (a checkout may lie deep), then the working folder
    and the tests' own."""
    candidates = (os.environ.get("VORIX_TEST_ROOT", ""), tempfile.gettempdir(), os.getcwd(),
                  os.path.dirname(os.path.abspath(__file__)))
    for candidate in candidates:
        if not candidate or not os.path.isdir(candidate) or _others_may_reach(candidate):
            continue
        if len(os.fsencode(os.path.abspath(candidate))) + len("/.vorix-py-xxxxxxxx") + len(_DEEPEST_SOCKET) \
                > _SOCKET_PATH_MAX:
            continue
        try:
            return tempfile.mkdtemp(prefix=".vorix-py-", dir=candidate)
        except OSError:
            continue
    raise RuntimeError("no folder to run the tests in that only this user may write to and whose path is short "
                       "enough for a socket: run them from one, or set VORIX_TEST_ROOT")


BASE = _private_base()
os.chmod(BASE, 0o700)
RUNTIME = os.path.join(BASE, "runtime")
HOME = os.path.join(BASE, "home")
WORK = os.path.join(BASE, "work")
for _folder in (RUNTIME, HOME, WORK):
    os.mkdir(_folder, 0o700)
# Named in full before the working folder changes: the tests' own Python processes import from them too.
sys.path[:] = [os.path.abspath(entry) if entry else os.getcwd() for entry in sys.path]
os.environ["XDG_RUNTIME_DIR"] = RUNTIME
os.environ["HOME"] = HOME
os.chdir(WORK)
atexit.register(shutil.rmtree, BASE, True)


def private_folder(prefix: str) -> tempfile.TemporaryDirectory:
    """A folder of one test's own inside the run's private one."""
    return tempfile.TemporaryDirectory(prefix=prefix, dir=BASE)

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
        self.work = private_folder("vorix-py-work-")
        self.runtime = private_folder("vorix-py-runtime-")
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


def trace_times(path: str, pattern: str) -> list[float]:
    """The times (seconds since the epoch) of the trace's lines that begin with ``pattern``."""
    times = []
    try:
        with open(path, encoding="utf-8") as file:
            for line in file:
                stamp, _, rest = line.rstrip("\n").partition(" ")
                if rest.startswith(pattern):
                    when = datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%S.%fZ")
                    times.append(when.replace(tzinfo=datetime.timezone.utc).timestamp())
    except FileNotFoundError:
        pass
    return times


# A script that drives a stage in a process of its own and moves it far, for a test to end it there.
_MOVER = """
import sys, vorix
options = eval(sys.argv[1])
stage = vorix.Stage(**options)
stage.position()
print("ready", flush=True)
stage.move(12000, 0, 0)
"""


def start_mover(options: dict, cwd: str) -> subprocess.Popen:
    """Python in a process of its own, moving a stage made with ``options`` (literals only) far."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    process = subprocess.Popen([sys.executable, "-c", _MOVER, repr(options)], cwd=cwd, env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    atexit.register(lambda: process.poll() is None and process.kill())
    return process
