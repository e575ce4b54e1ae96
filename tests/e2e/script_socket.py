#!/usr/bin/python3
"""A script drives the running window through its control socket: its move shows in the window, the
status bar says a script is connected, Stop in the window ends a script's move ("stopped"), vorix-run
is refused while another script is connected, then goes through the window, and the socket follows the
window to another port, where vorix-run for the old port finds it."""
import json
import os
import socket
import subprocess
import tempfile

from vorix_e2e import BUILD_DIR, StepFailed, click, enabled, find_in, run, settings_line, showing, wait_for

VORIX_RUN = os.path.abspath(os.path.join(BUILD_DIR, "cli", "vorix-run"))


class Script:
    """A script's end of the socket: JSON lines out, JSON lines back."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.stream = self.sock.makefile("rw", encoding="utf-8", newline="\n")

    def send(self, **request):
        self.stream.write(json.dumps({"version": 1, **request}) + "\n")
        self.stream.flush()

    def reply(self, timeout=60):
        self.sock.settimeout(timeout)
        return json.loads(self.stream.readline())

    def close(self):
        self.stream.close()
        self.sock.close()


def scenario(s):
    # A runtime folder of the scenario's own, so that no other window's socket is in the way.
    runtime = tempfile.mkdtemp(prefix="vorix-e2e-runtime-")
    os.environ["XDG_RUNTIME_DIR"] = runtime
    # A window on the simulated controller goes by a name of its own: only --simulate reaches it.
    path = os.path.join(runtime, "vorix", "COM1.simulated.socket")
    with s.step("start Vorix on the simulated controller: it listens for scripts"):
        s.start_vorix("--simulate", settings=settings_line())
        s.wait_position((0, 0, 0))
        wait_for("the control socket", lambda: os.path.exists(path))
        mode = os.stat(os.path.dirname(path)).st_mode & 0o777
        s.expect(mode == 0o700, f"the socket folder has mode {mode:o}, not 700")
    script = Script(path)
    with s.step("the status bar says that a script is connected"):
        wait_for("the label 'Script connected'", lambda: note_shown(s))
        s.screenshot("script_connected")
    with s.step("a script's move shows in the window's position fields"):
        before = s.replies()
        script.send(request="move", x=300, y=-200, z=100)
        reply = script.reply()
        s.expect(reply["exit"] == 0 and (reply["x"], reply["y"], reply["z"]) == (300, -200, 100) and
                 reply.get("simulated") is True, f"the reply was {reply}")
        s.wait_moved(before, (300, -200, 100))
        s.screenshot("moved_by_a_script")
    with s.step("Stop in the window ends a script's move, and the script is told \"stopped\""):
        script.send(request="move", x=10000, y=0, z=0)
        stop = s.find(s.window, "push button", "Stop Current Movement")
        wait_for("the script's move to start (Stop enabled)", lambda: enabled(stop))
        s.screenshot("script_moving")
        s.press(s.window, "Stop Current Movement")
        reply = script.reply()
        s.expect(reply["exit"] == 130 and reply["error"] == "stopped" and reply["x"] < 10000,
                 f"the reply was {reply}")
        s.wait_position((reply["x"], reply["y"], reply["z"]))
    with s.step("vorix-run is refused while the script is connected, then goes through the window"):
        busy = subprocess.run([VORIX_RUN, "--simulate", "--json", "position"], cwd=s.work, capture_output=True,
                              text=True, timeout=60)
        s.expect(busy.returncode == 11, f"vorix-run gave {busy.returncode}: {busy.stdout} {busy.stderr}")
        script.close()
        wait_for("the status bar note to go", lambda: not note_shown(s))
        done = subprocess.run([VORIX_RUN, "--simulate", "position"], cwd=s.work, capture_output=True, text=True,
                              timeout=60)
        if done.returncode != 0:
            raise StepFailed(f"vorix-run position gave {done.returncode}: {done.stderr}")
        shown = " ".join(s.position_fields())
        s.expect(done.stdout.strip() == shown, f"vorix-run printed {done.stdout!r}, the window shows {shown}")
    with s.step("Setup > Communications moves the window to COM2: its socket takes the new port's name"):
        s.menu("Setup", "Communications")
        dialog = wait_for("the Setup Communications dialog", lambda: next(
            (w for w in s.app if w is not None and showing(w) and w.getRoleName() == "dialog" and
             (w.name or "").strip() == "Setup Communications"), None))
        click(s.find(dialog, "radio button", "Com 2"))
        s.press(dialog, "OK")
        moved = os.path.join(runtime, "vorix", "COM2.simulated.socket")
        wait_for("the socket named after COM2", lambda: os.path.exists(moved))
        s.expect(not os.path.exists(path), "the socket named after COM1 is still there")
        script = Script(moved)
        script.send(request="position")
        reply = script.reply()
        script.close()
        s.expect(reply["exit"] == 0 and tuple(str(reply[a]) for a in "xyz") == s.position_fields(),
                 f"through COM2.simulated.socket the reply was {reply}, the window shows {s.position_fields()}")
        s.screenshot("moved_to_com2")
    with s.step("vorix-run for COM1 (its settings file's port) finds the window on COM2, and says so"):
        found = subprocess.run([VORIX_RUN, "--simulate", "position"], cwd=s.work, capture_output=True, text=True,
                               timeout=60)
        shown = " ".join(s.position_fields())
        s.expect(found.returncode == 0 and found.stdout.strip() == shown and "now drives COM2" in found.stderr,
                 f"vorix-run gave {found.returncode}: {found.stdout!r} {found.stderr!r}; the window shows {shown}")


def note_shown(s):
    label = find_in(s.window, "label", "Script connected")
    return label is not None and showing(label)


run("script_socket", scenario)
