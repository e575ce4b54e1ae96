"""The module through vorix-run --serve on its simulated controller (one for the life of a stage), and
on a controller that never answers."""

from __future__ import annotations

import json
import os
import signal
import stat
import sys
import threading
import time
import unittest

from support import (INTERRUPT_SENT, MOVE_SENT, SETTINGS, VORIX_RUN, interrupt_when, private_folder, start_mover,
                     trace_lines, trace_times, wait_for, write)

import vorix

FAR = 12000


class DirectRequests(unittest.TestCase):
    """Requests that vorix-run carries out itself, and its failures."""

    def setUp(self) -> None:
        work = private_folder("vorix-py-direct-")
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
        self.addCleanup(stage.close)
        self.assertEqual(stage.position(), (0, 0, 0))
        self.assertEqual(stage.last_route, "direct")
        self.assertEqual(stage.move(120, -35, 400), vorix.Position(120, -35, 400))
        # One vorix-run for the life of the stage: its simulated stage stays where it was left.
        self.assertEqual(stage.step("y", 40), (120, 5, 400))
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

    def test_marks_go_into_the_book_and_goto_finds_them_by_name(self) -> None:
        stage = self.stage()
        self.addCleanup(stage.close)
        stage.move(120, -35, 400)
        marked = stage.mark("Left cell, patched", note='by the "A" vessel')
        self.assertEqual((marked.name, marked.position, marked.note),
                         ("Left cell, patched", vorix.Position(120, -35, 400), 'by the "A" vessel'))
        self.assertTrue(marked.marked.endswith("Z"))
        stage.move(0, 0, 0)
        self.assertEqual(stage.mark("Rinse").position, (0, 0, 0))
        self.assertEqual([p.name for p in stage.positions()], ["Left cell, patched", "Rinse"])
        self.assertEqual(stage.goto("left cell, patched"), (120, -35, 400))
        # Names the book refuses, or does not hold, move nothing.
        for refused in (lambda: stage.mark("RINSE"), lambda: stage.mark("home"), lambda: stage.goto("Right cell")):
            with self.assertRaises(vorix.BadRequestError):
                refused()
        self.assertEqual(stage.position(), (120, -35, 400))

    def test_advance_withdraw_and_routes_along_the_pipette(self) -> None:
        stage = self.stage()
        self.addCleanup(stage.close)
        # No pipette set: nothing moves, and the file is named as the problem.
        with self.assertRaises(vorix.FileProblemError):
            stage.advance(20)
        write(os.path.join(self.folder, "VorixPipette.ini"),
              "tilt 30\npoints +X\nturn none\ntolerance 5\nwithdraw 50\nroutes 0\n")
        # 20 um along the pipette at 30 degrees: 17 um along +X and 10 um down (+Z); back again.
        self.assertEqual(stage.advance(20), (17, 0, 10))
        self.assertEqual(stage.withdraw(20), (0, 0, 0))
        # A route ends where a move would.
        self.assertEqual(stage.goto(1, route=True), (100, 200, -300))
        self.assertEqual(stage.goto(1, route=False), (100, 200, -300))
        with self.assertRaises(vorix.BadRequestError):
            stage.advance(1.5)  # type: ignore[arg-type]

    def test_each_failure_raises_its_kind(self) -> None:
        write(os.path.join(self.folder, "VorixSafeTravel.ini"), "on 1\nX -2000 1000\nY -12700 12700\nZ -12700 12700\n")
        pause = write(os.path.join(self.folder, "pause.dat"), "Move, 1, 0, 0\r\nPause \r\nMove, 2, 0, 0\r\n")
        stage = self.stage()
        self.addCleanup(stage.close)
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
        self.addCleanup(stage.close)
        with self.assertRaises(vorix.NoControllerError) as timed_out:
            stage.move(FAR, 0, 0)
        self.assertEqual(timed_out.exception.exit_status, 5)
        self.assertTrue(timed_out.exception.message.startswith("move: "), timed_out.exception.message)
        self.assertIn(INTERRUPT_SENT, trace_lines(self.trace))
        stopped = timed_out.exception.position
        # The same vorix-run serves on, its stage where the halt left it.
        self.assertEqual(stage.position(), stopped)

    def test_ctrl_c_during_a_move_halts_the_stage_and_tells_where(self) -> None:
        stage = self.stage(speed_factor=10.0, trace=self.trace)
        self.addCleanup(stage.close)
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
        self.assertEqual(stage.position(), stopped)


class SharedStage(unittest.TestCase):
    """One stage, several threads: calls one at a time, and a halt that never waits behind the move."""

    def setUp(self) -> None:
        work = private_folder("vorix-py-threads-")
        self.addCleanup(work.cleanup)
        write(os.path.join(work.name, "Vorix.ini"), SETTINGS)
        self.trace = os.path.join(work.name, "run.trace")
        self.stage = vorix.Stage(simulate=True, speed_factor=10.0, folder=work.name, program=VORIX_RUN,
                                 trace=self.trace)
        self.addCleanup(self.stage.close)

    def test_calls_from_several_threads_each_get_their_own_answer(self) -> None:
        answers: dict[int, list] = {}

        def walk(n: int) -> None:
            answers[n] = [self.stage.step("z", 1) for _ in range(3)] + [self.stage.position()]

        threads = [threading.Thread(target=walk, args=(n,), daemon=True) for n in range(3)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(60)
            self.assertFalse(thread.is_alive(), "a thread hangs")
        self.assertEqual(self.stage.position(), (0, 0, 9))
        for n, positions in answers.items():
            zs = [p.z for p in positions[:3]]
            self.assertEqual(zs, sorted(zs), n)  # each thread's own steps, in its order
            self.assertTrue(all(p.x == 0 and p.y == 0 for p in positions), positions)

    def test_halt_from_another_thread_stops_the_move_at_once(self) -> None:
        self.stage.position()
        outcome: dict = {}

        def move() -> None:
            try:
                self.stage.move(FAR, 0, 0)
            except vorix.VorixError as error:
                outcome["error"] = error

        mover = threading.Thread(target=move, daemon=True)
        mover.start()
        wait_for("the move on the wire", lambda: any(MOVE_SENT.match(line) for line in trace_lines(self.trace)))
        time.sleep(0.2)
        asked = time.monotonic()
        halted = self.stage.halt()
        self.assertLess(time.monotonic() - asked, 2.0, "the halt waited behind the move")
        mover.join(30)
        self.assertIsInstance(outcome.get("error"), vorix.StoppedError)
        self.assertEqual(outcome["error"].position, halted)
        self.assertTrue(0 < halted.x < FAR, halted)
        self.assertIn(INTERRUPT_SENT, trace_lines(self.trace))
        self.assertEqual(self.stage.position(), halted)  # the same vorix-run, still serving


class PythonEnds(unittest.TestCase):
    """However the Python process ends during a move, vorix-run halts the stage and ends: on the wire."""

    def test_the_stage_halts_when_python_ends(self) -> None:
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGKILL):
            with self.subTest(signal.Signals(number).name):
                work = private_folder("vorix-py-ends-")
                self.addCleanup(work.cleanup)
                write(os.path.join(work.name, "Vorix.ini"), SETTINGS)
                trace = os.path.join(work.name, "run.trace")
                mover = start_mover({"simulate": True, "speed_factor": 1.0, "folder": work.name,
                                     "program": VORIX_RUN, "trace": trace}, work.name)
                self.addCleanup(mover.wait)
                self.assertEqual(mover.stdout.readline().strip(), b"ready", "the script did not start its stage")
                wait_for("the move on the wire", lambda: trace_times(trace, "> 6D"))
                time.sleep(0.2)
                ended = time.time()
                mover.send_signal(number)
                mover.wait(30)
                halted = wait_for("the interrupt on the wire", lambda: trace_times(trace, "> 03 0D"), 10)
                # Within the bus round trip (and the time a loaded machine takes to schedule the reader).
                self.assertLess(halted[0] - ended, 1.0)
                mover.stdout.close()
                mover.stderr.close()


class SilentController(unittest.TestCase):
    """A serial device where no controller answers: a pseudo-terminal that nobody serves."""

    def test_no_controller_within_seconds_and_nothing_moves(self) -> None:
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        work = private_folder("vorix-py-silent-")
        self.addCleanup(work.cleanup)
        stage = vorix.Stage(folder=work.name, device=os.ttyname(slave), program=VORIX_RUN)
        self.addCleanup(stage.close)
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
    """The way a call goes, with a stand-in vorix-run that serves as vorix-run --serve does and tells
    what it was given."""

    def setUp(self) -> None:
        work = private_folder("vorix-py-choose-")
        self.addCleanup(work.cleanup)
        self.folder = work.name
        self.program = os.path.join(self.folder, "fake-vorix-run")
        self.argv_file = os.path.join(self.folder, "argv")
        self.serve({"x": 1, "y": 2, "z": 3})
        runtime = os.path.join(self.folder, "runtime")
        # The runtime folder and its vorix folder are this user's alone: the module takes them as they
        # are, and never looks past them for a window of the user's.
        os.makedirs(os.path.join(runtime, "vorix"), 0o700)
        os.chmod(runtime, 0o700)
        saved = os.environ.get("XDG_RUNTIME_DIR")
        os.environ["XDG_RUNTIME_DIR"] = runtime
        self.addCleanup(lambda: os.environ.__setitem__("XDG_RUNTIME_DIR", saved) if saved is not None
                        else os.environ.pop("XDG_RUNTIME_DIR", None))
        self.socket = os.path.join(runtime, "vorix", "COM1.socket")

    def serve(self, answer: dict, lines: int = 1000) -> None:
        """The stand-in answers ``lines`` requests with ``answer`` (and the request's id), then ends."""
        write(self.program, f"""#!{sys.executable}
import json, sys
open({self.argv_file!r}, "w").write(json.dumps(sys.argv[1:]))
for _ in range({lines}):
    line = sys.stdin.readline()
    if not line:
        break
    request = json.loads(line)
    print(json.dumps({{"version": 1, "command": request["request"], "exit": 0, **{answer!r}, "id": request["id"]}}),
          flush=True)
print("vorix-run: the stand-in ends", file=sys.stderr)
sys.exit(6)
""")
        os.chmod(self.program, stat.S_IRWXU)

    def argv(self) -> list[str]:
        with open(self.argv_file) as file:
            return json.load(file)

    def test_a_socket_nobody_answers_sends_the_call_to_vorix_run_itself(self) -> None:
        import socket

        left = socket.socket(socket.AF_UNIX)
        left.bind(self.socket)  # a socket left by a window that ended: nothing listens
        left.close()
        stage = vorix.Stage("COM1", folder=self.folder, program=self.program)
        self.addCleanup(stage.close)
        with self.assertLogs("vorix", "INFO") as logged:
            self.assertEqual(stage.position(), (1, 2, 3))
        self.assertEqual(stage.last_route, "direct")
        self.assertIn("--serve", self.argv())
        self.assertTrue(any("directly" in line for line in logged.output), logged.output)
        self.assertIn("route='direct'", repr(stage))

    def test_what_vorix_run_answers_or_does_not(self) -> None:
        cases = [
            # (what, the stand-in's answer, requests it answers, the kind raised, exit status, words of the message)
            ("a line that is gone", {"exit": 6, "error": "the serial line to the controller is gone", "x": 5,
                                     "y": 0, "z": 0}, 1000, vorix.LineLostError, 6, "move: the serial line"),
            ("an end without an answer", {}, 0, vorix.VorixError, 6, "the stand-in ends"),
        ]
        for what, answer, lines, kind, status, words in cases:
            with self.subTest(what):
                self.serve(answer, lines)
                stage = vorix.Stage("COM1", via="direct", folder=self.folder, program=self.program)
                self.addCleanup(stage.close)
                with self.assertRaises(kind) as failed:
                    stage.move(1, 2, 3)
                self.assertEqual(failed.exception.exit_status, status)
                self.assertIn(words, failed.exception.message)
        self.assertIsInstance(vorix.LineLostError("gone", 6), vorix.NoControllerError)


if __name__ == "__main__":
    unittest.main()
