"""SIGINT, SIGTERM and SIGHUP on a terminal: the programs put the terminal back as they found it
(its settings, the main screen, the cursor), end by the signal as an interrupted program does,
and a batch that ran them stops at Ctrl+C."""
import fcntl
import os
import random
import re
import select
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unittest

import pyte

import invariants as inv
from dravelon import echo, files, messages
from dravelon.board import Board, build_dir

SIGNALS = (("INT", signal.SIGINT), ("TERM", signal.SIGTERM), ("HUP", signal.SIGHUP))


def default_signals():
    """In the child: the signals taken as they come by default. A test run from nohup or as a
    background job would hand SIGHUP or SIGINT on ignored, and the programs keep them so."""
    for _, number in SIGNALS:
        signal.signal(number, signal.SIG_DFL)


class Terminal:
    """A pseudo terminal of 80 x 25 with a program on it as the session's foreground job."""

    def __init__(self, board, argv):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.settings = termios.tcgetattr(self.slave)
        self.output = b""
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)

        def controlling_terminal():
            default_signals()
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen(argv, stdin=self.slave, stdout=self.slave, stderr=self.slave, cwd=board.home,
                                     env=board.env(TERM="xterm"), preexec_fn=controlling_terminal)

    def read(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], 0.02)
            if ready:
                data = os.read(self.master, 65536)
                self.output += data
                self.stream.feed(data)

    def wait_for(self, condition, what, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return
            self.read(0.02)
        raise AssertionError("%s never came; the screen shows:\n%s" % (what, self.shown()))

    def shown(self):
        return "\n".join(self.screen.display)

    def raw(self):
        return termios.tcgetattr(self.slave) != self.settings

    def interrupt(self, signal_number):
        """Ctrl+C typed at the keyboard for SIGINT; the others sent to the program."""
        if signal_number == signal.SIGINT:
            os.write(self.master, b"\x03")
        else:
            self.proc.send_signal(signal_number)

    def finish(self):
        try:
            self.proc.wait(timeout=10)
        finally:
            self.read(0.1)
        return self.proc.returncode

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)
        os.close(self.slave)


def last(data, sequence):
    return data.rfind(sequence)


class SignalCase(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="dravelon-signals-")
        self.addCleanup(tmp.cleanup)
        self.board = Board(tmp.name)

    def terminal(self, *argv):
        term = Terminal(self.board, list(argv))
        self.addCleanup(term.close)
        return term

    def assert_put_back(self, term):
        """The terminal's settings as before, the main screen shown again, cursor and autowrap on."""
        out = term.output
        self.assertEqual(termios.tcgetattr(term.slave), term.settings, "terminal settings")
        for on, off in ((b"\x1b[?1049l", b"\x1b[?1049h"), (b"\x1b[?25h", b"\x1b[?25l"), (b"\x1b[?7h", b"\x1b[?7l")):
            if last(out, off) >= 0:
                self.assertGreater(last(out, on), last(out, off), "%r not undone at the end" % off)


class DvuSignalTest(SignalCase):
    def test_menu_ends_by_the_signal_with_the_terminal_put_back(self):
        for name, number in SIGNALS:
            with self.subTest(signal=name):
                term = self.terminal(os.path.join(build_dir(), "dvu"))
                term.wait_for(lambda: term.raw() and "Quit" in term.shown(), "the menu waiting for a key")
                self.assertIn(b"\x1b[?1049h", term.output)
                term.interrupt(number)
                self.assertEqual(term.finish(), -number)
                self.assert_put_back(term)

    def test_countdown_ends_by_the_signal_with_the_terminal_put_back(self):
        # Without USERS.DAT, BDAY reports it and counts down five seconds.
        for name, number in SIGNALS:
            with self.subTest(signal=name):
                term = self.terminal(os.path.join(build_dir(), "dvu"), "bday")
                term.wait_for(lambda: "BDAY: Error opening USERS.DAT" in term.shown()
                              and re.search(r"Pausing \[\d\]", term.shown()), "the countdown")
                term.interrupt(number)
                self.assertEqual(term.finish(), -number)
                self.assert_put_back(term)

    def test_ctrl_c_stops_the_batch_that_runs_dvu(self):
        # bash waits for the program and stops the script only when the program died by SIGINT.
        term = self.terminal("/bin/bash", "-c", "%s; echo batch-went-on" % os.path.join(build_dir(), "dvu"))
        term.wait_for(lambda: term.raw() and "Quit" in term.shown(), "the menu waiting for a key")
        term.interrupt(signal.SIGINT)
        status = term.finish()
        self.assertNotIn(b"batch-went-on", term.output)
        self.assertNotEqual(status, 0)
        self.assert_put_back(term)


class HalfWrittenFileTest(SignalCase):
    def test_a_signal_while_a_listing_is_rewritten_leaves_the_old_or_new_file_and_nothing_beside(self):
        names = ["AREA%d" % k for k in range(1, 5)]
        rng = random.Random(11)
        files.write_bases(self.board, [files.base_record(n, n) for n in names])
        before = {}
        for name in names:
            entries = [files.random_entry(rng, s) for s in range(32767)]
            path = files.write_listing(self.board, name, files.listing(entries))
            before[path] = inv.read(path)
        folder = self.board.path("DATA")
        for name, number in SIGNALS:
            with self.subTest(signal=name):
                for _ in range(10):   # until the signal lands while a new listing is being written
                    for path in inv.leftover_replacements(folder):
                        os.remove(path)
                    for path, data in before.items():
                        with open(path, "wb") as f:
                            f.write(data)
                    proc = subprocess.Popen([os.path.join(build_dir(), "dvu"), "fsort"], cwd=self.board.home,
                                            env=self.board.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            preexec_fn=default_signals)
                    caught = False
                    while proc.poll() is None and not caught:
                        caught = bool(inv.leftover_replacements(folder))
                    proc.send_signal(number)
                    proc.wait()
                    if caught:
                        break
                self.assertTrue(caught, "no listing was caught half-written")
                self.assertEqual(proc.returncode, -number)
                self.assertEqual(inv.leftover_replacements(self.board.root), [], "half-written file left behind")
                for path, data in before.items():
                    inv.assert_listing_permutation(path, data, inv.read(path))


class EchoSignalTest(SignalCase):
    def test_sharing_retry_ends_by_the_signal_and_leaves_the_base_alone(self):
        echo.write_network(self.board)
        area = os.path.join(self.board.home, "MAIL", "FCHAT")
        echo.write_boards(self.board, [echo.board_record("Chat", "FCHAT", self.board.dos("MAIL", "FCHAT", ""))])
        echo.fill_toss_directory(area, 3, random.Random(1))
        index, brd = messages.write_base(self.board.path("MSGS"), "FCHAT", [messages.Message("A", "B")])
        mark = inv.read(os.path.join(area, "HI-WATER.MRK"))
        for name, number in SIGNALS:
            with self.subTest(signal=name), open(self.board.path("MSGS", "FCHAT.MIX"), "rb") as held:
                fcntl.flock(held, fcntl.LOCK_EX)   # another program holds the base
                term = self.terminal(os.path.join(build_dir(), "d_echo"), "toss", "-s")
                term.wait_for(lambda: "File sharing error.  Retrying: " in term.shown(), "the sharing retry")
                term.interrupt(number)
                self.assertEqual(term.finish(), -number)
                self.assert_put_back(term)
                self.assertEqual(echo.read_base(self.board.path("MSGS"), "FCHAT"), (index, brd))
                self.assertEqual(inv.read(os.path.join(area, "HI-WATER.MRK")), mark)


if __name__ == "__main__":
    unittest.main()
