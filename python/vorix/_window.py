"""A stage reached through the running Vorix window: its control socket, JSON lines."""

from __future__ import annotations

import json
import os
import pwd
import socket
import stat
import struct
import threading
import time
from typing import Any, Optional

from ._lines import Ended, Exchange, build_request, pump, request_line
from .errors import Interrupted, NoControllerError, StoppedError, VorixError
from .values import Position

# A window that listens accepts at once; one that does not within this time is not there.
_CONNECT_SECONDS = 2.0
# After a request was cut short the window stops the stage and reads its position, busy meanwhile:
# it is asked for the position until it answers, this long at most.
_POSITION_AFTER_STOP_SECONDS = 5.0
_BUSY_RETRY_SECONDS = 0.1
# How long a connection refused as it comes is tried again.
_REFUSED_RETRY_SECONDS = 1.0
_BUSY = 11


def _private_folder(path: str) -> bool:
    """Whether ``path`` is a folder (not a link to one) of this user's that nobody else may enter."""
    if not os.path.isabs(path):
        return False
    try:
        info = os.lstat(path)
    except OSError:
        return False
    return stat.S_ISDIR(info.st_mode) and info.st_uid == os.getuid() and not info.st_mode & 0o077


def _user_runtime_folder() -> str:
    """The user's runtime folder, as the system makes it for each user that logs in."""
    return f"/run/user/{os.getuid()}"


def socket_folder() -> Optional[str]:
    """The folder where the user's Vorix windows listen, or None when there is none to use.

    It is the folder ``vorix`` in the first of: ``$XDG_RUNTIME_DIR`` when that is a folder of the user's
    own that nobody else may enter; the user's runtime folder ``/run/user/UID`` on the same condition;
    ``.local/state`` under the home folder that the user database names. So a script finds the window
    from any environment of the same user (a desktop session, a terminal, a scheduled job). A
    ``vorix`` folder that is not the user's own, that others may enter, or that is a symbolic link is
    never used, as the window never uses it.
    """
    parent = os.environ.get("XDG_RUNTIME_DIR", "")
    if not _private_folder(parent):
        parent = _user_runtime_folder()
        if not _private_folder(parent):
            try:
                home = pwd.getpwuid(os.getuid()).pw_dir
            except KeyError:
                return None
            if not os.path.isabs(home):
                return None
            parent = os.path.join(home, ".local", "state")
    folder = os.path.join(parent, "vorix")
    return folder if _private_folder(folder) else None


def socket_path(port: str, simulated: bool = False) -> Optional[str]:
    """The socket of the window that holds ``port`` ("COM1"), or None when there is no folder for it.

    The window names its socket after the port, every character but letters and digits made "_". A
    window on the simulated controller listens under a name of its own (``COM1.simulated.socket``),
    so that a script meant for the real stage never reaches it.
    """
    folder = socket_folder()
    if folder is None:
        return None
    name = "".join(c if c.isalnum() else "_" for c in port)
    return os.path.join(folder, name + (".simulated.socket" if simulated else ".socket"))


def _peer_user(sock: socket.socket) -> int:
    """The user that the other end of a connected Unix socket runs as (the kernel's word)."""
    credentials = sock.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i"))
    _pid, uid, _gid = struct.unpack("3i", credentials)
    return uid


class NoWindow(Exception):
    """No window answers at the socket (none there, or one left by a window that ended)."""


class WindowLink:
    """One connection to a window, opened on the first request and kept until ``close``.

    While it is open the window counts this script as connected: other scripts and vorix-run are
    refused as busy. A thread of its own reads the window's replies; each request takes the one that
    carries its id, so calls from several threads never take each other's replies.
    """

    def __init__(self, path: str) -> None:
        self.path = path
        self._sock: Optional[socket.socket] = None
        self._exchange = Exchange()
        self._send_lock = threading.Lock()
        self._halting = False

    @property
    def connected(self) -> bool:
        """Whether a connection is open and the window has not closed its end."""
        return self._sock is not None and not self._exchange.ended

    def close(self) -> None:
        """Closes the connection. During a request this makes the window stop the stage."""
        sock, self._sock = self._sock, None
        if sock is not None:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            sock.close()

    def _hang_up(self) -> None:
        """Ends the connection from any thread (the reading thread sees its end): the window stops a
        request under way."""
        sock = self._sock
        if sock is not None:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def open(self) -> None:
        """Connects when not connected, or when the window has closed its end. Raises NoWindow."""
        if self._sock is not None and self._exchange.ended:
            self.close()
        if self._sock is not None:
            return
        if not os.path.exists(self.path):
            raise NoWindow(self.path)
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.settimeout(_CONNECT_SECONDS)
        try:
            sock.connect(self.path)
        except OSError as error:
            sock.close()
            raise NoWindow(self.path) from error
        try:
            stranger = _peer_user(sock) != os.getuid()
        except OSError:
            stranger = True
        if stranger:
            sock.close()
            raise VorixError(f"{self.path} is answered by a program of another user; nothing was sent", 1)
        sock.settimeout(None)
        self._sock = sock
        self._halting = False
        self._exchange = Exchange()
        pump(lambda: sock.recv(65536), self._exchange)

    def request(self, request: dict[str, Any], timeout: Optional[float], command: str = "") -> dict[str, Any]:
        """Sends one request (as ``build_request`` makes it) and returns the window's reply, whatever its
        exit status.

        ``timeout`` (seconds, None for none) bounds the wait for the reply. When it runs out, or when
        the script is interrupted, the connection is closed, which makes the window stop the stage;
        the window is then asked where the stage stopped, and NoControllerError (exit status 5) or
        Interrupted is raised with that position.

        A connection the window refuses as it comes (another script is connected: nothing was read,
        so nothing was done) is tried again for a short while, since a script that has just closed
        its own may not be gone for the window yet.
        """
        give_up = time.monotonic() + _REFUSED_RETRY_SECONDS
        while True:
            answer = self._request_once(request, timeout, command)
            refused = "id" not in answer and answer.get("exit") == _BUSY
            if not refused or time.monotonic() >= give_up:
                return answer
            time.sleep(_BUSY_RETRY_SECONDS)

    def _request_once(self, request: dict[str, Any], timeout: Optional[float], command: str) -> dict[str, Any]:
        self.open()
        exchange = self._exchange
        ident = exchange.next_id()
        deadline = None if timeout is None else time.monotonic() + timeout
        prefix = f"{command}: " if command else ""
        try:
            self._send(request_line(request, ident))
            try:
                answer = exchange.wait(ident, deadline)
            except Ended:
                self.close()
                if self._halting:
                    position = self._position_after_stop()
                    raise StoppedError(f"{prefix}halted by halt() from another thread", 130, position) from None
                raise NoControllerError(f"{prefix}the window closed the connection without an answer (it is "
                                        "closing, or it ended)", 4) from None
            if answer is None:
                self.close()
                position = self._position_after_stop()
                raise NoControllerError(f"{prefix}the window did not answer within {timeout:g} s, so it was made to "
                                        "stop the stage", 5, position)
            if "id" not in answer and answer.get("exit") == _BUSY:
                self.close()  # the window closes a refused connection
            return answer
        except KeyboardInterrupt:
            self.close()
            position = self._position_after_stop()
            raise Interrupted("interrupted: the window stopped the stage", position) from None

    def halt_during_request(self) -> dict[str, Any]:
        """Halts the request that another thread has under way: a halt on the same connection, which the
        window takes at once; a window that refuses it as busy is made to stop the stage by the end of
        the connection. The answer to the halt (where the stage stopped)."""
        exchange = self._exchange
        if self._sock is None or exchange.ended:
            return {"exit": 1, "error": "no request is under way"}
        ident = exchange.next_id()
        try:
            self._send(request_line(build_request("halt"), ident))
            answer = exchange.wait(ident, time.monotonic() + _POSITION_AFTER_STOP_SECONDS)
        except (Ended, VorixError):
            answer = None
        if answer is not None and answer.get("exit") == 0:
            return answer
        exchange.forget(ident)
        self._halting = True
        self._hang_up()
        position = self._position_after_stop()
        if position is None:
            return {"exit": 5, "error": "the window stopped the stage but did not say where"}
        return {"exit": 0, "command": "halt", "x": position.x, "y": position.y, "z": position.z}

    def _send(self, data: bytes) -> None:
        sock = self._sock
        if sock is None:
            raise NoControllerError("the window closed the connection", 4)
        try:
            with self._send_lock:
                sock.sendall(data)
        except OSError as error:
            self.close()
            raise NoControllerError(f"the window closed the connection: {error.strerror}", 4) from None

    def _position_after_stop(self) -> Optional[Position]:
        """Where the stage stopped, as the window reads it once it has stopped it; None when it does
        not say within its bound (or a second interrupt cuts the question short)."""
        deadline = time.monotonic() + _POSITION_AFTER_STOP_SECONDS
        try:
            while time.monotonic() < deadline:
                answer = _ask_position(self.path, deadline)
                if answer is None:
                    return None
                if answer.get("exit") == 0:
                    return Position.from_reply(answer)
                if answer.get("exit") != _BUSY:
                    return None
                time.sleep(_BUSY_RETRY_SECONDS)
        except KeyboardInterrupt:
            return None
        return None


def _ask_position(path: str, deadline: float) -> Optional[dict[str, Any]]:
    """One position request on a connection of its own; None when the window does not answer."""
    try:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
            sock.settimeout(max(0.01, deadline - time.monotonic()))
            sock.connect(path)
            if _peer_user(sock) != os.getuid():
                return None
            sock.sendall(request_line(build_request("position")))
            data = b""
            while b"\n" not in data:
                sock.settimeout(max(0.01, deadline - time.monotonic()))
                chunk = sock.recv(65536)
                if not chunk:
                    return None
                data += chunk
    except OSError:
        return None
    try:
        answer = json.loads(data.partition(b"\n")[0])
    except ValueError:
        return None
    return answer if isinstance(answer, dict) else None
