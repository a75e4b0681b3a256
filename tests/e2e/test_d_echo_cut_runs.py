"""d_echo after a run cut short between its syncs, and with more stored messages in one directory
than a mark can count: what the next run finds is taken in once, and nothing is left behind."""
import os
import struct
import tempfile
import unittest

from dravelon import echo, messages
from dravelon.echo import stored_message, write_stored, write_high_water, read_high_water

NOW = "2026-12-21 12:00:00"
SLOT = 26


def subjects(board, base="FCHAT"):
    return [m["subject"] for m in echo.base_messages(board.path("MSGS"), base)]


class CutRunTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.board = echo.echo_board(self.tmp.name, network={"log": "C:\\BBS\\ECHO.LOG"})
        self.dir = self.board.mail("FCHAT")

    def tearDown(self):
        self.tmp.cleanup()

    def run_echo(self, *args):
        return self.board.run("d_echo", *args, "-s", faketime=NOW)

    def fill(self, first, last):
        for n in range(first, last + 1):
            write_stored(self.dir, n, stored_message("Sender %d" % n, "All", "Subject %d" % n, b"Text %d\r" % n))

    def test_a_toss_batch_in_the_base_whose_mark_did_not_follow_is_not_tossed_again(self):
        # 1,100 messages: one batch of 1,024 and one of 76. The cut left the mark and NextSerial
        # after the first batch, with all or only part of the second batch's records on the disk.
        batch, total = 1024, 1100
        for kept in (76, 50):
            with self.subTest(records_of_the_cut_batch=kept):
                self.tearDown()
                self.setUp()
                write_stored(self.dir, 1, echo.stored_header("D_Echo", "All", "Place holder"))
                self.fill(2, total + 1)
                write_high_water(self.dir, 1)
                self.assertEqual(self.run_echo("toss").returncode, 0)
                mix = self.board.path("MSGS", "FCHAT.MIX")
                with open(mix, "rb") as f:
                    index = bytearray(f.read())
                for k in range(batch + kept, total):   # the records that never reached the disk
                    index[k * SLOT:(k + 1) * SLOT] = messages.empty_slot(0)
                with open(mix, "wb") as f:
                    f.write(index)
                write_high_water(self.dir, batch + 1)
                boards = self.board.path("DATA", "MBOARDS.DAT")
                with open(boards, "r+b") as f:
                    f.seek(echo.NEXT_SERIAL)
                    f.write(struct.pack("<i", 41 + batch))

                result = self.run_echo("toss")
                self.assertEqual(result.returncode, 0, result.stdout)
                self.assertIn(b"Inbound - [%d]" % (total - batch - kept), result.stdout)
                self.assertEqual(subjects(self.board), [b"Subject %d" % n for n in range(2, total + 2)])
                self.assertEqual(read_high_water(self.dir)[1], total + 1)
                self.assertEqual(echo.next_serial(echo.read_boards(self.board)[0]), 41 + total)
                serials = [struct.unpack_from("<i", m["index"], 6)[0] for m in echo.base_messages(
                    self.board.path("MSGS"), "FCHAT")]
                self.assertEqual(serials, list(range(41, 41 + total)), "no serial given twice")

    def test_a_partial_export_whose_flag_reached_the_disk_is_put_in_place(self):
        messages.write_base(self.board.path("MSGS"), "FCHAT",
                            [messages.Message("Local %d" % k, "All", "Out %d" % k) for k in range(3)])
        write_high_water(self.dir, 1)
        self.assertEqual(self.run_echo("scan").returncode, 0)
        with open(os.path.join(self.dir, "4.MSG"), "rb") as f:
            third = f.read()
        # A power cut kept the third message's flag, and not its rename; a partial export of the
        # first message, unflagged again, is half written.
        os.rename(os.path.join(self.dir, "4.MSG"), os.path.join(self.dir, "00000003.$$$"))
        with open(os.path.join(self.dir, "2.MSG"), "rb") as f:
            first = f.read()
        os.remove(os.path.join(self.dir, "2.MSG"))
        with open(os.path.join(self.dir, "00000001.$$$"), "wb") as f:
            f.write(first[:100])
        mix = self.board.path("MSGS", "FCHAT.MIX")
        with open(mix, "r+b") as f:
            f.seek(21)
            flags = f.read(1)[0]
            f.seek(21)
            f.write(bytes([flags & ~messages.ECHOED]))

        result = self.run_echo("scan")
        self.assertEqual(result.returncode, 0, result.stdout)
        names = sorted(os.listdir(self.dir))
        self.assertEqual(names, ["3.MSG", "5.MSG", "6.MSG", "HI-WATER.MRK"])
        with open(os.path.join(self.dir, "5.MSG"), "rb") as f:
            self.assertEqual(f.read(), third, "the kept export, whole, under the next number")
        with open(os.path.join(self.dir, "6.MSG"), "rb") as f:
            self.assertEqual(f.read(), first, "the unsent message exported again, once")
        self.assertEqual(read_high_water(self.dir)[1], 6)
        self.assertIn(b"Outbound - [2]", result.stdout)

    def test_a_mark_above_every_stored_file_comes_down_before_the_pre_processor(self):
        # A purge cut short after the files went and before the mark did; the pre-processor then
        # numbers the night's files from 2.MSG again: had the mark come down after it, to 3,
        # they would not be tossed.
        write_stored(self.dir, 1, echo.stored_header("D_Echo", "All", "Place holder"))
        write_high_water(self.dir, 500)
        stage = os.path.join(self.board.home, "STAGE")
        os.makedirs(stage)
        for n in (2, 3):
            write_stored(stage, n, stored_message("Sender %d" % n, "All", "Subject %d" % n, b"Text\r"))
        echo.write_network(self.board, pre="cp STAGE/*.MSG MAIL/FCHAT/", log="C:\\BBS\\ECHO.LOG")
        result = self.board.run("d_echo", "toss", faketime=NOW)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn(b"   Echo FCHAT #1: mark 500 brought down to 1, the highest stored message\n", result.stdout)
        self.assertEqual(subjects(self.board), [b"Subject 2", b"Subject 3"])
        self.assertEqual(read_high_water(self.dir)[1], 3)
        with open(self.board.path("ECHO.LOG"), "rb") as f:
            self.assertIn(b"Echo FCHAT #1: mark 500 brought down to 1", f.read())

    def test_stored_messages_past_the_last_number_stay_and_are_taken_by_the_next_run(self):
        # A night's packet of 32,800 messages for one area: 2.MSG to 32801.MSG.
        write_stored(self.dir, 1, echo.stored_header("D_Echo", "All", "Place holder"))
        body = b"Line\r"
        for n in range(2, 32802):
            with open(os.path.join(self.dir, "%d.MSG" % n), "wb") as f:
                f.write(echo.stored_header("Sender", "All", "S%d" % n) + body)
        write_high_water(self.dir, 1)

        first = self.run_echo("all")
        self.assertEqual(first.returncode, 1, first.stdout)
        self.assertIn(b"   *** Echo FCHAT #1: 34 messages left untossed, numbered above 32767\n", first.stdout)
        self.assertIn(b"   *** Echo FCHAT #1: 34 waiting messages renumbered from 2.MSG\n",
                      first.stdout)
        self.assertEqual(len(subjects(self.board)), 32766)
        names = sorted(os.listdir(self.dir), key=lambda n: (len(n), n))
        self.assertEqual(names, ["1.MSG"] + ["%d.MSG" % n for n in range(2, 36)] + ["HI-WATER.MRK"])
        with open(os.path.join(self.dir, "2.MSG"), "rb") as f:
            self.assertTrue(echo.parse_stored_header(f.read())["subject"].startswith(b"S32768\0"))
        self.assertEqual(read_high_water(self.dir)[1], 1)

        second = self.run_echo("all")
        self.assertEqual(second.returncode, 0, second.stdout)
        self.assertEqual(subjects(self.board), [b"S%d" % n for n in range(2, 32802)], "each message once, in order")
        self.assertEqual(sorted(os.listdir(self.dir)), ["1.MSG", "HI-WATER.MRK"])


if __name__ == "__main__":
    unittest.main()
