"""The module through vorix-run on its simulated controller (a fresh one for each call), and on a
controller that never answers."""

from __future__ import annotations

import os
import stat
import sys
import tempfile
import time
import unittest

import vorix
from support import INTERRUPT_SENT, MOVE_SENT, SETTINGS, VORIX_RUN, interrupt_when, trace_lines, write

FAR = 12000


class DirectRequests(unittest.TestCase):
    """Requests that vorix-run carries out itself, and its failures."""

    def setUp(self) -> None:
        work = tempfile.TemporaryDirectory(prefix="vorix-py-direct-")
        self.addCleanup(work.cleanup)
        self.folder = work.name
        write(os.path.join(self.folder, "Vorix.ini"), SETTINGS)
        self.trace = os.path.join(self.folder, "run.trace")

    def stage(self, **options: object) -> vorix.Stage:
        options = {"simulate": True, "speed_factor": 100.0, "folder": self.folder, "program": VORIX_RUN,
                   **options}
        return vorix.Stage(**options)  # type: ignore[arg-type]

    def test_requests_answer_as_values(self) -> None:
        stage = self.stage()
        self.assertEqual(stage.position(), (0, 0, 0))
        self.assertEqual(stage.last_route, "direct")
        self.assertEqual(stage.move(120, -35, 400), vorix.Position(120, -35, 400))
        self.assertEqual(stage.step("y", 40), (0, 40, 0))
        self.assertEqual(stage.goto("1"), (100, 200, -300))
        self.assertEqual(stage.velocity(1000), vorix.Velocity(1000, False))
        self.assertEqual(len(stage.status().values), 19)
        lists = write(os.path.join(self.folder, "two.dat"), "Move, 10, 0, 0\r\nMove, 20, 5, 0\r\n")
        self.assertEqual(stage.run(lists, loop=3), vorix.RunResult(6, 3, vorix.Position(20, 5, 0)))
        self.assertEqual(stage.download(2, lists), vorix.Transfer(2, 2, None))
        self.assertTrue(stage.check(lists).clean)
        found = stage.check(write(os.path.join(self.folder, "bad.dat"), "Move, abc, 2, 3\r\nMvoe, 1, 2, 3\r\n"))
        self.assertFalse(found.clean)
        self.assertEqual([p.line for p in found.problems], [1, 2])

    def test_advance_withdraw_and_routes_along_the_pipette(self) -> None:
        stage = self.stage()
        # No pipette set: nothing moves, and the file is named as the problem.
        with self.assertRaises(vorix.FileProblemError):
            stage.advance(20)
        write(os.path.join(self.folder, "VorixPipette.ini"),
              "tilt 30\npoints +X\nturn none\ntolerance 5\nwithdraw 50\nroutes 0\n")
        # 20 um along the pipette at 30 degrees: 17 um along +X and 10 um down (+Z); back again.
        self.assertEqual(stage.advance(20), (17, 0, 10))
        self.assertEqual(stage.withdraw(20), (-17, 0, -10))
        # Each call starts a new simulated controller at 0 0 0; a route ends where a move would.
        self.assertEqual(stage.goto(1, route=True), (100, 200, -300))
        self.assertEqual(stage.goto(1, route=False), (100, 200, -300))
        with self.assertRaises(vorix.BadRequestError):
            stage.advance(1.5)  # type: ignore[arg-type]

    def test_each_failure_raises_its_kind(self) -> None:
        write(os.path.join(self.folder, "VorixSafeTravel.ini"), "on 1\nX -2000 1000\nY -12700 12700\nZ -12700 12700\n")
        pause = write(os.path.join(self.folder, "pause.dat"), "Move, 1, 0, 0\r\nPause \r\nMove, 2, 0, 0\r\n")
        stage = self.stage()
        cases = [
            # (what, call, kind, exit status, where the stage is said to be)
            ("a target outside the safe travel", lambda: stage.move(1500, 0, 0), vorix.SafeTravelError, 10, None),
            ("a missing list", lambda: stage.run(os.path.join(self.folder, "none.dat")), vorix.FileProblemError, 3,
             None),
            ("a velocity out of range", lambda: stage.velocity(7000), vorix.BadRequestError, 2, None),
            ("an empty slot", lambda: stage.execute(9), vorix.EmptySlotError, 8, None),
            ("a Pause line", lambda: stage.run(pause), vorix.HaltedAtPauseError, 7, (1, 0, 0)),
        ]
        for what, call, kind, status, where in cases:
            with self.subTest(what):
                with self.assertRaises(kind) as raised:
                    call()
                self.assertEqual(raised.exception.exit_status, status, raised.exception)
                if where is not None:
                    self.assertEqual(raised.exception.position, where)

    def test_a_move_outliving_its_time_out_is_halted(self) -> None:
        stage = self.stage(speed_factor=1.0, timeout=0.5, trace=self.trace)
        with self.assertRaises(vorix.NoControllerError) as timed_out:
            stage.move(FAR, 0, 0)
        self.assertEqual(timed_out.exception.exit_status, 5)
        self.assertIn(INTERRUPT_SENT, trace_lines(self.trace))

    def test_ctrl_c_during_a_move_halts_the_stage_and_tells_where(self) -> None:
        stage = self.stage(speed_factor=10.0, trace=self.trace)
        interrupt_when(lambda: any(MOVE_SENT.match(line) for line in trace_lines(self.trace)), after=0.2)
        with self.assertRaises(vorix.Interrupted) as interrupted:
            try:
                stage.move(FAR, 0, 0)
            except vorix.Interrupted:
                raise
            except KeyboardInterrupt:
                self.fail("the interrupt went on without a word of the stage")
        stopped = interrupted.exception.position
        self.assertIsNotNone(stopped, "the interrupt did not say where the stage stopped")
        self.assertTrue(0 < stopped.x < FAR, stopped)
        lines = trace_lines(self.trace)
        move = next(i for i, line in enumerate(lines) if MOVE_SENT.match(line))
        self.assertIn(INTERRUPT_SENT, lines[move:], "no interrupt went to the controller after the move")


class SilentController(unittest.TestCase):
    """A serial device where no controller answers: a pseudo-terminal that nobody serves."""

    def test_no_controller_within_seconds_and_nothing_moves(self) -> None:
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        work = tempfile.TemporaryDirectory(prefix="vorix-py-silent-")
        self.addCleanup(work.cleanup)
        stage = vorix.Stage(folder=work.name, device=os.ttyname(slave), program=VORIX_RUN)
        started = time.monotonic()
        with self.assertRaises(vorix.NoControllerError) as silent:
            stage.move(100, 0, 0)
        self.assertEqual(silent.exception.exit_status, 5)
        self.assertLess(time.monotonic() - started, 20)
        os.set_blocking(master, False)
        sent = b""
        try:
            sent = os.read(master, 4096)
        except BlockingIOError:
            pass
        self.assertNotIn(b"m", sent, "a move went to a controller that never answered")


class Choosing(unittest.TestCase):
    """The way a call goes, with a stand-in vorix-run that tells what it was given."""

    def setUp(self) -> None:
        work = tempfile.TemporaryDirectory(prefix="vorix-py-choose-")
        self.addCleanup(work.cleanup)
        self.folder = work.name
        self.program = os.path.join(self.folder, "fake-vorix-run")
        self.argv_file = os.path.join(self.folder, "argv")
        write(self.program, f"""#!{sys.executable}
import json, sys
open({self.argv_file!r}, "w").write(json.dumps(sys.argv[1:]))
print(json.dumps({{"version": 1, "command": "position", "exit": 0, "x": 1, "y": 2, "z": 3, "simulated": True}}))
""")
        os.chmod(self.program, stat.S_IRWXU)
        runtime = os.path.join(self.folder, "runtime")
        os.makedirs(os.path.join(runtime, "vorix"), 0o700)
        os.chmod(os.path.join(runtime, "vorix"), 0o700)
        saved = os.environ.get("XDG_RUNTIME_DIR")
        os.environ["XDG_RUNTIME_DIR"] = runtime
        self.addCleanup(lambda: os.environ.__setitem__("XDG_RUNTIME_DIR", saved) if saved is not None
                        else os.environ.pop("XDG_RUNTIME_DIR", None))
        self.socket = os.path.join(runtime, "vorix", "COM1.socket")

    def argv(self) -> list[str]:
        import json

        with open(self.argv_file) as file:
            return json.load(file)

    def test_a_socket_nobody_answers_sends_the_call_to_vorix_run_itself(self) -> None:
        import socket

        left = socket.socket(socket.AF_UNIX)
        left.bind(self.socket)  # a socket left by a window that ended: nothing listens
        left.close()
        stage = vorix.Stage("COM1", folder=self.folder, program=self.program)
        self.assertEqual(stage.position(), (1, 2, 3))
        self.assertEqual(stage.last_route, "direct")
        self.assertIn("--direct", self.argv())

    def test_a_success_that_vorix_run_does_not_confirm_is_a_failure(self) -> None:
        write(self.program, f"""#!{sys.executable}
import json, sys
print(json.dumps({{"version": 1, "command": "move", "exit": 0, "x": 1, "y": 2, "z": 3}}))
sys.exit(6)
""")
        with self.assertRaises(vorix.NoControllerError) as failed:
            vorix.Stage("COM1", folder=self.folder, program=self.program).move(1, 2, 3)
        self.assertEqual(failed.exception.exit_status, 6)


if __name__ == "__main__":
    unittest.main()
