"""A stage reached directly: one ``vorix-run --serve`` for the life of a stage, the window's JSON lines
on its standard input and output; ``check`` runs ``vorix-run --json check`` once."""

from __future__ import annotations

import collections
import json
import logging
import os
import signal
import subprocess
import tempfile
import threading
import time
from typing import Any, Optional, Sequence

from ._lines import Ended, Exchange, build_request, pump, request_line
from .errors import Interrupted, VorixError
from .values import Position

log = logging.getLogger("vorix")

# How long vorix-run may take to end once its standard input is closed (it is idle then).
_END_SECONDS = 10.0


def _missing_program(program: str) -> VorixError:
    if os.sep not in program:
        return VorixError(f"{program} is not on PATH: install the vorix package, or give program= the path of "
                          "vorix-run", 1)
    return VorixError(f"cannot start {program}: there is no such program; give program= the path of vorix-run",
                      1)


def _log_note(line: str) -> None:
    """A note vorix-run wrote on standard error, to the module's log."""
    try:
        event = json.loads(line)
    except ValueError:
        event = None
    if isinstance(event, dict) and isinstance(event.get("event"), str):
        if event["event"] == "message" and isinstance(event.get("text"), str):
            log.warning("vorix-run: %s", event["text"])
        else:
            log.info("vorix-run: %s", json.dumps(event, separators=(",", ":")))
    else:
        log.warning("%s", line)


class ServedLink:
    """``vorix-run --serve`` in ``folder`` (where its Vorix.ini is read), started at the first request
    with ``options`` and kept until ``close``.

    vorix-run runs in a process group of its own, so a Ctrl+C at the terminal reaches this script only:
    it asks vorix-run to halt (a halt request, as from another thread), and a second Ctrl+C passes the
    interrupt on as a signal, which ends vorix-run once the stage is halted. Its standard input is this
    process's alone: when this process ends, however it ends, vorix-run reads the end of its input, halts
    the stage and ends.
    """

    def __init__(self, program: str, folder: str, options: Sequence[str]) -> None:
        self.program = program
        self.folder = folder
        self.options = list(options)
        self._process: Optional[subprocess.Popen[bytes]] = None
        self._exchange = Exchange()
        self._write_lock = threading.Lock()
        self._notes: collections.deque[str] = collections.deque(maxlen=8)
        self._readers: list[threading.Thread] = []

    @property
    def pid(self) -> Optional[int]:
        return self._process.pid if self._process is not None else None

    def _start(self) -> None:
        if self._process is not None and not self._exchange.ended:
            return
        self._finish_process()
        try:
            process = subprocess.Popen([self.program, "--serve", *self.options], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.folder,
                                       process_group=0)
        except FileNotFoundError:
            raise _missing_program(self.program) from None
        except OSError as error:
            raise VorixError(f"cannot start {self.program}: {error.strerror or error}", 1) from None
        self._process = process
        self._exchange = Exchange()
        self._notes.clear()
        stdout, stderr = process.stdout, process.stderr
        assert stdout is not None and stderr is not None
        self._readers = [pump(lambda: os.read(stdout.fileno(), 65536), self._exchange),
                         threading.Thread(target=self._read_notes, args=(stderr,), daemon=True,
                                          name="vorix-run notes")]
        self._readers[1].start()
        log.info("vorix-run --serve %s started (pid %d) in %s", " ".join(self.options), process.pid, self.folder)

    def _read_notes(self, stream: Any) -> None:
        for raw in iter(stream.readline, b""):
            line = raw.decode(errors="replace").rstrip("\n")
            if line:
                self._notes.append(line)
                _log_note(line)

    def _send(self, request: dict[str, Any], ident: int) -> bool:
        process = self._process
        if process is None or process.stdin is None:
            return False
        try:
            with self._write_lock:
                process.stdin.write(request_line(request, ident))
                process.stdin.flush()
            return True
        except (BrokenPipeError, ValueError, OSError):
            return False

    def request(self, request: dict[str, Any]) -> dict[str, Any]:
        """Sends one request (as ``build_request`` makes it, with "timeout" when bounded) and returns
        vorix-run's reply, whatever its exit status. Raises
        Interrupted when this script is interrupted, once vorix-run has halted the stage."""
        self._start()
        ident = self._exchange.next_id()
        interrupts = 0
        if not self._send(request, ident):
            # vorix-run ended since the last answer (a link failure ends it after its reply): nothing of
            # this request was read, so it goes to a new one.
            self._finish_process()
            self._start()
            ident = self._exchange.next_id()
            if not self._send(request, ident):
                raise self._ended_without_answer()
        while True:
            try:
                answer = self._exchange.wait(ident, None)
                break
            except Ended:
                if interrupts:
                    raise Interrupted("interrupted: vorix-run halted the stage and ended", None) from None
                raise self._ended_without_answer() from None
            except KeyboardInterrupt:
                interrupts += 1
                # The first asks for the halt; the next ones are signals: vorix-run ends once it is halted,
                # and ends at once (the interrupt written to the line first) on a second one.
                if interrupts == 1 and self._send(build_request("halt"), self._exchange.next_id()):
                    continue
                if self._process is not None and self._process.returncode is None:
                    try:
                        self._process.send_signal(signal.SIGINT)
                    except ProcessLookupError:
                        pass
        assert answer is not None
        if interrupts:
            raise Interrupted("interrupted: vorix-run halted the stage", Position.from_reply(answer), answer)
        return answer

    def halt_during_request(self) -> dict[str, Any]:
        """Halts the request that another thread has under way; vorix-run's answer to the halt (where the
        stage stopped)."""
        if self._process is None or self._exchange.ended:
            return {"exit": 1, "error": "vorix-run is not running"}
        ident = self._exchange.next_id()
        if not self._send(build_request("halt"), ident):
            return {"exit": 1, "error": "vorix-run has ended"}
        try:
            answer = self._exchange.wait(ident, time.monotonic() + 30)
        except Ended:
            return {"exit": 1, "error": "vorix-run ended"}
        return answer if answer is not None else {"exit": 5, "error": "vorix-run did not answer the halt"}

    def _ended_without_answer(self) -> VorixError:
        status = self._finish_process()
        text = " ".join(line.strip() for line in self._notes if not line.startswith("{"))
        how = f"ended by signal {-status}" if status is not None and status < 0 else f"ended with status {status}"
        return VorixError(f"{os.path.basename(self.program)} {how} without an answer" + (f": {text}" if text else ""),
                          status if status is not None and status > 0 else 1)

    def _finish_process(self) -> Optional[int]:
        """Ends vorix-run (its standard input closed: it halts a moving stage and ends) and its status."""
        process, self._process = self._process, None
        if process is None:
            return None
        if process.stdin is not None:
            try:
                process.stdin.close()
            except OSError:
                pass
        try:
            status = process.wait(_END_SECONDS)
        except subprocess.TimeoutExpired:
            process.send_signal(signal.SIGTERM)
            status = process.wait()
        for stream in (process.stdout, process.stderr):
            if stream is not None:
                stream.close()
        return status

    def close(self) -> None:
        if self._process is not None:
            self._finish_process()


def run_once(program: str, folder: str, argv: Sequence[str]) -> dict[str, Any]:
    """Runs ``vorix-run --json`` with ``argv`` once (a check of a list, which needs no controller) and
    returns its final JSON object."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            process = subprocess.Popen([program, "--json", *argv], stdin=subprocess.DEVNULL, stdout=out,
                                       stderr=err, cwd=folder, process_group=0)
        except FileNotFoundError:
            raise _missing_program(program) from None
        except OSError as error:
            raise VorixError(f"cannot start {program}: {error.strerror or error}", 1) from None
        status = process.wait()
        out.seek(0)
        err.seek(0)
        reply = _final_object(out.read())
        notes = err.read().decode(errors="replace")
    for line in notes.splitlines():
        if line.strip():
            _log_note(line.strip())
    if reply is None:
        text = " ".join(line.strip() for line in notes.splitlines() if line.strip())
        raise VorixError(f"{os.path.basename(program)} ended with status {status} without an answer"
                         + (f": {text}" if text else ""), status if status > 0 else 1)
    if status != reply.get("exit"):
        reply = dict(reply, exit=status if status > 0 else 1)
    return reply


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
