"""Drive a Vorix stage from Python: ``import vorix``.

One ``Stage`` object per stage, with the same methods whichever way it is reached:

* through a running Vorix window (``vorix``) of the same user that holds the port: the window carries
  each request out as its own commands, shows the move on its plan, and its Stop ends it;
* directly, through ``vorix-run``, on a machine with no window.

By default a stage chooses as vorix-run does: through the window when one runs on the port, else
directly; ``via="window"`` or ``via="direct"`` forces the way.

    import vorix

    with vorix.Stage("COM1") as stage:
        for z in range(0, 500, 100):
            here = stage.move(0, 0, z)
            print(f"at z = {here.z} um")
        print(stage.status().line)

Positions are whole micrometres: ``Position(x, y, z)``, a named tuple. The requests are
``position``, ``status``, ``move``, ``step``, ``goto``, ``velocity``, ``halt``, ``run``, ``execute``,
``download``, ``upload`` and ``check``.

Failures are raised, never returned: each kind has its class (``BusyError``, ``StoppedError``,
``SafeTravelError``, ``NoControllerError``, ``FileProblemError``, ``BadRequestError`` and a few more,
all ``VorixError``), with the message, vorix-run's exit status for it and, where the stage moved,
where it stopped. See ``help(vorix.errors)``.

Ctrl+C (or a notebook's stop button) during a call halts the stage before the ``KeyboardInterrupt``
goes on, as ``vorix.Interrupted``, which tells where the stage stopped. A time-out per call
(``timeout=`` seconds) stops the stage when it runs out; without one, a call through the window waits
as long as the window does (a window whose controller stops answering asks its user what to do), so
an unattended script gives one.

The window takes one script at a time: while a stage holds its connection (from its first call to
``close()`` or the end of its ``with`` block), other scripts and vorix-run are refused as busy.
"""

from .errors import (
    BadRequestError,
    BusyError,
    EmptySlotError,
    FileProblemError,
    HaltedAtPauseError,
    Interrupted,
    NoControllerError,
    SafeTravelError,
    StoppedError,
    VorixError,
)
from .stage import Stage, configured_port
from .values import CheckReport, Position, Problem, RunResult, Status, Transfer, Velocity

__version__ = "1.03"

__all__ = [
    "Stage",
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
    "FileProblemError",
    "NoControllerError",
    "HaltedAtPauseError",
    "EmptySlotError",
    "SafeTravelError",
    "BusyError",
    "StoppedError",
    "Interrupted",
]
