"""Drives the real Vorix window as a person would, through the accessibility bus.

Controls are found by the accessible name a person reads beside them; clicks are real pointer
clicks at the middle of a control's on-screen extents and typing is real key presses (xdotool), so
the program cannot tell these runs from a person at the keyboard. Every wait polls for a condition
and gives up after a bound, naming what it waited for.

run.sh starts the virtual display, the session bus and the accessibility bus and sets the
environment this module reads (DISPLAY, VORIX_BUILD_DIR, VORIX_E2E_SHOTS).
"""

import contextlib
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi

if os.environ.get("VORIX_E2E_DEBUG"):
    import faulthandler
    faulthandler.dump_traceback_later(8, repeat=True)

BUILD_DIR = os.environ.get("VORIX_BUILD_DIR", "build")
SHOTS_DIR = os.environ.get("VORIX_E2E_SHOTS", os.path.join(BUILD_DIR, "e2e-screenshots"))
VORIX = os.path.join(BUILD_DIR, "app", "vorix")
VORIX_SIM = os.path.join(BUILD_DIR, "sim", "vorix-sim")

# Generous bounds: the machine may be busy with a build, and a poll ends as soon as its condition holds.
FIND_TIMEOUT = 20
MOVE_TIMEOUT = 60


class StepFailed(Exception):
    pass


def wait_for(what, probe, timeout=FIND_TIMEOUT, interval=0.1):
    """Polls probe() until it returns something true and returns that; fails after timeout seconds."""
    began = time.monotonic()
    deadline = began + timeout
    last_error = None
    while True:
        try:
            value = probe()
            if value:
                if os.environ.get("VORIX_E2E_DEBUG") and time.monotonic() - began > 1:
                    print(f"    waited {time.monotonic() - began:.1f} s for {what}", flush=True)
                return value
        except StepFailed:
            raise
        except Exception as error:  # a control can vanish between two calls on the bus
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise StepFailed(f"gave up after {timeout} s waiting for {what}{detail}")
        time.sleep(interval)


def showing(acc):
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def enabled(acc):
    return acc.getState().contains(pyatspi.STATE_ENABLED)


def checked(acc):
    return acc.getState().contains(pyatspi.STATE_CHECKED)


# Views of many rows (the file prompt's list of files and its folders) are not searched: no control is
# found inside one, and walking every row over the bus takes seconds.
LARGE_VIEWS = {"tree", "tree table", "table"}
MANY_CHILDREN = 40


def descendants(acc):
    """Every showing descendant of acc, depth first; hidden branches (closed menus) are skipped."""
    for child in acc:
        if child is None or not showing(child):
            continue
        yield child
        if child.getRoleName() not in LARGE_VIEWS and child.childCount <= MANY_CHILDREN:
            yield from descendants(child)


def shown_name(acc):
    # A menu item's name carries its shortcut hint after a tab; a person reads the words before it.
    return (acc.name or "").split("\t")[0]


def find_in(root, role, name):
    """The showing descendant of root with this role and accessible name, or None."""
    for acc in descendants(root):
        if acc.getRoleName() == role and shown_name(acc) == name:
            return acc
    return None


def extents(acc):
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def text_of(acc):
    """What a field shows, or a label's text."""
    try:
        text = acc.queryText()
        return text.getText(0, -1)
    except NotImplementedError:
        return acc.name or ""


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, timeout=30)


def pointer_to(x, y):
    # Not "mousemove --sync": it waits for a motion that never comes when the pointer is there already.
    xdotool("mousemove", x, y)
    wait_for(f"the pointer to reach {x}, {y}", lambda: subprocess.run(
        ["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True, timeout=10).stdout.startswith(
        f"X={x}\nY={y}\n"), timeout=10, interval=0.02)


def click_at(x, y, button=1):
    pointer_to(x, y)
    xdotool("click", button)


def click(acc):
    x, y, width, height = extents(acc)
    if width <= 0 or height <= 0:
        raise StepFailed(f"'{acc.name}' has no place on the screen to click")
    click_at(x + width // 2, y + height // 2)


def type_text(text):
    xdotool("type", "--delay", 30, "--", text)


def press_keys(*keys):
    xdotool("key", "--delay", 30, *keys)


def pixel(png, x, y):
    """The colour (R, G, B) of one pixel of a screenshot."""
    pixel_format = ",".join(f"%[fx:round(255*p{{{x},{y}}}.{channel})]" for channel in "rgb")
    done = subprocess.run(["convert", png, "-format", pixel_format, "info:"], capture_output=True, text=True, timeout=30,
                          check=True)
    return tuple(int(value) for value in done.stdout.split(","))


def read_file(path):
    with open(path, "rb") as file:
        return file.read()


def position_replies(trace_path):
    """The stage positions (X, Y, Z in microsteps) of every position reply in a --trace file, in order.

    The controller's reply to 'c' CR is 13 bytes: three little-endian signed 32-bit numbers and an end
    byte; the received bytes may be spread over several trace lines."""
    replies = []
    pending = None
    with open(trace_path, encoding="utf-8") as trace:
        for line in trace:
            parts = line.rstrip("\n").split(" ", 2)
            if len(parts) < 3:
                continue
            mark, body = parts[1], parts[2]
            data = bytes.fromhex(body) if mark in "<>x" else b""
            if mark == ">":
                pending = bytearray() if data == b"c\r" else None
            elif mark == "<" and pending is not None:
                pending += data
                if len(pending) >= 13:
                    replies.append(tuple(int.from_bytes(pending[i:i + 4], "little", signed=True) for i in (0, 4, 8)))
                    pending = None
            elif mark == "#":
                pending = None
    return replies


def micrometres(microsteps):
    """Microsteps to whole micrometres, rounded half away from zero as the program shows them."""
    sign = -1 if microsteps < 0 else 1
    return sign * ((abs(microsteps) * 4 + 50) // 100)


# A settings file: the port, then Home, Position 1, 2, 3 and Previous (X Y Z each, µm), the velocity,
# the resolution, the step size and the line settings.
def settings_line(port="COM1", presets=((0, 0, 0),) * 5, velocity=1000, resolution=1019, step=250):
    numbers = " ".join(str(value) for preset in presets for value in preset)
    return f"{port} {numbers} {velocity} {resolution} {step} 9600,N,8,1"


class Scenario:
    """One scenario: its work folder, the programs it starts, its steps and its screenshots."""

    def __init__(self, name):
        self.name = name
        self.work = tempfile.mkdtemp(prefix=f"vorix-e2e-{name}-")
        self.processes = []
        self.app = None
        self.step_text = "start"
        self.shot_number = 0
        os.makedirs(SHOTS_DIR, exist_ok=True)
        self.started = time.monotonic()

    # ---- programs -------------------------------------------------------------------------------

    def start_vorix(self, *arguments, settings=None):
        """Starts the program in the work folder and returns its window once it shows a position."""
        if settings is not None:
            with open(os.path.join(self.work, "Vorix.ini"), "w", encoding="ascii") as file:
                file.write(settings)
        self.trace = os.path.join(self.work, "trace.txt")
        self.vorix = self.spawn([os.path.abspath(VORIX), "--trace", self.trace, *arguments])
        self.app = wait_for("Vorix on the accessibility bus", self._find_app)
        self.window = wait_for("the main window", lambda: self.top_level("frame", None, prefix="Vorix ("))
        # The pointer stays where the scenario before left it; resting on a control, it would show that
        # control's prompt in the status bar in place of the position panes. Away from the window, the
        # prompt goes. (Xvfb moves the pointer only once a window is shown.)
        pointer_to(1270, 1010)
        return self.window

    def start_sim(self, speed_factor=1):
        """Starts a separate simulated controller and returns (process, device path)."""
        process = self.spawn([os.path.abspath(VORIX_SIM), "--speed-factor", str(speed_factor)],
                             stdout=subprocess.PIPE)
        # Its first line names the device; poll for it, so that a simulator that says nothing fails the step.
        ready = wait_for("vorix-sim's device path", lambda: select.select([process.stdout], [], [], 0.1)[0],
                         timeout=10)
        line = ready[0].readline().decode().strip()
        if not line.startswith("/dev/"):
            raise StepFailed(f"vorix-sim printed {line!r}, not a device path")
        return process, line

    def spawn(self, command, **options):
        process = subprocess.Popen(command, cwd=self.work, **options)
        self.processes.append(process)
        return process

    def _find_app(self):
        if self.vorix.poll() is not None:
            raise StepFailed(f"vorix ended at start with status {self.vorix.returncode}")
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.get_process_id() == self.vorix.pid:
                return app
        return None

    def stop_all(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        for process in self.processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(timeout=10)
            if process.stdout:
                process.stdout.close()

    # ---- finding and driving controls ---------------------------------------------------------

    def top_level(self, role, name, prefix=None):
        """A showing window of the program (main window, dialog, message box) by role and title."""
        for window in self.app:
            if window is None or not showing(window):
                continue
            if role is not None and window.getRoleName() != role:
                continue
            title = window.name or ""
            if (prefix is not None and title.startswith(prefix)) or (prefix is None and title == name):
                return window
        return None

    def window_titled(self, title, timeout=FIND_TIMEOUT):
        return wait_for(f"the window '{title}'", lambda: self.top_level(None, title), timeout)

    def gone(self, title, timeout=FIND_TIMEOUT):
        wait_for(f"the window '{title}' to close", lambda: self.top_level(None, title) is None, timeout)

    def find(self, root, role, name, timeout=FIND_TIMEOUT):
        return wait_for(f"the {role} '{name}'", lambda: find_in(root, role, name), timeout)

    def press(self, root, name, timeout=FIND_TIMEOUT):
        """Clicks the enabled push button named name in root."""
        button = wait_for(f"the button '{name}' to be enabled",
                          lambda: (lambda b: b if b is not None and enabled(b) else None)(
                              find_in(root, "push button", name)), timeout)
        click(button)
        return button

    def fill(self, root, name, text, role="text"):
        """Clicks into the field named name, selects what it holds and types text."""
        field = self.find(root, role, name)
        click(field)
        press_keys("ctrl+a")
        type_text(text)
        wait_for(f"the field '{name}' to show '{text}'", lambda: text_of(field) == text)
        return field

    def menu(self, *path):
        """Chooses a menu command with the pointer: the menu title, then each item in turn."""
        bar = wait_for("the menu bar", lambda: next(
            (acc for acc in self.window if acc is not None and acc.getRoleName() == "menu bar"), None))
        click(self.find(bar, "menu item", path[0]))
        for name in path[1:]:
            # An open menu shows inside the item that opened it; a closed one is not showing.
            item = wait_for(f"the menu item '{name}'", lambda: (lambda acc: acc if acc is not None and extents(
                acc)[2] > 0 else None)(find_in(self.window, "menu item", name)))
            click(item)

    def message(self, caption, text, timeout=FIND_TIMEOUT):
        """Waits for a message box with this caption and exact text, and returns it. The program's
        texts break their lines with a CR, which a message box shows as a line break."""
        text = text.replace("\r", "\n")

        def probe():
            for window in self.app:
                if window is None or not showing(window) or (window.name or "") != caption:
                    continue
                texts = [acc.name for acc in descendants(window) if acc.getRoleName() == "label"]
                if text in texts:
                    return window
            return None
        return wait_for(f"the message '{caption}': '{text}'", probe, timeout)

    def file_prompt(self, name, button):
        """Fills in the open or save prompt and presses its button, once. Typing the name of a file
        that exists would open the prompt's list of completions, which takes the next click only to
        close itself; a second press to make up for that could, on a busy machine, land after the
        first one was carried out. So the name is put into the field through its editable text, which
        opens no list, and the button is pressed once; then the prompt is waited for to close."""
        dialog = wait_for("the file prompt", self._file_dialog)
        field = self.find(dialog, "text", "File name:")
        field.queryEditableText().setTextContents(name)
        wait_for(f"the field 'File name:' to show '{name}'", lambda: text_of(field) == name)
        self.press(dialog, button)
        wait_for("the file prompt to close", lambda: self._file_dialog() is None)

    def _file_dialog(self):
        for window in self.app:
            if window is None or not showing(window) or window.getRoleName() != "dialog":
                continue
            # The file-name field sits directly in the prompt: no need to walk its views.
            if any(child is not None and child.getRoleName() == "text" and child.name == "File name:"
                   for child in window):
                return window
        return None

    def type_position(self, target):
        """Types X, Y and Z in the position fields and presses Move; returns the Move button."""
        for axis, value in zip(("X", "Y", "Z"), target):
            self.fill(self.window, axis, str(value))
        return self.press(self.window, "Move")

    def move_by_typing(self, target):
        """A whole move by typing: the fields, Move, and the end of the move with the fields showing target."""
        before = self.replies()
        self.type_position(target)
        self.wait_moved(before, target)

    def position_fields(self):
        return tuple(text_of(self.find(self.window, "text", axis)) for axis in ("X", "Y", "Z"))

    def wait_position(self, expected, timeout=MOVE_TIMEOUT):
        """Waits until the X, Y, Z fields show expected (whole micrometres)."""
        wanted = tuple(str(value) for value in expected)
        wait_for(f"the position fields to show {wanted}", lambda: self.position_fields() == wanted, timeout)

    def replies(self):
        return len(position_replies(self.trace))

    def wait_moved(self, replies_before, expected, timeout=MOVE_TIMEOUT):
        """Waits for the end of a move: the position read back after it (a new position reply on the
        line), the Move button usable again and the fields showing expected; then checks that the
        fields and the controller's last reply agree."""
        move = self.find(self.window, "push button", "Move")
        wanted = tuple(str(value) for value in expected)
        wait_for(f"the end of the move to {wanted}",
                 lambda: self.replies() > replies_before and enabled(move) and self.position_fields() == wanted,
                 timeout)
        self.check_controller_agrees()

    def controller_position(self):
        """The last position the controller reported on the line, in micrometres."""
        replies = position_replies(self.trace)
        if not replies:
            raise StepFailed("the trace holds no position reply")
        return tuple(micrometres(value) for value in replies[-1])

    def check_controller_agrees(self):
        shown = tuple(int(value) for value in self.position_fields())
        reported = self.controller_position()
        if shown != reported:
            raise StepFailed(f"the fields show {shown} but the controller last reported {reported}")

    # ---- steps and screenshots ----------------------------------------------------------------

    def screenshot(self, label):
        self.shot_number += 1
        path = os.path.join(SHOTS_DIR, f"{self.name}-{self.shot_number:02d}-{label}.png")
        subprocess.run(["import", "-window", "root", path], check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    @contextlib.contextmanager
    def step(self, text):
        self.step_text = text
        print(f"  [{self.name} {time.monotonic() - self.started:5.1f} s] {text}", flush=True)
        yield

    def expect(self, condition, message):
        if not condition:
            raise StepFailed(message)


def run(name, body):
    """Runs one scenario; prints which step failed and exits non-zero on any failure."""
    scenario = Scenario(name)
    print(f"scenario {name}", flush=True)
    try:
        body(scenario)
    except Exception as error:
        print(f"E2E FAILED: scenario '{name}', step '{scenario.step_text}': {error}", file=sys.stderr, flush=True)
        with contextlib.suppress(Exception):
            print(f"  screenshot: {scenario.screenshot('FAILED')}", file=sys.stderr, flush=True)
        # What the program offered on the bus at that moment, to compare with what the step looked for.
        with contextlib.suppress(Exception), open(os.path.join(SHOTS_DIR, f"{name}-FAILED-tree.txt"), "w") as out:
            for window in scenario.app:
                if window is not None and showing(window):
                    dump(window, out=out)
        scenario.stop_all()
        sys.exit(1)
    scenario.stop_all()
    shutil.rmtree(scenario.work, ignore_errors=True)
    print(f"scenario {name}: passed in {time.monotonic() - scenario.started:.1f} s", flush=True)


def dump(acc, depth=0, out=sys.stdout):
    """Prints the showing accessible tree under acc: what a failing find can be compared with."""
    try:
        place = "%d,%d %dx%d" % extents(acc)
    except Exception:
        place = ""
    print("  " * depth + f"[{acc.getRoleName()}] {acc.name!r} {place}", file=out)
    for child in acc:
        if child is not None and showing(child):
            dump(child, depth + 1, out)
