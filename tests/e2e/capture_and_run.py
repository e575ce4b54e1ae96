#!/usr/bin/python3
"""Capture a command list in the capture dialog, save it, and run it with Execute Host Programs."""
import os

from vorix_e2e import StepFailed, descendants, micrometres, position_replies, read_file, run, settings_line, text_of, wait_for

CAPTURE = "     Dezive Ruroruva"
EXECUTE = "    Execute Host Programs"
SPEED_QUESTION = "You did not specify the resolution and speed at the beginning,specify it?"
FIRST = (1000, 2000, 300)
SECOND = (-500, 400, -200)
# What the saved file must hold: the speed line the first capture offers, the two moves with the pause
# between them, every line ended by CR LF.
SAVED = b"Low, 1000\r\nMove, 1000, 2000, 300\r\nPause \r\nMove, -500, 400, -200\r\n"


def list_items(dialog):
    command_list = next(acc for acc in descendants(dialog) if acc.getRoleName() == "list")
    return [acc.name for acc in command_list if acc is not None]


def expect_list(s, dialog, items):
    wait_for(f"the command list to read {items}", lambda: list_items(dialog) == items)
    count = s.find(dialog, "text", "Capture Count")
    wait_for(f"Capture Count to show {len(items)}", lambda: text_of(count) == str(len(items)))


def scenario(s):
    saved = os.path.join(s.work, "captured.dat")
    with s.step("start Vorix and open Robotics > Host > Capture Commands"):
        s.start_vorix("--simulate", "--speed-factor", "20", settings=settings_line())
        s.wait_position((0, 0, 0))
        s.menu("Robotics", "Host", "Capture Commands")
        capture = s.window_titled(CAPTURE)

    with s.step(f"move to {FIRST} and capture Position: the speed line is offered first"):
        s.move_by_typing(FIRST)
        s.press(capture, "Position")
        s.press(s.message("Warning", SPEED_QUESTION), "Yes")
        expect_list(s, capture, ["Low, 1000", "Move, 1000, 2000, 300"])

    with s.step("capture Pause twice: one pause line"):
        s.press(capture, "Pause")
        s.press(capture, "Pause")
        expect_list(s, capture, ["Low, 1000", "Move, 1000, 2000, 300", "Pause "])

    with s.step(f"move to {SECOND} and capture Position"):
        s.move_by_typing(SECOND)
        s.press(capture, "Position")
        expect_list(s, capture, ["Low, 1000", "Move, 1000, 2000, 300", "Pause ", "Move, -500, 400, -200"])
        s.screenshot("captured")

    with s.step("Save File: type the name in the prompt and press Save"):
        s.press(capture, "Save File")
        s.file_prompt(saved, "Save")
        written = wait_for("the saved file", lambda: os.path.exists(saved) and read_file(saved))
        if written != SAVED:
            raise StepFailed(f"the saved file holds {written!r}, not {SAVED!r}")

    with s.step("Exit closes the saved list without a question"):
        s.press(capture, "Exit")
        s.gone(CAPTURE)

    with s.step("move home, open Robotics > Host > Execute Commands and select the saved file"):
        s.move_by_typing((0, 0, 0))
        s.menu("Robotics", "Host", "Execute Commands")
        execute = s.window_titled(EXECUTE)
        s.press(execute, "Select File")
        s.file_prompt(saved, "Open")
        steps = s.find(execute, "text", "Steps")
        wait_for("Steps to show 4", lambda: text_of(steps) == "4")
        s.screenshot("selected")

    with s.step("Execute Once: the first move, then the pause asks whether to go on"):
        before = s.replies()
        s.press(execute, "Execute Once")
        question = s.message("Vorix", "Continue Execution?")
        s.wait_position(FIRST)
        s.check_controller_agrees()
        s.screenshot("paused")
        s.press(question, "Yes")

    with s.step("after Yes the run ends at the second position"):
        s.wait_moved(before, SECOND)
        reached = [tuple(micrometres(value) for value in reply) for reply in position_replies(s.trace)]
        if FIRST not in reached[before:]:
            raise StepFailed(f"the controller never reported {FIRST} during the run")
        s.screenshot("run_done")

    with s.step("Exit closes Execute Host Programs"):
        s.press(execute, "Exit")
        s.gone(EXECUTE)


run("capture_and_run", scenario)
