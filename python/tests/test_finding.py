"""Where the module looks for a window and which port it takes, as the window and vorix-run do."""

from __future__ import annotations

import os
import tempfile
import unittest
from unittest import mock

from support import private_folder

import vorix
from vorix._window import socket_path


class SocketFolder(unittest.TestCase):
    """The folder of the window's sockets, and folders the window would never use."""

    def setUp(self) -> None:
        base = private_folder("vorix-py-folders-")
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
            with self.subTest(what), private_folder("vorix-py-port-") as folder:
                if text is not None:
                    with open(os.path.join(folder, "Vorix.ini"), "wb") as file:
                        file.write(text)
                self.assertEqual(vorix.configured_port(folder), expected)


class Arguments(unittest.TestCase):
    """Arguments refused before anything is sent, as the errors Python users catch. The stage's vorix-run
    is a program that does not exist: a call that got as far as starting it would say so instead."""

    def setUp(self) -> None:
        work = private_folder("vorix-py-arguments-")
        self.addCleanup(work.cleanup)
        self.missing = os.path.join(work.name, "no-vorix-run")
        self.stage = vorix.Stage("COM1", via="direct", folder=work.name, program=self.missing)

    def test_refused_before_anything_is_sent(self) -> None:
        stage = self.stage
        cases = [
            # (what, call, the kind raised, Python's own kind it also is, words of the message)
            ("a flag given as text", lambda: stage.execute(3, relative="False"), vorix.BadTypeError, TypeError,
             "relative must be True or False"),
            ("a flag given as a word", lambda: stage.velocity(500, high="no"), vorix.BadTypeError, TypeError,
             "high must be True or False"),
            ("a route given as a word", lambda: stage.goto(1, route="no"), vorix.BadTypeError, TypeError,
             "route must be True or False"),
            ("a flag given as a number", lambda: stage.velocity(500, high=1), vorix.BadTypeError, TypeError, "high"),
            ("a target given as text", lambda: stage.move("1", 0, 0), vorix.BadTypeError, TypeError,
             "x must be a whole number"),
            ("a target beyond the travel", lambda: stage.move(20000, 0, 0), vorix.BadRequestError, ValueError,
             "beyond the travel"),
            ("a target beyond the travel the other way", lambda: stage.move(0, 0, -12701), vorix.BadRequestError,
             ValueError, "z = -12701"),
            ("a number too large to send", lambda: stage.velocity(10**40), vorix.BadRequestError, ValueError,
             "too large"),
            ("a fraction", lambda: stage.step("x", 0.5), vorix.BadRequestError, ValueError, "whole number"),
            ("an axis that is not a name", lambda: stage.step(1, 5), vorix.BadTypeError, TypeError, "axis"),
            ("an unknown axis", lambda: stage.step("w", 5), vorix.BadRequestError, ValueError, "axis"),
            ("a time-out given as text", lambda: stage.position(timeout="5"), vorix.BadTypeError, TypeError,
             "timeout"),
            ("a time-out of none", lambda: stage.position(timeout=0), vorix.BadRequestError, ValueError, "timeout"),
            ("a speed factor given as text", lambda: vorix.Stage(simulate=True, speed_factor="x"), vorix.BadTypeError,
             TypeError, "speed_factor"),
            ("simulate given as text", lambda: vorix.Stage(simulate="yes"), vorix.BadTypeError, TypeError,
             "simulate"),
            ("an unknown way", lambda: vorix.Stage(via="socket"), vorix.BadRequestError, ValueError, "via"),
        ]
        for what, call, kind, python_kind, words in cases:
            with self.subTest(what):
                with self.assertRaises(kind) as refused:
                    call()
                self.assertIsInstance(refused.exception, python_kind)
                self.assertEqual(refused.exception.exit_status, 2)
                self.assertIn(words, str(refused.exception))

    def test_what_the_messages_tell(self) -> None:
        with self.assertRaises(vorix.VorixError) as missing:
            vorix.Stage("COM3", via="direct", simulate=True, program="vorix-run-that-is-not-installed").position()
        self.assertIn("install the vorix package", missing.exception.message)
        self.assertIn("program=", missing.exception.message)
        with self.assertRaises(vorix.VorixError) as absent:
            self.stage.position()
        self.assertIn(self.missing, absent.exception.message)
        self.assertIn("pipette", vorix.FileProblemError.__doc__ or "")
        shown = repr(vorix.Stage("COM2", via="direct", simulate=True))
        for words in ("'COM2'", "simulated=True", "route="):
            self.assertIn(words, shown)


if __name__ == "__main__":
    unittest.main()
