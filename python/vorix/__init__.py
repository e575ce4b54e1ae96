"""Drive a Vorix stage from Python: ``import vorix``.

One ``Stage`` object per stage, with the same methods whichever way it is reached:

* through a running Vorix window (``vorix``) of the same user that holds the port: the window carries
  each request out as its own commands, shows the move on its plan, and its Stop ends it;
* directly, through one ``vorix-run --serve`` kept for the life of the stage, on a machine with no
  window. Whatever ends this Python process (Ctrl+C, closing the terminal, ``kill``, ``kill -9``, a
  notebook's kernel restarted), vorix-run sees its input end, halts a moving stage and ends.

By default a stage chooses at its first call as vorix-run does: through the window when one runs on
the port, else directly; ``via="window"`` or ``via="direct"`` forces the way. Once chosen, the way
never changes: a stage whose window has closed raises NoControllerError (make a new Stage to go
another way).

    import vorix

    with vorix.Stage("COM1") as stage:
        for z in range(0, 500, 100):
            here = stage.move(0, 0, z)
            print(f"at z = {here.z} um")
        print(stage.status().line)

Positions are whole micrometres: ``Position(x, y, z)``, a named tuple. The requests are
``position``, ``status``, ``move``, ``step``, ``advance``, ``withdraw``, ``goto``, ``velocity``,
``halt``, ``run``, ``execute``, ``download``, ``upload`` and ``check``.

Failures are raised, never returned: each kind has its class (``BusyError``, ``StoppedError``,
``SafeTravelError``, ``NoControllerError``, ``LineLostError``, ``FileProblemError``,
``BadRequestError`` and a few more, all ``VorixError``), with the message, vorix-run's exit status for
it and, where the stage moved, where it stopped. Arguments that are wrong are refused before anything
is sent, as ``BadRequestError`` (also a ``ValueError``) or ``BadTypeError`` (also a ``TypeError``): a
flag takes True or False only, and a move's target lies within the travel. See ``help(vorix.errors)``.

Ctrl+C (or a notebook's stop button) during a call halts the stage before the ``KeyboardInterrupt``
goes on, as ``vorix.Interrupted``, which tells where the stage stopped. A time-out per call
(``timeout=`` seconds) stops the stage when it runs out; without one, a call through the window waits
as long as the window does (a window whose controller stops answering asks its user what to do), so
an unattended script gives one.

The window takes one script at a time: while a stage holds its connection (from its first call to
``close()`` or the end of its ``with`` block), other scripts and vorix-run are refused as busy. A new
``Stage`` for the same port in the same process takes over (a notebook's cell run again); the old one
raises ``StageReplacedError`` if used again.

One stage may be shared by several threads: their calls are carried out one at a time, and ``halt()``
from another thread stops the call under way at once (which raises ``StoppedError`` there).

Nothing is printed: the way each stage goes and vorix-run's notes go to the log ``vorix``
(``logging.basicConfig(level=logging.INFO)`` shows them).
"""

import logging as _logging

from .errors import (
    BadRequestError,
    BadTypeError,
    BusyError,
    EmptySlotError,
    FileProblemError,
    HaltedAtPauseError,
    Interrupted,
    LineLostError,
    NoControllerError,
    SafeTravelError,
    StageReplacedError,
    StoppedError,
    VorixError,
)
from .stage import Stage, configured_port
from .values import BookPosition, CheckReport, Position, Problem, RunResult, Status, Transfer, Velocity

__version__ = "1.03"

# The module prints nothing: what it does (the way each stage goes, vorix-run's notes) goes to the log
# "vorix", which a script shows with logging.basicConfig(level=logging.INFO).
_logging.getLogger("vorix").addHandler(_logging.NullHandler())

__all__ = [
    "Stage",
    "BookPosition",
    "configured_port",
    "Position",
    "Status",
    "Velocity",
    "RunResult",
    "Transfer",
    "Problem",
    "CheckReport",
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
]
