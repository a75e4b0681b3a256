"""dvu's shell as a user meets it: the command line from a pipe (a plain transcript), and the menu,
help pages and screen restore in an 80 x 25 terminal (tmux, read back with its colours)."""
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

from dravelon.board import Board, build_dir

BANNER = "Dravelon Utilities 1.90 \u00b7 Housekeeping for the board, native on Linux"
EXIT_LINE = "Dravelon Utilities exiting with errorlevel 0."
EXIT_LINE_1 = "Dravelon Utilities exiting with errorlevel 1."   # after a failure shown
EXIT_LINE_2 = "Dravelon Utilities exiting with errorlevel 2."   # after wrong parameters
INVALID_SUMMARY = [
    "",
    "An invalid option or function was specified on the command line.",
    "DVU will load the normally.  If you need more help, select the",
    "\"Command Line Parameters\" option.",
]

HELP_PAGE_1 = [
    "DVU command line parameter help -",
    "",
    "Syntax: DVU [parameters]",
    "",
    "Options:",
    "  -B : Write to BIOS instead of direct screen writes.",
    "",
    "  Options must have a \"-\" or \"/\" preceding them.",
    "",
    "Functions:",
    "  FSORT[:type[order]] : File base sorter",
    "",
    "    \"type\" should be one of the following letters :",
    "       B = sort by Description    D = by date",
    "       E = by filename            F = by file points",
    "       N = by name                O = by uploader",
    "       S = by blocks              T = by # of downloads",
    "",
    "    \"order\" should be one of the following letters :",
    "       A = Ascending              D = Descending",
    "",
    "    Default is \"NA\" (by ascending names)",
    "",
]
HELP_PAGE_2 = [
    "DVU command line parameters (cont.) -",
    "",
    "Functions (cont.) :",
    "  1EDIT               : Oneliner editor",
    "  ONETIME             : One time caller deletor",
    "  ZEROUSER            : Deleted user purger",
    "  NAMEFIX             : User index rebuilder",
    "  DELEMAIL            : Orphan mail deletor",
    "  BDAY                : Birthday bulletin creator",
    "  TOP                 : Top user bulletin creator",
    "  ? | HELP            : This help screen",
    "  MAINT               : Nightly maint.",
    "",
    "    Combines Onetime, Zerouser, Namefix, Delemail, Bday, & Top",
    "",
    "Functions and options may be in any order.",
    "Starting DVU without any functions loads the menu.",
    "",
]


def contains_run(lines, run):
    """True when `run` appears in `lines` as consecutive lines."""
    return any(lines[i:i + len(run)] == run for i in range(len(lines) - len(run) + 1))


class TranscriptCase(unittest.TestCase):
    """dvu with standard output in a pipe and standard input empty (the end of input at once)."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.board = Board(self.tmp.name)

    def tearDown(self):
        self.tmp.cleanup()

    def dvu(self, *args, **kw):
        proc = self.board.run("dvu", *args, **kw)
        self.assertNotIn(b"\x1b", proc.stdout, "a transcript has no escape sequences")
        return proc.returncode, [line.rstrip(" ") for line in proc.stdout.decode("utf-8").split("\n")]

    def test_without_parameters_the_menu_shows_at_once(self):
        rc, lines = self.dvu()
        self.assertEqual(rc, 0)
        body = [l for l in lines if l]
        self.assertEqual(body[0], BANNER)
        self.assertEqual(body[2].strip(), "\u2502    Dravelon  Utilities    \u2502")
        self.assertNotIn("Parsing command line ...", lines)
        self.assertEqual(body.count(BANNER), 1)
        self.assertEqual(body[-1], EXIT_LINE)

    def test_invalid_option_is_reported_and_nothing_runs(self):
        proc = self.board.run("dvu", "-x", "onetime")
        rc, lines = proc.returncode, proc.stdout.decode().split("\n")
        self.assertEqual(rc, 2)
        self.assertEqual(proc.stderr.decode(), 'dvu: unknown option "-X" (dvu --help lists them)\n')
        self.assertTrue(contains_run(lines, ["Parsing command line ...", "  * INVALID OPTION \"-X\""] + INVALID_SUMMARY),
                        lines)
        self.assertNotIn("Executing utilities.", lines)
        self.assertFalse(any(line.startswith("ONETIME") for line in lines), lines)
        self.assertIn(EXIT_LINE_2, lines)
        design = self.board.run("dvu", "-x", "onetime", env=self.board.env(DRAVELON_ERRORLEVELS="design"))
        self.assertEqual(design.returncode, 0)
        self.assertIn(EXIT_LINE, design.stdout.decode().split("\n"))

    def test_invalid_function_is_upper_cased_in_its_report(self):
        rc, lines = self.dvu("foo", "/b", "-")
        self.assertEqual(rc, 2)
        self.assertTrue(contains_run(lines, ["Parsing command line ...", "  * INVALID FUNTION \"FOO\"",
                                             "  * Direct screen writes off", "  * INVALID OPTION \"-\""]), lines)
        self.assertIn(EXIT_LINE_2, lines)

    def test_option_alone_goes_on_to_the_menu(self):
        rc, lines = self.dvu("-b")
        self.assertEqual(rc, 0)
        self.assertTrue(contains_run(lines, ["Parsing command line ...", "  * Direct screen writes off",
                                             "Executing utilities."]), lines)
        self.assertEqual([l for l in lines if l][-1], EXIT_LINE)

    def test_help_pages_once_then_the_end(self):
        rc, lines = self.dvu("?", "help")
        self.assertEqual(rc, 0)
        # The prompt of each key wait goes out before the wait, so a pipe shows it under its page.
        prompt = ["Hit a key to continue."]
        self.assertTrue(contains_run(lines, ["Executing utilities."] + HELP_PAGE_1 + prompt + HELP_PAGE_2 + prompt), lines)
        body = [l for l in lines if l]
        for line in [l for l in HELP_PAGE_1 + HELP_PAGE_2 if l]:
            self.assertEqual(body.count(line), 1, line)
        self.assertLess(body.index(HELP_PAGE_1[-2]), body.index(HELP_PAGE_2[0]))
        self.assertEqual(body[-1], EXIT_LINE)
        self.assertFalse(any("Utilities    " in l for l in lines), "the menu is not shown")

    def test_command_words_have_no_case(self):
        for word in ("maint", "MAINT", "Maint"):
            rc, lines = self.dvu(word)
            self.assertEqual(rc, 1, word)   # the empty board has none of the files: failures shown
            self.assertEqual(lines[:4], ["", BANNER, BANNER, ""], word)
            self.assertTrue(contains_run(lines, ["Parsing command line ...", "Executing utilities."]), word)
            self.assertEqual([l for l in lines if l][-1], EXIT_LINE_1, word)

    def test_without_configuration_file(self):
        os.remove(os.path.join(self.board.home, "DRAVELON.CFG"))
        rc, lines = self.dvu("maint")
        self.assertEqual(rc, 1)
        self.assertEqual([l for l in lines if l], [BANNER, "Error opening DRAVELON.CFG"])
        rc, lines = self.dvu(env=self.board.env(DBBS=None), cwd=self.tmp.name)
        self.assertEqual(rc, 1)
        self.assertEqual([l for l in lines if l], [BANNER, "Error opening DRAVELON.CFG"])

    def test_configuration_found_without_dbbs_in_the_current_directory(self):
        rc, lines = self.dvu("-b", env=self.board.env(DBBS=None))
        self.assertEqual(rc, 0)
        self.assertIn("Executing utilities.", lines)

    def test_short_configuration_file_is_run_time_failure_100(self):
        cfg = os.path.join(self.board.home, "DRAVELON.CFG")
        with open(cfg, "rb") as f:
            whole = f.read()
        with open(cfg, "wb") as f:
            f.write(whole[:7647])
        rc, lines = self.dvu("maint")
        self.assertEqual(rc, 1)
        self.assertEqual([l for l in lines if l], [BANNER, "Dravelon Utilities - Critical Runtime Error (#100)",
                                                   "Exiting with errorlevel 1."])
        with open(cfg, "rb") as f:
            self.assertEqual(f.read(), whole[:7647], "the file is left as it was")

    def test_a_board_that_stays_busy_ends_the_run_with_errorlevel_1_in_the_log_too(self):
        flag = os.path.join(self.board.home, "BUSY.FLG")
        with open(flag, "w") as f:
            f.write("up")
        proc = self.board.run("dvu", "onetime", env=self.board.env(DRAVELON_BUSY_FLAG=flag, DRAVELON_BUSY_WAIT="0"))
        self.assertEqual(proc.returncode, 1)
        report = "The board stayed busy for 0 seconds (%s): nothing done." % flag
        lines = [l for l in proc.stdout.decode("utf-8").split("\n") if l]
        self.assertEqual(lines[-1], "Exiting with errorlevel 1.")
        self.assertTrue("".join(lines[:-1]).endswith(report), lines)   # a long path wraps at column 80
        self.assertEqual(proc.stderr.decode("utf-8"), "dvu: " + report + "\n")
        # The log's closing line gives the errorlevel the run ended with.
        self.assertRegex(proc.log.decode("utf-8").splitlines()[-1], r"^dvu onetime - errorlevel 1 - \d+\.\d s$")

    def test_longer_configuration_file_is_accepted(self):
        with open(os.path.join(self.board.home, "DRAVELON.CFG"), "ab") as f:
            f.write(b"\xff" * 100)
        rc, lines = self.dvu("-b")
        self.assertEqual(rc, 0)
        self.assertIn(EXIT_LINE, lines)


# ---- the terminal ------------------------------------------------------------------------------

ANSI_TO_DOS = [0, 4, 2, 6, 1, 5, 3, 7]


def ansi_to_dos(index):
    return ANSI_TO_DOS[index % 8] + (8 if index >= 8 else 0)


def parse_capture(text):
    """tmux capture-pane -e -p output -> rows of (character, foreground, background) in DOS colours."""
    rows = []
    for raw in text.split("\n")[:25]:
        fg, bg, bold = 7, 0, False
        cells = []
        pos = 0
        for m in re.finditer(r"\x1b\[([0-9;]*)m|([^\x1b])", raw):
            if m.group(2) is not None:
                f = fg + 8 if bold and fg < 8 else fg
                cells.append((m.group(2), f, bg))
                continue
            params = [int(p) if p else 0 for p in m.group(1).split(";")] if m.group(1) else [0]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0:
                    fg, bg, bold = 7, 0, False
                elif p == 1:
                    bold = True
                elif p == 22:
                    bold = False
                elif 30 <= p <= 37:
                    fg = ansi_to_dos(p - 30)
                elif 90 <= p <= 97:
                    fg = ansi_to_dos(p - 90 + 8)
                elif p == 39:
                    fg = 7
                elif 40 <= p <= 47:
                    bg = ansi_to_dos(p - 40)
                elif 100 <= p <= 107:
                    bg = ansi_to_dos(p - 100 + 8)
                elif p == 49:
                    bg = 0
                elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                    value = ansi_to_dos(params[i + 2]) if params[i + 2] < 16 else params[i + 2]
                    if p == 38:
                        fg = value
                    else:
                        bg = value
                    i += 2
                i += 1
        cells += [(" ", 7, 0)] * (80 - len(cells))
        rows.append(cells)
    rows += [[(" ", 7, 0)] * 80 for _ in range(25 - len(rows))]
    return rows


def cp437(data):
    return bytes(data).decode("cp437")


# What a screen shows last once it is whole: a wait for its title alone could take a picture that
# is still being drawn.
def menu_drawn(lines):
    return "Q.  Quit" in lines[17] and "\u2500" * 29 in lines[18]


def help_page_drawn(page):
    row, title = (23, "DVU command line parameter help") if page == 1 else (18, "DVU command line parameters (cont.)")
    return lambda lines: lines[0].startswith(title) and lines[row].startswith("Hit a key to continue.")


def run_ended(lines):
    return any("rc=" in line for line in lines)


class Pane:
    """An 80 x 25 tmux pane running a shell command; keys in, the screen with colours out."""

    def __init__(self, tmpdir, command):
        self.socket = "dvu-shell-%d-%d" % (os.getpid(), time.monotonic_ns())
        conf = os.path.join(tmpdir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\nset -g default-terminal xterm-256color\n")
        self.tmux("-f", conf, "new-session", "-d", "-x", "80", "-y", "25", "-s", "t", command)
        self.tmux("set-option", "-t", "t", "remain-on-exit", "on", check=False)

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.socket, *args], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, check=check, text=True)

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def text(self):
        return self.tmux("capture-pane", "-p", "-t", "t").stdout.split("\n")[:25]

    def cells(self):
        return parse_capture(self.tmux("capture-pane", "-p", "-e", "-t", "t").stdout)

    def wait_for(self, predicate, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            lines = self.text()
            if predicate(lines):
                return lines
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, "\n".join(lines)))
            time.sleep(0.05)

    def wait_for_cells(self, predicate, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            cells = self.cells()
            if predicate(cells):
                return cells
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, "\n".join(self.text())))
            time.sleep(0.05)

    def close(self):
        self.tmux("kill-server", check=False)


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class TerminalCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.board = Board(self.tmp.name)
        self.pane = None

    def tearDown(self):
        if self.pane:
            self.pane.close()
        self.tmp.cleanup()

    def start(self, *args, before="before dvu", drawn=menu_drawn):
        env = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in
                       {"DRAVELON_DRIVE_C": self.board.root, "DBBS": "C:\\BBS", "TERM": "xterm-256color"}.items())
        dvu = shlex.quote(os.path.join(build_dir(), "dvu"))
        command = "cd %s && printf '%%s\\n' %s && env %s %s %s; echo \"rc=$?\"; sleep 60" % (
            shlex.quote(self.board.home), shlex.quote(before), env, dvu, " ".join(shlex.quote(a) for a in args))
        self.pane = Pane(self.tmp.name, "sh -c %s" % shlex.quote(command))
        return self.pane.wait_for(lambda l: drawn(l) or run_ended(l), "the first screen")

    def row(self, lines, n, first=27, last=55):
        return lines[n - 1].ljust(80)[first - 1:last]

    def test_menu_picture_with_its_colours(self):
        lines = self.start()
        self.assertEqual(self.row(lines, 5), cp437([0xDA] + [0xC4] * 14) + "  \u2500  \u00b7   \u00b7 \u2500\u2500\u2510")
        self.assertEqual(self.row(lines, 6), "\u2502    Dravelon  Utilities    \u2502")
        self.assertEqual(self.row(lines, 7), cp437([0xC0, 0xC4, 0xC4]) + " \u00b7   \u00b7  \u2500  " + cp437([0xC4] * 14 + [0xD9]))
        items = ["File base sorter", "Oneliner editor", "One time caller deletor", "Deleted user purger",
                 "User index rebuilder", "Orphan mail deletor", "Birthday bulletin", "Top user bulletin",
                 "Command line parameters"]
        for i, item in enumerate(items, start=1):
            self.assertEqual(self.row(lines, 8 + i), ("    " + item).ljust(29), item)
        self.assertEqual(self.row(lines, 18), "Q.  Quit".ljust(29))
        self.assertEqual(self.row(lines, 19), "\u2500" * 29)
        for n in list(range(1, 5)) + list(range(20, 26)):
            self.assertEqual(lines[n - 1].strip(), "", "row %d is clear" % n)

        highlighted = lambda cells, row: cells[row - 1][30][1:] == (0, 7)
        cells = self.pane.wait_for_cells(lambda c: highlighted(c, 9), "the highlight on line 1")
        colours = lambda row, col: cells[row - 1][col - 1][1:]
        self.assertEqual(colours(5, 27), (15, 0))
        self.assertEqual(colours(5, 32), (7, 0))
        self.assertEqual(colours(5, 39), (8, 0))
        self.assertEqual(colours(7, 50), (15, 0))
        self.assertEqual(colours(9, 29), (15, 0))       # highlighted line: black on grey from column 30
        self.assertEqual(colours(9, 31), (0, 7))
        self.assertEqual(colours(9, 55), (0, 7))
        self.assertEqual(colours(10, 31), (15, 0))      # the others fade from white through grey
        self.assertEqual(colours(10, 36), (7, 0))
        self.assertEqual(colours(10, 45), (8, 0))
        self.assertEqual(colours(19, 27), (8, 0))
        self.assertEqual(colours(19, 37), (15, 0))

        self.pane.keys("Up")
        cells = self.pane.wait_for_cells(lambda c: highlighted(c, 18), "Up from line 1 to highlight Quit")
        self.assertFalse(highlighted(cells, 9))
        self.assertEqual(cells[17][53][1:], (0, 7))
        self.assertEqual(cells[17][54][1:], (15, 0), "the highlighted Quit line is one cell shorter")
        self.pane.keys("Down", "Down")
        cells = self.pane.wait_for_cells(lambda c: highlighted(c, 10), "Down from Quit to wrap to line 1, then line 2")
        self.assertFalse(highlighted(cells, 18))
        self.assertFalse(highlighted(cells, 9))

        self.pane.keys("q")
        lines = self.pane.wait_for(run_ended, "the end")
        self.assertIn("rc=0", lines)

    def test_tab_pages_through_the_help_and_the_menu_comes_back(self):
        self.start()
        self.pane.keys("Down", "Tab")
        lines = self.pane.wait_for(help_page_drawn(1), "page 1")
        self.assertEqual([l.rstrip() for l in lines[:23]], HELP_PAGE_1)
        self.assertEqual(lines[23].rstrip(), "Hit a key to continue.")
        self.pane.keys("x")
        lines = self.pane.wait_for(help_page_drawn(2), "page 2")
        self.assertEqual([l.rstrip() for l in lines[:18]], HELP_PAGE_2)
        self.assertEqual(lines[18].rstrip(), "Hit a key to continue.")
        self.assertTrue(all(l.strip() == "" for l in lines[19:]), "page 2 is on a cleared window")
        self.pane.keys("x")
        lines = self.pane.wait_for(lambda l: "Dravelon  Utilities" in l[5] and menu_drawn(l), "the menu again")
        self.assertEqual(lines[0].strip(), "")
        self.pane.wait_for_cells(lambda c: c[9][30][1:] == (0, 7), "the highlight to stay on line 2")
        self.pane.keys("Up", "Up", "Enter")   # Enter on Quit
        lines = self.pane.wait_for(run_ended, "the end")
        self.assertIn("rc=0", lines)

    def test_the_users_screen_comes_back_after_the_run(self):
        self.start(before="text printed before dvu")
        self.pane.keys("Q")
        lines = self.pane.wait_for(run_ended, "the end")
        shown = [l.rstrip() for l in lines if l.strip()]
        self.assertEqual(shown, ["text printed before dvu", BANNER, EXIT_LINE, "rc=0"])

    def test_command_line_run_on_a_terminal_restores_the_screen(self):
        self.start("help", drawn=help_page_drawn(1))
        self.pane.keys("a")
        self.pane.wait_for(help_page_drawn(2), "page 2")
        self.pane.keys("a")
        lines = self.pane.wait_for(run_ended, "the end")
        shown = [l.rstrip() for l in lines if l.strip()]
        self.assertEqual(shown, ["before dvu", BANNER, EXIT_LINE, "rc=0"])

    def test_run_time_failure_is_reported_on_the_users_screen(self):
        cfg = os.path.join(self.board.home, "DRAVELON.CFG")
        with open(cfg, "r+b") as f:
            f.truncate(100)
        self.start()
        lines = self.pane.wait_for(run_ended, "the end")
        shown = [l.rstrip() for l in lines if l.strip()]
        self.assertEqual(shown[:4] + shown[-1:], ["before dvu", BANNER,
                                                  "Dravelon Utilities - Critical Runtime Error (#100)",
                                                  "Exiting with errorlevel 1.", "rc=1"])
        # the report on standard error follows on the user's screen (the pane wraps it at 80)
        self.assertEqual("".join(shown[4:-1]), "dvu: DRAVELON.CFG: run-time failure: cannot read %s: shorter than a "
                         "whole record (DOS error 100)" % cfg)

    def test_run_time_failure_inside_a_function_is_shown_on_the_users_screen(self):
        # The index rebuilder cannot put its new index in place of a directory: failure 5.
        open(self.board.path("DATA", "USERS.DAT"), "wb").close()
        os.makedirs(self.board.path("DATA", "USERS.IDX", "kept"))
        self.start("namefix", drawn=run_ended)
        lines = self.pane.wait_for(run_ended, "the end")
        shown = [l.rstrip() for l in lines if l.strip()]
        self.assertEqual(shown[:2], ["before dvu", BANNER], "the user's screen is back")
        end = shown.index("Exiting with errorlevel 1.")
        self.assertEqual(shown[end - 1:end + 1] + shown[-1:], ["Dravelon Utilities - Critical Runtime Error (#5)",
                                                               "Exiting with errorlevel 1.", "rc=1"])
        self.assertEqual("".join(shown[end + 1:-1]), "dvu: USERS.IDX: run-time failure: cannot replace %s: access "
                         "denied or in use by another program (DOS error 5)" % self.board.path("DATA", "USERS.IDX"))
        self.assertTrue(os.path.isdir(self.board.path("DATA", "USERS.IDX", "kept")))


if __name__ == "__main__":
    unittest.main()
