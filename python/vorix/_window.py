"""A stage reached through the running Vorix window: its control socket, JSON lines."""

from __future__ import annotations

import json
import os
import pwd
import select
import socket
import stat
import struct
import time
from typing import Any, Optional

from .errors import Interrupted, NoControllerError, VorixError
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
    refused as busy.
    """

    def __init__(self, path: str) -> None:
        self.path = path
        self._sock: Optional[socket.socket] = None
        self._buffer = b""
        self._next_id = 0

    @property
    def connected(self) -> bool:
        """Whether a connection is open (the window may have closed its end since)."""
        return self._sock is not None

    def close(self) -> None:
        """Closes the connection. During a request this makes the window stop the stage."""
        sock, self._sock = self._sock, None
        self._buffer = b""
        if sock is not None:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            sock.close()

    def open(self) -> None:
        """Connects when not connected, or when the window has closed its end. Raises NoWindow."""
        if self._sock is not None and self._closed_by_window():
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
        sock.setblocking(False)
        self._sock = sock
        self._buffer = b""

    def _closed_by_window(self) -> bool:
        """Whether the window has ended the connection (a line it sent unasked is kept)."""
        assert self._sock is not None
        try:
            readable, _, _ = select.select([self._sock], [], [], 0)
            if not readable:
                return False
            data = self._sock.recv(65536)
        except (BlockingIOError, InterruptedError):
            return False
        except OSError:
            return True
        if not data:
            return True
        self._buffer += data
        return False

    def request(self, fields: dict[str, Any], timeout: Optional[float]) -> dict[str, Any]:
        """Sends one request and returns the window's reply, whatever its exit status.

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
            answer = self._request_once(fields, timeout)
            refused = "id" not in answer and answer.get("exit") == _BUSY
            if not refused or time.monotonic() >= give_up:
                return answer
            time.sleep(_BUSY_RETRY_SECONDS)

    def _request_once(self, fields: dict[str, Any], timeout: Optional[float]) -> dict[str, Any]:
        self.open()
        self._next_id += 1
        ident = self._next_id
        line = json.dumps({"version": 1, **fields, "id": ident}, separators=(",", ":")) + "\n"
        deadline = None if timeout is None else time.monotonic() + timeout
        try:
            self._send(line.encode())
            while True:
                reply = self._read_line(deadline)
                if reply is None:
                    self.close()
                    self._stop_and_raise_timeout(timeout)
                try:
                    answer = json.loads(reply)
                except ValueError:
                    self.close()
                    raise VorixError("the window's answer is not JSON", 1) from None
                if not isinstance(answer, dict):
                    self.close()
                    raise VorixError("the window's answer is not a JSON object", 1)
                # An answer to another request (one cut short earlier) is not this one's; a refusal
                # that came before the request was read carries no id.
                if "id" in answer and answer["id"] != ident:
                    continue
                if "id" not in answer and answer.get("exit") == _BUSY:
                    self.close()  # the window closes a refused connection
                return answer
        except KeyboardInterrupt:
            self.close()
            position = self._position_after_stop()
            raise Interrupted("interrupted: the window stopped the stage", position) from None

    def _send(self, data: bytes) -> None:
        assert self._sock is not None
        view = memoryview(data)
        while view:
            try:
                sent = self._sock.send(view)
            except BlockingIOError:
                select.select([], [self._sock], [])
                continue
            except OSError as error:
                self.close()
                raise VorixError(f"the window closed the connection: {error.strerror}", 1) from None
            view = view[sent:]

    def _read_line(self, deadline: Optional[float]) -> Optional[bytes]:
        """The next line from the window, or None when the deadline passed."""
        assert self._sock is not None
        while b"\n" not in self._buffer:
            left = None if deadline is None else deadline - time.monotonic()
            if left is not None and left <= 0:
                return None
            readable, _, _ = select.select([self._sock], [], [], left)
            if not readable:
                continue
            try:
                data = self._sock.recv(65536)
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                data = b""
            if not data:
                self.close()
                raise VorixError("the window closed the connection without an answer", 1)
            self._buffer += data
        line, _, self._buffer = self._buffer.partition(b"\n")
        return line

    def _stop_and_raise_timeout(self, timeout: Optional[float]) -> None:
        position = self._position_after_stop()
        raise NoControllerError(
            f"the window did not answer within {timeout:g} s, so it was made to stop the stage", 5, position
        )

    def _position_after_stop(self) -> Optional[Position]:
        """Where the stage stopped, as the window reads it once it has stopped it; None when it does
        not say within its bound (or a second interrupt cuts the question short)."""
        deadline = time.monotonic() + _POSITION_AFTER_STOP_SECONDS
        asker = WindowLink(self.path)
        try:
            while time.monotonic() < deadline:
                try:
                    asker.open()
                    answer = asker._ask_position(deadline)
                except (NoWindow, VorixError):
                    return None
                finally:
                    asker.close()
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

    def _ask_position(self, deadline: float) -> Optional[dict[str, Any]]:
        self._send(b'{"version":1,"request":"position"}\n')
        line = self._read_line(deadline)
        if line is None:
            return None
        try:
            answer = json.loads(line)
        except ValueError:
            return None
        return answer if isinstance(answer, dict) else None
