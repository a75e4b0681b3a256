"""dvu's bulletins: BDAY's bday.ans and bday.msg and TOP's TOPXFER.ANS and TOPPOST.ANS, byte for
byte against golden bytes built here from their layouts."""
import os
import tempfile
import unittest

from dravelon.board import Board
from dravelon.users import user_record, write_users

ESC = b"\x1b"
CREDIT = b", by the Dravelon port crew"


def lines(*items):
    return b"".join(item + b"\r\n" for item in items)


def transcript(stdout):
    return stdout.decode("utf-8").splitlines()


class BulletinCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.board = Board(self.tmp.name, system_name="Harbor")

    def tearDown(self):
        self.tmp.cleanup()

    def read(self, folder, name):
        with open(self.board.path(folder, name), "rb") as f:
            return f.read()

    def dvu(self, *args, faketime):
        proc = self.board.run("dvu", *args, faketime=faketime)
        self.assertEqual(proc.returncode, 0, proc.stdout.decode("utf-8", "replace") + proc.stderr.decode())
        return proc.stdout


def bday_ans(date, people):
    head = [b"", ESC + b"[1;37;40m" + b"\xdc" * 79,
            ESC + b"[1;37;47m" + b" " * 24 + b"Today's Birthdays for " + date + b" " * 25 + ESC + b"[1;30;40m",
            ESC + b"[1;30;40m" + b"\xdf" * 79]
    body = [ESC + b"[1;33;40m" + p for p in people] or [ESC + b"[1;33;40m** No birthdays today!"]
    return lines(*head, *body, b"", ESC + b"[1;33;40mBday v1.90" + CREDIT)


def bday_msg(date, people):
    head = [b"", b"|K\xde|w\xdb|W\xdd|w\xb3 |WToday's Birthdays for " + date]
    body = [b"|Y" + p for p in people] or [b"|Y** No birthdays today"]
    return lines(*head, *body, b"", b"|YBday v1.90" + CREDIT)


class BdayTest(BulletinCase):
    def setUp(self):
        super().setUp()
        self.users = write_users(self.board, [
            user_record("Ann", birth="03/07/70", location="Harbor Town"),
            user_record("Bob", birth="3/7/70", location="Nowhere"),       # no leading zeros: never
            user_record("Cy", birth="03-07-70", location="Nowhere"),      # other separator: never
            user_record("Dee", birth="03/07/99", location="Gone", deleted=1),
            user_record("Eve", birth="03/07/01", location=""),
            user_record("Finn", birth="03/08/70", location="Ridge"),
        ])

    def test_lists_todays_birthdays_in_record_order(self):
        for name in ("bday.ans", "bday.msg"):
            with open(self.board.path("TEXT", name), "wb") as f:
                f.write(b"yesterday's bulletin, much longer than today's " * 40)
        out = self.dvu("bday", faketime="2026-03-07 08:00:00")
        people = [b"Ann from Harbor Town", b"Eve from "]
        self.assertEqual(self.read("TEXT", "bday.ans"), bday_ans(b"03/07/26", people))
        self.assertEqual(self.read("TEXT", "bday.msg"), bday_msg(b"03/07/26", people))
        self.assertEqual(self.read("DATA", "USERS.DAT"), self.users)
        got = transcript(out)
        start = got.index("BDAY: Reading User [6]")
        self.assertEqual(got[start:start + 3],
                         ["BDAY: Reading User [6]", "BDAY: * 2 birthday(s) today.", "Pausing [4]"])
        self.assertEqual(sorted(os.listdir(self.board.path("TEXT"))), ["bday.ans", "bday.msg"])

    def test_a_missing_text_directory_is_a_run_time_failure(self):
        os.rmdir(self.board.path("TEXT"))
        proc = self.board.run("dvu", "bday", faketime="2026-03-07 08:00:00")
        self.assertEqual(proc.returncode, 1)
        self.assertIn("Dravelon Utilities - Critical Runtime Error (#3)", transcript(proc.stdout))
        self.assertEqual(self.read("DATA", "USERS.DAT"), self.users)

    def test_no_birthdays_today(self):
        out = self.dvu("bday", faketime="2026-12-21 08:00:00")
        # New bulletins are named as DOS names them, so that an emulator running the board sees them.
        self.assertEqual(self.read("TEXT", "BDAY.ANS"), bday_ans(b"12/21/26", []))
        self.assertEqual(self.read("TEXT", "BDAY.MSG"), bday_msg(b"12/21/26", []))
        self.assertEqual(sorted(os.listdir(self.board.path("TEXT"))), ["BDAY.ANS", "BDAY.MSG"])
        self.assertIn("BDAY: * 0 birthday(s) today.", transcript(out))


def ansi(colour):
    table = [30, 34, 32, 36, 31, 35, 33, 37]
    return ESC + b"[%d;%d;40m" % (1 if colour >= 8 else 0, table[colour % 8])


HEADING, PLACE, NAME, DOT, VALUE = ansi(11), ansi(7), ansi(7), ansi(8), ansi(3)


def place_line(k, name, value):
    dotted = name[:30] + DOT + b"." * (30 - len(name[:30]))
    return PLACE + b"%d.  " % k + NAME + dotted + VALUE + value


def transfer_lines(places):
    return [place_line(k, n, b"%dk in %d files" % (kb, files)) for k, (n, kb, files) in enumerate(places, 1)]


def topxfer(system, uploads, downloads, totals):
    up_kb, up_files, down_kb, down_files = totals
    return lines(HEADING + system + b"'s Top Uploaders (in Kbytes)", b"", *transfer_lines(uploads), b"",
                 HEADING + system + b"'s Top Downloaders (in Kbytes)", b"", *transfer_lines(downloads), b"",
                 VALUE + b"Totals" + DOT + b" - " + VALUE + b"U/Ls: %dk" % up_kb + DOT + b" / " + VALUE +
                 b"%d files" % up_files + DOT + b" - " + VALUE + b"D/Ls: %dk" % down_kb + DOT + b" / " + VALUE +
                 b"%d files" % down_files)


def toppost(system, posters, ratios, posted, average):
    return lines(HEADING + system + b"'s Top Posters", b"",
                 *[place_line(k, n, b"%d Messages" % v) for k, (n, v) in enumerate(posters, 1)], b"",
                 HEADING + system + b"'s Top Post to Call Ratios", b"",
                 *[place_line(k, n, b"%d%%" % v) for k, (n, v) in enumerate(ratios, 1)], b"",
                 VALUE + b"Totals" + DOT + b" - " + VALUE + b"Messages Posted: %d" % posted + DOT + b" - " + VALUE +
                 b"Avg. PCR: %d%%" % average)


class TopTest(BulletinCase):
    def test_rankings_ties_negatives_signed_ratios_and_long_names(self):
        long_name = b"L" * 33
        users = write_users(self.board, [
            user_record("Ann", upload_kbytes=100, uploads=3, download_kbytes=50, downloads=2, calls=10, posts=42),
            user_record("Bob", upload_kbytes=-20, uploads=1, download_kbytes=50, downloads=4, calls=0, posts=0),
            user_record("Cy", upload_kbytes=999999, uploads=9, download_kbytes=999999, downloads=9, calls=1,
                        posts=9999, deleted=1),
            user_record("Dee", upload_kbytes=100, uploads=5, download_kbytes=0, downloads=0, calls=4, posts=0),
            # 40000 posts read as a negative number for the ratio, as 40000 for the ranking
            user_record("Eve", upload_kbytes=0, uploads=0, download_kbytes=70, downloads=1, calls=3, posts=40000),
            user_record(long_name, upload_kbytes=5, uploads=2, download_kbytes=5, downloads=3, calls=100, posts=42),
        ])
        for name in ("TOPXFER.ANS", "TOPPOST.ANS"):
            with open(self.board.path("TEXT", name), "wb") as f:
                f.write(b"last week " * 300)
        out = self.dvu("top", faketime="2026-12-21 08:00:00")
        L = long_name
        self.assertEqual(self.read("TEXT", "TOPXFER.ANS"), topxfer(
            b"Harbor",
            [(b"Dee", 100, 5), (b"Ann", 100, 3), (L, 5, 2), (b"Eve", 0, 0), (b"Nobody", 0, 0)],
            [(b"Eve", 70, 1), (b"Bob", 50, 4), (b"Ann", 50, 2), (L, 5, 3), (b"Dee", 0, 0)],
            (185, 11, 175, 10)))
        self.assertEqual(self.read("TEXT", "TOPPOST.ANS"), toppost(
            b"Harbor",
            [(b"Eve", 40000), (L, 42), (b"Ann", 42), (b"Dee", 0), (b"Bob", 0)],
            [(b"Ann", 420), (b"Bob", 100), (L, 42), (b"Eve", 33), (b"Dee", 25)],
            40084, (420 + 100 + 42 + 33 + 25) // 5))
        self.assertEqual(self.read("DATA", "USERS.DAT"), users)
        got = transcript(out)
        self.assertIn("TOP: Creating bulletin", got)
        # on screen a long name is cut to the 23 characters its piece holds
        self.assertTrue(any(line.startswith("3.  " + "L" * 23 + "5k ") for line in got), got)
        self.assertEqual(got[-3:-1], ["TOP: Reading User [6]", "Pausing [9]"])
        self.assertEqual(sorted(os.listdir(self.board.path("TEXT"))), ["TOPPOST.ANS", "TOPXFER.ANS"])

    def test_no_accounts_gives_nobody_everywhere_and_an_average_of_0(self):
        write_users(self.board, [user_record("Gone", posts=5, deleted=1)])
        self.dvu("top", faketime="2026-12-21 08:00:00")
        nobody = (b"Nobody", 0, 0)
        self.assertEqual(self.read("TEXT", "TOPXFER.ANS"), topxfer(b"Harbor", [nobody] * 5, [nobody] * 5, (0,) * 4))
        self.assertEqual(self.read("TEXT", "TOPPOST.ANS"),
                         toppost(b"Harbor", [(b"Nobody", 0)] * 5, [(b"Nobody", 0)] * 5, 0, 0))


if __name__ == "__main__":
    unittest.main()
