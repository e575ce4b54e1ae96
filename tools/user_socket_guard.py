#!/usr/bin/env python3
"""Runs a test command while the user's own control sockets are watched: fails loudly when any test
connects to one.

    python3 tools/user_socket_guard.py [--window PATH-TO-vorix] -- ctest --test-dir build -R python

The user's sockets are where a window of the user's listens: the folder "vorix" in $XDG_RUNTIME_DIR
(when it is a folder of the user's own that nobody else may enter), in /run/user/UID (the same), and in
~/.local/state. With --window, a window of the user's is open during the run, as on a lab's machine: a
simulated one started here in the user's own environment, whose byte trace must show no move. At every
other socket name there (COM1 to COM4, real and simulated) a listener stands in for a window: it
answers each connection as a busy window does and notes who connected. The tests run in their own
folders and never reach any of these; a connection is a test that reached the user's window. Whatever
this made is removed at the end, and a socket of a window that already runs there is left alone.
"""

from __future__ import annotations

import argparse
import os
import pwd
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time

PORTS = ("COM1", "COM2", "COM3", "COM4")
SETTINGS = "COM1 0 0 0 100 200 -300 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1\r\n"
BUSY = (b'{"error":"this is the user\'s own window: a test reached it","exit":11,"version":1}\n')


def private(path: str) -> bool:
    try:
        info = os.lstat(path)
    except OSError:
        return False
    return stat.S_ISDIR(info.st_mode) and info.st_uid == os.getuid() and not info.st_mode & 0o077


def user_folders() -> list[str]:
    """The user's socket folders, as the window and the module look for them."""
    folders = []
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    if os.path.isabs(runtime) and private(runtime):
        folders.append(os.path.join(runtime, "vorix"))
    user_runtime = f"/run/user/{os.getuid()}"
    if private(user_runtime):
        folders.append(os.path.join(user_runtime, "vorix"))
    home = pwd.getpwuid(os.getuid()).pw_dir
    folders.append(os.path.join(home, ".local", "state", "vorix"))
    return list(dict.fromkeys(folders))


def answered(path: str) -> bool:
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
        probe.settimeout(1)
        try:
            probe.connect(path)
            return True
        except OSError:
            return False


class Watch:
    def __init__(self) -> None:
        self.made: list[str] = []  # folders and sockets to remove, last made first
        self.listeners: list[socket.socket] = []
        self.connections: list[str] = []
        self.lock = threading.Lock()

    def folder(self, path: str) -> bool:
        """Makes ``path`` (and the folders above it under the home folder) as the window would."""
        missing = []
        probe = path
        while not os.path.exists(probe):
            missing.append(probe)
            probe = os.path.dirname(probe)
        for folder in reversed(missing):
            os.mkdir(folder, 0o700)
            self.made.append(folder)
        return private(path)

    def listen(self, path: str) -> None:
        if os.path.exists(path):
            if answered(path):
                print(f"user-socket-guard: a window of the user's listens at {path}: left alone", flush=True)
                return
            os.unlink(path)
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(path)
        os.chmod(path, 0o600)
        listener.listen(8)
        self.made.append(path)
        self.listeners.append(listener)
        threading.Thread(target=self.serve, args=(listener, path), daemon=True).start()

    def serve(self, listener: socket.socket, path: str) -> None:
        while True:
            try:
                connection, _ = listener.accept()
            except OSError:
                return
            try:
                pid, _, _ = struct.unpack("3i", connection.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED,
                                                                      struct.calcsize("3i")))
                try:
                    with open(f"/proc/{pid}/cmdline", "rb") as file:
                        who = file.read().replace(b"\0", b" ").decode(errors="replace").strip()
                except OSError:
                    who = "?"
                with self.lock:
                    self.connections.append(f"{path}: process {pid} ({who})")
                connection.sendall(BUSY)
            except OSError:
                pass
            finally:
                connection.close()

    def close(self) -> None:
        for listener in self.listeners:
            listener.close()
        for path in reversed(self.made):
            try:
                os.rmdir(path) if os.path.isdir(path) and not os.path.islink(path) else os.unlink(path)
            except OSError:
                pass


def start_window(program: str, folder: str) -> tuple[subprocess.Popen, str, tempfile.TemporaryDirectory]:
    """A simulated window of the user's, in the user's own environment, with a byte trace."""
    work = tempfile.TemporaryDirectory(prefix="vorix-guard-window-")
    with open(os.path.join(work.name, "Vorix.ini"), "w", newline="") as file:
        file.write(SETTINGS)
    trace = os.path.join(work.name, "window.trace")
    window = subprocess.Popen([program, "--simulate", "--trace", trace], cwd=work.name, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    socket_path = os.path.join(folder, "COM1.simulated.socket")
    deadline = time.monotonic() + 30
    while not answered(socket_path):
        if window.poll() is not None or time.monotonic() > deadline:
            raise SystemExit(f"user-socket-guard: the user's window did not start listening at {socket_path}")
        time.sleep(0.1)
    print(f"user-socket-guard: a window of the user's listens at {socket_path}", flush=True)
    return window, trace, work


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--window", help="the vorix program: a simulated window of the user's is open meanwhile")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    command = options.command[1:] if options.command[:1] == ["--"] else options.command
    if not command:
        parser.error("no test command given")
    watch = Watch()
    window = None
    try:
        folders = [folder for folder in user_folders() if watch.folder(folder)]
        if options.window:
            window, trace, work = start_window(os.path.abspath(options.window), folders[0])
        for folder in folders:
            for port in PORTS:
                for suffix in (".socket", ".simulated.socket"):
                    watch.listen(os.path.join(folder, port + suffix))
        print(f"user-socket-guard: watching {len(watch.listeners)} sockets of the user's in "
              + ", ".join(folders), flush=True)
        status = subprocess.call(command)
        if window is not None:
            with open(trace, encoding="utf-8") as file:
                moves = [line for line in file if " > 6D " in line or " > 03 0D" in line]
            if moves:
                watch.connections.append(f"the user's window sent {len(moves)} moves or halts: {moves[0].strip()}")
    finally:
        # The window first: its socket goes with it, and then the folders made for it can go too.
        if window is not None:
            window.send_signal(signal.SIGTERM)
            try:
                window.wait(30)
            except subprocess.TimeoutExpired:
                window.kill()
                window.wait()
            work.cleanup()
        watch.close()
    if watch.connections:
        print("user-socket-guard: FAILED: tests reached sockets of the user's:", file=sys.stderr)
        for connection in watch.connections:
            print(f"  {connection}", file=sys.stderr)
        return 1
    print("user-socket-guard: no test reached a socket of the user's", flush=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
