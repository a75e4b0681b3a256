"""dvu's writing functions cut off by a power cut after each call, on the demo board."""
import os
import subprocess
import unittest

import invariants as inv
import mkboard
from dravelon.board import build_dir
from powerloss import PAGE
from sweeps import Sweep


def demo_board(board):
    mkboard.make_board(board.root, "demo", 7, log=lambda *_: None)


def assert_records_among_by_page(name, after, size, *versions):
    """A file changed in place record by record, as invariants.assert_records_among, but a record
    that lies across a 4 KiB page boundary may be old on one side and new on the other: a power
    cut tears a write there, as it did on DOS, and no order of writes can prevent that."""
    if len(after) != len(versions[0]):
        raise AssertionError("%s: %d bytes, was %d" % (name, len(after), len(versions[0])))
    for k in range(0, len(after), size):
        end = min(k + size, len(after))
        cuts = [k] + list(range((k // PAGE + 1) * PAGE, end, PAGE)) + [end]
        for start, stop in zip(cuts, cuts[1:]):
            if all(after[start:stop] != v[start:stop] for v in versions):
                raise AssertionError("%s: record %d is none of the versions expected" % (name, k // size))


class FsortPower(Sweep, unittest.TestCase):
    """FSORT puts its listings in order and creates the one that is missing (NEWUP.DIR)."""
    command = ("dvu", "fsort")

    def build(self, board):
        demo_board(board)

    def check_crashed(self, files):
        for path, data in files.items():
            if path.endswith(".DIR") and path in self.before:
                inv.assert_listing_permutation(path, self.before[path], data)


class MaintPower(Sweep, unittest.TestCase):
    """MAINT: ONETIME and ZEROUSER change USERS.DAT record by record; the index, the bulletins and
    the rankings are replaced whole."""
    command = ("dvu", "maint")
    in_place = (os.path.join("BBS", "DATA", "USERS.DAT"), os.path.join("BBS", "MSGS", "EMAIL.MIX"))

    def build(self, board):
        demo_board(board)
        # ONETIME alone gives the records in between: marked, not yet purged.
        users = board.path("DATA", "USERS.DAT")
        original = inv.read(users)
        subprocess.run([os.path.join(build_dir(), "dvu"), "onetime"], cwd=board.home, env=board.env(),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
        self.marked = inv.read(users)
        with open(users, "wb") as f:
            f.write(original)

    def check_crashed(self, files):
        for path in self.in_place:
            if path in self.before:
                size = inv.USER_SIZE if path.endswith("USERS.DAT") else inv.INDEX_SIZE
                versions = [self.before[path], self.complete[path]]
                if path.endswith("USERS.DAT"):
                    versions.insert(1, self.marked)
                assert_records_among_by_page(path, files[path], size, *versions)

    def check_after(self, files):
        for path in self.in_place:
            if path in self.complete:
                self.assertEqual(files[path], self.complete[path], path)


if __name__ == "__main__":
    unittest.main()
