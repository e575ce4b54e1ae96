"""The module against a running window: ``vorix --simulate`` on the offscreen platform."""

from __future__ import annotations

import os
import signal
import subprocess
import threading
import time
import unittest

from support import (INTERRUPT_SENT, MOVE_SENT, VORIX_RUN, Window, interrupt_when, private_folder, start_mover,
                     trace_lines, trace_times, wait_for, write)

import vorix

# Safe travel on: X from -2000 to 1000 um.
SAFE_TRAVEL = "on 1\nX -2000 1000\nY -12700 12700\nZ -12700 12700\n"
FAR = 12000  # a move long enough to be cut short: 12 s at 1000 um/s, real time


class WindowRequests(unittest.TestCase):
    """Every request through the window, its answers and its failures."""

    @classmethod
    def setUpClass(cls) -> None:
        cls.window = Window(speed_factor=10.0)

    @classmethod
    def tearDownClass(cls) -> None:
        cls.window.close()

    def setUp(self) -> None:
        self.folder = private_folder("vorix-py-lists-")
        self.addCleanup(self.folder.cleanup)
        self.stage = vorix.Stage("COM1", simulate=True, timeout=60)
        self.addCleanup(self.stage.close)
        self.stage.move(0, 0, 0)

    def test_moves_and_queries_go_through_the_window(self) -> None:
        self.assertEqual(self.stage.move(300, -200, 100), vorix.Position(300, -200, 100))
        self.assertEqual(self.stage.last_route, "window")
        self.assertEqual(self.stage.step("z", -25), (300, -200, 75))
        self.assertEqual(self.stage.goto(1), (100, 200, -300))
        self.assertEqual(self.stage.goto("home"), (0, 0, 0))
        self.assertEqual(self.stage.velocity(500, high=True), vorix.Velocity(500, True))
        status = self.stage.status()
        self.assertEqual(len(status.values), 19)
        self.assertTrue(status.line.startswith("Status, "), status.line)
        self.assertEqual(status.word_30, status.values[18])
        self.assertEqual(self.stage.halt(), (0, 0, 0))
        self.assertEqual(self.stage.position(), (0, 0, 0))

    def test_only_a_simulated_stage_reaches_a_simulated_window(self) -> None:
        self.stage.position()
        self.assertTrue(self.stage.last_simulated)
        self.stage.close()
        with self.assertRaises(vorix.NoControllerError) as missing:
            vorix.Stage("COM1", via="window").position()
        self.assertEqual(missing.exception.exit_status, 4)

    def test_lists_and_programs_named_relative_to_the_script(self) -> None:
        here = os.getcwd()
        os.chdir(self.folder.name)
        self.addCleanup(os.chdir, here)
        write("two.dat", "Move, 10, 0, 0\r\nMove, 20, 5, 0\r\n")
        write("pause.dat", "Move, 1, 0, 0\r\nPause \r\nMove, 2, 0, 0\r\n")
        self.assertEqual(self.stage.run("two.dat", loop=2), vorix.RunResult(4, 2, vorix.Position(20, 5, 0)))
        self.assertEqual(self.stage.run("pause.dat", on_pause="continue").position, (2, 0, 0))
        with self.assertRaises(vorix.HaltedAtPauseError) as halted:
            self.stage.run("pause.dat")
        self.assertEqual((halted.exception.exit_status, halted.exception.position), (7, (1, 0, 0)))
        self.assertEqual(self.stage.download(4, "two.dat").steps, 2)
        copy = self.stage.upload(4, "copy.dat")
        self.assertEqual(copy.file, os.path.join(self.folder.name, "copy.dat"))
        with open("copy.dat") as file:
            self.assertIn("20, 5, 0", file.read())
        self.stage.move(0, 0, 0)
        self.assertEqual(self.stage.execute(4), (20, 5, 0))
        with self.assertRaises(vorix.EmptySlotError):
            self.stage.execute(9)

    def test_each_failure_raises_its_kind(self) -> None:
        cases = [
            # (what, call, kind, exit status)
            ("a missing list", lambda: self.stage.run(os.path.join(self.folder.name, "none.dat")),
             vorix.FileProblemError, 3),
            ("a velocity the controller cannot take", lambda: self.stage.velocity(7000), vorix.BadRequestError, 2),
            ("a slot beyond 10", lambda: self.stage.execute(11), vorix.BadRequestError, 2),
            ("a target that is not whole", lambda: self.stage.move(0.5, 0, 0), vorix.BadRequestError, 2),
        ]
        for what, call, kind, status in cases:
            with self.subTest(what):
                with self.assertRaises(kind) as raised:
                    call()
                self.assertEqual(raised.exception.exit_status, status, raised.exception)
                self.assertIsInstance(raised.exception, vorix.VorixError)
        self.assertEqual(self.stage.position(), (0, 0, 0))

    def test_a_new_stage_takes_over_and_another_process_is_told_busy(self) -> None:
        self.stage.position()

        def other_process() -> subprocess.CompletedProcess:
            return subprocess.run([VORIX_RUN, "--json", "--simulate", "position"], cwd=self.window.work.name,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=60)

        # A notebook's cell run again: the new stage takes the connection, the old one says so if used.
        again = vorix.Stage("COM1", simulate=True, timeout=60)
        self.addCleanup(again.close)
        self.assertEqual(again.position(), (0, 0, 0))
        with self.assertRaises(vorix.StageReplacedError):
            self.stage.position()
        self.assertIn("replaced", repr(self.stage))
        # Another process is refused while the stage holds the connection, and taken once it is closed.
        self.assertEqual(other_process().returncode, 11)
        again.close()
        self.assertEqual(other_process().returncode, 0)

    def test_calls_from_several_threads_each_get_their_own_answer(self) -> None:
        answers: dict[int, list] = {}

        def walk(n: int) -> None:
            answers[n] = [self.stage.step("y", 1) for _ in range(3)]

        threads = [threading.Thread(target=walk, args=(n,), daemon=True) for n in range(3)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(60)
            self.assertFalse(thread.is_alive(), "a thread hangs")
        self.assertEqual(self.stage.position(), (0, 9, 0))
        for positions in answers.values():
            self.assertEqual([p.y for p in positions], sorted(p.y for p in positions))

    def test_halt_from_another_thread_stops_the_move_at_once(self) -> None:
        before = self.window.moves_sent()
        outcome: dict = {}

        def move() -> None:
            try:
                self.stage.move(FAR, 0, 0)
            except vorix.VorixError as error:
                outcome["error"] = error

        mover = threading.Thread(target=move, daemon=True)
        mover.start()
        wait_for("the move on the wire", lambda: self.window.moves_sent() > before)
        time.sleep(0.2)
        asked = time.monotonic()
        halted = self.stage.halt()
        self.assertLess(time.monotonic() - asked, 3.0, "the halt waited behind the move")
        mover.join(30)
        self.assertIsInstance(outcome.get("error"), vorix.StoppedError)
        self.assertTrue(0 < halted.x < FAR, halted)
        lines = trace_lines(self.window.trace)
        last_move = max(i for i, line in enumerate(lines) if MOVE_SENT.match(line))
        self.assertIn(INTERRUPT_SENT, lines[last_move:])
        self.assertEqual(self.stage.position(), halted)

    def test_the_stage_halts_when_python_ends(self) -> None:
        self.stage.close()
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGKILL):
            with self.subTest(signal.Signals(number).name):
                halts = len(trace_times(self.window.trace, INTERRUPT_SENT))
                moves = self.window.moves_sent()
                mover = start_mover({"port": "COM1", "simulate": True}, self.window.work.name)
                self.assertEqual(mover.stdout.readline().strip(), b"ready", "the script did not start its stage")
                wait_for("the move on the wire", lambda: self.window.moves_sent() > moves)
                time.sleep(0.2)
                ended = time.time()
                mover.send_signal(number)
                mover.wait(30)
                mover.stdout.close()
                mover.stderr.close()
                halted = wait_for("the interrupt on the wire",
                                  lambda: trace_times(self.window.trace, INTERRUPT_SENT)[halts:], 10)
                self.assertLess(halted[0] - ended, 1.0)
                # Back at the start for the next case, once the window has finished with the script.
                wait_for("the window free again", lambda: self._home())

    def _home(self) -> bool:
        try:
            with vorix.Stage("COM1", simulate=True, timeout=60) as stage:
                stage.move(0, 0, 0)
            return True
        except vorix.BusyError:
            return False

    def test_ctrl_c_during_a_move_halts_the_stage_and_tells_where(self) -> None:
        before = self.window.moves_sent()
        interrupt_when(lambda: self.window.moves_sent() > before, after=0.2)
        with self.assertRaises(vorix.Interrupted) as interrupted:
            try:
                self.stage.move(FAR, 0, 0)
            except vorix.Interrupted:
                raise
            except KeyboardInterrupt:
                self.fail("the interrupt went on without a word of the stage")
        stopped = interrupted.exception.position
        self.assertIsNotNone(stopped, "the interrupt did not say where the stage stopped")
        self.assertTrue(0 < stopped.x < FAR, stopped)
        self.assertIsInstance(interrupted.exception, KeyboardInterrupt)
        lines = trace_lines(self.window.trace)
        last_move = max(i for i, line in enumerate(lines) if MOVE_SENT.match(line))
        self.assertIn(INTERRUPT_SENT, lines[last_move:], "no interrupt went to the controller after the move")
        self.assertEqual(self.stage.position(), stopped)

    def test_a_time_out_stops_the_stage(self) -> None:
        with self.assertRaises(vorix.NoControllerError) as timed_out:
            self.stage.move(FAR, 0, 0, timeout=0.3)
        self.assertEqual(timed_out.exception.exit_status, 5)
        stopped = timed_out.exception.position
        self.assertTrue(stopped is not None and 0 <= stopped.x < FAR, stopped)
        self.assertEqual(self.stage.position(), stopped)


class WindowSafeTravel(unittest.TestCase):
    """A window whose safe travel is on."""

    def test_a_target_outside_is_refused_and_nothing_moves(self) -> None:
        window = Window(speed_factor=50.0, safe_travel=SAFE_TRAVEL)
        self.addCleanup(window.close)
        with vorix.Stage("COM1", simulate=True, timeout=60) as stage:
            stage.move(500, 0, 0)
            moves = window.moves_sent()
            with self.assertRaises(vorix.SafeTravelError) as refused:
                stage.move(1500, 0, 0)
            self.assertEqual((refused.exception.exit_status, refused.exception.position), (10, (500, 0, 0)))
            self.assertEqual(window.moves_sent(), moves)
            self.assertEqual(stage.position(), (500, 0, 0))


class WindowClosedDuringAMove(unittest.TestCase):
    """The window's user ends a script's move: the window closes (as on SIGTERM) during it."""

    def test_the_script_is_told_stopped_and_where(self) -> None:
        window = Window(speed_factor=10.0)
        self.addCleanup(window.close)
        stage = vorix.Stage("COM1", simulate=True, timeout=60)
        self.addCleanup(stage.close)
        stage.position()

        def close_during_the_move() -> None:
            wait_for("the script's move on the wire", lambda: window.moves_sent() > 0)
            window.process.send_signal(signal.SIGTERM)

        closer = threading.Thread(target=close_during_the_move, daemon=True)
        closer.start()
        with self.assertRaises(vorix.StoppedError) as stopped:
            stage.move(FAR, 0, 0)
        closer.join(30)
        self.assertEqual(stopped.exception.exit_status, 130)
        self.assertEqual(stopped.exception.message, "move: the window was closed")
        self.assertTrue(stopped.exception.position is not None and 0 <= stopped.exception.position.x < FAR)
        self.assertIn(INTERRUPT_SENT, trace_lines(window.trace))
        # The stage went through the window: with the window gone it says so, and never goes on through
        # a vorix-run of its own (on a fresh simulated controller) without being told.
        window.process.wait(30)
        with self.assertRaises(vorix.NoControllerError) as gone:
            stage.position()
        self.assertEqual(gone.exception.exit_status, 4)
        self.assertIn("make a new Stage", gone.exception.message)
        self.assertEqual(stage.last_route, "window")


class ForcedWays(unittest.TestCase):
    """A stage forced through the window with no window there."""

    def test_no_window_is_no_controller(self) -> None:
        runtime = private_folder("vorix-py-runtime-")
        self.addCleanup(runtime.cleanup)
        saved = os.environ.get("XDG_RUNTIME_DIR")
        os.environ["XDG_RUNTIME_DIR"] = runtime.name
        self.addCleanup(lambda: os.environ.__setitem__("XDG_RUNTIME_DIR", saved) if saved is not None
                        else os.environ.pop("XDG_RUNTIME_DIR", None))
        os.mkdir(os.path.join(runtime.name, "vorix"), 0o700)
        with self.assertRaises(vorix.NoControllerError) as missing:
            vorix.Stage("COM1", via="window").position()
        self.assertEqual(missing.exception.exit_status, 4)


if __name__ == "__main__":
    unittest.main()
