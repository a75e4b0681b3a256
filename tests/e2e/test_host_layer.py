"""The host layer as a sysop meets it through the three programs: how they are started (streams,
drives, paths), and what they leave on the board's disk."""
import fcntl
import os
import resource
import shutil
import signal
import subprocess
import tempfile
import unittest

from dravelon import faketime
from dravelon.board import Board, build_dir, file_bytes
from dravelon.messages import Message, user_index, write_base
from dravelon.oneliners import read_rumors, write_rumors
from mkboard import make_board
from shell_pane import Tmux

CLOCK = "2026-12-21 12:00:00"   # frozen, so that two runs write the same stamps


def child_of(pid):
    """The process whose parent is pid (the program that a shell runs)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            return int(entry)
    raise AssertionError("process %d has no child" % pid)


def read_until(stream, text):
    """What the program wrote up to and including the first write that holds text."""
    shown = b""
    while text not in shown:
        data = os.read(stream.fileno(), 65536)
        if not data:
            raise AssertionError("%r never written; the program wrote:\n%s" % (text, shown.decode()))
        shown += data
    return shown


def run(board, program, args, streams):
    """Runs the program on the board under a frozen clock; streams "closed" closes its standard
    input, output and error before it starts, "null" gives it /dev/null for all three."""
    redirect = "<&- >&- 2>&-" if streams == "closed" else "</dev/null >/dev/null 2>/dev/null"
    command = ["sh", "-c", 'exec "$0" "$@" ' + redirect, os.path.join(build_dir(), program), *args]
    return subprocess.run(command, cwd=board.home, env=faketime.environment(board.env(), CLOCK, frozen=True),
                          timeout=120).returncode


class StandardStreams(unittest.TestCase):
    def test_closed_standard_streams_leave_the_board_as_a_run_into_dev_null_does(self):
        # With its output closed, the first file a program opened took the number of standard
        # output, and the transcript was written into USERS.DAT or MBOARDS.DAT.
        for program, args in (("dvu", ["MAINT"]), ("d_echo", ["ALL"]), ("torvanic", ["ACTIONS.TXT"])):
            with self.subTest(program=program), tempfile.TemporaryDirectory() as tmp:
                boards = [make_board(os.path.join(tmp, name), log=lambda *_: None) for name in ("null", "closed")]
                statuses = [run(board, program, args, streams)
                            for board, streams in zip(boards, ("null", "closed"))]
                self.assertEqual(statuses, [0, 0])
                quiet, closed = (file_bytes(board.root) for board in boards)
                self.assertEqual(sorted(closed), sorted(quiet))
                for name in quiet:
                    self.assertEqual(closed[name], quiet[name], name)


class Signals(unittest.TestCase):
    def test_a_signal_ignored_at_the_start_stays_ignored(self):
        # nohup ignores SIGHUP, a script's background job SIGINT: the programs caught them
        # anyway, and a hang-up ended a run started with nohup.
        for number in (signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=number.name), tempfile.TemporaryDirectory() as tmp:
                board = make_board(tmp, log=lambda *_: None)
                with open(board.path("MSGS", "FCHAT.MIX"), "rb") as held:
                    fcntl.flock(held, fcntl.LOCK_SH)   # d_echo waits through its sharing retry
                    program = subprocess.Popen(
                        [os.path.join(build_dir(), "d_echo"), "TOSS"], cwd=board.home, env=board.env(),
                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                        preexec_fn=lambda: signal.signal(number, signal.SIG_IGN))
                    shown = read_until(program.stdout, b"Fido Chat")   # its board: the retry is next
                    program.send_signal(number)
                    out = (shown + program.communicate(timeout=60)[0]).decode()
                self.assertEqual(program.returncode, 1)
                self.assertIn("*** FCHAT.MIX was not able to be opened.", out)

    def test_a_file_grown_past_the_size_limit_is_write_failure_101(self):
        # SIGXFSZ ended the program at once, with no report and its half-written index beside.
        with tempfile.TemporaryDirectory() as tmp:
            board = make_board(tmp, log=lambda *_: None)
            before = sorted(os.listdir(board.path("DATA")))
            with open(board.path("DATA", "USERS.IDX"), "rb") as f:
                index = f.read()
            limit = 1024   # below the size of the rebuilt index
            result = subprocess.run([os.path.join(build_dir(), "dvu"), "NAMEFIX"], cwd=board.home, env=board.env(),
                                    stdin=subprocess.DEVNULL, capture_output=True,
                                    preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
            self.assertEqual(result.returncode, 1)
            self.assertIn("Dravelon Utilities - Critical Runtime Error (#101)", result.stdout.decode())
            self.assertEqual(sorted(os.listdir(board.path("DATA"))), before)
            with open(board.path("DATA", "USERS.IDX"), "rb") as f:
                self.assertEqual(f.read(), index)


@unittest.skipUnless(shutil.which("tmux"), "tmux missing")
class SignalsOnATerminal(unittest.TestCase):
    def test_any_signal_that_ends_the_program_puts_the_terminal_back(self):
        # SIGUSR1 or a fault ended the program with the terminal raw and on the alternate screen.
        with tempfile.TemporaryDirectory() as tmp:
            board = make_board(tmp, log=lambda *_: None)
            pane = Tmux()
            self.addCleanup(pane.close)
            pane.wait_for_prompt()
            before = pane.stty()
            shell = pane.tmux("display-message", "-p", "#{pane_pid}").strip()
            for number in (signal.SIGUSR1, signal.SIGSEGV):
                pane.type("echo marker-%d; cd %s && DRAVELON_DRIVE_C=%s DBBS='C:\\BBS' %s; echo status=$?"
                          % (number, board.home, board.root, os.path.join(build_dir(), "dvu")))
                pane.wait_for("Q.  Quit")
                dvu = child_of(int(shell))
                os.kill(dvu, number)
                shown = pane.wait_for_line("status=%d" % (128 + number))
                self.assertIn("marker-%d" % number, shown)
                self.assertNotIn("Quit", shown)
                self.assertEqual(pane.stty(), before)
                pane.clear()


class Transcript(unittest.TestCase):
    def test_lines_wrapped_on_the_bottom_row_of_a_scrolling_window_stay_whole(self):
        # The wrap scrolls the window and the cursor stays on its bottom row: the rest of the
        # line was written over the start of the same transcript line.
        with tempfile.TemporaryDirectory() as tmp:
            board = Board(tmp)
            with open(board.path("DATA", "USERS.IDX"), "wb") as f:
                f.write(user_index(["Somebody Else"]))
            write_base(board.path("MSGS"), "EMAIL",
                       [Message("Sender With A Rather Long Name %02d" % k, "Recipient With A Long Name Too %02d" % k)
                        for k in range(30)])
            lines = board.run("dvu", "DELEMAIL").stdout.decode().splitlines()
            for k in range(30):
                line = "* Deleting #%d - From: Sender With A Rather Long Name %02d  To: Recipient With A Long Name Too %02d" \
                    % (k + 1, k, k)
                first, rest = line[:78].rstrip(), line[78:]   # the window is 78 columns wide
                self.assertIn(first, lines)
                self.assertEqual(lines[lines.index(first) + 1], rest)


@unittest.skipUnless(shutil.which("tmux"), "tmux missing")
class TerminalKeys(unittest.TestCase):
    def test_a_lone_esc_is_taken_at_once_while_faketime_holds_the_clock(self):
        # The escape timeout was measured on the clock that faketime stops: Esc then waited
        # for the next key, which it let through as a command of its own.
        with tempfile.TemporaryDirectory() as tmp:
            board = Board(tmp)
            write_rumors(board, ["First oneliner", "Second oneliner"])
            before = read_rumors(board)
            pane = Tmux()
            self.addCleanup(pane.close)
            pane.wait_for_prompt()
            pane.type("cd %s && DRAVELON_DRIVE_C=%s DBBS='C:\\BBS' %s%s 1EDIT; echo status=$?"
                      % (board.home, board.root, faketime.shell_prefix(CLOCK, frozen=True),
                         os.path.join(build_dir(), "dvu")))
            pane.wait_for("1 out of 2")
            pane.keys("E")
            pane.wait_for("Editing oneliner #1")
            pane.keys("Escape")
            pane.wait_for("1 out of 2", timeout=3)
            pane.keys("q")
            pane.wait_for_line("status=0")
            self.assertEqual(read_rumors(board), before)


if __name__ == "__main__":
    unittest.main()
