#!/usr/bin/python3
"""Move by typing: X, Y and Z typed in the position fields, then Move; the fields and the controller agree."""
from vorix_e2e import run, settings_line, wait_for

# Each row: what is typed in X, Y and Z. Negative values, the ends of the travel and a move back to the
# origin, each from the position the row before left.
MOVES = [
    (1200, -3400, 500),
    (-12700, 12700, -12700),
    (0, 0, 0),
]


def scenario(s):
    with s.step("start Vorix on the simulated controller"):
        s.start_vorix("--simulate", "--speed-factor", "20", settings=settings_line())
        s.wait_position((0, 0, 0))
        s.screenshot("started")
    with s.step("the title and the connection label say that the controller is the simulated one"):
        wait_for("the title Vorix (COM1, simulated)", lambda: s.window.name == "Vorix (COM1, simulated)")
        s.find(s.window, "label", "Vorix is connected to the simulated controller")
    for target in MOVES:
        label = "_".join(str(value) for value in target)
        with s.step(f"type {target} in X, Y and Z and press Move: the fields and the controller agree"):
            s.move_by_typing(target)
            s.screenshot(f"at_{label}")
    with s.step("Update Displayed Coordinates asks the controller again and changes nothing"):
        before = s.replies()
        s.press(s.window, "Update Displayed Coordinates")
        s.wait_moved(before, MOVES[-1])


run("move_typed", scenario)
