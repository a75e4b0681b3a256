"""What a sysop finds outside the screen: each failure as one line on standard error (program,
DOS name, host path tried, cause, DOS error number), written after the screen is back on a
terminal; --help and --version anywhere; dvu with a read-only DRAVELON.CFG; and the owner of
the files that a root run creates."""
import fcntl
import os
import pty
import pwd
import select
import signal
import shutil
import subprocess
import tempfile
import unittest

from dravelon.board import Board, build_dir
from dravelon.echo import board_record, echo_board, write_boards
from dravelon.users import user_record, write_users

PROGRAMS = ["dvu", "d_echo", "torvanic"]


def report_lines(result):
    return result.stderr.decode("utf-8", errors="replace").splitlines()


class FailureReportTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def test_each_failure_kind_gives_its_screen_text_its_errorlevel_and_one_standard_line(self):
        # (name, set-up of the board, program and words, screen text, errorlevel, report line)
        def as_it_is(board):
            pass

        def missing_home(board):
            board.env_override = {"DBBS": "C:\\NOPE"}

        def short_config(board):
            with open(os.path.join(board.home, "DRAVELON.CFG"), "r+b") as f:
                f.truncate(100)

        def action_file_is_a_folder(board):
            os.makedirs(board.path("DATA", "ACTION.DAT"))
            with open(os.path.join(board.home, "IN.TXT"), "wb") as f:
                f.write(b"Hug\r\na\r\nb\r\nc\r\nd\r\n")

        def board_without_directory(board):
            write_boards(board, [board_record("Lost", "LOST", "")])

        cases = [
            ("missing user file", "plain", as_it_is, ["dvu", "onetime"], "ONETIME: Error opening USERS.DAT", 1,
             "dvu: USERS.DAT: cannot open {home}/DATA/USERS.DAT: no such file (DOS error 2)"),
            ("missing home", "plain", missing_home, ["dvu", "top"], "Error opening DRAVELON.CFG", 1,
             "dvu: DRAVELON.CFG: cannot open {root}/NOPE/DRAVELON.CFG: no such folder (DOS error 3)"),
            ("run-time failure", "plain", short_config, ["dvu", "top"],
             "Dravelon Utilities - Critical Runtime Error (#100)", 1,
             "dvu: DRAVELON.CFG: run-time failure: cannot read {home}/DRAVELON.CFG: shorter than a whole record"
             " (DOS error 100)"),
            ("action file refused", "plain", action_file_is_a_folder, ["torvanic", "IN.TXT"],
             "Error opening ACTION.DAT (DOS error 5).", 1,
             "torvanic: ACTION.DAT: cannot open {home}/DATA/ACTION.DAT: access denied or in use by another program"
             " (DOS error 5)"),
            ("input file missing", "plain", as_it_is, ["torvanic", "NONE.TXT"], "Error opening inputfile.", 1,
             "torvanic: NONE.TXT: cannot open {home}/NONE.TXT: no such file (DOS error 2)"),
            ("echo file missing", "plain", as_it_is, ["d_echo", "toss"],
             "   *** MBOARDS.DAT was not able to be opened.", 1,
             "d_echo: MBOARDS.DAT: cannot open {home}/DATA/MBOARDS.DAT: no such file (DOS error 2)"),
            ("twit file missing", "echo", as_it_is, ["d_echo", "options", "-d"],
             "   *** Unable to open C:\\BBS\\DE_TWIT.DAT", 1,
             "d_echo: DE_TWIT.DAT: cannot open {home}/DE_TWIT.DAT: no such file (DOS error 2)"),
            ("board skipped", "echo", board_without_directory, ["d_echo", "toss", "-s"],
             "   *** Lost #1: no message directory, board skipped", 1,
             "d_echo: Lost #1: no message directory, board skipped"),
        ]
        for name, kind, prepare, command, screen, errorlevel, expected in cases:
            with self.subTest(case=name):
                root = os.path.join(self.tmp.name, name.replace(" ", "-"))
                board = echo_board(root) if kind == "echo" else Board(root)
                board.env_override = {}
                prepare(board)
                result = board.run(*command, env=board.env(**board.env_override))
                self.assertEqual(result.returncode, errorlevel, result.stdout)
                self.assertIn(screen, result.stdout.decode("utf-8").splitlines())
                line = expected.format(home=board.home, root=board.root)
                self.assertEqual(report_lines(result), [line])

    def test_an_unmapped_drive_is_named_with_the_program_first(self):
        board = Board(self.tmp.name)
        for program in PROGRAMS[:2]:
            with self.subTest(program=program):
                result = board.run(program, "toss" if program == "d_echo" else "top",
                                   env=board.env(DBBS="Q:\\BBS"))
                self.assertEqual(result.returncode, 1)
                lines = report_lines(result)
                self.assertEqual(lines[0], "%s: Drive Q: is not mapped: set DRAVELON_DRIVE_Q to the host directory "
                                           "that stands for it." % program)
                self.assertEqual(len([line for line in lines if "Drive Q:" in line]), 1, lines)

    def test_a_sharing_conflict_given_up_names_the_held_file(self):
        board = echo_board(self.tmp.name)
        with open(board.path("MSGS", "FCHAT.MIX"), "wb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            result = board.run("d_echo", "toss", "-s")
        self.assertEqual(result.returncode, 1)
        self.assertIn("   *** FCHAT.MIX was not able to be opened.", result.stdout.decode("utf-8").splitlines())
        self.assertEqual(report_lines(result), [
            "d_echo: FCHAT.MIX: cannot open %s: access denied or in use by another program (DOS error 5)"
            % board.path("MSGS", "FCHAT.MIX")])

    def test_every_missing_file_of_a_nightly_run_is_reported_once_in_screen_order(self):
        board = Board(self.tmp.name)
        result = board.run("dvu", "maint")
        self.assertEqual(result.returncode, 1)
        names = [line.split(":")[1].strip() for line in report_lines(result)]
        self.assertEqual(names, ["FBOARDS.DAT"] + ["USERS.DAT"] * 3 + ["USERS.IDX"] + ["USERS.DAT"] * 2)

    def test_one_log_of_both_streams_has_each_report_after_its_screen_lines(self):
        board = echo_board(self.tmp.name)
        write_boards(board, [board_record("Lost", "LOST", "")])
        cases = [
            (["dvu", "onetime"], "ONETIME: Error opening USERS.DAT", "dvu: USERS.DAT: cannot open"),
            (["d_echo", "toss", "-s"], "   *** Lost #1: no message directory, board skipped", "d_echo: Lost #1:"),
            (["torvanic", "NONE.TXT"], "Error opening inputfile.", "torvanic: NONE.TXT: cannot open"),
            (["d_echo", "toss", "-s"], "   D_Echo halting with errolevel 1", "d_echo: MBOARDS.DAT: cannot open"),
        ]
        for command, screen_line, report_start in cases:
            with self.subTest(command=command, screen=screen_line):
                if screen_line.startswith("   D_Echo halting"):
                    os.remove(board.path("DATA", "MBOARDS.DAT"))
                log = os.path.join(self.tmp.name, "run.log")
                with open(log, "wb") as out:
                    subprocess.run([os.path.join(build_dir(), command[0])] + command[1:], stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=subprocess.STDOUT, cwd=board.home, env=board.env(), timeout=60)
                with open(log, encoding="utf-8") as f:
                    lines = f.read().splitlines()
                screen = lines.index(screen_line)
                report = next(i for i, line in enumerate(lines) if line.startswith(report_start))
                self.assertGreater(report, screen, lines)

    def run_on_terminal(self, board, words, signal_at=None):
        """The bytes dvu sends to a terminal that takes both its output and its error stream;
        with signal_at, SIGTERM once the output holds that text."""
        env = board.env(TERM="xterm", COLUMNS="80", LINES="25")
        master, slave = pty.openpty()
        try:
            process = subprocess.Popen([os.path.join(build_dir(), "dvu")] + words, stdin=slave, stdout=slave,
                                       stderr=slave, cwd=board.home, env=env, close_fds=True)
            os.close(slave)
            slave = None
            output = b""
            while True:
                ready, _, _ = select.select([master], [], [], 60)
                if not ready:
                    break
                try:
                    chunk = os.read(master, 65536)
                except OSError:   # the program ended and the terminal closed
                    break
                if not chunk:
                    break
                output += chunk
                if signal_at is not None and signal_at in output:
                    process.send_signal(signal.SIGTERM)
                    signal_at = None
            return process.wait(timeout=60), output
        finally:
            os.close(master)
            if slave is not None:
                os.close(slave)

    def test_on_a_terminal_the_report_comes_after_the_full_screen_is_left(self):
        board = Board(self.tmp.name)
        # a normal end, and an end by signal during the countdown that follows the report
        for signal_at, status in ((None, 1), (b"Pausing", -signal.SIGTERM)):
            with self.subTest(signal=signal_at is not None):
                returncode, output = self.run_on_terminal(board, ["onetime"], signal_at)
                self.assertEqual(returncode, status)
                enter = output.find(b"\x1b[?1049h")
                leave = output.rfind(b"\x1b[?1049l")
                report = output.find(b"dvu: USERS.DAT: cannot open")
                self.assertGreater(enter, -1, output[-400:])
                self.assertGreater(leave, enter)
                self.assertGreater(report, leave, output[-400:])


class HelpAndVersionTest(unittest.TestCase):
    def test_help_and_version_answer_from_an_empty_folder_without_a_board(self):
        expected_help = {"dvu": "Syntax: DVU [parameters]", "d_echo": "   Syntax: D_ECHO [function] <?> <options>",
                         "torvanic": "Usage: TORVANIC <inputfile>"}
        env = {k: v for k, v in os.environ.items() if k not in ("DBBS", "DRAVELON_DRIVE_C")}
        with tempfile.TemporaryDirectory() as empty:
            # torvanic takes -h too: its one argument is otherwise a file name.
            for program, argument in [(p, a) for p in PROGRAMS for a in ("--help", "--version")] + [("torvanic", "-h")]:
                with self.subTest(program=program, argument=argument):
                    # no stdin at all: a key wait would see it end, a read of it would fail
                    result = subprocess.run([os.path.join(build_dir(), program), argument], cwd=empty, env=env,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, timeout=30)
                    self.assertEqual(result.returncode, 0)
                    self.assertEqual(result.stderr, b"")
                    text = result.stdout.decode("ascii")
                    if argument == "--version":
                        self.assertEqual(text, program + " 1.90\n")
                    else:
                        self.assertIn(expected_help[program], text.splitlines())
                        self.assertNotIn("DRAVELON.CFG", text)
                    self.assertEqual(os.listdir(empty), [])

    def test_other_words_are_not_taken_for_help(self):
        # "--help" with another word is an invalid option as the design has it; torvanic then
        # tries the word as its file name
        with tempfile.TemporaryDirectory() as tmp:
            board = Board(tmp)
            result = board.run("dvu", "--help", "top")
            self.assertIn('  * INVALID OPTION "--"', result.stdout.decode("utf-8").splitlines())


class ReadOnlyConfigTest(unittest.TestCase):
    def test_dvu_runs_its_functions_with_a_read_only_configuration(self):
        with tempfile.TemporaryDirectory() as tmp:
            board = Board(tmp)
            write_users(board, [user_record("Ann Arbor", upload_kbytes=10)])
            config = os.path.join(board.home, "DRAVELON.CFG")
            os.chmod(config, 0o444)
            with open(config, "rb") as f:
                before = f.read()
            result = board.run("dvu", "top")
            self.assertEqual(result.returncode, 0)
            self.assertNotIn("Error opening DRAVELON.CFG", result.stdout.decode("utf-8"))
            self.assertTrue(os.path.isfile(board.path("TEXT", "TOPXFER.ANS")))
            with open(config, "rb") as f:
                self.assertEqual(f.read(), before)


@unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0 and shutil.which("useradd")
                     and shutil.which("userdel"), "needs root and useradd/userdel")
class RootRunOwnershipTest(unittest.TestCase):
    USER = "dravtest%d" % os.getpid()

    def setUp(self):
        subprocess.run(["useradd", "--no-create-home", "--user-group", self.USER], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(subprocess.run, ["userdel", self.USER], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def test_new_files_take_their_folders_owner_and_replaced_ones_keep_theirs(self):
        entry = pwd.getpwnam(self.USER)
        board = Board(self.tmp.name)
        write_users(board, [user_record("Ann Arbor", upload_kbytes=10)])
        with open(os.path.join(board.home, "IN.TXT"), "wb") as f:
            f.write(b"Hug\r\na\r\nb\r\nc\r\nd\r\n")
        for folder, _, names in os.walk(board.root):
            os.chown(folder, entry.pw_uid, entry.pw_gid)
            for name in names:
                os.chown(os.path.join(folder, name), entry.pw_uid, entry.pw_gid)
        # a bulletin that exists already and belongs to someone else keeps its owner and mode
        kept = board.path("TEXT", "TOPPOST.ANS")
        with open(kept, "wb") as f:
            f.write(b"old")
        os.chown(kept, 0, 0)
        os.chmod(kept, 0o640)
        old_umask = os.umask(0o027)
        try:
            self.assertEqual(board.run("dvu", "top").returncode, 0)
            self.assertEqual(board.run("torvanic", "IN.TXT").returncode, 0)
        finally:
            os.umask(old_umask)
        for made in (board.path("TEXT", "TOPXFER.ANS"), board.path("DATA", "ACTION.DAT")):
            with self.subTest(file=made):
                status = os.stat(made)
                self.assertEqual((status.st_uid, status.st_gid), (entry.pw_uid, entry.pw_gid))
                self.assertEqual(status.st_mode & 0o777, 0o640)   # 0666 under the umask 027
        status = os.stat(kept)
        self.assertEqual((status.st_uid, status.st_gid, status.st_mode & 0o777), (0, 0, 0o640))
        with open(kept, "rb") as f:
            self.assertNotEqual(f.read(), b"old")


if __name__ == "__main__":
    unittest.main()
