"""The values a stage answers with: positions, the controller's status and the results of runs."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any, Mapping, NamedTuple, Optional

__all__ = ["Position", "Status", "Velocity", "RunResult", "Transfer", "Problem", "CheckReport", "BookPosition"]


class Position(NamedTuple):
    """Where the stage is, in whole micrometres: ``x, y, z = stage.position()``."""

    x: int
    y: int
    z: int

    def __str__(self) -> str:
        return f"{self.x} {self.y} {self.z}"

    @classmethod
    def from_reply(cls, reply: Mapping[str, Any]) -> Optional["Position"]:
        """The position a reply gives in ``x``, ``y`` and ``z``; None when it gives none."""
        try:
            values = [reply[axis] for axis in ("x", "y", "z")]
        except KeyError:
            return None
        if not all(isinstance(v, int) and not isinstance(v, bool) for v in values):
            return None
        return cls(*values)


# The 32-byte status record, as the Status line of a command list holds it: where each of the 19
# values sits in the record, and its width. The program gives the values no meaning of its own, so
# each is named by its place: byte_N an unsigned byte at offset N, word_N a signed 16-bit value at
# offsets N and N+1.
_STATUS_FIELDS = (
    "byte_0", "byte_1", "byte_2", "byte_3",
    "word_4", "word_6", "word_8", "word_10", "word_12",
    "byte_14", "byte_15",
    "word_16", "word_18", "word_20", "word_22", "word_24", "word_26", "word_28", "word_30",
)  # fmt: skip


@dataclass(frozen=True)
class Status:
    """The controller's status record.

    ``values`` holds its 19 values in record order and ``line`` the Status line a command list keeps
    ("Status, 1,2,..."). Each value is also an attribute named after its place in the 32-byte
    record: ``byte_0`` to ``byte_3``, ``byte_14`` and ``byte_15`` are unsigned bytes at those
    offsets, ``word_4`` ... ``word_30`` the signed 16-bit values that begin there.
    """

    values: tuple[int, ...]
    line: str

    def __post_init__(self) -> None:
        if len(self.values) != len(_STATUS_FIELDS):
            raise ValueError(f"a status record has {len(_STATUS_FIELDS)} values, not {len(self.values)}")

    def __getattr__(self, name: str) -> int:
        if name not in _STATUS_FIELDS:
            raise AttributeError(name)
        try:
            return self.values[_STATUS_FIELDS.index(name)]
        except (ValueError, IndexError):
            raise AttributeError(name) from None

    def __dir__(self) -> list[str]:
        return sorted(set(super().__dir__()) | set(_STATUS_FIELDS))

    def as_dict(self) -> dict[str, int]:
        """The values by name, in record order."""
        return dict(zip(_STATUS_FIELDS, self.values))


@dataclass(frozen=True)
class Velocity:
    """The velocity sent to the controller: µm/s, and whether at high resolution."""

    velocity: int
    high: bool


@dataclass(frozen=True)
class RunResult:
    """A command list's run: the lines and whole passes that ran to their end, and where it ended."""

    lines: int
    passes: int
    position: Position


@dataclass(frozen=True)
class Transfer:
    """A program stored in or read from a slot of the controller: the slot, its steps and the file."""

    slot: int
    steps: int
    file: Optional[str] = None


@dataclass(frozen=True)
class Problem:
    """A line of a command list that would not do what it seems to."""

    line: int
    problem: str


@dataclass(frozen=True)
class CheckReport:
    """What a check of a command list found; ``clean`` when nothing."""

    file: str
    lines: int
    problems: tuple[Problem, ...]

    @property
    def clean(self) -> bool:
        """True when no line needs a look."""
        return not self.problems


@dataclass(frozen=True)
class BookPosition:
    """A position of the book of positions: its name, where it is in whole micrometres, its note and
    when it was marked (UTC, ISO 8601)."""

    name: str
    position: Position
    note: str
    marked: str

    @classmethod
    def from_reply(cls, reply: Mapping[str, Any]) -> Optional["BookPosition"]:
        """The position a reply (or an entry of a "positions" list) gives; None when it gives none."""
        position = Position.from_reply(reply)
        name, note, marked = reply.get("name"), reply.get("note", ""), reply.get("marked", "")
        if position is None or not isinstance(name, str) or not isinstance(note, str) \
                or not isinstance(marked, str):
            return None
        return cls(name, position, note, marked)
