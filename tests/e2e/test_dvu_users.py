"""dvu's user-base functions on small boards: ONETIME, ZEROUSER and NAMEFIX, the bytes they
write and the bytes they must leave alone, their transcripts and their open-error reports."""
import fcntl
import os
import stat
import tempfile
import unittest

from dravelon.board import Board
from dravelon.records import pstring
from dravelon.users import DELETED, USER_SIZE, index_file, user_record, write_users

TAIL = b"\x77" * 100   # a partial record at the end: neither counted nor touched


def function_lines(stdout, keyword):
    """The transcript lines of one function: from its first line to its countdown."""
    lines = stdout.decode("utf-8").splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith(keyword + ":"))
    end = next(i for i in range(start, len(lines)) if lines[i].startswith("Pausing ["))
    return lines[start:end + 1]


def marked(data, *records):
    """The file bytes with the Deleted byte of the given records set to 1."""
    data = bytearray(data)
    for k in records:
        data[k * USER_SIZE + DELETED] = 1
    return bytes(data)


def set_text(rec, offset, text):
    """A length-prefixed string written as the purge writes it: length and characters only."""
    data = pstring(255, text)[:1 + len(text)]
    rec[offset:offset + len(data)] = data


def purged(record):
    """The purge pattern of a deleted account, every other byte kept."""
    rec = bytearray(record)
    set_text(rec, 0, "PURGED USER")
    for offset in (37, 74, 95, 108, 117, 126, 135, 166, 197, 208, 239, 280):
        rec[offset] = 0
    set_text(rec, 321, "Deleted with ZeroUser")
    values = {361: 0, 551: 0, 552: 1, 589: 77, 640: 0, 641: 25, 642: 80, 647: 1, 648: 1, 689: 0, 698: 1,
              725: 0}
    for offset, value in values.items():
        rec[offset] = value
    set_text(rec, 553, "LOCKOUT")
    set_text(rec, 721, "ZIP")
    for start, width in ((562, 3), (565, 4), (569, 20), (590, 4), (594, 4), (598, 4), (602, 2), (604, 2),
                         (606, 2), (608, 2), (610, 2), (612, 6), (618, 4), (643, 4), (659, 6), (675, 5),
                         (699, 22)):
        rec[start:start + width] = bytes(width)
    rec[685:689] = b"\xff\xff\xff\xff"
    return bytes(rec)


class UserBoardCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.board = Board(self.tmp.name)
        self.users_dat = self.board.path("DATA", "USERS.DAT")
        self.users_idx = self.board.path("DATA", "USERS.IDX")

    def tearDown(self):
        self.tmp.cleanup()

    def write_users(self, records, tail=b""):
        data = write_users(self.board, records) + tail
        with open(self.users_dat, "wb") as f:
            f.write(data)
        return data

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def dvu(self, *args, faketime="2026-12-21 12:00:00", status=0):
        proc = self.board.run("dvu", *args, faketime=faketime)
        self.assertEqual(proc.returncode, status, proc.stdout.decode("utf-8", "replace") + proc.stderr.decode())
        return proc.stdout


class OneTimeTest(UserBoardCase):
    def test_marks_callers_of_one_day_more_than_a_week_ago_in_1994(self):
        data = self.write_users([
            user_record("First", call1="01/01/94", call2="01/01/94", fill=0x5A),   # record 1 is never examined
            user_record("Eight", call1="01/02/94", call2="01/02/94", fill=0x5A),   # 8 days: deleted
            user_record("Seven", call1="01/03/94", call2="01/03/94", fill=0x5A),   # 7 days: kept
            user_record("Sep", call1="01/02/94", call2="01-02-94", fill=0x5A),     # not equal strings
            user_record("Gone", call1="01/02/94", call2="01/02/94", deleted=2, fill=0x5A),
            user_record("Empty", fill=0x5A),                                       # both empty: day 0
            user_record("Garbled", call1="01/02/xx", call2="01/02/xx", fill=0x5A),  # no year: day 0
            user_record("Twice", call1="01/02/94", call2="01/05/94", fill=0x5A),
            user_record("Later", call1="12/31/84", call2="12/31/84", fill=0x5A),   # 2084, not yet

        ], tail=TAIL)
        out = self.dvu("onetime", faketime="1994-01-10 12:00:00")
        self.assertEqual(self.read(self.users_dat), marked(data, 2, 6, 7))
        self.assertEqual(function_lines(out, "ONETIME"),
                         ["ONETIME: Reading User [9]", "ONETIME: * 3 user(s) deleted.", "Pausing [4]"])

    def test_dates_of_this_century_age_in_2026(self):
        data = self.write_users([
            user_record("First", call1="12/01/26", call2="12/01/26"),
            user_record("Eight", call1="12/13/26", call2="12/13/26"),   # 8 days: deleted
            user_record("Seven", call1="12/14/26", call2="12/14/26"),   # 7 days: kept
            user_record("Nineties", call1="03/07/94", call2="03/07/94"),
            user_record("Today", call1="12/21/26", call2="12/21/26"),
            user_record("NewYear", call1="12/31/99", call2="12/31/99"),  # 1999, long ago
            user_record("Future", call1="01/01/27", call2="01/01/27"),
        ])
        out = self.dvu("onetime", faketime="2026-12-21 12:00:00")
        self.assertEqual(self.read(self.users_dat), marked(data, 2, 4, 6))
        self.assertEqual(function_lines(out, "ONETIME")[-2], "ONETIME: * 3 user(s) deleted.")

    def test_a_file_of_two_records_is_not_examined(self):
        data = self.write_users([user_record("Only", call1="01/01/90", call2="01/01/90")])
        out = self.dvu("onetime")
        self.assertEqual(self.read(self.users_dat), data)
        self.assertEqual(function_lines(out, "ONETIME"), ["ONETIME: * 0 user(s) deleted.", "Pausing [4]"])


class ZeroUserTest(UserBoardCase):
    def test_purges_every_marked_slot_again_on_every_run(self):
        records = [
            user_record("Active", call1="01/01/94", call2="02/01/94", posts=9, fill=0xAA),
            user_record("A name of thirty characters...", location="Far", note="x", deleted=1, posts=5,
                        upload_kbytes=-3, calls=7, fill=0xAA),
            user_record("Other", deleted=7, fill=0x11),
        ]
        data = self.write_users(records, tail=TAIL)
        # record 0 holds 0xEE everywhere, its Deleted byte included: it is never examined
        expected = (data[:USER_SIZE] + records[0] + purged(records[1]) + purged(records[2]) + TAIL)
        out = self.dvu("zerouser")
        self.assertEqual(self.read(self.users_dat), expected)
        self.assertEqual(function_lines(out, "ZEROUSER"),
                         ["ZEROUSER: Reading User [3]", "ZEROUSER: * 2 record(s) purged.", "Pausing [4]"])
        out = self.dvu("zerouser")
        self.assertEqual(self.read(self.users_dat), expected)
        self.assertEqual(function_lines(out, "ZEROUSER")[1], "ZEROUSER: * 2 record(s) purged.")

    def test_nothing_written_without_deleted_accounts(self):
        data = self.write_users([user_record("Ann", fill=0x33), user_record("Bob", fill=0x44)])
        os.chmod(self.users_dat, 0o644)
        before = os.stat(self.users_dat).st_mtime_ns
        out = self.dvu("zerouser")
        self.assertEqual(self.read(self.users_dat), data)
        self.assertEqual(os.stat(self.users_dat).st_mtime_ns, before)
        self.assertEqual(function_lines(out, "ZEROUSER")[1], "ZEROUSER: * 0 record(s) purged.")


class NameFixTest(UserBoardCase):
    def test_index_in_name_order_without_deleted_accounts(self):
        long_name = "N" * 36
        data = self.write_users([
            user_record("bob"), user_record("Bob"), user_record("ABC"), user_record("AB"),
            user_record("Ann", deleted=1), user_record("AB"), user_record("Zed"), user_record("adam"),
            user_record(long_name), user_record("Eve", deleted=255),
        ], tail=TAIL)
        with open(self.users_idx, "wb") as f:
            f.write(b"old index " * 50)
        os.chmod(self.users_idx, 0o640)
        out = self.dvu("namefix")
        self.assertEqual(self.read(self.users_idx), index_file([
            ("AB", 4), ("AB", 6), ("ABC", 3), ("Bob", 2), (long_name, 9), ("Zed", 7), ("adam", 8), ("bob", 1)]))
        self.assertEqual(stat.S_IMODE(os.stat(self.users_idx).st_mode), 0o640)
        self.assertEqual(self.read(self.users_dat), data)
        self.assertEqual(function_lines(out, "NAMEFIX"), [
            "NAMEFIX: Reading User [10]", "NAMEFIX: Sorting users...",
            "NAMEFIX: * Index rebuilt with 8 entries.", "Pausing [4]"])

    def test_indexes_more_than_1250_accounts(self):
        records = [user_record("User %04d" % (2000 - k), deleted=1 if k % 10 == 0 else 0) for k in range(1, 1501)]
        self.write_users(records)
        out = self.dvu("namefix")
        active = [("User %04d" % (2000 - k), k) for k in range(1500, 0, -1) if k % 10 != 0]
        self.assertEqual(self.read(self.users_idx), index_file(active))
        self.assertEqual(function_lines(out, "NAMEFIX")[2], "NAMEFIX: * Index rebuilt with 1350 entries.")

    def test_only_the_reserved_record_gives_the_placeholder_alone(self):
        self.write_users([])
        out = self.dvu("namefix")
        self.assertEqual(self.read(self.users_idx), bytes(39))
        self.assertEqual(function_lines(out, "NAMEFIX"), [
            "NAMEFIX: Sorting users...", "NAMEFIX: * Index rebuilt with 0 entries.", "Pausing [4]"])


class OpenErrorTest(UserBoardCase):
    def test_maint_reports_each_user_function_and_goes_on(self):
        for name in ("USERS.IDX",):
            with open(self.board.path("DATA", name), "wb") as f:
                f.write(b"keep me")
        bulletins = {}
        for name in ("bday.ans", "bday.msg", "TOPXFER.ANS", "TOPPOST.ANS"):
            bulletins[name] = b"old " + name.encode()
            with open(self.board.path("TEXT", name), "wb") as f:
                f.write(bulletins[name])
        out = self.dvu("maint", status=1)
        lines = out.decode("utf-8").splitlines()
        for keyword in ("ONETIME", "ZEROUSER", "NAMEFIX", "BDAY", "TOP"):
            error = "%s: Error opening USERS.DAT" % keyword
            self.assertIn(error, lines)
            self.assertEqual(lines[lines.index(error) + 1], "Pausing [5]")
        order = [lines.index("%s: Error opening USERS.DAT" % k) for k in ("ONETIME", "ZEROUSER", "NAMEFIX",
                                                                         "BDAY", "TOP")]
        self.assertEqual(order, sorted(order))
        self.assertEqual(lines[-1], "Dravelon Utilities exiting with errorlevel 1.")
        self.assertEqual(self.read(self.users_idx), b"keep me")
        for name, content in bulletins.items():
            self.assertEqual(self.read(self.board.path("TEXT", name)), content)
        self.assertFalse(os.path.exists(self.users_dat))

    def test_a_file_locked_by_another_program_is_reported_and_left_alone(self):
        data = self.write_users([user_record("Ann", deleted=1), user_record("Bob", deleted=1)])
        with open(self.users_dat, "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)   # deny-all, as another program may hold it
            out = self.dvu("zerouser", status=1)
        self.assertEqual(function_lines(out, "ZEROUSER"), ["ZEROUSER: Error opening USERS.DAT", "Pausing [5]"])
        self.assertEqual(self.read(self.users_dat), data)

    def test_a_data_path_without_its_backslash_is_an_open_error(self):
        self.write_users([user_record("Ann")])
        self.board.write_config(data_path="C:\\BBS\\DATA")
        out = self.dvu("namefix", status=1)
        self.assertEqual(function_lines(out, "NAMEFIX"), ["NAMEFIX: Error opening USERS.DAT", "Pausing [5]"])
        self.assertFalse(os.path.exists(self.users_idx))


if __name__ == "__main__":
    unittest.main()
