#!/usr/bin/python3
"""The plan draws a command list: the list loaded in the capture dialog, then path 1 while it runs, with
the part done grey and the line being run in green; the safe travel's box shows while the limits are on."""
import os
import subprocess

from vorix_e2e import StepFailed, extents, pixel, run, settings_line, wait_for, xdotool

CAPTURE = "     Dezive Ruroruva"
PATH = (30, 90, 200)
DONE = (150, 150, 165)
CURRENT = (0, 150, 0)
PAUSE = (170, 0, 170)
SAFE_EDGE = (0, 130, 110)
SAFE_FILL = (205, 232, 222)
# Three corners of a square in the upper left of the travel, with a pause at the second one.
A, B, C = (-9000, -9000, -2000), (-3000, -9000, 0), (-3000, -3000, 2000)
LIST = (b"Low, 2000\r\nMove, -9000, -9000, -2000\r\nMove, -3000, -9000, 0\r\nPause \r\n"
        b"Move, -3000, -3000, 2000\r\n")
# The safe travel: on, a box round the square and the origin where the stage starts. The list lies inside
# it, so where the list is gone the plan shows the box's fill.
SAFE_TRAVEL = "on 1\nX -10000 1000\nY -10000 1000\nZ -3000 3000\n"


def plan_pixel(s, um_x, um_y, dx=0, dy=0):
    """Where the plan draws a position (micrometres) on the screen: the XY area starts 67 pixels from
    the left and 22 from the top of the plan, is as tall as the plan less 100 pixels, and spans -12700
    to 12700 µm."""
    plan = s.find(s.window, "filler", "Stage plan")
    left, top, _, height = extents(plan)
    scale = 25400 // (height - 100)
    return left + (um_x + 12700) // scale + 67 + dx, top + (um_y + 12700) // scale + 22 + dy


def expect_colour(s, shot, where, colour, what):
    x, y = plan_pixel(s, *where)
    seen = pixel(shot, x, y)
    if seen != colour:
        raise StepFailed(f"{what}: the plan shows {seen} at {x}, {y}, not {colour}")


def plan_now(s, where):
    """The colour the plan shows at a position now (a screenshot kept out of the saved ones)."""
    now = os.path.join(s.work, "now.png")
    subprocess.run(["import", "-window", "root", now], check=True, timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return pixel(now, *plan_pixel(s, *where))


def middle(p, q):
    return ((p[0] + q[0]) // 2, (p[1] + q[1]) // 2)


def scenario(s):
    listed = os.path.join(s.work, "square.dat")
    with open(listed, "wb") as file:
        file.write(LIST)
    with open(os.path.join(s.work, "VorixSafeTravel.ini"), "w", encoding="ascii") as file:
        file.write(SAFE_TRAVEL)

    with s.step("start Vorix with the safe travel on: the plan shows its box"):
        s.start_vorix("--simulate", "--speed-factor", "5", settings=settings_line())
        s.wait_position((0, 0, 0))
        shot = s.screenshot("safe_box")
        expect_colour(s, shot, (-10000, 1000), SAFE_EDGE, "the box's lower left corner")
        expect_colour(s, shot, (1000, -10000), SAFE_EDGE, "the box's upper right corner")

    with s.step("Capture Commands, Load File: the plan draws the list"):
        s.menu("Robotics", "Host", "Capture Commands")
        capture = s.window_titled(CAPTURE)
        s.press(capture, "Load File")
        s.file_prompt(listed, "Open")
        # The capture window goes below the stage window, clear of the plan.
        xdotool("search", "--name", CAPTURE.strip(), "windowmove", "0", "720")
        wait_for("the list on the plan", lambda: plan_now(s, middle(A, B)) == PATH)
        shot = s.screenshot("list_loaded")
        expect_colour(s, shot, middle(B, C), PATH, "the segment from B to C")
        expect_colour(s, shot, A[:2], PATH, "the mark at A")
        x, y = plan_pixel(s, *B[:2], dx=3, dy=-3)
        if pixel(shot, x, y) != PAUSE:
            raise StepFailed(f"no Pause mark round B at {x}, {y}")

    with s.step("Exit the capture dialog without saving: the list leaves the plan"):
        s.press(capture, "Exit")
        s.press(s.message("Dezive Ruroruva", "Quit without saving data?"), "Yes")
        s.gone(CAPTURE)
        wait_for("the plan without the list", lambda: plan_now(s, middle(A, B)) == SAFE_FILL)

    with s.step("Move Along Path 1 (the loaded file): at the Pause the part done is grey and B green"):
        s.press(s.window, "Move Along Path 1")
        question = s.message("Vorix", "Continue Execution?")
        s.wait_position(B)
        shot = s.screenshot("path_paused")
        expect_colour(s, shot, middle(A, B), DONE, "the segment done")
        expect_colour(s, shot, middle(B, C), PATH, "the segment to come")
        x, y = plan_pixel(s, *B[:2], dx=4, dy=-4)
        if pixel(shot, x, y) != CURRENT:
            raise StepFailed(f"the Pause being run is not green at {x}, {y}")
        s.press(question, "Yes")

    with s.step("the path ends at C and leaves the plan"):
        s.wait_position(C)
        wait_for("the plan without the path", lambda: plan_now(s, middle(B, C)) == SAFE_FILL)
        s.screenshot("path_done")


run("plan_path", scenario)
