"""dvu delemail on fixture boards: which mail is orphaned, and exactly which bytes change."""
import fcntl
import os
import tempfile
import unittest

from dravelon import messages as mb
from dravelon.board import Board, file_bytes
from dravelon.records import pstring, u16

HEADER_POS, FLAGS = mb.HEADER_POS, mb.MSG_FLAGS


def users_idx(names, placeholder=""):
    """USERS.IDX with `placeholder` standing in entry 0 (never a user) and `names` after it."""
    return pstring(36, placeholder) + u16(0) + b"".join(pstring(36, n) + u16(k + 1) for k, n in enumerate(names))


class DelemailCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.board = Board(self.tmp.name)
        self.mix = self.board.path("MSGS", "EMAIL.MIX")
        self.brd = self.board.path("MSGS", "EMAIL.BRD")
        self.idx = self.board.path("DATA", "USERS.IDX")

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, path, data):
        with open(path, "wb") as f:
            f.write(data)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def snapshot(self):
        return file_bytes(self.board.root)

    def delemail(self):
        proc = self.board.run("dvu", "delemail")
        self.assertNotIn(b"\x1b", proc.stdout)
        return proc.returncode, proc.stdout.decode("utf-8").splitlines()


class OrphanRulesTest(DelemailCase):
    # (from, to, flags before, deleted by the run)
    MAIL = [
        ("Ann Archer", "Bob Baker", 0x00, False),     # both present, in different entries
        ("Ann Archer", "Ann Archer", 0x80, False),
        ("Ann Archer", "Gone Away", 0x00, True),      # recipient missing
        ("Gone Away", "Bob Baker", 0x00, True),       # sender missing
        ("ann archer", "Bob Baker", 0x00, True),      # letter case differs
        ("Ann Archer", "Bob Baker ", 0x00, True),     # trailing space
        ("Zed Zero", "Ann Archer", 0x00, True),       # stands only in entry 0
        ("Gone Away", "Lost Soul", 0x81, False),      # already deleted: counted, not listed
        ("Cy Cole", "Ann Archer", 0x84, False),
        ("Lost Soul", "Cy Cole", 0x8C, True),         # only bit 0 of the flags changes
    ]

    def setUp(self):
        super().setUp()
        self.write(self.idx, users_idx(["Ann Archer", "Bob Baker", "Cy Cole"], placeholder="Zed Zero"))
        mail = [mb.Message(f, t, lines=["Hi %s" % t, "", "Bye"], flags=fl) for f, t, fl, _ in self.MAIL]
        mb.write_base(self.board.path("MSGS"), "EMAIL", mail)

    def test_orphans_are_flagged_deleted_and_nothing_else_changes(self):
        before = self.snapshot()
        code, lines = self.delemail()
        self.assertEqual(code, 0)
        self.assertIn("DELEMAIL: 10 piece(s) of mail found.", lines)
        listed = [line for line in lines if line.startswith("* Deleting #")]
        # the transcript drops the blanks at the end of a line
        self.assertEqual(listed, [("* Deleting #%d - From: %s  To: %s" % (k + 1, f, t)).rstrip()
                                  for k, (f, t, _, gone) in enumerate(self.MAIL) if gone])
        self.assertIn("DELEMAIL: Deleted 6 piece(s) of mail.", lines)
        self.assertEqual(lines[-1], "Dravelon Utilities exiting with errorlevel 0.")

        after = self.snapshot()
        mix_key = os.path.relpath(self.mix, self.board.root)
        expected_mix = bytearray(before[mix_key])
        for k, (_, _, fl, gone) in enumerate(self.MAIL):
            expected_mix[k * 26 + FLAGS] = fl | (1 if gone else 0)
        self.assertEqual(after.pop(mix_key), bytes(expected_mix))
        before.pop(mix_key)
        self.assertEqual(after, before)   # EMAIL.BRD, USERS.IDX and everything else byte for byte

    def test_names_are_listed_as_stored_with_no_colour_switches(self):
        # 0x02 and 0x03 in a stored name are characters of the name, shown as their glyphs
        mb.write_base(self.board.path("MSGS"), "EMAIL", [mb.Message("Ann\x03Archer", "Bob\x02Baker")])
        code, lines = self.delemail()
        self.assertEqual(code, 0)
        self.assertIn("* Deleting #1 - From: Ann\u2665Archer  To: Bob\u263bBaker", lines)

    def test_a_second_run_deletes_nothing(self):
        self.delemail()
        first = self.snapshot()
        code, lines = self.delemail()
        self.assertEqual(code, 0)
        self.assertIn("DELEMAIL: 10 piece(s) of mail found.", lines)
        self.assertFalse([line for line in lines if line.startswith("* Deleting")])
        self.assertIn("DELEMAIL: Deleted 0 piece(s) of mail.", lines)
        self.assertEqual(self.snapshot(), first)

    def test_an_index_of_the_placeholder_alone_deletes_every_live_message(self):
        self.write(self.idx, users_idx([], placeholder="Ann Archer"))
        code, lines = self.delemail()
        self.assertEqual(code, 0)
        self.assertIn("DELEMAIL: Deleted 9 piece(s) of mail.", lines)
        self.assertEqual(mb.flags(self.read(self.mix))[:10], [fl | 1 for _, _, fl, _ in self.MAIL])


class BaseFilesTest(DelemailCase):
    def test_partial_last_page_is_completed_even_when_nothing_is_deleted(self):
        self.write(self.idx, users_idx(["Ann Archer"]))
        index, brd = mb.base_bytes([mb.Message("Ann Archer", "Ann Archer")] * 120, slots=150, serial=9)
        self.write(self.mix, index)
        self.write(self.brd, brd)
        code, lines = self.delemail()
        self.assertEqual(code, 0)
        self.assertIn("DELEMAIL: 120 piece(s) of mail found.", lines)
        self.assertIn("DELEMAIL: Deleted 0 piece(s) of mail.", lines)
        self.assertEqual(self.read(self.mix), index + mb.empty_slot(0) * 50)
        self.assertEqual(self.read(self.brd), brd)

    def test_missing_base_is_created_empty(self):
        self.write(self.idx, users_idx(["Ann Archer"]))
        code, lines = self.delemail()
        self.assertEqual(code, 0)
        self.assertIn("DELEMAIL: 0 piece(s) of mail found.", lines)
        self.assertIn("DELEMAIL: Deleted 0 piece(s) of mail.", lines)
        self.assertEqual(self.read(self.mix), mb.empty_slot(0) * 100)
        self.assertEqual(self.read(self.brd), b"")

    def test_missing_user_index_is_reported_and_the_base_is_not_touched(self):
        code, lines = self.delemail()
        self.assertEqual(code, 1)
        self.assertIn("DELEMAIL: Error opening USERS.IDX", lines)
        self.assertFalse([line for line in lines if "piece(s)" in line])
        self.assertFalse(os.path.exists(self.mix) or os.path.exists(self.brd))

    def test_base_held_by_another_program_ends_the_run_and_is_left_as_it_was(self):
        self.write(self.idx, users_idx(["Ann Archer"]))
        index, _ = mb.base_bytes([mb.Message("Gone Away", "Ann Archer")] * 3, slots=50)
        self.write(self.mix, index)   # EMAIL.BRD missing: it must not be created either
        with open(self.mix, "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
            code, lines = self.delemail()
        self.assertEqual(code, 1)
        self.assertIn("Dravelon Utilities - Critical Runtime Error (#5)", lines)
        self.assertEqual(lines[-1], "Exiting with errorlevel 1.")
        self.assertEqual(self.read(self.mix), index)
        self.assertFalse(os.path.exists(self.brd))

    def test_orphans_on_many_pages_change_their_own_flags_and_nothing_else(self):
        # Orphans at both ends of pages, a page with none and a page with one in its middle part.
        names = ["User %04d" % k for k in range(3000)]
        self.write(self.idx, users_idx(names))
        gone = {0, 99, 100, 101, 250, 299, 300, 349}
        mail = [mb.Message("Gone %d" % k if k in gone else names[k * 7 % 3000], names[k % 3000],
                           flags=0x80 if k % 3 else 0) for k in range(350)]
        index, brd = mb.base_bytes(mail, slots=400)
        self.write(self.mix, index)
        self.write(self.brd, brd)
        code, lines = self.delemail()
        self.assertEqual(code, 0)
        self.assertEqual([line for line in lines if line.startswith("* Deleting")],
                         ["* Deleting #%d - From: Gone %d  To: %s" % (k + 1, k, names[k % 3000]) for k in sorted(gone)])
        expected = bytearray(index)
        for k in gone:
            expected[k * 26 + FLAGS] |= 1
        self.assertEqual(self.read(self.mix), bytes(expected))
        self.assertEqual(self.read(self.brd), brd)

    def test_damaged_slots_are_skipped_and_the_rest_is_judged(self):
        self.write(self.idx, users_idx(["Ann Archer"]))
        mail = [mb.Message("Ann Archer", "Ann Archer")] * 105
        mail[3] = mb.Message("Gone Away", "Ann Archer")
        mail[104] = mb.Message("Ann Archer", "Gone Away")
        index, brd = mb.base_bytes(mail)
        index = bytearray(index)
        index[50 * 26 + HEADER_POS:50 * 26 + HEADER_POS + 4] = (-1).to_bytes(4, "little", signed=True)
        index[60 * 26 + HEADER_POS:60 * 26 + HEADER_POS + 4] = (len(brd) - 100).to_bytes(4, "little", signed=True)
        self.write(self.mix, bytes(index))
        self.write(self.brd, brd)
        code, lines = self.delemail()
        self.assertEqual(code, 0)
        self.assertIn("DELEMAIL: 105 piece(s) of mail found.", lines)
        self.assertEqual([line for line in lines if line.startswith("* Deleting")],
                         ["* Deleting #4 - From: Gone Away  To: Ann Archer",
                          "* Deleting #105 - From: Ann Archer  To: Gone Away"])
        flags = mb.flags(self.read(self.mix))
        self.assertEqual([k for k, fl in enumerate(flags) if fl & 1], [3, 104])


if __name__ == "__main__":
    unittest.main()
