"""d_echo on a disk that fills up part way: the board lies on a small tmpfs folder whose size is
set just above what the board takes, at several sizes, so that the disk is full at different
moments of the run. The run ends with its report (or completes), and once there is room again
one run completes the work: every message is then in its base once and exported once, but for
at most the one in hand when the disk filled, and no partial file is left.

Mounting needs root; elsewhere the tests skip and say so.
"""
import os
import random
import subprocess
import sys
import tempfile
import unittest

import invariants as inv
from dravelon import echo, messages
from dravelon.board import Board, build_dir

COUNT = 300
ROOM = (0, 4, 12, 24, 48, 96, 192, 512, 4096)   # KiB of room left above what the board takes
FIGURES = []


def mount(folder, size):
    return subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", folder],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def used(folder):
    fs = os.statvfs(folder)
    return (fs.f_blocks - fs.f_bfree) * fs.f_frsize


def resize(folder, size):
    subprocess.run(["mount", "-o", "remount,size=%d" % size, folder], check=True,
                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


class FullDiskCase:
    function = None

    def setUp(self):
        outer = tempfile.TemporaryDirectory(prefix="dravelon-full-")
        self.addCleanup(outer.cleanup)
        self.folder = outer.name
        if os.geteuid() != 0:
            self.skipTest("a small tmpfs folder needs root to mount; not root here")
        mounted = mount(self.folder, 64 << 20)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a tmpfs folder here: %s" % mounted.stdout.decode(errors="replace").strip())
        self.addCleanup(subprocess.run, ["umount", "-l", self.folder])

    def run_d_echo(self, board, *args):
        return subprocess.run([os.path.join(build_dir(), "d_echo"), *args], cwd=board.home, env=board.env(),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)

    def board(self, area):
        board = Board(self.folder)
        echo.write_network(board, log="C:\\BBS\\D_ECHO.LOG")
        directory = os.path.join(board.home, "MAIL", area)
        os.makedirs(directory, exist_ok=True)
        echo.write_boards(board, [echo.board_record("|BTraffic", area, board.dos("MAIL", area, ""))])
        return board, directory

    def test_a_disk_full_at_several_sizes_loses_and_doubles_no_message(self):
        full_seen = 0
        for room in ROOM:
            with self.subTest(room="%d KiB" % room):
                subprocess.run(["mount", "-o", "remount,size=%d" % (64 << 20), self.folder], check=True)
                for entry in os.listdir(self.folder):
                    subprocess.run(["rm", "-rf", os.path.join(self.folder, entry)], check=True)
                board, directory = self.build()
                resize(self.folder, used(self.folder) + room * 1024 + 4096)
                cut = self.run_d_echo(board, self.function, "-s")
                self.assertIn(cut.returncode, (0, 1), cut.stdout[-400:])
                if cut.returncode == 1:
                    full_seen += 1
                    self.assertIn(b"A critical run-time error has occured.  (#101)", cut.stdout)
                resize(self.folder, 64 << 20)
                doubled = self.complete_and_check(board, directory)
                FIGURES.append((self.function.upper(), room, cut.returncode, doubled))
                self.assertEqual(inv.leftover_temporaries(self.folder), [], "temporaries left")
        self.assertGreater(full_seen, 0, "the disk was never full")


class TossFullDisk(FullDiskCase, unittest.TestCase):
    """TOSS of 300 stored messages into a new base."""
    function = "toss"

    def build(self):
        board, directory = self.board("INBOUND")
        echo.fill_toss_directory(directory, COUNT, random.Random(3))
        return board, directory

    def complete_and_check(self, board, directory):
        done = self.run_d_echo(board, "toss", "-s")
        self.assertEqual(done.returncode, 0, done.stdout[-400:])
        mix, brd = echo.read_base(board.path("MSGS"), "INBOUND")
        inv.assert_message_base("INBOUND", mix, brd)
        expected = [b"Subject %d" % k for k in range(2, COUNT + 2)]
        return inv.assert_each_once("INBOUND", expected, inv.base_subjects(mix, brd), cuts=1)


class ScanFullDisk(FullDiskCase, unittest.TestCase):
    """SCAN of 300 unsent messages; the completion is a toss, then a scan, as ALL runs them."""
    function = "scan"

    def build(self):
        board, directory = self.board("OUTBOUND")
        unsent = echo.unsent_messages(COUNT, random.Random(4))
        for k, message in enumerate(unsent):
            message.subject = "Topic %d" % k
        messages.write_base(board.path("MSGS"), "OUTBOUND", unsent)
        return board, directory

    def complete_and_check(self, board, directory):
        for function in ("toss", "scan"):
            done = self.run_d_echo(board, function, "-s")
            self.assertEqual(done.returncode, 0, done.stdout[-400:])
        mix, brd = echo.read_base(board.path("MSGS"), "OUTBOUND")
        expected = [b"Topic %d" % k for k in range(COUNT)]
        inv.assert_each_once("OUTBOUND base", expected, inv.base_subjects(mix, brd), cuts=0)
        self.assertTrue(all(slot[21] & messages.ECHOED for slot in inv.index_slots(mix)[:COUNT]))
        return inv.assert_each_once("exports", expected, inv.own_exports(directory), cuts=1)


def tearDownModule():
    for function, room, status, doubled in FIGURES:
        print("%s with %d KiB of room: errorlevel %d, %d doubled" % (function, room, status, doubled), file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
