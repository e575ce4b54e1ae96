#!/usr/bin/python3
"""Download a command list into a controller slot, upload it back into a file, and execute it there."""
import os

from vorix_e2e import StepFailed, checked, click, read_file, run, settings_line, wait_for

DOWNLOAD = "     Download to Controller"
UPLOAD = "     Upload Program from Controller"
EXECUTE = "    Execute Program Stored in Controller"
SLOT = "3"
# A list with a speed change, a pause and a Status line, which the controller cannot store: three steps.
LIST = (b"Low, 800\r\nMove, 100, 200, 300\r\nPause \r\n"
        b"Status, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\nHigh, 200\r\nMove, -50, 0, 25\r\n")
# The same steps read back: the controller's own speed and pause lines carry two blanks.
UPLOADED = b"Low,  800\r\nMove, 100, 200, 300\r\nPause  \r\nHigh,  200\r\nMove, -50, 0, 25\r\n"
CONTINUE_QUESTION = ("Press continue when Vorix is not in pause state will result in hanging the system! "
                     "Do you want to continue?")


def steps_of(text):
    """The lines a controller can store, with their spacing evened out: what download and upload keep."""
    kept = []
    for line in text.decode().split("\r\n"):
        words = line.replace(",", " ").split()
        if words and words[0] in ("Low", "High", "Move", "Pause"):
            kept.append(tuple(words))
    return kept


def scenario(s):
    listed = os.path.join(s.work, "program.dat")
    uploaded = os.path.join(s.work, "uploaded.dat")
    with open(listed, "wb") as file:
        file.write(LIST)
    # Twice real speed: the first move (0.2 s) is over before the Continue question is answered, and the
    # last (0.7 s) ends well after Continue's settling pause, whose purge would take its end byte.
    with s.step("start Vorix; the controller moves at twice real speed"):
        s.start_vorix("--simulate", "--speed-factor", "2", settings=settings_line())
        s.wait_position((0, 0, 0))

    with s.step("Robotics > Controller > Download Programs, Select File: three downloadable commands"):
        s.menu("Robotics", "Controller", "Download Programs")
        download = s.window_titled(DOWNLOAD)
        s.press(download, "Select File")
        s.file_prompt(listed, "Open")
        s.find(download, "label", "File contains 3")
        s.find(download, "label", "downloadable commands")
        s.screenshot("selected")

    with s.step(f"Download File into slot {SLOT}"):
        s.press(download, "Download File")
        destination = s.window_titled("Program Destination")
        s.fill(destination, "Enter Program Number (1..10)", SLOT)
        s.press(destination, "OK")
        s.gone("Program Destination")
        # The dialog answers again once the transfer and the closing refresh are over.
        s.press(download, "Exit")
        s.gone(DOWNLOAD)

    with s.step(f"Robotics > Controller > Upload Programs: slot {SLOT} into a file"):
        s.menu("Robotics", "Controller", "Upload Programs")
        upload = s.window_titled(UPLOAD)
        slot = s.find(upload, "radio button", f"Program {SLOT}")
        click(slot)
        wait_for(f"Program {SLOT} to be chosen", lambda: checked(slot))
        s.press(upload, "Upload")
        s.file_prompt(uploaded, "Save")
        s.screenshot("uploaded")
        s.press(upload, "Exit")
        s.gone(UPLOAD)

    with s.step("the uploaded file holds the downloaded steps"):
        back = wait_for("the uploaded file", lambda: os.path.exists(uploaded) and read_file(uploaded))
        if steps_of(back) != steps_of(LIST):
            raise StepFailed(f"uploaded {steps_of(back)}, downloaded {steps_of(LIST)}")
        if back != UPLOADED:
            raise StepFailed(f"the uploaded file holds {back!r}, not {UPLOADED!r}")

    with s.step(f"Robotics > Controller > Execute Programs: Select Program {SLOT}, absolute"):
        s.menu("Robotics", "Controller", "Execute Programs")
        execute = s.window_titled(EXECUTE)
        s.press(execute, "Select Program")
        select = s.window_titled("Select Controller Program")
        s.fill(select, "Enter Previously Saved Program Number (1..10)", SLOT)
        s.press(select, "OK")
        s.gone("Select Controller Program")
        absolute = s.find(execute, "radio button", "Absolute")
        s.expect(checked(absolute), "Absolute is not chosen")

    with s.step("Execute: the program stops at its pause; Continue, Yes"):
        before = s.replies()
        s.press(execute, "Execute")
        # The dialog waits for the end of the run: Select Program refuses, Continue is what goes on.
        s.press(execute, "Continue")
        question = s.message("Warning", CONTINUE_QUESTION)
        s.screenshot("paused")
        s.press(question, "Yes")

    with s.step("the run ends where the program's last step goes, and the fields show it"):
        s.wait_moved(before, (-50, 0, 25))
        s.screenshot("run_done")
        s.press(execute, "Exit")
        s.gone(EXECUTE)


run("controller_program", scenario)
