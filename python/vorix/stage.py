"""One object per stage: ``Stage``, the same methods whether a window holds the port or not."""

from __future__ import annotations

import logging
import math
import numbers
import operator
import os
import shutil
import threading
import weakref
from typing import Any, Mapping, Optional, Union

from ._direct import ServedLink, run_once
from ._lines import build_request
from ._window import NoWindow, WindowLink, socket_path
from .errors import (BadRequestError, BadTypeError, NoControllerError, StageReplacedError, VorixError,
                     error_for)
from .values import BookPosition, CheckReport, Position, Problem, RunResult, Status, Transfer, Velocity

__all__ = ["Stage", "configured_port", "choose_route"]

PathLike = Union[str, "os.PathLike[str]"]

# The port names a settings file may hold, and the one taken when it holds none.
_PORT_NAMES = ("COM1", "COM2", "COM3", "COM4")
_DEFAULT_PORT = "COM1"
_PRESETS = ("home", "1", "2", "3", "previous")
# The calls for which vorix-run takes --timeout (for execute: the whole program).
_TIMED = ("move", "step", "goto", "run", "execute")
# The stage's travel on each axis, in micrometres either way from the centre.
TRAVEL_UM = 12700
# The largest value the controller's commands carry.
_LARGEST = 2**31 - 1

log = logging.getLogger("vorix")

# The Stage of this process for each port (and whether simulated): a newer one takes over.
_current: "weakref.WeakValueDictionary[tuple[str, bool], Stage]" = weakref.WeakValueDictionary()
_current_lock = threading.Lock()


def configured_port(folder: Optional[PathLike] = None) -> str:
    """The port vorix-run uses in ``folder`` (the current one by default): the one named in its
    Vorix.ini, or COM1 when there is no such file or it names none."""
    path = os.path.join(os.fspath(folder) if folder is not None else os.getcwd(), "Vorix.ini")
    try:
        with open(path, "rb") as file:
            words = file.read().split(None, 1)
    except OSError:
        return _DEFAULT_PORT
    word = words[0].decode("latin-1") if words else ""
    return word if word in _PORT_NAMES else _DEFAULT_PORT


def choose_route(via: str, opens_port_itself: bool, window_socket: Optional[str]) -> str:
    """Whether a call goes to the window ("window") or to vorix-run ("direct"), as vorix-run chooses.

    ``via`` is "window" or "direct" when forced. Otherwise ("auto") a call goes to the window when its
    socket is there, unless the stage was made with an option that is about opening the port itself
    (a ``speed_factor`` other than 1, ``device``, ``ports``, ``baud``, ``trace``). A window that does not answer at its
    socket sends the call to vorix-run after all; ``check`` always runs vorix-run, which needs no
    controller.
    """
    if via in ("window", "direct"):
        return via
    if opens_port_itself or window_socket is None or not os.path.exists(window_socket):
        return "direct"
    return "window"


class Stage:
    """A three-axis stage, reached through a running Vorix window or through vorix-run.

    ``with vorix.Stage("COM1") as stage:`` gives a stage whose connection is closed at the end of the
    block, whatever happens in it; ``close()`` does the same for a stage made otherwise.

    port        the port as the window names it ("COM1"); by default the one vorix-run uses, the one
                named in ``folder``'s Vorix.ini, else COM1.
    via         "auto" (the default) chooses at the first call as vorix-run does: through the window
                when one of this user runs on the port, else directly; "window" or "direct" forces
                the way. Once chosen, the way never changes (a closed window raises NoControllerError).
    timeout     the longest a call may take, in seconds. None (the default) leaves the bounds to
                vorix-run: directly, a move may take three times as long as it should plus 10 s, and
                a controller that does not answer ends a call within 6 to 7 s; a stored program's run
                and every call through the window have no bound then. A call that outlives its
                time-out stops the stage and raises NoControllerError (exit status 5). Directly the
                time-out bounds each move (move, step, goto, each move of a run) and a stored
                program's run, as vorix-run's --timeout does.
    folder      where vorix-run reads Vorix.ini and VorixSafeTravel.ini (the current folder by default).
    simulate    use the simulated controller: a window on it (``vorix --simulate``) when one runs,
                else one of vorix-run's own (one for the life of the stage), whose moves ``speed_factor``
                makes that many times faster. Without simulate, a window on the simulated controller
                is never reached, so a script meant for the real stage never talks to a simulation.
    device      the serial device of the configured port; ``ports`` maps port names to devices;
                ``baud`` replaces the stored baud rate; ``trace`` records every byte in a file.
    program     the vorix-run to run (found on PATH by default).

    Each of speed_factor, device, ports, baud and trace makes vorix-run open the port itself, as on
    its command line. Every method takes ``timeout`` for that call alone; None there means the stage's.
    """

    def __init__(
        self,
        port: Optional[str] = None,
        *,
        via: str = "auto",
        timeout: Optional[float] = None,
        folder: Optional[PathLike] = None,
        simulate: bool = False,
        speed_factor: Optional[float] = None,
        device: Optional[PathLike] = None,
        ports: Optional[Mapping[str, PathLike]] = None,
        baud: Optional[int] = None,
        trace: Optional[PathLike] = None,
        program: str = "vorix-run",
    ) -> None:
        if not isinstance(via, str):
            raise BadTypeError(f'via must be "auto", "window" or "direct", not {via!r}', 2)
        if via not in ("auto", "window", "direct"):
            raise BadRequestError(f'via must be "auto", "window" or "direct", not {via!r}', 2)
        _flag(simulate, "simulate")
        if port is not None and not isinstance(port, str):
            raise BadTypeError(f'port must be a port name such as "COM1", not {port!r}', 2)
        if not isinstance(program, str):
            raise BadTypeError(f"program must be a str, not {program!r}", 2)
        self.timeout = _checked_timeout(timeout)
        self.folder = os.path.abspath(os.fspath(folder) if folder is not None else os.getcwd())
        self.port = port if port is not None else configured_port(self.folder)
        self.via = via
        options: list[str] = []
        if simulate:
            options.append("--simulate")
            if speed_factor is not None:
                speed_factor = _speed_factor(speed_factor)
                options += ["--speed-factor", repr(speed_factor)]
        elif speed_factor is not None:
            raise BadRequestError("speed_factor works only with simulate=True", 2)
        if device is not None:
            options += ["--device", os.path.abspath(os.fspath(device))]
        for name, path in (ports or {}).items():
            options += ["--port", f"{name}={os.fspath(path)}"]
        if baud is not None:
            options += ["--baud", str(_whole(baud, "baud"))]
        if trace is not None:
            options += ["--trace", os.path.abspath(os.fspath(trace))]
        # As vorix-run: a speed factor, a device, a map of ports, a baud rate or a trace is about
        # opening the port here; simulate alone may still reach a window on the simulated controller.
        self._simulate = simulate
        own_simulator = simulate and speed_factor is not None and speed_factor != 1.0
        self._opens_port_itself = (own_simulator or device is not None or bool(ports) or baud is not None
                                   or trace is not None)
        # The port vorix-run opens is the configured one; another name reaches a device only when
        # it is given one, or on the simulated controller.
        self._port_mismatch = (port is not None and port != configured_port(self.folder)
                               and not simulate and device is None)
        resolved = shutil.which(program) if os.sep not in program else program
        self._program = resolved or program
        self._options = options
        self._direct = ServedLink(self._program, self.folder, options)
        self._window: Optional[WindowLink] = None
        # The way this stage goes, once its first call has chosen it: it never changes without telling.
        self._route: Optional[str] = None
        self._lock = threading.RLock()
        self._halting_from_other_thread = False
        self._replaced_by: Optional[str] = None
        self.last_route: Optional[str] = None
        """The way the last call went: "window" or "direct"."""
        self.last_simulated = False
        """Whether the last answer came from a window on the simulated controller (its replies say so)."""
        # A new Stage for the same port takes over from the one before it (a notebook's cell run again).
        key = (self.port, bool(simulate))
        with _current_lock:
            previous = _current.get(key)
            _current[key] = self
        if previous is not None and previous is not self:
            previous._replace(f"a newer Stage for {self.port} in this process took its place; use that one")

    def __enter__(self) -> "Stage":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass

    def __repr__(self) -> str:
        route = self._route or "not yet chosen"
        return (f"<vorix.Stage port={self.port!r} via={self.via!r} route={route!r} simulated={self._simulate}"
                + (" replaced" if self._replaced_by else "") + ">")

    def close(self) -> None:
        """Closes the connection to the window, if one is open (a window takes one script at a time,
        so other scripts and vorix-run are refused as busy while it is open), and ends this stage's
        vorix-run. Closing it during a call stops the stage."""
        if self._window is not None:
            self._window.close()
        direct = getattr(self, "_direct", None)
        if direct is not None:
            direct.close()

    def _replace(self, why: str) -> None:
        self._replaced_by = why
        log.info("%r: %s", self, why)
        self.close()

    # The requests.

    def position(self, *, timeout: Optional[float] = None) -> Position:
        """Where the stage is."""
        return self._position(self._call("position", {}, timeout))

    def status(self, *, timeout: Optional[float] = None) -> Status:
        """The controller's status record (19 values) and its Status line."""
        reply = self._call("status", {}, timeout)
        values, line = reply.get("status"), reply.get("line")
        if not isinstance(values, list) or not isinstance(line, str):
            raise VorixError("status: the reply holds no status", 1, reply=reply)
        try:
            return Status(tuple(int(v) for v in values), line)
        except (TypeError, ValueError) as error:
            raise VorixError(f"status: the reply's status cannot be read: {error}", 1, reply=reply) from None

    def move(self, x: int, y: int, z: int, *, timeout: Optional[float] = None) -> Position:
        """Moves to x, y, z (whole micrometres), waits for the controller to end the move and returns
        the position reached."""
        target = [_whole(v, n) for v, n in ((x, "x"), (y, "y"), (z, "z"))]
        for value, name in zip(target, ("x", "y", "z")):
            if abs(value) > TRAVEL_UM:
                raise BadRequestError(f"move: {name} = {value} is beyond the travel of -{TRAVEL_UM} to {TRAVEL_UM} um; "
                                      "nothing moved", 2)
        fields = dict(zip(("x", "y", "z"), target))
        return self._position(self._call("move", fields, timeout))

    def step(self, axis: str, delta: int, *, timeout: Optional[float] = None) -> Position:
        """Moves one axis ("x", "y" or "z") by ``delta`` micrometres from where the stage is."""
        if not isinstance(axis, str):
            raise BadTypeError(f'axis must be "x", "y" or "z", not {axis!r}', 2)
        name = axis.upper()
        if name not in ("X", "Y", "Z"):
            raise BadRequestError(f'axis must be "x", "y" or "z", not {axis!r}', 2)
        amount = _whole(delta, "delta")
        reply = self._call("step", {"axis": name, "delta": amount}, timeout)
        return self._position(reply)

    def advance(self, delta: int, *, timeout: Optional[float] = None) -> Position:
        """Moves the pipette's tip ``delta`` micrometres towards the sample along the pipette set with
        Setup > Pipette (VorixPipette.ini), in straight legs that keep to its tolerance."""
        return self._along_pipette("advance", delta, timeout)

    def withdraw(self, delta: int, *, timeout: Optional[float] = None) -> Position:
        """Moves the pipette's tip ``delta`` micrometres back along the pipette."""
        return self._along_pipette("withdraw", delta, timeout)

    def _along_pipette(self, way: str, delta: int, timeout: Optional[float]) -> Position:
        amount = _whole(delta, "delta")
        reply = self._call("step", {"axis": way, "delta": amount}, timeout)
        return self._position(reply)

    def goto(self, preset: Union[str, int], *, route: Optional[bool] = None,
             timeout: Optional[float] = None) -> Position:
        """Moves to a stored position ("home", 1, 2, 3 or "previous") or to a position of the book of
        positions by its name. With the pipette's safe routes on, or ``route=True``, it backs out
        along the pipette, travels and goes in along it; ``route=False`` makes the single move. A name
        the book does not hold raises BadRequestError."""
        if isinstance(preset, bool) or not isinstance(preset, (str, int)):
            raise BadTypeError(f'preset must be "home", 1, 2, 3, "previous" or a name, not {preset!r}', 2)
        if route is not None:
            _flag(route, "route")
        name = str(preset).strip()
        if not name:
            raise BadRequestError("preset must be a stored position or a name, not a blank", 2)
        if name.lower() in _PRESETS:
            name = name.lower()
        fields: dict = {"preset": name}
        if route is True:
            fields["route"] = True
        elif route is False:
            fields["no-route"] = True
        return self._position(self._call("goto", fields, timeout))

    def mark(self, name: str, note: Optional[str] = None, *, timeout: Optional[float] = None) -> BookPosition:
        """Reads where the stage stands and keeps it in the book of positions under ``name`` (a name
        the book holds, or home, 1, 2, 3 or previous, raises BadRequestError)."""
        if not isinstance(name, str):
            raise BadTypeError(f"name must be a string, not {name!r}", 2)
        if not name.strip():
            raise BadRequestError("name must not be blank", 2)
        fields: dict = {"name": name}
        if note is not None:
            if not isinstance(note, str):
                raise BadTypeError(f"note must be a string, not {note!r}", 2)
            if note:
                fields["note"] = note
        reply = self._call("mark", fields, timeout)
        marked = BookPosition.from_reply(reply)
        if marked is None:
            raise VorixError("mark: the reply names no position", 1, reply=reply)
        return marked

    def positions(self) -> list[BookPosition]:
        """The book of positions, in its order. It needs no controller and always runs vorix-run,
        which reads the book's file."""
        self._check_not_replaced("positions")
        reply = run_once(self._program, self.folder, ["--direct", *self._options, "positions"])
        if reply.get("exit") != 0:
            raise error_for(reply, "positions")
        entries = reply.get("positions")
        if not isinstance(entries, list):
            raise VorixError("positions: the reply holds no positions list", 1, reply=reply)
        book = [BookPosition.from_reply(entry) if isinstance(entry, Mapping) else None for entry in entries]
        if any(entry is None for entry in book):
            raise VorixError("positions: an entry of the reply is not a position", 1, reply=reply)
        return [entry for entry in book if entry is not None]

    def velocity(self, velocity: int, high: bool = False, *, timeout: Optional[float] = None) -> Velocity:
        """Sets the velocity in µm/s: 0 to 6550 at low resolution, at most 1310 with ``high``. It is in
        force until the stored velocity is next sent (after a halt or at a run's end)."""
        value = _whole(velocity, "velocity")
        _flag(high, "high")
        reply = self._call("velocity", {"velocity": value, "high": bool(high)}, timeout)
        speed, fine = reply.get("velocity"), reply.get("high")
        if not isinstance(speed, int) or not isinstance(fine, bool):
            raise VorixError("velocity: the reply holds no velocity", 1, reply=reply)
        return Velocity(speed, fine)

    def halt(self, *, timeout: Optional[float] = None) -> Position:
        """Stops the stage and returns where it is. Called from another thread while a call of this
        stage is under way, it halts that call's work at once (which raises StoppedError there), never
        waiting behind it; otherwise it stops a stage that another program left moving and sends the
        stored velocity."""
        if self._lock.acquire(blocking=False):
            try:
                return self._position(self._call("halt", {}, timeout))
            finally:
                self._lock.release()
        self._check_not_replaced("halt")
        window = self._window
        link = window if window is not None and window.connected and self._route != "direct" else self._direct
        self._halting_from_other_thread = True
        reply = link.halt_during_request()
        if reply.get("exit") != 0:
            raise error_for(reply, "halt")
        return self._position(reply)

    def run(self, file: PathLike, loop: int = 1, on_pause: str = "halt", *,
            timeout: Optional[float] = None) -> RunResult:
        """Runs a command list: ``loop`` times, 0 until stopped. A Pause line halts the run
        (HaltedAtPauseError) unless ``on_pause`` is "continue". Through the window, a list that leaves
        the safe travel on any line is refused whole before anything moves."""
        path = _absolute(file)
        passes = _whole(loop, "loop")
        if not isinstance(on_pause, str):
            raise BadTypeError(f'on_pause must be "halt" or "continue", not {on_pause!r}', 2)
        if on_pause not in ("halt", "continue"):
            raise BadRequestError(f'on_pause must be "halt" or "continue", not {on_pause!r}', 2)
        fields = {"file": path, "loop": passes, "on-pause": on_pause}
        reply = self._call("run", fields, timeout)
        lines, done = reply.get("lines"), reply.get("passes")
        if not isinstance(lines, int) or not isinstance(done, int):
            raise VorixError("run: the reply does not say what ran", 1, reply=reply)
        return RunResult(lines, done, self._position(reply))

    def execute(self, slot: int, relative: bool = False, *, timeout: Optional[float] = None) -> Position:
        """Runs the program stored in slot 1 to 10 (absolute unless ``relative``), waits for its end and
        returns where the stage is; the controller is left in absolute mode."""
        number = _whole(slot, "slot")
        _flag(relative, "relative")
        reply = self._call("execute", {"slot": number, "relative": bool(relative)}, timeout)
        return self._position(reply)

    def download(self, slot: int, file: PathLike, *, timeout: Optional[float] = None) -> Transfer:
        """Stores a command list as the program in slot 1 to 10."""
        return self._transfer("download", slot, file, timeout)

    def upload(self, slot: int, file: PathLike, *, timeout: Optional[float] = None) -> Transfer:
        """Writes the program in slot 1 to 10 to ``file`` as a command list (an empty slot raises
        EmptySlotError and leaves the file as it was)."""
        return self._transfer("upload", slot, file, timeout)

    def check(self, file: PathLike) -> CheckReport:
        """The lines of a command list that would not do what they seem to (a field that is not a
        number, a target outside the travel or the safe travel, a misspelt keyword...). It needs no
        controller and always runs vorix-run. Lines found are the answer, not a failure: see
        ``CheckReport.clean``."""
        self._check_not_replaced("check")
        path = _absolute(file)
        reply = run_once(self._program, self.folder, ["--direct", *self._options, "check", "--", path])
        if reply.get("exit") not in (0, 9):
            raise error_for(reply, "check")
        problems = reply.get("problems")
        lines = reply.get("lines")
        if not isinstance(problems, list) or not isinstance(lines, int):
            raise VorixError("check: the reply holds no problems list", 1, reply=reply)
        found = tuple(Problem(int(p.get("line", 0)), str(p.get("problem", ""))) for p in problems)
        if reply.get("exit") == 9 and not found:
            raise VorixError("check: lines were found but not named", 9, reply=reply)
        return CheckReport(str(reply.get("file", path)), lines, found)

    # How a request goes.

    def _transfer(self, command: str, slot: int, file: PathLike, timeout: Optional[float]) -> Transfer:
        number = _whole(slot, "slot")
        path = _absolute(file)
        reply = self._call(command, {"slot": number, "file": path}, timeout)
        steps = reply.get("steps")
        if not isinstance(steps, int):
            raise VorixError(f"{command}: the reply does not say how many steps", 1, reply=reply)
        named = reply.get("file")
        return Transfer(number, steps, named if isinstance(named, str) else (path if command == "upload" else None))

    def _check_not_replaced(self, command: str) -> None:
        if self._replaced_by is not None:
            raise StageReplacedError(f"{command}: this Stage is no longer in use: {self._replaced_by}", 1)

    def _call(self, command: str, fields: dict[str, Any], timeout: Optional[float]) -> dict[str, Any]:
        """One request, built once as the JSON line both routes read (the window's socket and
        ``vorix-run --serve``); the reply when it was done, else raised. Calls from several threads are
        carried out one at a time."""
        bound = self.timeout if timeout is None else _checked_timeout(timeout)
        with self._lock:
            self._check_not_replaced(command)
            self._halting_from_other_thread = False
            request = build_request(command, fields)
            reply = self._through_window(command, request, bound)
            if reply is None:
                if self._port_mismatch:
                    raise BadRequestError(
                        f"{command}: no window takes scripts for {self.port}, and vorix-run opens the port named "
                        f"in {os.path.join(self.folder, 'Vorix.ini')} ({configured_port(self.folder)}); give "
                        f"device= or a folder whose Vorix.ini names {self.port}", 2)
                if self._route is None:
                    log.info("%s: directly, through %s --serve", self.port, self._program)
                self._route = "direct"
                # vorix-run --serve bounds a move as --timeout does; the window takes no such field.
                if bound is not None and command in _TIMED:
                    request = {**request, "timeout": bound}
                self.last_route = "direct"
                reply = self._direct.request(request)
            self.last_simulated = reply.get("simulated") is True
            if reply.get("exit") != 0:
                error = error_for(reply, command)
                if self._halting_from_other_thread and error.exit_status == 130:
                    error.message = f"{command}: halted by halt() from another thread"
                    error.args = (error.message,)
                raise error
            return reply

    def _through_window(self, command: str, request: dict[str, Any],
                        timeout: Optional[float]) -> Optional[dict[str, Any]]:
        """The window's reply, or None when the call goes to vorix-run instead."""
        if self._route == "direct":
            return None
        if self._window is None or not self._window.connected:
            path = socket_path(self.port, self._simulate)
            if self._route is None and choose_route(self.via, self._opens_port_itself, path) == "direct":
                return None
            if path is None:
                raise NoControllerError(f"{command}: there is no folder where a Vorix window of yours takes "
                                        "scripts", 4)
            if self._window is None or self._window.path != path:
                self._window = WindowLink(path)
        try:
            reply = self._window.request(request, timeout, command)
        except NoWindow:
            if self._route == "window":
                raise NoControllerError(
                    f"{command}: the Vorix window that this stage went through has closed (nothing answers at "
                    f"{self._window.path}); make a new Stage to go another way", 4) from None
            if self.via == "window":
                raise NoControllerError(f"{command}: no Vorix window takes scripts for {self.port} "
                                        f"(nothing answers at {self._window.path})", 4) from None
            return None
        if self._route is None:
            log.info("%s: through the window at %s", self.port, self._window.path)
        self._route = "window"
        self.last_route = "window"
        return reply

    @staticmethod
    def _position(reply: Mapping[str, Any]) -> Position:
        position = Position.from_reply(reply)
        if position is None:
            raise VorixError("the reply holds no position", 1, reply=reply)
        return position


def _whole(value: Any, name: str) -> int:
    """A whole number, as the controller takes it; anything else is refused before it is sent."""
    if isinstance(value, bool) or not isinstance(value, numbers.Number) and not hasattr(value, "__index__"):
        raise BadTypeError(f"{name} must be a whole number, not {value!r}", 2)
    try:
        number = operator.index(value)
    except TypeError:
        if not (isinstance(value, numbers.Real) and math.isfinite(value) and float(value).is_integer()):
            raise BadRequestError(f"{name} must be a whole number, not {value!r}", 2) from None
        number = int(value)
    if abs(number) > _LARGEST:
        raise BadRequestError(f"{name} is too large: {value!r} (at most {_LARGEST} either way)", 2)
    return number


def _flag(value: Any, name: str) -> bool:
    """True or False, nothing else: "False" and "no" are strings, which would read as true."""
    if not isinstance(value, bool):
        raise BadTypeError(f"{name} must be True or False, not {value!r}", 2)
    return value


def _speed_factor(value: Any) -> float:
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise BadTypeError(f"speed_factor must be a number above 0, not {value!r}", 2)
    if not (math.isfinite(value) and value > 0):
        raise BadRequestError(f"speed_factor must be a number above 0, not {value!r}", 2)
    return float(value)


def _checked_timeout(timeout: Optional[float]) -> Optional[float]:
    if timeout is None:
        return None
    if isinstance(timeout, bool) or not isinstance(timeout, numbers.Real):
        raise BadTypeError(f"timeout must be a number of seconds above 0, not {timeout!r}", 2)
    if not timeout > 0 or not math.isfinite(timeout):
        raise BadRequestError(f"timeout must be a number of seconds above 0, not {timeout!r}", 2)
    return float(timeout)


def _absolute(file: PathLike) -> str:
    """A file named in full, against this script's current folder: the window does not share it."""
    try:
        return os.path.abspath(os.fspath(file))
    except TypeError:
        raise BadTypeError(f"a file must be a str or a path, not {file!r}", 2) from None
