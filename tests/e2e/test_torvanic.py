"""torvanic on real files: a board on a mapped drive C:, action texts in, ACTION.DAT bytes out."""
import fcntl
import os
import re
import subprocess
import tempfile
import unittest

from dravelon.actions import RECORD_SIZE, ActionRun, action_text, read_actions
from dravelon.board import Board, build_dir, fault_hook_built

TITLE = "Torvanic - Convert text file to action.dat"
CREATING = "ACTION.DAT *NOT* found - Creating..."
APPENDING = "ACTION.DAT found - appending new actions"

HUG = ("Hug", "You hug %s warmly, and for a good long while.", "%s hugs you.",
       "%s hugs %s.", "You hug yourself.")
PAT = ("Pat", "You pat %s.", "x", "%s pats %s on the head.", "Pat, pat.")


def done(lines, actions):
    return "Entire file compiled.  Lines: %d  Actions: %d" % (lines, actions)


def stopped(last_good):
    return "Errors in processing.  All actions up to line %d have been added." % last_good


class TorvanicCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.board = Board(self.tmp.name)
        self.action_dat = self.board.path("DATA", "ACTION.DAT")

    def tearDown(self):
        self.tmp.cleanup()

    def run_torvanic(self, *args, cwd=None):
        proc = self.board.run("torvanic", *args, cwd=cwd)
        self.assertNotIn(b"\x1b", proc.stdout, "a transcript has no escape sequences")
        return proc.returncode, proc.stdout.decode("utf-8").splitlines()

    def compile(self, text, dos_name="C:\\BBS\\ACTIONS.TXT"):
        with open(self.board.path("ACTIONS.TXT"), "wb") as f:
            f.write(text)
        return self.run_torvanic(dos_name)

    def action_bytes(self):
        with open(self.action_dat, "rb") as f:
            return f.read()


class CompileTest(TorvanicCase):
    def test_comments_and_blank_looking_lines_compile_into_exact_records(self):
        text = action_text([
            "; greetings",
            HUG[0], HUG[1],
            "",                   # empty: a comment, counted as a line only
            ";" + "z" * 300,      # a comment longer than a line can be: its rest is skipped
            HUG[2], HUG[3], HUG[4],
            "   ",                # spaces only: a name
            " ;not a comment", "Pat 2", "Pat 3", "Pat 4",
            PAT[0], PAT[1], PAT[2],   # an action the input ends in the middle of
        ])
        status, lines = self.compile(text, dos_name="c:\\bbs\\actions.txt")
        self.assertEqual(status, 0)
        self.assertEqual(lines, [TITLE, CREATING, done(16, 2)])
        run = ActionRun()
        expected = run.record(HUG) + run.record(("   ", " ;not a comment", "Pat 2", "Pat 3", "Pat 4"))
        self.assertEqual(self.action_bytes(), expected)

    def test_shorter_texts_keep_the_bytes_a_longer_text_of_the_run_left(self):
        status, lines = self.compile(action_text(HUG + PAT))
        self.assertEqual(status, 0)
        self.assertEqual(lines, [TITLE, CREATING, done(10, 2)])
        data = self.action_bytes()
        self.assertEqual(len(data), 2 * RECORD_SIZE)
        second = data[RECORD_SIZE:]
        # ActionText 1 of PAT is "You pat %s." over "You hug %s warmly, ..."; zeros behind the longest.
        end = 27 + len(HUG[1])
        self.assertEqual(second[26:end], b"\x0bYou pat %s." + HUG[1][11:].encode())
        self.assertEqual(second[end:107], bytes(107 - end))
        self.assertEqual(second[107:107 + 13], b"\x01x" + HUG[2][1:].encode())
        self.assertEqual(data, ActionRun().records([HUG, PAT]))

    def test_field_lengths_at_and_past_their_limits(self):
        cases = [  # (field 0 name .. 4 text 4, length, accepted)
            (0, 25, True), (0, 26, False), (1, 80, True), (1, 81, False),
            (2, 81, False), (3, 80, True), (4, 80, True), (4, 81, False), (4, 255, False),
        ]
        for field, length, accepted in cases:
            with self.subTest(field=field, length=length):
                if os.path.exists(self.action_dat):
                    os.remove(self.action_dat)
                action = list(PAT)
                action[field] = "w" * length
                status, lines = self.compile(action_text(HUG + tuple(action)))
                self.assertEqual(status, 0 if accepted else 1)   # a line too long stops the compile: a failure
                if accepted:
                    self.assertEqual(lines, [TITLE, CREATING, done(10, 2)])
                    self.assertEqual(read_actions(self.action_bytes())[1][field], b"w" * length)
                else:
                    self.assertEqual(lines, [TITLE, CREATING, "* Line %d is too long." % (6 + field),
                                             stopped(5)])
                    self.assertEqual(self.action_bytes(), ActionRun().records([HUG]))

    def test_a_too_long_line_stops_and_names_the_last_line_of_the_last_action(self):
        # Comments count: HUG ends on line 6, the too-long line is line 10.
        text = action_text(["; one"] + list(HUG) + [PAT[0], ";", PAT[1], "y" * 81, PAT[3], PAT[4]]
                           + list(HUG))
        status, lines = self.compile(text)
        self.assertEqual(status, 1)
        self.assertEqual(lines, [TITLE, CREATING, "* Line 10 is too long.", stopped(6)])
        self.assertEqual(self.action_bytes(), ActionRun().records([HUG]))

    def test_a_too_long_first_line_adds_nothing(self):
        status, lines = self.compile(action_text(["N" * 26] + list(HUG[1:])))
        self.assertEqual((status, lines), (1, [TITLE, CREATING, "* Line 1 is too long.", stopped(0)]))
        self.assertEqual(self.action_bytes(), b"")

    def test_an_empty_input_counts_one_line_and_creates_an_empty_file(self):
        status, lines = self.compile(b"")
        self.assertEqual((status, lines), (0, [TITLE, CREATING, done(1, 0)]))
        self.assertEqual(self.action_bytes(), b"")

    def test_ctrl_z_ends_the_input(self):
        status, lines = self.compile(action_text(HUG) + b"\x1a" + action_text(PAT))
        self.assertEqual((status, lines), (0, [TITLE, CREATING, done(5, 1)]))
        self.assertEqual(self.action_bytes(), ActionRun().records([HUG]))

    def test_line_numbers_past_65535_are_reported_as_they_are(self):
        actions = [("A%d" % k, "t", "t", "t", "t") for k in range(14000)]
        text = action_text([line for a in actions for line in a] + ["N" * 26])
        status, lines = self.compile(text)
        self.assertEqual(status, 1)
        self.assertEqual(lines, [TITLE, CREATING, "* Line 70001 is too long.", stopped(70000)])
        self.assertEqual(len(self.action_bytes()), 14000 * RECORD_SIZE)


class AppendTest(TorvanicCase):
    def test_two_runs_append_the_actions_twice(self):
        first = self.compile(action_text(HUG + PAT))
        second = self.compile(action_text(HUG + PAT))
        self.assertEqual(first, (0, [TITLE, CREATING, done(10, 2)]))
        self.assertEqual(second, (0, [TITLE, APPENDING, done(10, 2)]))
        once = ActionRun().records([HUG, PAT])
        self.assertEqual(self.action_bytes(), once + once)

    def test_a_torn_tail_is_overwritten_by_the_next_record_and_kept_when_none_follows(self):
        whole = ActionRun().records([PAT])
        torn = whole + b"\xee" * 100
        with open(self.action_dat, "wb") as f:
            f.write(torn)
        status, lines = self.compile(action_text(HUG[:3]))
        self.assertEqual((status, lines), (0, [TITLE, APPENDING, done(3, 0)]))
        self.assertEqual(self.action_bytes(), torn)
        status, lines = self.compile(action_text(HUG))
        self.assertEqual((status, lines), (0, [TITLE, APPENDING, done(5, 1)]))
        self.assertEqual(self.action_bytes(), whole + ActionRun().records([HUG]))

    def test_an_action_file_that_cannot_be_opened_is_reported_and_left_alone(self):
        before = ActionRun().records([PAT])
        with open(self.action_dat, "wb") as f:
            f.write(before)
        with open(self.action_dat, "rb") as held:   # the board holds it exclusively
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
            status, lines = self.compile(action_text(HUG))
        self.assertEqual((status, lines), (1, [TITLE, "Error opening ACTION.DAT (DOS error 5)."]))
        self.assertEqual(self.action_bytes(), before)

    def test_a_data_path_that_does_not_exist_is_reported(self):
        self.board.write_config(data_path="C:\\BBS\\NODATA\\")
        status, lines = self.compile(action_text(HUG))
        self.assertEqual((status, lines), (1, [TITLE, "Error opening ACTION.DAT (DOS error 3)."]))
        self.assertFalse(os.path.exists(os.path.join(self.board.home, "NODATA")))


class RefusalTest(TorvanicCase):
    def test_without_a_configuration_file_in_the_current_directory(self):
        # DBBS names the board, but torvanic only looks in the current directory.
        elsewhere = os.path.join(self.tmp.name, "elsewhere")
        os.makedirs(elsewhere)
        for args in [("C:\\BBS\\ACTIONS.TXT",), ()]:
            with self.subTest(args=args):
                status, lines = self.run_torvanic(*args, cwd=elsewhere)
                self.assertEqual(status, 1)
                self.assertEqual(lines, [TITLE, "", "Error: Can't Open DRAVELON.CFG"])
        self.assertFalse(os.path.exists(self.action_dat))

    def test_wrong_usage_and_a_missing_input_file_leave_no_action_file(self):
        # Wrong usage ends with 2, an input file that cannot be opened (a failure shown) with 1.
        cases = [((), "Usage: TORVANIC <inputfile>", 2),
                 (("A.TXT", "B.TXT"), "Usage: TORVANIC <inputfile>", 2),
                 (("C:\\BBS\\NOSUCH.TXT",), "Error opening inputfile.", 1),
                 (("Q:\\ACTIONS.TXT",), "Error opening inputfile.", 1)]
        for args, message, expected in cases:
            with self.subTest(args=args):
                status, lines = self.run_torvanic(*args)
                self.assertEqual((status, lines), (expected, [TITLE, message]))
        self.assertFalse(os.path.exists(self.action_dat))

    def test_a_full_disk_ends_with_a_run_time_error(self):
        # No room for one more byte: the file size limit at 0 (its signal ignored, so a write
        # fails as on a full disk). A device is no board file, so /dev/full cannot stand in.
        open(self.action_dat, "wb").close()
        with open(self.board.path("ACTIONS.TXT"), "wb") as f:
            f.write(action_text(HUG + PAT))
        from dravelon.board import build_dir, screen_part
        proc = subprocess.run(["sh", "-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$@\"",
                               os.path.join(build_dir(), "torvanic"), "C:\\BBS\\ACTIONS.TXT"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.board.home,
                              env=self.board.env(), timeout=120)
        status, lines = proc.returncode, screen_part(proc.stdout).decode("utf-8").splitlines()
        self.assertEqual(status, 1)
        self.assertEqual(lines[:2], [TITLE, APPENDING])
        self.assertTrue(lines[-1].startswith("Runtime error #101"), lines)

    @unittest.skipUnless(fault_hook_built(), "needs the programs built with the fault hook (make test-fault)")
    def test_a_read_that_fails_where_the_input_may_end_is_no_end(self):
        # 4096 lines of 16 bytes fill the first 64 KiB block of the input exactly: the read that
        # fails is the one that looks past that block for more lines.
        lines = [b"Wave%010d" % k for k in range(8192)]
        with open(self.board.path("ACTIONS.TXT"), "wb") as f:
            f.write(b"".join(line + b"\r\n" for line in lines))
        env = self.board.env(DRAVELON_FAULT="read:3:5")
        proc = self.board.run("torvanic", "C:\\BBS\\ACTIONS.TXT", env=env)
        out = proc.stdout.decode().splitlines()
        self.assertEqual(proc.returncode, 1, out)
        self.assertTrue(out[-1].startswith("Runtime error #"), out)
        self.assertNotIn("Entire file compiled", proc.stdout.decode())

    def test_a_short_configuration_file_ends_with_a_run_time_error(self):
        with open(os.path.join(self.board.home, "DRAVELON.CFG"), "r+b") as f:
            f.truncate(7000)
        status, lines = self.compile(action_text(HUG))
        self.assertEqual(status, 1)
        self.assertEqual(lines[0], TITLE)
        self.assertTrue(lines[-1].startswith("Runtime error #100"), lines)
        self.assertFalse(os.path.exists(self.action_dat))


PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def in_colour(params, colour):
    """Whether SGR parameters show PC colour 0-15, 16 and above blinking, on a terminal."""
    params = set(params)
    if colour >= 16 and "5" not in params:
        return False
    colour %= 16
    ansi = PC_TO_ANSI[colour % 8]
    if colour >= 8:
        return str(90 + ansi) in params or {"1", str(30 + ansi)} <= params
    return str(30 + ansi) in params and "1" not in params


class TerminalTest(TorvanicCase):
    """On a terminal the messages carry their colours: 28 for the error, 11 for the counts."""

    def run_on_terminal(self, *args, cwd=None):
        master, slave = os.openpty()
        proc = subprocess.Popen([os.path.join(build_dir(), "torvanic"), *args], cwd=cwd or self.board.home,
                                env=self.board.env(), stdin=slave, stdout=slave, stderr=subprocess.DEVNULL)
        os.close(slave)
        out = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:   # the other side has closed
                break
            if not chunk:
                break
            out += chunk
        os.close(master)
        proc.wait(timeout=60)
        # (text, SGR parameters in force) for every run of text between escape sequences
        runs, params = [], []
        for piece in re.split(rb"(\x1b\[[0-9;]*m)", out):
            if piece.startswith(b"\x1b["):
                params = piece[2:-1].decode().split(";")
            else:
                runs.extend((line.strip(), params) for line in piece.decode().splitlines() if line.strip())
        return proc.returncode, runs

    def colour_of(self, runs, text):
        for run, params in runs:
            if run == text:
                return params
        self.fail("%r not shown: %r" % (text, runs))

    def test_counts_and_the_missing_configuration_in_their_colours(self):
        with open(self.board.path("ACTIONS.TXT"), "wb") as f:
            f.write(action_text(HUG + ("X" * 26,)))
        status, runs = self.run_on_terminal("ACTIONS.TXT")
        self.assertEqual(status, 1)   # the line too long
        self.assertTrue(in_colour(self.colour_of(runs, "Errors in processing.  All actions up to line"), 7))
        self.assertTrue(in_colour(self.colour_of(runs, "5"), 11))
        self.assertTrue(in_colour(self.colour_of(runs, "have been added."), 7))

        with open(self.board.path("ACTIONS.TXT"), "wb") as f:
            f.write(action_text(HUG + PAT + HUG))
        status, runs = self.run_on_terminal("ACTIONS.TXT")
        self.assertEqual(status, 0)
        self.assertTrue(in_colour(self.colour_of(runs, "15"), 11))
        self.assertTrue(in_colour(self.colour_of(runs, "Actions:"), 7))
        self.assertTrue(in_colour(self.colour_of(runs, "3"), 11))

        elsewhere = os.path.join(self.tmp.name, "elsewhere")
        os.makedirs(elsewhere)
        status, runs = self.run_on_terminal("ACTIONS.TXT", cwd=elsewhere)
        self.assertEqual(status, 1)
        self.assertTrue(in_colour(self.colour_of(runs, "Error: Can't Open DRAVELON.CFG"), 28))


if __name__ == "__main__":
    unittest.main()
