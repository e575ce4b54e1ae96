"""The failures of a stage's calls: one class per kind a script handles differently.

Every failure is raised, never returned. Each carries ``message`` (the text vorix-run or the window
gave), ``exit_status`` (the exit status vorix-run gives for it) and ``position`` (where the stage
stopped, when it had moved and its position is known; else None), and ``reply``, the whole JSON
object it came in (empty when the failure arose here).

    VorixError                  any other failure (exit status 1 and the rarer ones)
    ├── BadRequestError         2: a value or request that is refused before anything moves; also a
    │   │                          ValueError, as Python's own checks of arguments raise
    │   └── BadTypeError        2: an argument of the wrong type (a flag that is not a bool, a
    │                              number given as text); also a TypeError
    ├── FileProblemError        3: a command-list or program file cannot be read or written, or the
    │                              pipette (VorixPipette.ini) is not set or cannot be read
    ├── NoControllerError       4, 5, 6: the port cannot be opened, the controller does not answer
    │   │                          (or a move outlived its time-out and was halted), the window closed
    │   └── LineLostError       6: the serial line is gone (an adapter unplugged); a move it cut short
    │                              says where the stage was last known to be
    ├── HaltedAtPauseError      7: a run halted at a Pause line
    ├── EmptySlotError          8: the program slot holds no program
    ├── SafeTravelError         10: a target outside the safe travel; nothing was sent for it
    ├── BusyError               11: the window is busy or another script is connected; nothing done
    ├── StoppedError            130: Stop or Escape in the window, the window closed, halt() from
    │                              another thread, or vorix-run ended by a signal this script did not send
    └── StageReplacedError      1: this Stage was replaced by a newer one for the same port in this
                                   process (a notebook cell run again); use the new one

A Ctrl+C in this script (``KeyboardInterrupt``) during a call halts the stage and goes on as
``Interrupted``, a ``KeyboardInterrupt`` that tells where the stage stopped: ``except Exception``
does not swallow it.
"""

from __future__ import annotations

from typing import Any, Mapping, Optional

from .values import Position

__all__ = [
    "VorixError",
    "BadRequestError",
    "BadTypeError",
    "FileProblemError",
    "NoControllerError",
    "LineLostError",
    "HaltedAtPauseError",
    "EmptySlotError",
    "SafeTravelError",
    "BusyError",
    "StoppedError",
    "StageReplacedError",
    "Interrupted",
    "error_for",
]


class _Failure:
    """What every failure carries."""

    message: str
    exit_status: int
    position: Optional[Position]
    reply: dict[str, Any]

    def _fill(self, message: str, exit_status: int, position: Optional[Position],
              reply: Optional[Mapping[str, Any]]) -> None:
        self.message = message
        self.exit_status = exit_status
        self.position = position
        self.reply = dict(reply or {})

    def _text(self) -> str:
        text = f"{self.message} (status {self.exit_status})"
        if self.position is not None:
            text += f"; the stage is at {self.position.x} {self.position.y} {self.position.z}"
        return text


class VorixError(_Failure, Exception):
    """A call to the stage failed; see the module ``vorix.errors`` for the kinds."""

    def __init__(self, message: str, exit_status: int = 1, position: Optional[Position] = None,
                 reply: Optional[Mapping[str, Any]] = None) -> None:
        self._fill(message, exit_status, position, reply)
        super().__init__(message)

    def __str__(self) -> str:
        return self._text()


class BadRequestError(VorixError, ValueError):
    """The request was refused as it stands (a value out of range, a target beyond the travel, a
    relative file name through the window, an unknown stored position); nothing moved. Also a
    ValueError. Exit status 2."""


class BadTypeError(BadRequestError, TypeError):
    """An argument of the wrong type: a flag that is not True or False, a number given as text.
    Nothing was sent. Also a TypeError. Exit status 2."""


class FileProblemError(VorixError):
    """A command-list or program file cannot be read or written, or (for advance, withdraw and a goto
    along the pipette's route) no pipette is set: there is no VorixPipette.ini in the folder, or it
    cannot be read; set it in the window with Setup > Pipette. Exit status 3."""


class NoControllerError(VorixError):
    """The controller cannot be reached: the port cannot be opened (4), the controller does not answer
    or a move outlived its time-out and was halted (5), or the serial line is gone (6). Also raised when
    a stage forced to go through the window finds no window, and when the window that a stage has
    reached closes: a stage never goes on another way without being told to (make a new Stage)."""


class LineLostError(NoControllerError):
    """The serial line to the controller is gone (an adapter unplugged, a device closed), also in the
    middle of a move, which then says where the stage was last known to be. Exit status 6."""


class HaltedAtPauseError(VorixError):
    """A run halted at a Pause line (it was not told to continue there). Exit status 7."""


class EmptySlotError(VorixError):
    """The program slot to execute or upload holds no program. Exit status 8."""


class SafeTravelError(VorixError):
    """A target lies outside the safe travel set in the window: nothing was sent for it, and a run
    ended before that line (through the window, a list that leaves it anywhere is refused whole).
    Exit status 10."""


class BusyError(VorixError):
    """The window is busy (a move, a run or a dialog there) or another script is connected to it;
    nothing was done, so the call may be tried again later. Exit status 11."""


class StoppedError(VorixError):
    """The move, run or stored program was stopped by someone else: Stop or Escape in the window
    (message "stopped"), the window closed during it ("the window was closed"), or vorix-run ended by a
    signal this script did not send, or halt() called from another thread during the move.
    ``position`` says where the stage stopped. Exit status 130."""


class StageReplacedError(VorixError):
    """A newer Stage for the same port in this process has taken this one's connection (a notebook's
    cell that makes the stage was run again): use the newer one. Exit status 1."""


class Interrupted(_Failure, KeyboardInterrupt):
    """This script was interrupted (Ctrl+C, a notebook's stop button) during a call: the stage was
    halted before this went on. ``position`` says where it stopped, when that could be read.
    Exit status 130."""

    def __init__(self, message: str, position: Optional[Position] = None,
                 reply: Optional[Mapping[str, Any]] = None) -> None:
        self._fill(message, 130, position, reply)
        super().__init__(message)

    def __str__(self) -> str:
        return self._text()


_KINDS: dict[int, type[VorixError]] = {
    2: BadRequestError,
    3: FileProblemError,
    4: NoControllerError,
    5: NoControllerError,
    6: LineLostError,
    7: HaltedAtPauseError,
    8: EmptySlotError,
    10: SafeTravelError,
    11: BusyError,
    130: StoppedError,
}

# What a status means when the reply gave no text of its own.
_MEANINGS: dict[int, str] = {
    1: "failed",
    2: "the request is wrong",
    3: "a file cannot be read or written",
    4: "the serial port cannot be opened",
    5: "the controller does not answer",
    6: "the serial line is gone",
    7: "the run halted at a Pause line",
    8: "the program slot is empty",
    10: "the target is outside the safe travel",
    11: "the window is busy",
    130: "stopped",
}


def error_for(reply: Mapping[str, Any], command: str = "") -> VorixError:
    """The exception for a reply (the window's or ``vorix-run --json``'s) whose ``exit`` is not 0."""
    status = reply.get("exit")
    if not isinstance(status, int) or isinstance(status, bool):
        status = 1
    message = reply.get("error")
    if not isinstance(message, str) or not message:
        message = _MEANINGS.get(status, f"failed with status {status}")
    if command:
        message = f"{command}: {message}"
    kind = _KINDS.get(status, VorixError)
    return kind(message, status, Position.from_reply(reply), reply)
