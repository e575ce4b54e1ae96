"""One object per stage: ``Stage``, the same methods whether a window holds the port or not."""

from __future__ import annotations

import math
import numbers
import operator
import os
import shutil
from typing import Any, Mapping, Optional, Union

from ._direct import DirectLink
from ._window import NoWindow, WindowLink, socket_path
from .errors import BadRequestError, NoControllerError, VorixError, error_for
from .values import CheckReport, Position, Problem, RunResult, Status, Transfer, Velocity

__all__ = ["Stage", "configured_port", "choose_route"]

PathLike = Union[str, "os.PathLike[str]"]

# The port names a settings file may hold, and the one taken when it holds none.
_PORT_NAMES = ("COM1", "COM2", "COM3", "COM4")
_DEFAULT_PORT = "COM1"
_PRESETS = ("home", "1", "2", "3", "previous")
# The calls for which vorix-run takes --timeout (for execute: the whole program).
_TIMED = ("move", "step", "goto", "run", "execute")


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
    via         "auto" (the default) chooses as vorix-run does: through the window when one of this
                user runs on the port, else directly; "window" or "direct" forces the way.
    timeout     the longest a call may take, in seconds. None (the default) leaves the bounds to
                vorix-run: directly, a move may take three times as long as it should plus 10 s, and
                a controller that does not answer ends a call within 6 to 7 s; a stored program's run
                and every call through the window have no bound then. A call that outlives its
                time-out stops the stage and raises NoControllerError (exit status 5). Directly the
                time-out bounds each move (move, step, goto, each move of a run) and a stored
                program's run, as vorix-run's --timeout does.
    folder      where vorix-run reads Vorix.ini and VorixSafeTravel.ini (the current folder by default).
    simulate    use the simulated controller: a window on it (``vorix --simulate``) when one runs,
                else one of vorix-run's own (a fresh one for each call), whose moves ``speed_factor``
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
        if via not in ("auto", "window", "direct"):
            raise BadRequestError(f'via must be "auto", "window" or "direct", not {via!r}', 2)
        self.timeout = _checked_timeout(timeout)
        self.folder = os.path.abspath(os.fspath(folder) if folder is not None else os.getcwd())
        self.port = port if port is not None else configured_port(self.folder)
        self.via = via
        options: list[str] = []
        if simulate:
            options.append("--simulate")
            if speed_factor is not None:
                options += ["--speed-factor", repr(float(speed_factor))]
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
        own_simulator = simulate and speed_factor is not None and float(speed_factor) != 1.0
        self._opens_port_itself = (own_simulator or device is not None or bool(ports) or baud is not None
                                   or trace is not None)
        # The port vorix-run opens is the configured one; another name reaches a device only when
        # it is given one, or on the simulated controller.
        self._port_mismatch = (port is not None and port != configured_port(self.folder)
                               and not simulate and device is None)
        resolved = shutil.which(program) if os.sep not in program else program
        self._direct = DirectLink(resolved or program, self.folder, ["--direct", *options])
        self._window: Optional[WindowLink] = None
        self.last_route: Optional[str] = None
        """The way the last call went: "window" or "direct"."""
        self.last_simulated = False
        """Whether the last answer came from a window on the simulated controller (its replies say so)."""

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
        return f"Stage({self.port!r}, via={self.via!r})"

    def close(self) -> None:
        """Closes the connection to the window, if one is open (a window takes one script at a time,
        so other scripts and vorix-run are refused as busy while it is open). Closing it during a call
        would stop the stage; here no call is under way."""
        if self._window is not None:
            self._window.close()

    # The requests.

    def position(self, *, timeout: Optional[float] = None) -> Position:
        """Where the stage is."""
        return self._position(self._call("position", {}, ["position"], timeout))

    def status(self, *, timeout: Optional[float] = None) -> Status:
        """The controller's status record (19 values) and its Status line."""
        reply = self._call("status", {}, ["status"], timeout)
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
        fields = dict(zip(("x", "y", "z"), target))
        return self._position(self._call("move", fields, ["move", "--", *map(str, target)], timeout))

    def step(self, axis: str, delta: int, *, timeout: Optional[float] = None) -> Position:
        """Moves one axis ("x", "y" or "z") by ``delta`` micrometres from where the stage is."""
        name = str(axis).upper()
        if name not in ("X", "Y", "Z"):
            raise BadRequestError(f'axis must be "x", "y" or "z", not {axis!r}', 2)
        amount = _whole(delta, "delta")
        reply = self._call("step", {"axis": name, "delta": amount}, ["step", "--", name, str(amount)], timeout)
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
        reply = self._call("step", {"axis": way, "delta": amount}, ["step", "--", way, str(amount)], timeout)
        return self._position(reply)

    def goto(self, preset: Union[str, int], *, route: Optional[bool] = None,
             timeout: Optional[float] = None) -> Position:
        """Moves to a stored position: "home", 1, 2, 3 or "previous". With the pipette's safe routes
        on, or ``route=True``, it backs out along the pipette, travels and goes in along it;
        ``route=False`` makes the single move."""
        name = str(preset).lower()
        if name not in _PRESETS:
            raise BadRequestError(f'preset must be "home", 1, 2, 3 or "previous", not {preset!r}', 2)
        fields: dict = {"preset": name}
        options: list = []
        if route is True:
            fields["route"] = True
            options = ["--route"]
        elif route is False:
            fields["no-route"] = True
            options = ["--no-route"]
        return self._position(self._call("goto", fields, ["goto", *options, "--", name], timeout))

    def velocity(self, velocity: int, high: bool = False, *, timeout: Optional[float] = None) -> Velocity:
        """Sets the velocity in µm/s: 0 to 6550 at low resolution, at most 1310 with ``high``. It is in
        force until the stored velocity is next sent (after a halt or at a run's end)."""
        value = _whole(velocity, "velocity")
        words = ["velocity", *(["--high"] if high else []), "--", str(value)]
        reply = self._call("velocity", {"velocity": value, "high": bool(high)}, words, timeout)
        speed, fine = reply.get("velocity"), reply.get("high")
        if not isinstance(speed, int) or not isinstance(fine, bool):
            raise VorixError("velocity: the reply holds no velocity", 1, reply=reply)
        return Velocity(speed, fine)

    def halt(self, *, timeout: Optional[float] = None) -> Position:
        """Stops a stage that another program left moving, sends the stored velocity and returns where
        the stage is."""
        return self._position(self._call("halt", {}, ["halt"], timeout))

    def run(self, file: PathLike, loop: int = 1, on_pause: str = "halt", *,
            timeout: Optional[float] = None) -> RunResult:
        """Runs a command list: ``loop`` times, 0 until stopped. A Pause line halts the run
        (HaltedAtPauseError) unless ``on_pause`` is "continue". Through the window, a list that leaves
        the safe travel on any line is refused whole before anything moves."""
        path = _absolute(file)
        passes = _whole(loop, "loop")
        if on_pause not in ("halt", "continue"):
            raise BadRequestError(f'on_pause must be "halt" or "continue", not {on_pause!r}', 2)
        fields = {"file": path, "loop": passes, "on-pause": on_pause}
        words = ["run", "--loop", str(passes), "--on-pause", on_pause, "--", path]
        reply = self._call("run", fields, words, timeout)
        lines, done = reply.get("lines"), reply.get("passes")
        if not isinstance(lines, int) or not isinstance(done, int):
            raise VorixError("run: the reply does not say what ran", 1, reply=reply)
        return RunResult(lines, done, self._position(reply))

    def execute(self, slot: int, relative: bool = False, *, timeout: Optional[float] = None) -> Position:
        """Runs the program stored in slot 1 to 10 (absolute unless ``relative``), waits for its end and
        returns where the stage is; the controller is left in absolute mode."""
        number = _whole(slot, "slot")
        words = ["execute", *(["--relative"] if relative else []), "--", str(number)]
        reply = self._call("execute", {"slot": number, "relative": bool(relative)}, words, timeout)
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
        path = _absolute(file)
        reply = self._direct.request(["check", "--", path])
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
        reply = self._call(command, {"slot": number, "file": path}, [command, "--", str(number), path], timeout)
        steps = reply.get("steps")
        if not isinstance(steps, int):
            raise VorixError(f"{command}: the reply does not say how many steps", 1, reply=reply)
        named = reply.get("file")
        return Transfer(number, steps, named if isinstance(named, str) else (path if command == "upload" else None))

    def _call(self, command: str, fields: dict[str, Any], words: list[str],
              timeout: Optional[float]) -> dict[str, Any]:
        """One request, through the window or vorix-run; the reply when it was done, else raised."""
        bound = self.timeout if timeout is None else _checked_timeout(timeout)
        reply = self._through_window(command, fields, bound)
        if reply is None:
            if self._port_mismatch:
                raise BadRequestError(
                    f"{command}: no window takes scripts for {self.port}, and vorix-run opens the port named "
                    f"in {os.path.join(self.folder, 'Vorix.ini')} ({configured_port(self.folder)}); give "
                    f"device= or a folder whose Vorix.ini names {self.port}", 2)
            options = ["--timeout", f"{bound:g}"] if bound is not None and command in _TIMED else []
            self.last_route = "direct"
            reply = self._direct.request(words, options=options)
        self.last_simulated = reply.get("simulated") is True
        if reply.get("exit") != 0:
            raise error_for(reply, command)
        return reply

    def _through_window(self, command: str, fields: dict[str, Any],
                        timeout: Optional[float]) -> Optional[dict[str, Any]]:
        """The window's reply, or None when the call goes to vorix-run instead."""
        if self._window is None or not self._window.connected:
            path = socket_path(self.port, self._simulate)
            if choose_route(self.via, self._opens_port_itself, path) == "direct":
                return None
            if path is None:
                raise NoControllerError(f"{command}: there is no folder where a Vorix window of yours takes "
                                        "scripts", 4)
            if self._window is None or self._window.path != path:
                self._window = WindowLink(path)
        try:
            reply = self._window.request({"request": command, **fields}, timeout)
        except NoWindow:
            if self.via == "window":
                raise NoControllerError(f"{command}: no Vorix window takes scripts for {self.port} "
                                        f"(nothing answers at {self._window.path})", 4) from None
            return None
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
    if isinstance(value, bool):
        raise BadRequestError(f"{name} must be a whole number, not {value!r}", 2)
    try:
        return operator.index(value)
    except TypeError:
        pass
    if isinstance(value, numbers.Real) and math.isfinite(value) and float(value).is_integer():
        return int(value)
    raise BadRequestError(f"{name} must be a whole number, not {value!r}", 2)


def _checked_timeout(timeout: Optional[float]) -> Optional[float]:
    if timeout is None:
        return None
    if isinstance(timeout, bool) or not isinstance(timeout, numbers.Real) or not timeout > 0 \
            or not math.isfinite(timeout):
        raise BadRequestError(f"timeout must be a number of seconds above 0, not {timeout!r}", 2)
    return float(timeout)


def _absolute(file: PathLike) -> str:
    """A file named in full, against this script's current folder: the window does not share it."""
    return os.path.abspath(os.fspath(file))
