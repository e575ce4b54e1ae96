"""JSON lines both ways, replies matched to requests by their ids: what the window's socket and
``vorix-run --serve`` have in common. A thread of its own reads the replies, so that a reply is never
read (and lost) by a thread that waits for another one."""

from __future__ import annotations

import json
import threading
import time
from typing import Any, Callable, Mapping, Optional

# A refusal that came before its request was read (the window refusing a second script) has no id.
UNNAMED = object()


class Ended(Exception):
    """The other end closed its replies: nothing more will come."""


class Exchange:
    """Replies as they come, kept by id until their request takes them."""

    def __init__(self) -> None:
        self._cond = threading.Condition()
        self._replies: dict[Any, dict[str, Any]] = {}
        self._unnamed: list[dict[str, Any]] = []
        self._ended = False
        self._next_id = 0

    def next_id(self) -> int:
        with self._cond:
            self._next_id += 1
            return self._next_id

    @property
    def ended(self) -> bool:
        return self._ended

    def deliver(self, line: bytes) -> None:
        try:
            answer = json.loads(line)
        except ValueError:
            answer = {"exit": 1, "error": "the answer is not JSON"}
        if not isinstance(answer, dict):
            answer = {"exit": 1, "error": "the answer is not a JSON object"}
        with self._cond:
            if "id" in answer and isinstance(answer["id"], int):
                self._replies[answer["id"]] = answer
            else:
                self._unnamed.append(answer)
            self._cond.notify_all()

    def end(self) -> None:
        with self._cond:
            self._ended = True
            self._cond.notify_all()

    def wait(self, ident: int, deadline: Optional[float], unnamed: bool = True) -> Optional[dict[str, Any]]:
        """The reply to request ``ident`` (or one with no id, when ``unnamed``); None when ``deadline``
        (time.monotonic()) passed first. Raises Ended when the other end has closed without it."""
        with self._cond:
            while True:
                if ident in self._replies:
                    return self._replies.pop(ident)
                if unnamed and self._unnamed:
                    return self._unnamed.pop(0)
                if self._ended:
                    raise Ended()
                left = None if deadline is None else deadline - time.monotonic()
                if left is not None and left <= 0:
                    return None
                # In slices: a Ctrl+C reaches the main thread between them at once.
                self._cond.wait(0.2 if left is None else min(left, 0.2))

    def forget(self, ident: int) -> None:
        with self._cond:
            self._replies.pop(ident, None)


def pump(read: Callable[[], bytes], exchange: Exchange, limit: int = 1 << 20) -> threading.Thread:
    """Reads lines with ``read`` (b"" at the end) into ``exchange`` from a daemon thread."""

    def run() -> None:
        buffer = b""
        try:
            while True:
                data = read()
                if not data:
                    break
                buffer += data
                while b"\n" in buffer:
                    line, _, buffer = buffer.partition(b"\n")
                    if line.strip():
                        exchange.deliver(line)
                if len(buffer) > limit:
                    buffer = b""
        except (OSError, ValueError):
            pass
        finally:
            exchange.end()

    thread = threading.Thread(target=run, name="vorix replies", daemon=True)
    thread.start()
    return thread


def build_request(command: str, fields: Optional[Mapping[str, Any]] = None) -> dict[str, Any]:
    """A request as the window's socket and ``vorix-run --serve`` both read it: the request's name and
    its fields, named as vorix-run's words (``{"request": "goto", "preset": "home", "no-route": True}``).
    ``vorix-run --serve`` also takes "timeout" beside them, which the caller adds for that route."""
    return {"request": command, **(fields or {})}


def request_line(request: Mapping[str, Any], ident: Optional[int] = None) -> bytes:
    """One request as its line: the protocol's version, the request, and its id when it has one."""
    line = {"version": 1, **request}
    if ident is not None:
        line["id"] = ident
    return (json.dumps(line, separators=(",", ":")) + "\n").encode()
