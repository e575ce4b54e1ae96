#!/usr/bin/python3
"""The window manager's close box pressed while a dialog is open: the close is held, not lost, and is
carried out once the dialog has gone (the settings saved, the program ended)."""
import ctypes
import os
import subprocess

from vorix_e2e import StepFailed, run, settings_line, showing, wait_for

CLIENT_MESSAGE = 33


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def press_close_box(window_id):
    """Sends the window the request a window manager sends when its close box is pressed."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise StepFailed("cannot open the display")
    event = XEvent()
    event.xclient.type = CLIENT_MESSAGE
    event.xclient.window = window_id
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, window_id, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def stage_window_id(pid):
    """The X window of the stage window: of the program's windows, the one titled "Vorix (…)"."""
    found = subprocess.run(["xdotool", "search", "--pid", str(pid), "--name", "Vorix"],
                           capture_output=True, text=True, check=True, timeout=10)
    for window_id in found.stdout.split():
        title = subprocess.run(["xdotool", "getwindowname", window_id], capture_output=True, text=True,
                               check=True, timeout=10).stdout.strip()
        if title.startswith("Vorix ("):
            return int(window_id)
    raise StepFailed("no X window titled Vorix (…) for the program")


def scenario(s):
    with s.step("start Vorix on the simulated controller"):
        s.start_vorix("--simulate", "--speed-factor", "20", settings=settings_line(velocity=1000))
        s.wait_position((0, 0, 0))
    with s.step("open Setup > Velocity: a modal dialog over the stage window"):
        s.menu("Setup", "Velocity")
        dialog = wait_for("the Velocity dialog", lambda: next(
            (w for w in s.app if w is not None and showing(w) and w.getRoleName() == "dialog" and
             (w.name or "").strip() == "Velocity"), None))
        s.find(dialog, "push button", "Cancel")
    with s.step("press the stage window's close box: the program stays, the dialog stays"):
        frame = stage_window_id(s.vorix.pid)
        press_close_box(frame)
        s.screenshot("close_box_pressed_under_dialog")
        s.expect(s.vorix.poll() is None, f"the program ended while its dialog was open (status {s.vorix.returncode})")
        s.expect(s.top_level(None, dialog.name) is not None, "the dialog went away by itself")
    with s.step("Cancel the dialog: the held close is carried out, the settings are saved"):
        settings = os.path.join(s.work, "Vorix.ini")
        os.utime(settings, ns=(0, 0))
        s.press(dialog, "Cancel")
        wait_for("the program to end after its held close", lambda: s.vorix.poll() is not None, timeout=20)
        s.expect(s.vorix.returncode == 0, f"the program ended with status {s.vorix.returncode}")
        s.expect(os.stat(settings).st_mtime_ns > 0, "the settings file was not written on the way out")


run("close_box", scenario)
