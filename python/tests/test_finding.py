"""Where the module looks for a window and which port it takes, as the window and vorix-run do."""

from __future__ import annotations

import os
import tempfile
import unittest
from unittest import mock

import vorix
from vorix._window import socket_path


class SocketFolder(unittest.TestCase):
    """The folder of the window's sockets, and folders the window would never use."""

    def setUp(self) -> None:
        base = tempfile.TemporaryDirectory(prefix="vorix-py-folders-")
        self.addCleanup(base.cleanup)
        self.base = base.name

    def folder(self, name: str, mode: int = 0o700) -> str:
        path = os.path.join(self.base, name)
        os.makedirs(path)
        os.chmod(path, mode)
        return path

    def test_folders(self) -> None:
        runtime = os.path.join(self.base, "runtime")
        user_runtime = os.path.join(self.base, "run-user")
        home = os.path.join(self.base, "home")
        self.folder("runtime/vorix")
        self.folder("run-user/vorix")
        self.folder("home/.local/state/vorix")
        self.folder("open/vorix", 0o755)
        self.folder("open-runtime", 0o755)
        os.makedirs(os.path.join(self.base, "open-runtime", "vorix"), mode=0o700)
        os.makedirs(os.path.join(self.base, "linked"))
        os.symlink(os.path.join(runtime, "vorix"), os.path.join(self.base, "linked", "vorix"))
        none = os.path.join(self.base, "none")
        for private in (runtime, user_runtime, os.path.join(self.base, "open"), os.path.join(self.base, "linked")):
            os.chmod(private, 0o700)  # a runtime folder is the user's alone
        cases = [
            # (what, XDG_RUNTIME_DIR or None, the user's runtime folder, port, simulated, socket or None)
            ("the runtime folder", runtime, user_runtime, "COM1", False, f"{runtime}/vorix/COM1.socket"),
            ("a simulated window's own name", runtime, user_runtime, "COM1", True,
             f"{runtime}/vorix/COM1.simulated.socket"),
            ("no XDG_RUNTIME_DIR (a scheduled job): the user's runtime folder", None, user_runtime, "COM2",
             False, f"{user_runtime}/vorix/COM2.socket"),
            ("a relative runtime folder is none", "runtime", user_runtime, "COM1", False,
             f"{user_runtime}/vorix/COM1.socket"),
            ("a runtime folder others may enter is passed by", os.path.join(self.base, "open-runtime"),
             user_runtime, "COM1", False, f"{user_runtime}/vorix/COM1.socket"),
            ("no runtime folder at all: under the home folder", None, none, "COM1", False,
             f"{home}/.local/state/vorix/COM1.socket"),
            ("a port name's other characters", runtime, user_runtime, "/dev/ttyUSB0", False,
             f"{runtime}/vorix/_dev_ttyUSB0.socket"),
            ("a vorix folder others may enter", os.path.join(self.base, "open"), none, "COM1", False, None),
            ("a symbolic link", os.path.join(self.base, "linked"), none, "COM1", False, None),
        ]
        account = mock.Mock(pw_dir=home)
        for what, xdg, user, port, simulated, expected in cases:
            with self.subTest(what), mock.patch.dict(os.environ, {}, clear=False), \
                    mock.patch("vorix._window._user_runtime_folder", return_value=user), \
                    mock.patch("vorix._window.pwd.getpwuid", return_value=account):
                if xdg is None:
                    os.environ.pop("XDG_RUNTIME_DIR", None)
                else:
                    os.environ["XDG_RUNTIME_DIR"] = xdg
                self.assertEqual(socket_path(port, simulated), expected)


class ConfiguredPort(unittest.TestCase):
    """The port vorix-run takes from Vorix.ini, and COM1 otherwise."""

    def test_ports(self) -> None:
        cases = [
            ("the file's port", b"COM3 0 0 0\r\n", "COM3"),
            ("no file", None, "COM1"),
            ("a port the file cannot hold", b"COM9 0 0 0\r\n", "COM1"),
            ("an empty file", b"", "COM1"),
        ]
        for what, text, expected in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                if text is not None:
                    with open(os.path.join(folder, "Vorix.ini"), "wb") as file:
                        file.write(text)
                self.assertEqual(vorix.configured_port(folder), expected)


if __name__ == "__main__":
    unittest.main()
