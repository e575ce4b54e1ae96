#!/usr/bin/python3
"""The line vanishes mid-move: the controller on COM1 (a separate vorix-sim) is killed during a long move.
The program shows its one warning; Yes, then Com 2 in the communications dialog, goes on with the
controller on COM2, after saying that the move was cut short."""
import os

from vorix_e2e import checked, click, descendants, enabled, read_file, run, settings_line, showing, wait_for

WARNING = ("Cannot communicate with the controller.\r Please make sure controller is turned on!\r"
           " Or reset communication?")
# A message box breaks its lines where the text has a CR.
WARNING_SHOWN = WARNING.replace("\r", "\n")
# What the recovery did to the move: the first thing on the reopened port was the stop.
CUT_SHORT = ("The line to the controller was lost during the move, so the move was cut short: the controller was "
             "told to stop, and the stage stopped at X 0, Y 0, Z 0 \u00b5m.")
SETUP = "  Setup Communications"
FAR = (12000, 0, 0)


def warnings_showing(s):
    return [window for window in s.app if window is not None and showing(window)
            and any(acc.getRoleName() == "label" and acc.name == WARNING_SHOWN for acc in descendants(window))]


def scenario(s):
    with s.step("start two controllers, on COM1 and COM2, and Vorix on COM1"):
        unplugged, first = s.start_sim(speed_factor=1)
        _, second = s.start_sim(speed_factor=20)
        s.start_vorix("--port", f"COM1={first}", "--port", f"COM2={second}", settings=settings_line())
        s.wait_position((0, 0, 0))

    with s.step(f"type {FAR} and press Move: a move of 12 s"):
        move = s.type_position(FAR)
        wait_for("the move to start (Move disabled, Stop enabled)", lambda: not enabled(move) and enabled(
            s.find(s.window, "push button", "Stop Current Movement")))
        s.screenshot("moving")

    with s.step("pull the plug: the controller on COM1 ends"):
        unplugged.kill()
        unplugged.wait(timeout=10)

    with s.step("the program shows its one warning"):
        box = s.message("Warning", WARNING)
        shown = warnings_showing(s)
        s.expect(len(shown) == 1, f"{len(shown)} warnings show at once")
        s.screenshot("warning")

    with s.step("Yes: the communications dialog; choose Com 2 and OK"):
        s.press(box, "Yes")
        setup = s.window_titled(SETUP)
        com2 = s.find(setup, "radio button", "Com 2")
        click(com2)
        wait_for("Com 2 to be chosen", lambda: checked(com2))
        s.screenshot("choose_com2")
        s.press(setup, "OK")
        s.gone(SETUP)

    with s.step("the window names COM2 and shows the position of the controller there"):
        wait_for("the title Vorix (COM2)", lambda: s.window.name == "Vorix (COM2)")
        s.find(s.window, "label", "Vorix is connected via COM2")
        s.find(s.window, "push button", "Move")
        s.wait_position((0, 0, 0))
        s.check_controller_agrees()
        s.expect(not warnings_showing(s), "the warning shows again")
        s.screenshot("on_com2")

    with s.step("the window says the move was cut short and where the stage stopped; OK"):
        box = s.message("Warning", CUT_SHORT)
        s.screenshot("cut_short")
        s.press(box, "OK")

    with s.step("a move on COM2 works"):
        s.move_by_typing((300, 400, 500))

    with s.step("File > Exit ends the program normally and stores COM2 in the settings file"):
        s.menu("File", "Exit")
        code = wait_for("the program to end", lambda: s.vorix.poll() is not None and (s.vorix.returncode,))[0]
        s.expect(code == 0, f"the program ended with status {code}")
        stored = read_file(os.path.join(s.work, "Vorix.ini")).decode()
        s.expect(stored.startswith("COM2 "), f"the settings file reads {stored!r}")


run("unplug", scenario)
