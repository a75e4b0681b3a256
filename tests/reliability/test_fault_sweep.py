"""Every I/O step of every function failed in turn, on small boards, with the fault hook of a test
build (DRAVELON_FAULT_INJECTION): the function is run once whole to count its steps of each kind,
then once per step with that step failing. After each run the program has ended with its own
report and errorlevel, its transcript is plain text, and the board's files keep what must hold of
them: records whole and each as before or as the function writes it, files rewritten whole old or
new, listings permutations of their entries, message bases readable, stored messages kept.

A run that fails nothing it was asked to fail, or that claims success without doing all its work,
fails the sweep too. DRAVELON_SWEEP_REPORT=<file> appends one line per function: steps injected and
runs that broke a rule.
"""
import os
import random
import re
import shutil
import subprocess
import tempfile
import unittest

import invariants as inv
from dravelon import actions, echo, faketime, files, messages, oneliners, users
from dravelon.board import Board, build_dir, fault_hook_built, screen_part

FAKETIME = "2026-12-21 12:00:00"

# The errors each kind of step fails with: what the host gives for it in real life.
ERRORS = {
    "open": ("5", "4"), "close": ("101",), "read": ("100", "short"), "write": ("101", "short"),
    "seek": ("5",), "truncate": ("101",), "rename": ("5",), "delete": ("5",), "search": ("5",),
    "chdir": ("3",), "sync": ("101",),
}
REPORTED = {"short": None}   # the DOS number a report names for an injected error, when it is not the error
SHORT_NUMBER = {"read": 100, "write": 101}

BAD_OUTPUT = (b"terminate called", b"what():", b"Segmentation", b"Aborted", b"exception", b"core dumped")


def read_counts(path):
    counts, fired = {}, None
    if not os.path.exists(path):
        return counts, fired
    with open(path) as f:
        for line in f:
            parts = line.split()
            if parts[0] == "fired":
                fired = (parts[1], int(parts[2]))
            else:
                counts[parts[0]] = int(parts[1])
    return counts, fired


class BoardImage:
    """Every directory and file under a root, to put back before each run."""

    def __init__(self, root):
        self.root = root
        self.dirs = []
        for folder, _, _ in os.walk(root):
            self.dirs.append(os.path.relpath(folder, root))
        self.files = inv.snapshot(root, skip_hidden=False)

    def restore(self):
        for entry in os.listdir(self.root):
            path = os.path.join(self.root, entry)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.remove(path)
        for d in self.dirs:
            os.makedirs(os.path.join(self.root, d), exist_ok=True)
        for path, data in self.files.items():
            with open(os.path.join(self.root, path), "wb") as f:
                f.write(data)


class Outcome:
    def __init__(self, proc, fault, fired):
        self.returncode = proc.returncode
        self.stdout = screen_part(proc.stdout)   # the run's own first and last lines apart
        self.stderr = proc.stderr
        self.fault = fault
        self.fired = fired
        self.text = self.stdout.decode("utf-8", "replace")


class Sweep:
    """One function on one small board. Subclasses give build(board), the command, the lines of
    the function's own checked open failures (after which the run goes on) and check(...)."""
    program = None
    args = ()
    keys = b""
    own_errors = ()          # regular expressions of the function's own error lines
    may_stay = ()            # files a function leaves as they are, silently, when it cannot open them
    changes = ()             # files a whole run changes (so that the sweep has work to break)
    also_reported = {}       # kind: other numbers a report may name for a failure of that kind

    @classmethod
    def setUpClass(cls):
        if not fault_hook_built():
            raise unittest.SkipTest("the programs of %s are built without DRAVELON_FAULT_INJECTION" % build_dir())
        cls.tmp = tempfile.TemporaryDirectory(prefix="dravelon-fault-")
        cls.board = Board(cls.tmp.name)
        cls.build(cls.board)
        cls.image = BoardImage(cls.board.root)
        cls.before = inv.snapshot(cls.board.root)
        cls.count_file = os.path.join(tempfile.gettempdir(), "dravelon-fault-%d-%s.count" % (os.getpid(), cls.__name__))
        whole = cls.run_once(None)
        assert whole.returncode == 0, whole.text + whole.stderr.decode(errors="replace")
        cls.whole_run = whole
        cls.complete = inv.snapshot(cls.board.root)
        for path in cls.changes:
            assert cls.complete.get(path) != cls.before.get(path), "a whole run leaves %s as it was" % path
        cls.counts, _ = read_counts(cls.count_file)
        assert cls.counts, "the hook wrote no counts"

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()
        if os.path.exists(cls.count_file):
            os.remove(cls.count_file)

    @classmethod
    def run_once(cls, fault):
        cls.image.restore()
        if os.path.exists(cls.count_file):
            os.remove(cls.count_file)
        env = cls.board.env(DRAVELON_FAULT=fault, DRAVELON_FAULT_COUNT=cls.count_file)
        cmd = [os.path.join(build_dir(), cls.program), *cls.args]
        if cls.program == "dvu":
            env = faketime.environment(env, FAKETIME)
        proc = subprocess.run(cmd, input=cls.keys, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              cwd=cls.board.home, env=env, timeout=60)
        _, fired = read_counts(cls.count_file)
        return Outcome(proc, fault, fired)

    @classmethod
    def build(cls, board):
        raise NotImplementedError

    def check(self, outcome, after):
        """The invariants of the function's files after a failed run."""
        raise NotImplementedError

    def check_completion(self, outcome):
        """What holds once a run without a fault has completed the work the failed run left."""

    # ---- what holds of every run

    def faults(self):
        for kind, count in sorted(self.counts.items()):
            for n in range(1, count + 1):
                for error in ERRORS[kind]:
                    yield kind, n, error

    def test_every_step_failed_in_turn_ends_with_a_report_and_keeps_the_files(self):
        broken = []
        injected = 0
        for kind, n, error in self.faults():
            fault = "%s:%d:%s" % (kind, n, error)
            injected += 1
            outcome = self.run_once(fault)
            after = inv.snapshot(self.board.root)
            try:
                self.assertEqual(outcome.fired, (kind, n), "the step was not reached")
                self.check_ending(outcome, kind, error, after)
                self.check(outcome, after)
                self.check_completion(outcome)
            except AssertionError as failure:
                broken.append("%s: %s\n%s" % (fault, failure, outcome.text[-400:]))
        report = os.environ.get("DRAVELON_SWEEP_REPORT")
        if report:
            with open(report, "a") as f:
                f.write("%s\t%s\t%d\t%d\n" % (type(self).__name__, " ".join(
                    "%s=%d" % kv for kv in sorted(self.counts.items()) if kv[1]), injected, len(broken)))
        self.assertFalse(broken, "%d of %d failed steps broke a rule:\n%s" % (len(broken), injected, "\n\n".join(broken[:8])))

    def check_ending(self, outcome, kind, error, after):
        self.assertIn(outcome.returncode, (0, 1), "errorlevel %d" % outcome.returncode)
        for line in outcome.stderr.decode("utf-8").splitlines():   # the reports, in their one form
            self.assertRegex(line, r"^(dvu|d_echo|torvanic): .+ \(DOS error \d+\)$", "standard error")
        self.assertNotIn(b"\x1b", outcome.stdout, "escape sequences in a transcript")
        self.assertEqual(inv.leftover_replacements(self.board.root), [], "half-written replacements left behind")
        outcome.stdout.decode("utf-8")   # raises on a broken transcript
        for bad in BAD_OUTPUT:
            self.assertNotIn(bad, outcome.stdout)
        number = SHORT_NUMBER[kind] if error == "short" else int(error)
        if outcome.returncode == 1:
            if self.own_error(outcome.text):
                return   # a failure shown in the program's own words ("Error opening ..."): errorlevel 1
            numbers = (number,) + self.also_reported.get(kind, ())
            self.assertTrue(any(self.reported(outcome.text, n) for n in numbers),
                            "errorlevel 1 without the program's report of #%d" % number)
            return
        if self.own_error(outcome.text):
            return
        # Success claimed: then the work is done, all of it (a sharing retry that got the file
        # shows its line in between), but for a file the function may leave when it cannot open it.
        self.assertEqual(outcome.text.splitlines()[-1:], self.whole_run.text.splitlines()[-1:], "the normal end")
        for path in set(after) | set(self.complete):
            if path in self.may_stay and after.get(path) == self.before.get(path):
                continue
            self.assertEqual(self.masked_file(path, after.get(path)), self.masked_file(path, self.complete.get(path)),
                             "errorlevel 0, and %s is not as a whole run leaves it" % path)

    def own_error(self, text):
        return any(re.search(p, text, re.M) for p in self.own_errors)

    def reported(self, text, number):
        lines = [line.rstrip() for line in text.splitlines() if line.strip()]
        return self.report_lines(number) == lines[-len(self.report_lines(number)):] or self.fatal_open(lines)

    def fatal_open(self, lines):
        return False

    def masked_file(self, path, data):
        return data


class DvuSweep(Sweep):
    program = "dvu"
    # Without its configuration file dvu ends with errorlevel 0.
    config_error = r"^Error opening DRAVELON\.CFG$"

    def own_error(self, text):
        return re.search(self.config_error, text, re.M) is not None or super().own_error(text)

    def report_lines(self, number):
        return ["Dravelon Utilities - Critical Runtime Error (#%d)" % number, "Exiting with errorlevel 1."]


class EchoSweep(Sweep):
    program = "d_echo"
    MAIL = os.path.join("BBS", "MAIL")

    def report_lines(self, number):
        return ["   A critical run-time error has occured.  (#%d)" % number, "   D_Echo halted with errorlevel 1."]

    # A base file that cannot be created is taken for a sharing conflict, and the report names the
    # error of the retry, which finds the file missing.
    also_reported = {"open": (2,), "search": (2,)}

    def fatal_open(self, lines):
        return (len(lines) >= 2 and lines[-1] == "   D_Echo halting with errolevel 1"
                and lines[-2].endswith(" was not able to be opened."))

    def masked_file(self, path, data):
        # Stored messages and the log carry the clock's date and time.
        if data is not None and path.upper().endswith(".MSG") and len(data) >= 190:
            return data[:144] + bytes(20) + data[164:]
        if data is not None and path.upper().endswith(".MIX"):
            return b"".join(slot[:14] + bytes(7) + slot[21:] for slot in inv.index_slots(data))
        if data is not None and path.upper().endswith(".LOG"):
            return re.sub(rb"\d\d:\d\d:\d\d", b"hh:mm:ss", data)
        return data


DATA = lambda name: os.path.join("BBS", "DATA", name)   # noqa: E731
TEXT = lambda name: os.path.join("BBS", "TEXT", name)   # noqa: E731
MSGS = lambda name: os.path.join("BBS", "MSGS", name)   # noqa: E731


# ---- dvu


class FsortSweep(DvuSweep, unittest.TestCase):
    """Three listings, one already in order, one with records behind its last entry."""
    args = ("fsort",)
    own_errors = (r"^FSORT: Error opening FBOARDS\.DAT",)
    NAMES = ("AREA1", "AREA2", "AREA3")
    changes = (DATA("AREA1.DIR"), DATA("AREA3.DIR"))

    @classmethod
    def build(cls, board):
        files.write_bases(board, [files.base_record("Area %d" % k, n) for k, n in enumerate(cls.NAMES, 1)])
        names = [["ZED.ZIP", "ALPHA.ZIP", "MID.ARJ", "BETA.TXT"], ["A.ZIP", "B.ZIP"], ["Q.ZIP", "C.ZIP", "K.ZIP"]]
        for k, (name, entries) in enumerate(zip(cls.NAMES, names)):
            recs = [files.listing_entry(e, "file %s" % e, serial=10 * k + j) for j, e in enumerate(entries)]
            extra = [files.listing_entry("TAIL.ZIP", serial=99)] if k == 2 else ()
            files.write_listing(board, name, files.listing(recs, extra=extra))

    def check(self, outcome, after):
        self.assertEqual(after[DATA("FBOARDS.DAT")], self.before[DATA("FBOARDS.DAT")])
        for name in self.NAMES:
            path = DATA(name + ".DIR")
            inv.assert_whole_old_or_new(path, after.get(path), self.before[path], self.complete[path])
            inv.assert_listing_permutation(path, self.before[path], after[path])


class OneEditSweep(DvuSweep, unittest.TestCase):
    """An edit of the second oneliner, an added one, and the save."""
    args = ("1edit",)
    keys = b"]Echanged\nAnew one\nQ"
    own_errors = (r"^1EDIT: Error opening RUMOR\.DAT",)
    changes = (DATA("RUMOR.DAT"),)

    @classmethod
    def build(cls, board):
        oneliners.write_rumors(board, [oneliners.oneliner(t, fill=b"\xaa") for t in ("First", "Second", "Third")])

    def check(self, outcome, after):
        path = DATA("RUMOR.DAT")
        inv.assert_whole_old_or_new(path, after.get(path), self.before[path], self.complete[path])


def user_board(board):
    """Six accounts: the sysop's first (never examined), one-time callers old and new, deleted ones, birthdays on the day, a partial
    record at the end; an old index and old bulletins to be replaced."""
    records = [
        users.user_record("Sysop", call1="12/20/26", call2="12/21/26", calls=500, posts=900, fill=0x66),
        users.user_record("Zed Old", birth="12/21/70", call1="01/01/26", call2="01/01/26", calls=3, posts=40,
                          upload_kbytes=900, fill=0x11),
        users.user_record("Ann Gone", call1="02/01/26", call2="02/01/26", deleted=1, fill=0x22),
        users.user_record("Bob Regular", birth="12/21/80", call1="03/01/26", call2="12/20/26", calls=90, posts=7,
                          download_kbytes=50, fill=0x33),
        users.user_record("Cy New", call1="12/20/26", call2="12/20/26", calls=1, fill=0x44),
        users.user_record("Dee Gone", deleted=1, posts=3, fill=0x55),
    ]
    data = users.write_users(board, records)
    with open(board.path("DATA", "USERS.DAT"), "ab") as f:
        f.write(b"\x77" * 100)
    with open(board.path("DATA", "USERS.IDX"), "wb") as f:
        f.write(users.index_file([("Old Entry", 1)]))
    for name in ("bday.ans", "bday.msg", "TOPXFER.ANS", "TOPPOST.ANS"):
        with open(board.path("TEXT", name), "wb") as f:
            f.write(b"old bulletin " + name.encode() + b"\r\n")
    return data


class UserSweep(DvuSweep):
    own_errors = (r"^[A-Z]+: Error opening USERS\.(DAT|IDX)",)
    USERS_DAT = DATA("USERS.DAT")
    keep = ()        # files that must stay as they were
    whole = ()       # files rewritten whole: old or new

    @classmethod
    def build(cls, board):
        user_board(board)

    def check(self, outcome, after):
        inv.assert_records_among(self.USERS_DAT, after[self.USERS_DAT], inv.USER_SIZE, self.before[self.USERS_DAT],
                                 self.complete[self.USERS_DAT])
        for path in self.keep:
            self.assertEqual(after.get(path), self.before.get(path), path)
        for path in self.whole:
            inv.assert_whole_old_or_new(path, after.get(path), self.before.get(path), self.complete.get(path))


class OnetimeSweep(UserSweep, unittest.TestCase):
    args = ("onetime",)
    changes = (DATA("USERS.DAT"),)


class ZerouserSweep(UserSweep, unittest.TestCase):
    args = ("zerouser",)
    changes = (DATA("USERS.DAT"),)


class NamefixSweep(UserSweep, unittest.TestCase):
    args = ("namefix",)
    keep = (DATA("USERS.DAT"),)
    whole = changes = (DATA("USERS.IDX"),)


class BdaySweep(UserSweep, unittest.TestCase):
    args = ("bday",)
    keep = (DATA("USERS.DAT"),)
    whole = changes = (TEXT("bday.ans"), TEXT("bday.msg"))


class TopSweep(UserSweep, unittest.TestCase):
    args = ("top",)
    keep = (DATA("USERS.DAT"),)
    whole = changes = (TEXT("TOPXFER.ANS"), TEXT("TOPPOST.ANS"))


class DelemailSweep(DvuSweep, unittest.TestCase):
    """Mail to accounts that exist and that do not, one message already deleted."""
    args = ("delemail",)
    own_errors = (r"^DELEMAIL: Error opening USERS\.IDX",)
    MIX, BRD = MSGS("EMAIL.MIX"), MSGS("EMAIL.BRD")
    changes = (MIX,)

    @classmethod
    def build(cls, board):
        with open(board.path("DATA", "USERS.IDX"), "wb") as f:
            f.write(users.index_file([("Ann", 1), ("Sysop", 2)]))
        mail = [messages.Message("Sysop", to, "Note %d" % k, ["Hello %d." % k, "Bye."])
                for k, to in enumerate(["Ann", "Gone Away", "Sysop", "Nobody", "ann"])]
        mail[3].flags = messages.DELETED
        messages.write_base(board.path("MSGS"), "EMAIL", mail)

    def check(self, outcome, after):
        inv.assert_records_among(self.MIX, after[self.MIX], inv.INDEX_SIZE, self.before[self.MIX], self.complete[self.MIX])
        inv.assert_index_flags_only(self.MIX, self.before[self.MIX], after[self.MIX], messages.DELETED)
        self.assertEqual(after[self.BRD], self.before[self.BRD])
        self.assertEqual(after[DATA("USERS.IDX")], self.before[DATA("USERS.IDX")])


# ---- d_echo


def echo_board(board, areas):
    """NETWORK.DAT with a log, one echomail board per area (base of the same name), their folders."""
    echo.write_network(board, log="C:\\BBS\\D_ECHO.LOG")
    echo.write_boards(board, [echo.board_record("|BEcho %s" % a, a, board.dos("MAIL", a, ""), next_serial=41)
                              for a in areas])
    for a in areas:
        os.makedirs(os.path.join(board.home, "MAIL", a), exist_ok=True)


def stored(area, name):
    return os.path.join("BBS", "MAIL", area, name)


class EchoFilesSweep(EchoSweep):
    """What holds of every d_echo function: the log only grows by whole lines, MBOARDS.DAT keeps
    its length and each record is old or new, the high-water marks are old or new, and every base
    is readable."""
    AREAS = ("FCHAT", "FNEWS")
    LOG = os.path.join("BBS", "D_ECHO.LOG")

    def check(self, outcome, after):
        log, old_log = after.get(self.LOG, b""), self.before.get(self.LOG, b"")
        self.assertTrue(log.startswith(old_log), "the log lost what it held")
        self.check_boards(after[DATA("MBOARDS.DAT")])
        for area in self.AREAS:
            mix, brd = MSGS(area + ".MIX"), MSGS(area + ".BRD")
            if mix in after or brd in after:
                inv.assert_message_base(area, after.get(mix, b""), after.get(brd, b""))
            self.check_mark(stored(area, "HI-WATER.MRK"), after)
        self.check_function(outcome, after)

    def check_function(self, outcome, after):
        pass

    # The runs that complete the work after a failed run, from the files it left, and what holds
    # of the messages then: each in its base once and each exported once, but for at most the one
    # in hand at the failure; no partial stored message and no half-written file.
    completion = ()

    def check_completion(self, outcome):
        if not self.completion:
            return
        for args in self.completion:
            done = subprocess.run([os.path.join(build_dir(), self.program), *args], cwd=self.board.home,
                                  env=self.board.env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=60)
            self.assertEqual(done.returncode, 0, "the completing %s: %s" % (" ".join(args), done.stdout[-300:]))
        self.assertEqual(inv.leftover_temporaries(self.board.root), [], "temporaries left after completion")
        self.check_messages(inv.snapshot(self.board.root))

    def check_messages(self, completed):
        pass

    def base_of(self, snapshot, area):
        return inv.base_subjects(snapshot.get(MSGS(area + ".MIX"), b""), snapshot.get(MSGS(area + ".BRD"), b""))

    def check_boards(self, boards):
        """MBOARDS.DAT as it was but for each board's NextSerial, which counts up to the whole run's."""
        old, new = self.before[DATA("MBOARDS.DAT")], self.complete[DATA("MBOARDS.DAT")]
        self.assertEqual(len(boards), len(old), "MBOARDS.DAT: its length")
        serial = slice(echo.NEXT_SERIAL, echo.NEXT_SERIAL + 4)
        for k in range(0, len(old), echo.BOARD_SIZE):
            got, was, will = (d[k:k + echo.BOARD_SIZE] for d in (boards, old, new))
            self.assertEqual(got[:serial.start] + got[serial.stop:], was[:serial.start] + was[serial.stop:],
                             "MBOARDS.DAT: record %d beyond its NextSerial" % (k // echo.BOARD_SIZE))
            self.assertTrue(echo.next_serial(was) <= echo.next_serial(got) <= echo.next_serial(will),
                            "MBOARDS.DAT: record %d NextSerial %d" % (k // echo.BOARD_SIZE, echo.next_serial(got)))

    def check_mark(self, path, after):
        inv.assert_whole_old_or_new(path, after.get(path), self.before.get(path), self.complete.get(path))

    def check_whole_mark(self, path, after, lowest, highest):
        """A mark of the old form, whole, with a number from lowest to highest."""
        mark, old = after.get(path), self.before.get(path)
        self.assertIsNotNone(mark, "%s is gone" % path)
        self.assertEqual(len(mark), len(old), "%s: its length" % path)
        self.assertIn(mark[:-2], (old[:-2], self.complete[path][:-2]), "%s: beyond its number" % path)
        value = int.from_bytes(mark[-2:], "little", signed=True)
        self.assertTrue(lowest <= value <= highest, "%s: mark %d" % (path, value))

    def whole_partials(self, snapshot, area):
        """Subjects of the partial exports left whole in an area: the next run puts those of
        flagged messages in place."""
        complete = {inv.stored_subject(d): self.masked_file(p, d) for p, d in self.stored_of(self.complete, area).items()}
        prefix = os.path.join("BBS", "MAIL", area) + os.sep
        found = set()
        for path, data in snapshot.items():
            if path.startswith(prefix) and inv.PARTIAL_STORED.match(os.path.basename(path)) and len(data) >= 190:
                subject = inv.stored_subject(data)
                if data[:144] + bytes(20) + data[164:] == complete.get(subject):
                    found.add(subject)
        return found

    def stored_of(self, snapshot, area):
        prefix = os.path.join("BBS", "MAIL", area) + os.sep
        return {p: d for p, d in snapshot.items() if p.startswith(prefix) and p.upper().endswith(".MSG")}


def fill_stored(board, area, subjects, first=2, mark=1):
    directory = os.path.join(board.home, "MAIL", area)
    echo.write_stored(directory, 1, echo.stored_header("D_Echo", "All", "Place holder"))
    for k, subject in enumerate(subjects, first):
        echo.write_stored(directory, k, echo.stored_message("Sender %d" % k, "All", subject, b"Line one\rLine two\r"))
    echo.write_high_water(directory, mark)


class TossSweep(EchoFilesSweep, unittest.TestCase):
    """Two boards with stored messages above their marks, one base already holding a message, a
    twit filter that drops one of them."""
    args = ("toss", "-s")
    own_errors = (r"DE_TWIT\.DAT",)
    changes = (MSGS("FCHAT.MIX"), MSGS("FNEWS.BRD"), stored("FCHAT", "HI-WATER.MRK"), DATA("MBOARDS.DAT"))

    @classmethod
    def build(cls, board):
        echo_board(board, cls.AREAS)
        fill_stored(board, "FCHAT", ["Chat %d" % k for k in range(3)])
        fill_stored(board, "FNEWS", ["News %d" % k for k in range(4)], mark=3)
        messages.write_base(board.path("MSGS"), "FNEWS", [messages.Message("Old", "All", "Already here")])
        echo.write_twits(board, [("Sender 3", "", 0, 0)])

    def check_mark(self, path, after):
        # A board left part way has its mark after the messages it tossed.
        old, new = (int.from_bytes(d[path][-2:], "little", signed=True) for d in (self.before, self.complete))
        self.check_whole_mark(path, after, old, new)

    def check_function(self, outcome, after):
        for area in self.AREAS:
            self.assertEqual(self.stored_of(after, area), self.stored_of(self.before, area), "stored messages kept")
            mix, brd = MSGS(area + ".MIX"), MSGS(area + ".BRD")
            old = inv.base_subjects(self.before.get(mix, b""), self.before.get(brd, b""))
            new = inv.base_subjects(self.complete[mix], self.complete[brd])
            got = inv.base_subjects(after.get(mix, b""), after.get(brd, b""))
            self.assertEqual(got[:len(old)], old, "%s keeps the messages it had" % area)
            self.assertEqual(got, new[:len(got)], "%s holds the first messages of the toss, in order" % area)

    completion = (("toss", "-s"),)

    def check_messages(self, completed):
        doubled = 0
        for area in self.AREAS:
            doubled += inv.assert_each_once(area, self.base_of(self.complete, area), self.base_of(completed, area), 1)
        self.assertLessEqual(doubled, 1, "doubled in all")


class ScanSweep(EchoFilesSweep, unittest.TestCase):
    """Unsent messages on two boards, one already echoed; old stored messages in one folder."""
    args = ("scan", "-s")
    changes = (MSGS("FCHAT.MIX"), MSGS("FNEWS.MIX"), stored("FCHAT", "2.MSG"), stored("FNEWS", "HI-WATER.MRK"))

    @classmethod
    def build(cls, board):
        echo_board(board, cls.AREAS)
        for area in cls.AREAS:
            unsent = echo.unsent_messages(3, random.Random(area))
            for k, m in enumerate(unsent):
                m.subject = "%s topic %d" % (area, k)
            unsent[1].flags = messages.ECHOED
            messages.write_base(board.path("MSGS"), area, unsent)
        fill_stored(board, "FNEWS", ["Earlier"], mark=2)

    def check_mark(self, path, after):
        # The mark follows the exports: whole, and from where it was up to where the whole run puts it.
        def spelt_any_way(snapshot):
            return next((d for p, d in snapshot.items() if p.upper() == path.upper()), None)
        mark, old, new = (spelt_any_way(d) for d in (after, self.before, self.complete))
        if mark is None:
            self.assertIsNone(old, "%s is gone" % path)
            return
        self.assertEqual(len(mark), len(new), "%s: its length" % path)
        self.assertEqual(mark[:-2], new[:-2], "%s: beyond its number" % path)
        value = int.from_bytes(mark[-2:], "little", signed=True)
        lowest = 1 if old is None else int.from_bytes(old[-2:], "little", signed=True)
        self.assertTrue(lowest <= value <= int.from_bytes(new[-2:], "little", signed=True), "%s: mark %d" % (path, value))

    def check_function(self, outcome, after):
        # A message is flagged echoed only once its stored message file is whole on the disk, in
        # place or under its partial name for the next run to put in place: a run ended by a
        # failure leaves none flagged without its file.
        unsent_marked = []
        for area in self.AREAS:
            mix, brd = MSGS(area + ".MIX"), MSGS(area + ".BRD")
            self.assertEqual(after[brd], self.before[brd])
            inv.assert_index_flags_only(mix, self.before[mix], after[mix], messages.ECHOED)
            old_stored = self.stored_of(self.before, area)
            now = self.stored_of(after, area)
            for path, data in old_stored.items():
                self.assertEqual(now.get(path), data, "%s kept" % path)
            written = {inv.stored_subject(d) for p, d in now.items() if p not in old_stored
                       and self.masked_file(p, d) == self.masked_file(p, self.complete.get(p))}
            written |= self.whole_partials(after, area)
            was = {s for s, slot in zip(inv.base_subjects(self.before[mix], after[brd]),
                                        inv.index_slots(self.before[mix])) if slot[21] & messages.ECHOED}
            for subject, slot in zip(inv.base_subjects(after[mix], after[brd]), inv.index_slots(after[mix])):
                if slot[21] & messages.ECHOED and subject not in was and subject not in written:
                    unsent_marked.append(subject)
        self.assertEqual(unsent_marked, [], "flagged echoed without a whole stored message")

    # As ALL runs them: a toss first, which must take none of the board's own exports back in.
    completion = (("toss", "-s"), ("scan", "-s"))

    def check_messages(self, completed):
        doubled = 0
        for area in self.AREAS:
            mix = MSGS(area + ".MIX")
            before = self.base_of(self.before, area)
            inv.assert_each_once(area + " base", before, self.base_of(completed, area), 0)
            unsent = [s for s, slot in zip(before, inv.index_slots(self.before[mix])) if not slot[21] & messages.ECHOED]
            exported = inv.own_exports(os.path.join(self.board.home, "MAIL", area))
            doubled += inv.assert_each_once(area + " exports", unsent, exported, 1)
        self.assertLessEqual(doubled, 1, "doubled in all")


class PurgeSweep(EchoFilesSweep, unittest.TestCase):
    """Stored messages, one of them read-only, and a short 1.MSG in one folder."""
    args = ("purge",)
    may_stay = (stored("FCHAT", "1.MSG"), stored("FNEWS", "1.MSG"))
    changes = may_stay + (stored("FCHAT", "HI-WATER.MRK"), stored("FNEWS", "HI-WATER.MRK"))

    @classmethod
    def build(cls, board):
        echo_board(board, cls.AREAS)
        fill_stored(board, "FCHAT", ["Chat %d" % k for k in range(3)], mark=2)
        fill_stored(board, "FNEWS", ["News 0"], mark=2)
        os.chmod(os.path.join(board.home, "MAIL", "FCHAT", "3.MSG"), 0o444)
        with open(os.path.join(board.home, "MAIL", "FNEWS", "1.MSG"), "wb") as f:
            f.write(b"short")

    def check_function(self, outcome, after):
        for area in self.AREAS:
            now = self.stored_of(after, area)
            old = self.stored_of(self.before, area)
            one = stored(area, "1.MSG")
            for path, data in now.items():
                if path != one:
                    self.assertEqual(data, old.get(path), "%s: only files that were there, whole" % path)
            inv.assert_whole_old_or_new(one, after.get(one), self.before[one], self.complete[one])

    # The mail processor as the next run's pre-processor: it numbers its files above the highest
    # that is in each folder (from 2.MSG in an emptied one), as crashmail does.
    PRE = """import os, sys
for area in sys.argv[1:]:
    folder = os.path.join("MAIL", area)
    top = max([int(n[:-4]) for n in os.listdir(folder) if n.upper().endswith(".MSG") and n[:-4].isdigit()] + [1])
    stage = os.path.join("STAGE", area)
    for k, name in enumerate(sorted(os.listdir(stage))):
        os.rename(os.path.join(stage, name), os.path.join(folder, "%d.MSG" % (top + 1 + k)))
"""

    def check_completion(self, outcome):
        # A purge cut short loses nothing: the next run takes in every file the mail processor
        # writes, whatever mark the purge left.
        later = {}
        os.makedirs(os.path.join(self.board.home, "STAGE"), exist_ok=True)
        with open(os.path.join(self.board.home, "STAGE", "pre.py"), "w") as f:
            f.write(self.PRE)
        for area in self.AREAS:
            stage = os.path.join(self.board.home, "STAGE", area)
            shutil.rmtree(stage, ignore_errors=True)
            os.makedirs(stage)
            later[area] = [b"Later %s %d" % (area.encode(), k) for k in range(3)]
            for k, subject in enumerate(later[area]):
                echo.write_stored(stage, k, echo.stored_message("Later", "All", subject.decode(), b"x\r"))
        echo.write_network(self.board, log="C:\\BBS\\D_ECHO.LOG", pre="python3 STAGE/pre.py " + " ".join(self.AREAS))
        try:
            done = subprocess.run([os.path.join(build_dir(), "d_echo"), "toss"], cwd=self.board.home,
                                  env=self.board.env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=60)
        finally:
            echo.write_network(self.board, log="C:\\BBS\\D_ECHO.LOG")
        self.assertEqual(done.returncode, 0, "the toss after: %s" % done.stdout[-300:])
        tossed = inv.snapshot(self.board.root)
        for area in self.AREAS:
            got = [s for s in self.base_of(tossed, area) if s.startswith(b"Later ")]
            inv.assert_each_once(area + " after the purge", later[area], got, cuts=0)


class ResetSweep(EchoFilesSweep, unittest.TestCase):
    args = ("reset",)
    changes = (stored("FCHAT", "HI-WATER.MRK"),)
    build = PurgeSweep.build


class AllSweep(TossSweep):
    """TOSS, SCAN and PURGE in one run, without the processors."""
    args = ("all", "-s")
    may_stay = PurgeSweep.may_stay
    changes = (MSGS("FCHAT.MIX"), MSGS("FNEWS.MIX")) + PurgeSweep.may_stay

    def check_mark(self, path, after):
        # The toss moves a mark up, the purge sets it back.
        self.check_whole_mark(path, after, 1, 0x7FFF)

    @classmethod
    def build(cls, board):
        TossSweep.build.__func__(cls, board)
        unsent = [messages.Message("Local", "All", "Local %d" % k) for k in range(2)]
        messages.write_base(board.path("MSGS"), "FCHAT", unsent)

    def check_function(self, outcome, after):
        # Messages tossed in are kept in their base; a stored message file goes only when its board
        # has been tossed and scanned, which the purge comes after.
        for area in self.AREAS:
            mix, brd = MSGS(area + ".MIX"), MSGS(area + ".BRD")
            old = inv.base_subjects(self.before.get(mix, b""), self.before.get(brd, b""))
            got = inv.base_subjects(after.get(mix, b""), after.get(brd, b""))
            self.assertEqual(got[:len(old)], old, "%s keeps the messages it had" % area)
            gone = set(self.stored_of(self.before, area)) - set(self.stored_of(after, area))
            if gone:
                self.assertIn(b"Purging old messages", outcome.stdout, "stored messages deleted before the purge")
                new = inv.base_subjects(self.complete[mix], self.complete[brd])
                self.assertEqual(got, new, "%s purged before everything was tossed" % area)

    completion = (("all", "-s"),)



# ---- torvanic


class TorvanicSweep(Sweep, unittest.TestCase):
    """Three actions appended to an ACTION.DAT that holds two."""
    program = "torvanic"
    args = ("C:\\BBS\\ACTIONS.TXT",)
    own_errors = (r"^Error opening inputfile\.$",)
    PATH = DATA("ACTION.DAT")
    changes = (PATH,)

    @classmethod
    def build(cls, board):
        old = [("Hug", "You hug %s.", "%s hugs you.", "%s hugs %s.", "Hug, hug.")] * 2
        with open(board.path("DATA", "ACTION.DAT"), "wb") as f:
            f.write(actions.ActionRun().records(old))
        new = [("Wave%d" % k, "You wave at %s.", "%s waves.", "%s waves at %s.", "You wave.") for k in range(3)]
        with open(board.path("ACTIONS.TXT"), "wb") as f:
            f.write(actions.action_text(actions.action_lines(new, comment_every=2)))

    def report_lines(self, number):
        return None

    def reported(self, text, number):
        lines = [line.rstrip() for line in text.splitlines() if line.strip()]
        if not lines:
            return False
        if re.fullmatch(r"Runtime error #%d \(.*\)\.  Torvanic halted with errorlevel 1\." % number, lines[-1]):
            return True
        # The files it opens and checks itself.
        return lines[-1].startswith("Error: Can't Open ") or re.fullmatch(
            r"Error opening ACTION\.DAT \(DOS error %d\)\." % number, lines[-1]) is not None

    def check(self, outcome, after):
        old, new, got = self.before[self.PATH], self.complete[self.PATH], after.get(self.PATH)
        self.assertIsNotNone(got, "ACTION.DAT is gone")
        self.assertTrue(got.startswith(old), "ACTION.DAT lost what it held")
        self.assertEqual((len(got) - len(old)) % actions.RECORD_SIZE, 0, "ACTION.DAT: a torn record at its end")
        self.assertEqual(got, new[:len(got)], "ACTION.DAT: records other than the run's")


if __name__ == "__main__":
    unittest.main()
