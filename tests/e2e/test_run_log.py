"""The nightly log: `dvu MAINT` and `d_echo ALL` on the demo board, run as cron runs them."""
import collections
import os
import re
import subprocess
import tempfile
import unittest

import fcntl
import select
import signal
import time

from dravelon import echo
from dravelon.board import Board, build_dir
from mkboard import make_board

OPENING = re.compile(r"^(dvu MAINT|d_echo ALL) - \d{4}-\d\d-\d\d \d\d:\d\d:\d\d - board (/.*)$")
CLOSING = re.compile(r"^(dvu MAINT|d_echo ALL) - errorlevel 0 - \d+\.\d s$")


class NightlyLogTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.board = make_board(cls.tmp.name, scale="demo", log=lambda *a: None)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def log(self, program, word):
        result = self.board.run(program, word)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.log.decode("utf-8").splitlines()
        opening, closing = OPENING.match(lines[0]), CLOSING.match(lines[-1])
        self.assertTrue(opening, lines[0])
        self.assertEqual(opening.group(2), os.path.realpath(self.board.home))
        self.assertTrue(closing, lines[-1])
        self.assertNotIn("\x1b", result.log.decode("utf-8"))
        return lines

    def test_maint_log_is_short_and_holds_each_finished_piece_once(self):
        lines = self.log("dvu", "MAINT")
        self.assertLessEqual(len(lines), 80, "\n".join(lines))
        # Each counter once, in its last form; TOP's four tables once, whole, with no empty place.
        for keyword in ("ONETIME", "ZEROUSER", "NAMEFIX", "BDAY", "TOP"):
            counters = [line for line in lines if line.startswith(keyword + ": Reading User [")]
            self.assertEqual(len(counters), 1, (keyword, counters))
        self.assertEqual([line for line in lines if line.startswith("Top ")],
                         ["Top U/L                                 Top Posters",
                          "Top D/L                                 Top PCR"])
        places = [line for line in lines if re.match(r"^[1-5]\.  ", line)]
        self.assertEqual([line[:2] for line in places], ["1.", "2.", "3.", "4.", "5."] * 2)
        self.assertTrue(all(re.match(r"^[1-5]\.  \S.*\d+k +[1-5]\.  \S.*\d+%?$", line) for line in places), places)
        self.assertFalse([line for line in lines if "Nobody" in line])
        # Each deletion once, the count found before the list and the count deleted after it.
        found = lines.index(next(line for line in lines if re.match(r"^DELEMAIL: \d+ piece\(s\) of mail found\.$", line)))
        deleted = [k for k, line in enumerate(lines) if line.startswith("* Deleting #")]
        total = next(line for line in lines if line.startswith("DELEMAIL: Deleted "))
        self.assertEqual(len(deleted), int(re.search(r"\d+", total).group(0)))
        self.assertTrue(found < deleted[0] and deleted[-1] < lines.index(total))
        self.assertEqual(len(set(lines[k] for k in deleted)), len(deleted))
        # Nothing else twice but the countdowns and the banner that the menu window shows anew.
        repeated = {line for line, n in collections.Counter(lines).items() if n > 1 and line}
        self.assertLessEqual(repeated, {"Pausing [4]", lines[2]}, repeated)

    def test_all_log_gives_one_line_per_board_and_step(self):
        lines = self.log("d_echo", "ALL")
        self.assertLessEqual(len(lines), 40, "\n".join(lines))
        steps = ["   Scanning for inbound messages . . .", "   Scanning for outbound messages . . .",
                 "   Purging old messages & resetting 1.MSG . . .", "   Resetting HiWater marks . . ."]
        ends = [r"^   Inbound - \[\d+\] : Echo$", r"^   Outbound - \[\d+\] : Echo$",
                r"^   Resetting HiWater marks", r"^   Running post-processing command"]
        for step, end in zip(steps, ends):
            start = lines.index(step) + 1
            stop = next(k for k in range(start, len(lines)) if re.match(end, lines[k]))
            boards = [re.match(r"^   (\S.*? #\d+)", line).group(1) for line in lines[start:stop]]
            self.assertEqual(boards, ["Fido Chat #1", "Tech Echo #3"], (step, lines[start:stop]))
        tossed = [line for line in lines if line.startswith("   Fido Chat #1 - Message: ")]
        self.assertEqual(len(tossed), 1)
        self.assertRegex(tossed[0], r"Message: \d+$")

    def test_a_run_given_up_at_the_busy_flag_still_closes_its_log(self):
        flag = os.path.join(self.board.home, "BUSY.FLG")
        open(flag, "w").close()
        try:
            for program, word in (("dvu", "ZEROUSER"), ("d_echo", "TOSS")):
                env = self.board.env(DRAVELON_BUSY_FLAG="C:\\BBS\\BUSY.FLG", DRAVELON_BUSY_WAIT="0")
                result = self.board.run(program, word, env=env)
                self.assertEqual(result.returncode, 1, result.stderr)
                lines = result.log.decode("utf-8").splitlines()
                self.assertRegex(lines[-1], r"^%s %s - errorlevel 1 - \d+\.\d s$" % (program, word), lines)
                self.assertEqual(len([line for line in lines if " - errorlevel " in line]), 1, lines)
                # A log taking both streams gives the report before the closing line.
                both = subprocess.run([os.path.join(build_dir(), program), word], stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, cwd=self.board.home,
                                      env=env).stdout
                last = both.decode("utf-8").splitlines()[-2:]
                self.assertTrue(last[0].startswith(program + ": The board stayed busy"), last)
        finally:
            os.remove(flag)



def sleeping(pid):
    """True while the process waits in a sleep (the sharing retry's pause between tries)."""
    with open("/proc/%d/wchan" % pid) as f:
        return "nanosleep" in f.read()


def waiting_for_input(pid):
    """True while the process waits in poll for its standard input."""
    with open("/proc/%d/wchan" % pid) as f:
        return "poll" in f.read()


def wait_until(condition, what, timeout=60):
    """Polls for a state only the program can bring about."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.01)


class BriefLogTest(unittest.TestCase):
    """DRAVELON_TRANSCRIPT=brief: the opening and closing lines, a line for each function or board
    that did something, and every failure."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def brief(self, board, *command, both=False):
        env = board.env(DRAVELON_TRANSCRIPT="brief")
        result = subprocess.run([os.path.join(build_dir(), command[0]), *command[1:]], cwd=board.home, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT if both else subprocess.PIPE, timeout=120)
        return result.returncode, result.stdout.decode("utf-8").splitlines(), (result.stderr or b"").decode()

    def test_a_night_of_maint_and_an_idle_all(self):
        board = make_board(self.tmp.name, scale="demo", log=lambda *a: None)
        status, lines, errors = self.brief(board, "dvu", "MAINT")
        self.assertEqual((status, errors), (0, ""))
        self.assertLessEqual(len(lines), 12, lines)
        self.assertRegex(lines[0], r"^dvu MAINT - \d{4}-\d\d-\d\d \d\d:\d\d:\d\d - board /")
        self.assertRegex(lines[-1], r"^dvu MAINT - errorlevel 0 - \d+\.\d s$")
        self.assertEqual([line.split(":")[0] for line in lines[1:-1]],
                         ["FSORT", "ONETIME", "ZEROUSER", "NAMEFIX", "DELEMAIL", "BDAY", "TOP"])
        self.assertRegex(lines[3], r"^ZEROUSER: \* \d+ record\(s\) purged\.$")
        # The first ALL tosses the demo's stored messages: one line per board that did something.
        status, lines, errors = self.brief(board, "d_echo", "ALL", "-S")
        self.assertEqual(status, 0, errors)
        self.assertTrue(lines[1:-1], lines)
        self.assertTrue(all(re.match(r"^   \S.* #\d+ ?- Message: \d+$", line) for line in lines[1:-1]), lines)
        # With nothing left to do, one line in all.
        status, lines, errors = self.brief(board, "d_echo", "ALL", "-S")
        self.assertEqual(status, 0, errors)
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], r"^d_echo ALL -S - \d{4}-\d\d-\d\d \d\d:\d\d:\d\d - board /.* - "
                                   r"errorlevel 0 - \d+\.\d s$")

    def test_each_failure_is_in_the_log_once(self):
        board = Board(self.tmp.name)   # no user file: ONETIME cannot open it
        report = "dvu: USERS.DAT: cannot open %s: no such file (DOS error 2)" % board.path("DATA", "USERS.DAT")
        status, lines, errors = self.brief(board, "dvu", "ONETIME")
        self.assertEqual(status, 1)
        self.assertEqual(errors, report + "\n")
        self.assertEqual(len(lines), 3, lines)
        self.assertEqual(lines[1], report)
        self.assertRegex(lines[2], r"^dvu ONETIME - errorlevel 1 - ")
        # One log taking both streams has the report once, after the opening line.
        status, lines, _ = self.brief(board, "dvu", "ONETIME", both=True)
        self.assertEqual(status, 1)
        self.assertEqual(lines[1:2] + [len(lines)], [report, 3], lines)


class RunEndTest(unittest.TestCase):
    """The last line of a run ended by a signal, what a sharing retry waited for, the screen before
    a key wait, and Ctrl+C while a processor command runs."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def start(self, board, *command, **popen):
        return subprocess.Popen([os.path.join(build_dir(), command[0]), *command[1:]], cwd=board.home,
                                env=board.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, **popen)

    def read_until(self, stream, text, timeout=60):
        out = b""
        deadline = time.monotonic() + timeout
        while text not in out:
            ready, _, _ = select.select([stream], [], [], max(0.0, deadline - time.monotonic()))
            self.assertTrue(ready, "timed out waiting for %r in %r" % (text, out))
            chunk = os.read(stream.fileno(), 65536)
            self.assertTrue(chunk, "the output ended before %r: %r" % (text, out))
            out += chunk
        return out

    def test_the_menu_shows_before_its_key_wait_and_a_signal_closes_the_log(self):
        board = make_board(self.tmp.name, scale="demo", log=lambda *a: None)
        process = self.start(board, "dvu", stdin=subprocess.PIPE)
        try:
            shown = self.read_until(process.stdout, "Command line parameters".encode())
            self.assertIn(b"File base sorter", shown)
            process.send_signal(signal.SIGTERM)
            rest = process.stdout.read()
        finally:
            process.stdin.close()
            status = process.wait(timeout=60)
            process.stdout.close()
            process.stderr.close()
        self.assertEqual(status, -signal.SIGTERM)
        lines = (shown + rest).decode("utf-8").splitlines()
        self.assertRegex(lines[-1], r"^dvu - ended by SIGTERM - errorlevel 143 - \d+\.\d s$")
        self.assertEqual(len([line for line in lines if " - errorlevel " in line]), 1, lines)

    def test_a_brief_log_ended_by_a_signal_has_its_first_and_last_line(self):
        board = make_board(self.tmp.name, scale="demo", log=lambda *a: None)
        process = subprocess.Popen([os.path.join(build_dir(), "dvu")], cwd=board.home,
                                   env=board.env(DRAVELON_TRANSCRIPT="brief"), stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            wait_until(lambda: waiting_for_input(process.pid), "the menu's key wait")
            process.send_signal(signal.SIGTERM)
            out, err = process.communicate(timeout=60)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        self.assertEqual(process.returncode, -signal.SIGTERM)
        lines = out.decode("utf-8").splitlines()
        self.assertEqual(len(lines), 2, lines)
        self.assertRegex(lines[0], r"^dvu - \d{4}-\d\d-\d\d \d\d:\d\d:\d\d - board /")
        self.assertRegex(lines[1], r"^dvu - ended by SIGTERM - errorlevel 143 - \d+\.\d s$")

    def test_a_sharing_retry_that_succeeds_leaves_one_line(self):
        board = echo.echo_board(self.tmp.name)
        echo.write_stored(board.mail("FCHAT"), 2, echo.stored_message("A", "B", "waited", b"x\r"))
        index = board.path("MSGS", "FCHAT.MIX")
        with open(index, "wb") as f:
            f.write(bytes(26 * 100))
        held = open(index, "rb+")
        fcntl.flock(held, fcntl.LOCK_EX)
        process = self.start(board, "d_echo", "toss", "-s", stdin=subprocess.DEVNULL)
        try:
            # The retry waits between its tries; then the lock is let go.
            wait_until(lambda: sleeping(process.pid), "the sharing retry")
        finally:
            held.close()
        out, err = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 0, out + err)
        waited = [line for line in out.decode("utf-8").splitlines() if "File sharing" in line]
        self.assertEqual(len(waited), 1, out)
        self.assertRegex(waited[0], r"^   File sharing: waited \d+\.\d s \(\d+ tries\) for another program to "
                                    r"let board FCHAT go$")

    def test_a_signal_during_a_sharing_retry_keeps_every_line_shown_before_it(self):
        board = echo.echo_board(self.tmp.name)
        echo.write_stored(board.mail("FCHAT"), 2, echo.stored_message("A", "B", "waited", b"x\r"))
        index = board.path("MSGS", "FCHAT.MIX")
        with open(index, "wb") as f:
            f.write(bytes(26 * 100))
        with open(index, "rb+") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            process = self.start(board, "d_echo", "toss", "-s", stdin=subprocess.DEVNULL)
            wait_until(lambda: sleeping(process.pid), "the sharing retry")
            process.send_signal(signal.SIGTERM)
            out, err = process.communicate(timeout=60)
        self.assertEqual(process.returncode, -signal.SIGTERM, err)
        lines = out.decode("utf-8").splitlines()
        self.assertRegex(lines[0], r"^d_echo toss -s - \d{4}-\d\d-\d\d \d\d:\d\d:\d\d - board /")
        self.assertRegex(lines[-1], r"^d_echo toss -s - ended by SIGTERM - errorlevel 143 - \d+\.\d s$")
        self.assertTrue([line for line in lines[1:-1] if "FCHAT" in line], lines)
        shown = [line for line in lines if line]
        self.assertEqual(len(shown), len(set(shown)), lines)

    def test_ctrl_c_during_a_processor_command_ends_the_run(self):
        board = echo.echo_board(self.tmp.name)
        with open(os.path.join(board.home, "wait.sh"), "w") as f:
            f.write("touch started\nwhile true; do sleep 0.05; done\n")
        echo.write_network(board, pre="sh wait.sh", log="")
        process = self.start(board, "d_echo", "all", stdin=subprocess.DEVNULL, start_new_session=True)
        wait_until(lambda: os.path.exists(os.path.join(board.home, "started")), "the pre-processor command")
        os.killpg(process.pid, signal.SIGINT)   # Ctrl+C: the whole process group
        out, _ = process.communicate(timeout=60)
        self.assertEqual(process.returncode, -signal.SIGINT)
        lines = out.decode("utf-8").splitlines()
        self.assertRegex(lines[-1], r"^d_echo all - ended by SIGINT - errorlevel 130 - ")
        self.assertFalse([line for line in lines if "Scanning" in line], "the run went no further")


if __name__ == "__main__":
    unittest.main()
