"""A stage reached directly: each call runs ``vorix-run --json`` and reads the object it prints."""

from __future__ import annotations

import json
import os
import signal
import subprocess
import tempfile
from typing import Any, Optional, Sequence

from .errors import Interrupted, VorixError
from .values import Position


class DirectLink:
    """Runs vorix-run in ``folder`` (where its Vorix.ini is read) with ``options`` before each call.

    vorix-run runs in a process group of its own, so a Ctrl+C at the terminal reaches this script
    only, which passes it on once: vorix-run then halts the stage, sends the stored velocity and
    reports where the stage stopped. A second Ctrl+C is passed on too, which cuts that sequence short
    (vorix-run still writes the interrupt to the line first). vorix-run is never killed outright: that
    would leave the stage moving.
    """

    def __init__(self, program: str, folder: str, options: Sequence[str]) -> None:
        self.program = program
        self.folder = folder
        self.options = list(options)

    def request(self, words: Sequence[str], *, options: Sequence[str] = ()) -> dict[str, Any]:
        """Runs vorix-run with ``words`` (the subcommand and its arguments) and returns its final JSON
        object, whatever its exit status. Raises Interrupted when this script is interrupted."""
        argv = [self.program, "--json", *self.options, *options, *words]
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            try:
                process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                           cwd=self.folder, process_group=0)
            except OSError as error:
                raise VorixError(f"cannot start {self.program}: {error.strerror or error}", 1) from None
            interrupted = False
            while True:
                try:
                    status = _wait(process)
                    break
                except KeyboardInterrupt:
                    interrupted = True
                    if process.returncode is None:
                        process.send_signal(signal.SIGINT)
            out.seek(0)
            err.seek(0)
            reply = _final_object(out.read())
            notes = err.read().decode(errors="replace")
        if interrupted:
            position = Position.from_reply(reply) if reply is not None else None
            raise Interrupted("interrupted: vorix-run halted the stage", position, reply)
        if reply is None:
            raise VorixError(_no_object(self.program, status, notes), status if status > 0 else 1)
        if status != reply.get("exit"):
            # Done only when both the exit status and the object say so.
            reply = dict(reply)
            if status < 0:
                reply["exit"] = 1
                reply["error"] = f"{os.path.basename(self.program)} ended by signal {-status}"
            elif status != 0:
                reply["exit"] = status
            elif not isinstance(reply.get("exit"), int) or reply.get("exit") == 0:
                reply["exit"] = 1
        return reply


def _wait(process: subprocess.Popen[bytes]) -> int:
    """The exit status of ``process`` once it has ended. Unlike Popen.wait, a KeyboardInterrupt goes
    on at once: the interrupt is to reach vorix-run without delay."""
    _, status = os.waitpid(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode


def _final_object(output: bytes) -> Optional[dict[str, Any]]:
    """The JSON object vorix-run printed last, if any."""
    for line in reversed(output.decode(errors="replace").splitlines()):
        line = line.strip()
        if not line:
            continue
        try:
            value = json.loads(line)
        except ValueError:
            return None
        return value if isinstance(value, dict) else None
    return None


def _no_object(program: str, status: int, notes: str) -> str:
    text = " ".join(line.strip() for line in notes.splitlines() if line.strip())
    how = f"ended by signal {-status}" if status < 0 else f"ended with status {status}"
    return f"{os.path.basename(program)} {how} without an answer" + (f": {text}" if text else "")
