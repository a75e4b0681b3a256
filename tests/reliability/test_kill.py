"""The long functions, and the oneliner editor's save, killed with SIGKILL at random moments on
large boards: whatever the moment, every file is one the board can read and holds what it held
or what the function writes, and a second run completes the work.

The moments come from a seeded generator; the seed is printed, and DRAVELON_RELIABILITY_SEED
repeats a run. Each function is first run whole once, which gives its duration (the moments are
spread over it) and the files as the complete run leaves them.
"""
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import invariants as inv
from dravelon import echo, files, messages, oneliners, users
from dravelon.board import Board, build_dir

SEED = int(os.environ.get("DRAVELON_RELIABILITY_SEED") or random.SystemRandom().randrange(1 << 31))
print("kill moments from seed %d (DRAVELON_RELIABILITY_SEED=%d repeats them)" % (SEED, SEED), file=sys.stderr)
KILLS = 6

STORED_DATE = slice(144, 164)   # the date text of a stored message header: the clock's


def masked_stored(data):
    return data[:STORED_DATE.start] + bytes(20) + data[STORED_DATE.stop:]


class KillCase:
    """A board, the files a function changes, and runs of the function that are killed."""
    program = None
    args = ()
    changed = ()          # paths relative to board.root that are saved and put back before every run
    created = ()          # paths relative to board.root that the function creates (removed before a run)
    keys = b""            # standard input: the keys typed

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="dravelon-kill-")
        cls.board = Board(cls.tmp.name)
        cls.build(cls.board, random.Random(SEED))
        cls.original = {p: inv.read(os.path.join(cls.board.root, p)) for p in cls.changed}
        cls.before = inv.snapshot(cls.board.root)
        cls.restore()
        started = time.monotonic()
        done = cls.run_whole()
        cls.duration = time.monotonic() - started
        assert done.returncode == 0, done.stdout.decode(errors="replace")
        cls.complete = inv.snapshot(cls.board.root)
        cls.rng = random.Random("%d:%s" % (SEED, cls.__name__))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    @classmethod
    def restore(cls):
        for path, data in cls.original.items():
            with open(os.path.join(cls.board.root, path), "wb") as f:
                f.write(data)
        for path in cls.created:
            full = os.path.join(cls.board.root, path)
            if os.path.isdir(full):
                shutil.rmtree(full)
            elif os.path.exists(full):
                os.remove(full)
        for path in inv.leftover_replacements(cls.board.root):
            os.remove(path)

    @classmethod
    def command(cls):
        return [os.path.join(build_dir(), cls.program), *cls.args]

    @classmethod
    def run_whole(cls):
        return subprocess.run(cls.command(), cwd=cls.board.home, env=cls.board.env(), input=cls.keys,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)

    @classmethod
    def start(cls):
        proc = subprocess.Popen(cls.command(), cwd=cls.board.home, env=cls.board.env(), stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        proc.stdin.write(cls.keys)
        proc.stdin.close()
        return proc

    def killed_at(self, moment):
        """Runs the function from the original files and kills it after moment seconds; returns
        the snapshot of the board then."""
        self.restore()
        proc = self.start()
        time.sleep(moment)
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        return inv.snapshot(self.board.root)

    def moments(self):
        return sorted(self.rng.uniform(0.0, self.duration) for _ in range(KILLS))

    def test_killed_at_random_moments_leaves_readable_files_and_a_second_run_completes(self):
        for moment in self.moments():
            with self.subTest(moment="%.4f s of %.4f s" % (moment, self.duration)):
                after = self.killed_at(moment)
                self.check_killed(after)
                done = self.complete_run()
                self.assertEqual(done.returncode, 0, done.stdout.decode(errors="replace"))
                self.check_second_run(after, inv.snapshot(self.board.root))

    @classmethod
    def complete_run(cls):
        """The run after the kill that completes the work."""
        return cls.run_whole()

    # The checks of one function.
    def check_killed(self, after):
        raise NotImplementedError

    def check_second_run(self, killed, after):
        for path in self.changed:
            self.assertEqual(after.get(path), self.complete.get(path), path)


class FsortKill(KillCase, unittest.TestCase):
    """FSORT on eight listings of 32,767 entries in random order."""
    program, args = "dvu", ("fsort",)
    NAMES = ["AREA%02d" % k for k in range(1, 9)]
    changed = tuple(os.path.join("BBS", "DATA", n + ".DIR") for n in NAMES)

    @classmethod
    def build(cls, board, rng):
        files.write_bases(board, [files.base_record("|BArea |W%d" % k, n) for k, n in enumerate(cls.NAMES, 1)])
        for name in cls.NAMES:
            extra = [files.random_entry(rng, 40000 + k) for k in range(3)]   # records after the last entry
            files.write_listing(board, name, files.listing([files.random_entry(rng, s) for s in range(32767)],
                                                           extra=extra))

    def check_killed(self, after):
        for path in self.changed:
            inv.assert_whole_old_or_new(path, after[path], self.original[path], self.complete[path])
            inv.assert_listing_permutation(path, self.original[path], after[path])

    def test_killed_while_a_new_listing_is_being_written(self):
        self.kill_during_replacement(self, "AREA05.DIR")


def kill_during_replacement(case, name, attempts=10):
    """Kills the function as soon as the half-written replacement of name shows in its folder
    (tried again when the run was too quick to be caught)."""
    folder = os.path.join(case.board.home, "DATA")
    prefix = "." + name + "."
    for _ in range(attempts):
        case.restore()
        proc = case.start()
        seen = False
        while proc.poll() is None and not seen:
            with os.scandir(folder) as entries:
                seen = any(entry.name.startswith(prefix) for entry in entries)
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        if seen:
            case.check_killed(inv.snapshot(case.board.root))
            return
    case.fail("the replacement of %s was never seen" % name)


KillCase.kill_during_replacement = staticmethod(kill_during_replacement)


class NamefixKill(KillCase, unittest.TestCase):
    """NAMEFIX on 32,767 accounts: USERS.IDX is the old index or the whole new one."""
    program, args = "dvu", ("namefix",)
    changed = (os.path.join("BBS", "DATA", "USERS.IDX"),)

    @classmethod
    def build(cls, board, rng):
        users.generate(board, "bench", rng)
        # An old index that the rebuild replaces: its first half only.
        path = board.path("DATA", "USERS.IDX")
        data = inv.read(path)
        with open(path, "wb") as f:
            f.write(data[:39 * (len(data) // 78)])

    def check_killed(self, after):
        path = self.changed[0]
        inv.assert_whole_old_or_new(path, after[path], self.original[path], self.complete[path])
        users_dat = os.path.join("BBS", "DATA", "USERS.DAT")
        self.assertEqual(after[users_dat], self.before[users_dat], "USERS.DAT is only read")

    def test_killed_while_the_new_index_is_being_written(self):
        self.kill_during_replacement(self, "USERS.IDX")


class OneEditKill(KillCase, unittest.TestCase):
    """1EDIT deleting one of 5,000 oneliners and saving: RUMOR.DAT is the old file or the whole new one."""
    program, args, keys = "dvu", ("1edit",), b"G1\nD"
    RUMOR = os.path.join("BBS", "DATA", "RUMOR.DAT")
    changed = (RUMOR,)

    @classmethod
    def build(cls, board, rng):
        oneliners.generate(board, "bench", rng)

    def check_killed(self, after):
        inv.assert_whole_old_or_new(self.RUMOR, after[self.RUMOR], self.original[self.RUMOR], self.complete[self.RUMOR])

    def check_second_run(self, killed, after):
        # The same keys again: the edit is made if it was lost, or made once more if it was saved.
        if killed[self.RUMOR] == self.original[self.RUMOR]:
            self.assertEqual(after[self.RUMOR], self.complete[self.RUMOR])
        else:
            self.assertEqual(after[self.RUMOR], self.complete[self.RUMOR][66:])

    def test_killed_while_the_new_file_is_being_written(self):
        self.assertNotEqual(self.complete[self.RUMOR], self.original[self.RUMOR], "the editor saved a change")
        self.kill_during_replacement(self, "RUMOR.DAT")


class MaintKill(KillCase, unittest.TestCase):
    """MAINT on 32,767 accounts and a private mail base: every record of USERS.DAT is as it was, as
    ONETIME marks it or as ZEROUSER purges it; the index and bulletins are old or whole."""
    program, args = "dvu", ("maint",)
    WHOLE = [os.path.join("BBS", "DATA", "USERS.IDX"), os.path.join("BBS", "TEXT", "BDAY.ANS"),
             os.path.join("BBS", "TEXT", "BDAY.MSG"), os.path.join("BBS", "TEXT", "TOPXFER.ANS"),
             os.path.join("BBS", "TEXT", "TOPPOST.ANS")]
    USERS_DAT = os.path.join("BBS", "DATA", "USERS.DAT")
    changed = (USERS_DAT, WHOLE[0], os.path.join("BBS", "MSGS", "EMAIL.MIX"))
    created = tuple(WHOLE[1:])

    @classmethod
    def build(cls, board, rng):
        users.generate(board, "bench", rng)
        mail = [messages.Message(rng.choice(["Gone Away", "Sysop"]), "Sysop", "Note %d" % k, ["Hello."])
                for k in range(3000)]
        messages.write_base(board.path("MSGS"), "EMAIL", mail)
        files.write_bases(board, [])
        # ONETIME alone gives the records in between: marked, not yet purged.
        cls.restore_users = inv.read(board.path("DATA", "USERS.DAT"))
        subprocess.run([os.path.join(build_dir(), "dvu"), "onetime"], cwd=board.home, env=board.env(),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
        cls.marked_users = inv.read(board.path("DATA", "USERS.DAT"))
        with open(board.path("DATA", "USERS.DAT"), "wb") as f:
            f.write(cls.restore_users)

    def check_killed(self, after):
        inv.assert_records_among(self.USERS_DAT, after[self.USERS_DAT], inv.USER_SIZE, self.original[self.USERS_DAT],
                                 self.marked_users, self.complete[self.USERS_DAT])
        for path in self.WHOLE:
            inv.assert_whole_old_or_new(path, after.get(path), self.before.get(path), self.complete[path])
        mix = os.path.join("BBS", "MSGS", "EMAIL.MIX")
        inv.assert_records_among(mix, after[mix], inv.INDEX_SIZE, self.original[mix], self.complete[mix])


class DelemailKill(KillCase, unittest.TestCase):
    """DELEMAIL on 65,536 messages against 32,767 users: each index record is as it was or has its
    deleted bit set as the complete run sets it; the message file is never written."""
    program, args = "dvu", ("delemail",)
    MIX = os.path.join("BBS", "MSGS", "EMAIL.MIX")
    BRD = os.path.join("BBS", "MSGS", "EMAIL.BRD")
    changed = (MIX,)

    @classmethod
    def build(cls, board, rng):
        messages.generate(board, "bench", rng)

    def check_killed(self, after):
        inv.assert_records_among(self.MIX, after[self.MIX], inv.INDEX_SIZE, self.original[self.MIX],
                                 self.complete[self.MIX])
        inv.assert_index_flags_only(self.MIX, self.original[self.MIX], after[self.MIX], messages.DELETED)
        self.assertEqual(after[self.BRD], self.before[self.BRD])
        inv.assert_message_base("EMAIL", after[self.MIX], after[self.BRD])


def echo_board(board, base, area, next_serial=1):
    echo.write_network(board, log="C:\\BBS\\D_ECHO.LOG")
    os.makedirs(os.path.join(board.home, "MAIL", area), exist_ok=True)
    echo.write_boards(board, [echo.board_record("|BTraffic", base, board.dos("MAIL", area, ""),
                                                next_serial=next_serial)])
    return os.path.join(board.home, "MAIL", area)


TOSS_BATCH = 1024   # messages appended between two syncs of the base


class TossKill(KillCase, unittest.TestCase):
    """TOSS of 10,000 stored messages into one base: the base stays readable and holds the first
    messages in order; no stored message file is touched; a second run tosses the rest, and only
    the message in hand at the kill may come in twice."""
    program, args = "d_echo", ("toss", "-s")
    COUNT = 10000
    MIX = os.path.join("BBS", "MSGS", "INBOUND.MIX")
    BRD = os.path.join("BBS", "MSGS", "INBOUND.BRD")
    MARK = os.path.join("BBS", "MAIL", "INBOUND", "HI-WATER.MRK")
    changed = (os.path.join("BBS", "DATA", "MBOARDS.DAT"), MARK)
    created = (MIX, BRD, os.path.join("BBS", "D_ECHO.LOG"))

    @classmethod
    def build(cls, board, rng):
        directory = echo_board(board, "INBOUND", "INBOUND")
        echo.fill_toss_directory(directory, cls.COUNT, rng)
        cls.subjects = [b"Subject %d" % k for k in range(2, cls.COUNT + 2)]
        cls.directory = directory
        cls.stored = inv.stored_files(directory)

    def check_killed(self, after):
        mix, brd = after.get(self.MIX, b""), after.get(self.BRD, b"")
        inv.assert_message_base("INBOUND", mix, brd)
        subjects = inv.base_subjects(mix, brd)
        self.assertEqual(subjects, self.subjects[:len(subjects)], "the first messages, in order")
        inv.assert_stored_files_kept(self.directory, self.stored)
        mark = after[self.MARK]
        self.assertEqual(len(mark), len(self.complete[self.MARK]), "the mark is whole")
        self.assertIn(mark[:-2], (self.original[self.MARK][:-2], self.complete[self.MARK][:-2]))
        # The mark follows the work a batch at a time: it stands on the last message in the base,
        # or behind it by at most the batch whose records were being written (the next run finds
        # that batch in the base and does not toss it again: check_second_run).
        value = int.from_bytes(mark[-2:], "little", signed=True)
        self.assertIn(len(subjects) + 1 - value, range(0, TOSS_BATCH + 1),
                      "mark %d after %d messages" % (value, len(subjects)))
        boards = os.path.join("BBS", "DATA", "MBOARDS.DAT")
        self.assertEqual(len(after[boards]), len(self.original[boards]))

    def check_second_run(self, killed, after):
        mix, brd = after[self.MIX], after[self.BRD]
        inv.assert_message_base("INBOUND", mix, brd)
        self.assertEqual(after[self.MARK], self.complete[self.MARK])
        subjects = inv.base_subjects(mix, brd)
        doubled = inv.assert_each_once("INBOUND", self.subjects, subjects, cuts=1)
        KILL_FIGURES.append(("TOSS", doubled))
        self.assertEqual(subjects, sorted(subjects, key=self.subjects.index), "in order")
        inv.assert_stored_files_kept(self.directory, self.stored)
        self.assertEqual(inv.leftover_temporaries(self.board.root), [])


class ScanKill(KillCase, unittest.TestCase):
    """SCAN of 10,000 unsent messages: every stored message file is whole, a message is flagged
    echoed only once its file is in place, and the mark covers every file in place. The next run
    (a TOSS, then a SCAN, as ALL runs them) takes none of the exports back in and exports the rest:
    every message goes out once, but for at most the one in hand at the kill, which may go twice."""
    program, args = "d_echo", ("scan", "-s")
    COUNT = 10000
    MIX = os.path.join("BBS", "MSGS", "OUTBOUND.MIX")
    BRD = os.path.join("BBS", "MSGS", "OUTBOUND.BRD")
    MARK = os.path.join("BBS", "MAIL", "OUTBOUND", "HI-WATER.MRK")
    changed = (MIX,)
    created = (os.path.join("BBS", "MAIL", "OUTBOUND"), os.path.join("BBS", "D_ECHO.LOG"))

    @classmethod
    def build(cls, board, rng):
        cls.directory = echo_board(board, "OUTBOUND", "OUTBOUND")
        unsent = echo.unsent_messages(cls.COUNT, rng)
        for k, message in enumerate(unsent):
            message.subject = "Topic %d" % k
        cls.subjects = [b"Topic %d" % k for k in range(cls.COUNT)]
        messages.write_base(board.path("MSGS"), "OUTBOUND", unsent)

    @classmethod
    def restore(cls):
        super().restore()
        os.makedirs(cls.directory, exist_ok=True)
        echo.write_high_water(cls.directory, 1)   # as the last RESET left it

    @classmethod
    def complete_run(cls):
        toss = subprocess.run([os.path.join(build_dir(), "d_echo"), "toss", "-s"], cwd=cls.board.home,
                              env=cls.board.env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=300)
        assert toss.returncode == 0, toss.stdout.decode(errors="replace")
        return cls.run_whole()

    def whole_files(self, after):
        """{subject: count} of the stored files, each checked whole against the complete run's."""
        complete = self.complete_files
        found = {}
        prefix = os.path.join("BBS", "MAIL", "OUTBOUND") + os.sep
        for path, data in after.items():
            if not path.startswith(prefix) or not path.upper().endswith(".MSG"):
                continue
            subject = inv.stored_subject(data)
            self.assertTrue(masked_stored(data) == complete.get(subject),
                            "%s is not a whole stored message (%d bytes)" % (path, len(data)))
            found[subject] = found.get(subject, 0) + 1
        return found

    def whole_partials(self, after):
        complete = self.complete_files
        prefix = os.path.join("BBS", "MAIL", "OUTBOUND") + os.sep
        return {inv.stored_subject(d) for p, d in after.items()
                if p.startswith(prefix) and inv.PARTIAL_STORED.match(os.path.basename(p))
                and masked_stored(d) == complete.get(inv.stored_subject(d))}

    @property
    def complete_files(self):
        prefix = os.path.join("BBS", "MAIL", "OUTBOUND") + os.sep
        return {inv.stored_subject(d): masked_stored(d) for p, d in self.complete.items()
                if p.startswith(prefix) and p.upper().endswith(".MSG")}

    def echoed_subjects(self, mix, brd):
        subjects = inv.base_subjects(mix, brd)
        return [s for s, slot in zip(subjects, inv.index_slots(mix)) if slot[21] & messages.ECHOED]

    def check_killed(self, after):
        mix, brd = after[self.MIX], after[self.BRD]
        inv.assert_message_base("OUTBOUND", mix, brd)
        inv.assert_index_flags_only(self.MIX, self.original[self.MIX], mix, messages.ECHOED)
        found = self.whole_files(after)
        # Flagged echoed only over a whole export: in place, or under its partial name for the next
        # run to put in place.
        missing = [s for s in self.echoed_subjects(mix, brd) if s not in found and s not in self.whole_partials(after)]
        self.assertEqual(missing, [], "flagged echoed without its stored message file")
        mark = after[self.MARK]
        self.assertEqual(mark[:-2], self.complete[self.MARK][:-2], "the mark is whole")
        value = int.from_bytes(mark[-2:], "little", signed=True)
        self.assertGreaterEqual(value, len(found) + 1, "the mark covers every stored file in place")

    def check_second_run(self, killed, after):
        mix, brd = after[self.MIX], after[self.BRD]
        inv.assert_message_base("OUTBOUND", mix, brd)
        inv.assert_each_once("OUTBOUND base", self.subjects, inv.base_subjects(mix, brd), cuts=0)
        self.assertEqual(len(self.echoed_subjects(mix, brd)), self.COUNT)
        found = self.whole_files(after)
        exported = [s for s, n in found.items() for _ in range(n)]
        doubled = inv.assert_each_once("exports", self.subjects, exported, cuts=1)
        KILL_FIGURES.append(("SCAN", doubled))
        self.assertEqual(inv.leftover_temporaries(self.board.root), [])


KILL_FIGURES = []


def tearDownModule():
    for function in ("TOSS", "SCAN"):
        runs = [d for f, d in KILL_FIGURES if f == function]
        if runs:
            print("%s killed %d times: %d message(s) doubled in all, at most %d per kill"
                  % (function, len(runs), sum(runs), max(runs)), file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
