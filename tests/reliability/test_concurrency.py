"""Runs side by side on the same board: two d_echo at once, and dvu's DELEMAIL while d_echo holds
the private mail base. The sharing conflict is reported as the programs report it, the run that
loses ends without writing, and every message comes in or goes out exactly once."""
import fcntl
import os
import random
import subprocess
import tempfile
import time
import unittest

import invariants as inv
from dravelon import echo, messages
from dravelon.board import Board, build_dir

BOARDS = 8
PER_BOARD = 400
ABORT_LINES = (b"Unable to open board index, aborting...", b"Unable to open board file, aborting...")


def start(board, *args):
    return subprocess.Popen([os.path.join(build_dir(), args[0]), *args[1:]], cwd=board.home, env=board.env(),
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def finish(proc):
    out, _ = proc.communicate(timeout=300)
    return proc.returncode, out


def echo_boards(board, areas):
    echo.write_network(board, log="C:\\BBS\\D_ECHO.LOG")
    records = []
    for area in areas:
        os.makedirs(os.path.join(board.home, "MAIL", area), exist_ok=True)
        records.append(echo.board_record("Echo " + area, area, board.dos("MAIL", area, ""), next_serial=1))
    echo.write_boards(board, records)
    return {area: os.path.join(board.home, "MAIL", area) for area in areas}


class TwoEchoRunsTest(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="dravelon-concurrency-")
        self.addCleanup(tmp.cleanup)
        self.board = Board(tmp.name)
        self.areas = ["AREA%d" % k for k in range(1, BOARDS + 1)]
        self.dirs = echo_boards(self.board, self.areas)

    def assert_lost_cleanly(self, status, out):
        """A run is either done (0) or lost a sharing conflict after its retries (1)."""
        shown = out.decode("utf-8", "replace")[-800:]
        self.assertIn(status, (0, 1), shown)
        if status == 1:
            self.assertIn(b"File sharing error.  Retrying: ", out, shown)
            self.assertTrue(any(line in out for line in ABORT_LINES), shown)
            self.assertIn(b" was not able to be opened.", out, shown)

    def test_two_tosses_at_once_import_every_stored_message_once(self):
        rng = random.Random(7)
        for k, area in enumerate(self.areas):
            echo.fill_toss_directory(self.dirs[area], PER_BOARD, rng)
            if k % 2:   # half of the bases are there already, empty; the others are created by the toss
                messages.write_base(self.board.path("MSGS"), area, [])
        stored = {area: inv.stored_files(self.dirs[area]) for area in self.areas}
        runs = [start(self.board, "d_echo", "toss", "-s") for _ in range(2)]
        results = [finish(p) for p in runs]
        for status, out in results:
            self.assert_lost_cleanly(status, out)
        self.assertIn(0, [status for status, _ in results])

        expected = [b"Subject %d" % k for k in range(2, PER_BOARD + 2)]
        boards = echo.read_boards(self.board)
        for number, area in enumerate(self.areas):
            with self.subTest(area=area):
                mix, brd = echo.read_base(self.board.path("MSGS"), area)
                inv.assert_message_base(area, mix, brd)
                self.assertEqual(inv.base_subjects(mix, brd), expected, "each stored message once, in order")
                self.assertEqual(echo.read_high_water(self.dirs[area])[1], PER_BOARD + 1)
                self.assertEqual(echo.next_serial(boards[number]), PER_BOARD + 1, "one serial per message")
                inv.assert_stored_files_kept(self.dirs[area], stored[area])

    def test_a_base_the_toss_lets_go_already_has_its_mark_moved(self):
        """What a second run sees when it gets a base at last: the messages and the mark over them."""
        rng = random.Random(10)
        for area in self.areas:
            echo.fill_toss_directory(self.dirs[area], PER_BOARD, rng)
            messages.write_base(self.board.path("MSGS"), area, [])
        toss = start(self.board, "d_echo", "toss", "-s")
        marks = {}
        while toss.poll() is None and len(marks) < len(self.areas):
            for area in self.areas:
                if area in marks:
                    continue
                with open(self.board.path("MSGS", area + ".MIX"), "rb") as f:
                    try:
                        fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    except BlockingIOError:
                        continue   # the toss holds it
                    if inv.header_pos(f.read(inv.INDEX_SIZE)) != -1:   # tossed into, and let go
                        marks[area] = echo.read_high_water(self.dirs[area])[1]
        status, out = finish(toss)
        self.assertEqual(status, 0, out)
        self.assertTrue(marks, "no base was caught between two boards")
        self.assertEqual(marks, {area: PER_BOARD + 1 for area in marks})

    def test_two_scans_at_once_export_every_message_once(self):
        rng = random.Random(8)
        for area in self.areas:
            unsent = echo.unsent_messages(PER_BOARD, rng)
            for k, message in enumerate(unsent):
                message.subject = "%s %d" % (area, k)
            messages.write_base(self.board.path("MSGS"), area, unsent)
        runs = [start(self.board, "d_echo", "scan", "-s") for _ in range(2)]
        results = [finish(p) for p in runs]
        for status, out in results:
            self.assert_lost_cleanly(status, out)

        for area in self.areas:
            with self.subTest(area=area):
                mix, brd = echo.read_base(self.board.path("MSGS"), area)
                inv.assert_message_base(area, mix, brd)
                self.assertTrue(all(slot[21] & messages.ECHOED for slot in inv.index_slots(mix)[:PER_BOARD]))
                subjects = sorted(inv.stored_subject(d) for d in inv.stored_files(self.dirs[area]).values())
                self.assertEqual(subjects, sorted(b"%s %d" % (area.encode(), k) for k in range(PER_BOARD)),
                                 "each message exported once")

    def test_two_all_runs_at_once_lose_and_double_nothing(self):
        """Twenty rounds of two ALL runs started together on boards with mail in both directions:
        afterwards every base holds its own messages and each stored message once, none of the
        board's own exports is taken back in, every local message is flagged echoed, and every
        folder is purged with no partial file left."""
        areas = self.areas[:4]
        for round_number in range(20):
            with self.subTest(round=round_number):
                rng = random.Random(100 + round_number)
                local = {}
                for area in areas:
                    for name in os.listdir(self.dirs[area]):
                        os.remove(os.path.join(self.dirs[area], name))
                    echo.fill_toss_directory(self.dirs[area], 60, rng)
                    unsent = echo.unsent_messages(40, rng)
                    for k, message in enumerate(unsent):
                        message.subject = "%s local %d" % (area, k)
                    local[area] = [m.subject.encode() for m in unsent]
                    messages.write_base(self.board.path("MSGS"), area, unsent)
                runs = [start(self.board, "d_echo", "all", "-s") for _ in range(2)]
                results = [finish(p) for p in runs]
                for status, out in results:
                    self.assert_lost_cleanly(status, out)
                self.assertIn(0, [status for status, _ in results])
                for area in areas:
                    mix, brd = echo.read_base(self.board.path("MSGS"), area)
                    inv.assert_message_base(area, mix, brd)
                    expected = local[area] + [b"Subject %d" % k for k in range(2, 62)]
                    inv.assert_each_once(area, expected, inv.base_subjects(mix, brd), cuts=0)
                    self.assertTrue(all(slot[21] & messages.ECHOED for slot in inv.index_slots(mix)[:100]))
                    self.assertEqual(sorted(n.upper() for n in os.listdir(self.dirs[area])), ["1.MSG", "HI-WATER.MRK"])
                self.assertEqual(inv.leftover_temporaries(self.board.root), [])


class DelemailWhileEchoHoldsMailTest(unittest.TestCase):
    """d_echo tosses into the EMAIL base (a board whose base is EMAIL) and holds it meanwhile."""

    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="dravelon-concurrency-")
        self.addCleanup(tmp.cleanup)
        self.board = Board(tmp.name)
        echo.write_network(self.board, log="C:\\BBS\\D_ECHO.LOG")
        self.dir = os.path.join(self.board.home, "MAIL", "PRIVATE")
        os.makedirs(self.dir)
        echo.write_boards(self.board, [echo.board_record("Private", "EMAIL", self.board.dos("MAIL", "PRIVATE", ""))])
        echo.fill_toss_directory(self.dir, 20000, random.Random(9))
        with open(self.board.path("DATA", "USERS.IDX"), "wb") as f:
            f.write(messages.user_index(["Sysop"]))
        # An orphan that DELEMAIL would flag deleted, had it run.
        messages.write_base(self.board.path("MSGS"), "EMAIL", [messages.Message("Gone Away", "Sysop", "Orphan")])

    def wait_until_held(self, path, proc):
        """Until another process holds path exclusively (a shared lock cannot be had)."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and proc.poll() is None:
            with open(path, "rb") as f:
                try:
                    fcntl.flock(f, fcntl.LOCK_SH | fcntl.LOCK_NB)
                except BlockingIOError:
                    return
                fcntl.flock(f, fcntl.LOCK_UN)
            time.sleep(0.002)
        self.fail("d_echo never held %s" % path)

    def test_delemail_reports_the_conflict_ends_with_1_and_writes_nothing(self):
        users_idx = inv.read(self.board.path("DATA", "USERS.IDX"))
        toss = start(self.board, "d_echo", "toss", "-s")
        self.wait_until_held(self.board.path("MSGS", "EMAIL.MIX"), toss)
        result = self.board.run("dvu", "delemail")
        toss_status, toss_out = finish(toss)

        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn(b"Dravelon Utilities - Critical Runtime Error (#5)\nExiting with errorlevel 1.\n", result.stdout)
        self.assertNotIn(b"piece(s) of mail", result.stdout, "the base was never opened")
        self.assertEqual(toss_status, 0, toss_out)
        self.assertIn(b"   Inbound - [20000] : Echo\n", toss_out)

        mix, brd = echo.read_base(self.board.path("MSGS"), "EMAIL")
        self.assertEqual(inv.assert_message_base("EMAIL", mix, brd), 20001)
        self.assertEqual(inv.base_subjects(mix, brd)[:2], [b"Orphan", b"Subject 2"])
        self.assertFalse(inv.index_slots(mix)[0][21] & messages.DELETED, "DELEMAIL flagged nothing")
        self.assertEqual(inv.read(self.board.path("DATA", "USERS.IDX")), users_idx)


if __name__ == "__main__":
    unittest.main()
