"""d_echo SCAN: unsent messages exported as stored message files, marked echoed, marks moved."""
import os
import re
import resource
import struct
import subprocess
import tempfile
import unittest

from dravelon import echo
from dravelon.board import build_dir
from dravelon.echo import read_high_water, stored_header, write_high_water, write_stored
from dravelon.messages import DELETED, ECHOED, NO_EXPORT, Message, flags, write_base

NOW = "2026-12-21 12:00:00"


class ScanTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.board = echo.echo_board(self.tmp.name, network={"origin_net": 250, "origin_node": 12,
                                                             "post": "MAILER EXPORT", "log": "C:\\BBS\\ECHO.LOG"})
        self.dir = self.board.mail("FCHAT")
        self.calls = os.path.join(self.tmp.name, "calls")
        script = os.path.join(self.tmp.name, "comspec.sh")
        with open(script, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s|%%d\\n' \"$1\" \"$#\" >> %s\n" % self.calls)
        os.chmod(script, 0o755)
        self.env = self.board.env(COMSPEC=script)

    def tearDown(self):
        self.tmp.cleanup()

    def scan(self, *options):
        return self.board.run("d_echo", "scan", *options, faketime=NOW, env=self.env)

    def base(self, messages, name="FCHAT"):
        write_base(self.board.path("MSGS"), name, messages)

    def index(self, name="FCHAT"):
        return echo.read_base(self.board.path("MSGS"), name)[0]

    def stored(self, number):
        with open(os.path.join(self.dir, "%d.MSG" % number), "rb") as f:
            return f.read()

    def processor_calls(self):
        if not os.path.exists(self.calls):
            return []
        with open(self.calls) as f:
            return f.read().splitlines()

    def test_exported_file_bytes(self):
        self.base([Message("MARY ANN o'neil", "", "|BHello there", lines=["|YFirst `#[line", "caf\xe9\x8d|B",
                                                                       "", "|Ylast |Bline"])])
        result = self.scan()
        self.assertEqual(result.returncode, 0, result.stdout)
        data = self.stored(2)
        h = echo.parse_stored_header(data)
        self.assertEqual(h["from"], b"Mary Ann O'neil" + bytes(21))
        self.assertEqual(h["to"], b"All" + bytes(33))
        self.assertEqual(h["subject"], b"|BHello there" + bytes(59))
        self.assertRegex(h["date"], rb"\A21 Dec 26  12:00:0\d\0\Z")
        self.assertEqual((h["timesRead"], h["destNode"], h["origNode"], h["cost"], h["origNet"], h["destNet"]),
                         (0, 0, 12, 0, 250, 0))
        self.assertEqual((h["between"], h["replyTo"], h["Attribute"], h["nextReply"]), (bytes(8), 0, 256, 0))
        self.assertEqual(data[190:], b"\r\n\x01PID: D_ECHO 1.90\r\n|YFirst `#[line\r\ncaf\xe9|B\r\n\r\nlast line \0")
        self.assertEqual(flags(self.index())[0], ECHOED)
        self.assertEqual(read_high_water(self.dir)[1], 2)
        transcript = result.stdout.decode()
        self.assertIn("   Scanning for outbound messages . . .\n", transcript)
        self.assertIn("\n   Outbound - [1] : Echo\n", transcript)
        self.assertEqual(self.processor_calls(), ["/cMAILER EXPORT|1"])
        with open(os.path.join(self.board.home, "ECHO.LOG"), "rb") as f:
            self.assertRegex(f.read(), rb"\A\r\n----------  Mon 21 Dec 26, D_ECHO\r\n# 12:00:0\d  Outbound - \[1\] : Echo \r\n\Z")

    def test_board_flags_choose_names_address_and_conversion(self):
        records = [echo.board_record("Echo FCHAT", "FCHAT", self.board.dos("MAIL", "FCHAT", ""),
                                     flags=echo.ALT_NAMES | echo.STAR_HIGH | echo.STRIP_CODES | echo.CENTRE,
                                     use_own=1, own_net=1, own_node=2)]
        echo.write_boards(self.board, records)
        from dravelon.messages import base_bytes, message_header, index_record, text_line, HEADER_SIZE
        body = b"".join(text_line(t) for t in ["|B`#[Hi", "caf\xe9\x8d", "|Yend"])
        brd = message_header("Real Name", "Other Name", "Subj", text_pos=HEADER_SIZE, text_length=len(body),
                             from_alt="HANDLE one", to_alt="") + body
        with open(self.board.path("MSGS", "FCHAT.MIX"), "wb") as f:
            f.write(index_record(msg_number=1, header_pos=0) + index_record() * 99)
        with open(self.board.path("MSGS", "FCHAT.BRD"), "wb") as f:
            f.write(brd)
        self.assertEqual(self.scan().returncode, 0)
        h = echo.parse_stored_header(self.stored(2))
        self.assertEqual((h["from"].rstrip(b"\0"), h["to"].rstrip(b"\0")), (b"Handle One", b"All"))
        self.assertEqual((h["origNet"], h["origNode"]), (1, 2))
        self.assertEqual(self.stored(2)[211:], b" " * 38 + b"Hi\r\ncaf**\r\nend \0")

    def test_numbering_above_highest_file_and_mark(self):
        cases = [
            ("files 1 and 5, mark 9", [1, 5], 9, (), [10, 11], 11),
            ("empty directory, no mark", [], None, (), [2, 3], 3),
            ("files 1 and 17, mark 3", [1, 17], 3, (), [18, 19], 19),
            ("-X: mark neither read nor written", [1, 4], 9, ("-x",), [5, 6], 9),
        ]
        for name, files, mark, options, written, new_mark in cases:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                for n in files:
                    write_stored(self.dir, n, stored_header("Old", "All", "old %d" % n))
                if mark is not None:
                    write_high_water(self.dir, mark)
                self.base([Message("A", "B", "one"), Message("A", "B", "two")])
                self.assertEqual(self.scan(*options).returncode, 0)
                got = sorted(int(n.split(".")[0]) for n in os.listdir(self.dir) if n.endswith(".MSG"))
                self.assertEqual(got, sorted(files + written))
                self.assertEqual([echo.parse_stored_header(self.stored(n))["subject"].rstrip(b"\0") for n in written],
                                 [b"one", b"two"])
                self.assertEqual(read_high_water(self.dir)[1], mark if "-x" in options else new_mark)

    def test_only_unsent_messages_are_exported_once(self):
        self.base([Message("A", "B", "deleted", flags=DELETED), Message("A", "B", "barred", flags=NO_EXPORT),
                   Message("A", "B", "echoed", flags=ECHOED), Message("A", "B", "new", flags=0x08)])
        before = self.index()
        self.assertEqual(self.scan().returncode, 0)
        after = self.index()
        self.assertEqual(after[:3 * 26], before[:3 * 26])
        self.assertEqual(flags(after)[3], 0x88)
        self.assertEqual(after[4 * 26:], before[4 * 26:])
        self.assertEqual(sorted(os.listdir(self.dir)), ["2.MSG", "HI-WATER.MRK"])   # created as DOS names it
        self.assertEqual(self.processor_calls(), ["/cMAILER EXPORT|1"])

        result = self.scan()
        self.assertIn(b"   Outbound - [0] : Echo\n", result.stdout)
        self.assertEqual(sorted(os.listdir(self.dir)), ["2.MSG", "HI-WATER.MRK"])   # created as DOS names it
        self.assertEqual(self.processor_calls(), ["/cMAILER EXPORT|1"], "no post-processor without mail")
        self.assertEqual(read_high_water(self.dir)[1], 2)

    def test_post_processor_options(self):
        self.base([])
        self.scan("-f")
        self.assertEqual(self.processor_calls(), ["/cMAILER EXPORT|1"])
        self.base([Message("A", "B", "x")])
        self.scan("-f", "-s")
        self.assertEqual(self.processor_calls(), ["/cMAILER EXPORT|1"], "-F does not override -S")
        self.assertTrue(os.path.exists(os.path.join(self.dir, "2.MSG")))

    def test_no_number_left_above_the_mark_keeps_messages_unsent(self):
        write_high_water(self.dir, 32767)
        self.base([Message("A", "B", "waits")])
        before = self.index()
        result = self.scan()
        self.assertEqual(result.returncode, 1)   # the board's report is a failure shown
        self.assertIn(b"   *** Echo FCHAT #1: no message number left\n",
                      result.stdout)
        self.assertIn(b"   Outbound - [0] : Echo\n", result.stdout)
        self.assertEqual(self.index(), before)
        self.assertEqual(sorted(n.upper() for n in os.listdir(self.dir)), ["HI-WATER.MRK"])

    def test_message_without_text_is_exported_without_lines(self):
        from dravelon.messages import message_header, index_record, HEADER_SIZE
        with open(self.board.path("MSGS", "FCHAT.MIX"), "wb") as f:
            f.write(index_record(msg_number=1, header_pos=0) + index_record(msg_number=2, header_pos=HEADER_SIZE)
                    + index_record() * 98)
        with open(self.board.path("MSGS", "FCHAT.BRD"), "wb") as f:
            f.write(message_header("A", "B", "empty", text_pos=HEADER_SIZE, text_length=0)
                    + message_header("A", "B", "after", text_pos=2 * HEADER_SIZE, text_length=0))
        result = self.scan()
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn(b"   Outbound - [2] : Echo\n", result.stdout)
        for n in (2, 3):
            self.assertEqual(self.stored(n)[190:], b"\r\n\x01PID: D_ECHO 1.90\r\n \0")
        self.assertEqual(flags(self.index())[:2], [ECHOED, ECHOED])

    def test_empty_slot_among_used_ones_is_no_message(self):
        from dravelon.messages import base_bytes, empty_slot, index_records
        index, brd = base_bytes([Message("A", "B", "first"), Message("C", "D", "gone"), Message("E", "F", "third")])
        records = index_records(index)
        records[1] = empty_slot(7)
        damaged = b"".join(records)
        with open(self.board.path("MSGS", "FCHAT.MIX"), "wb") as f:
            f.write(damaged)
        with open(self.board.path("MSGS", "FCHAT.BRD"), "wb") as f:
            f.write(brd)
        result = self.scan()
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn(b"   Outbound - [2] : Echo\n", result.stdout)
        self.assertEqual([echo.parse_stored_header(self.stored(n))["subject"][:5] for n in (2, 3)],
                         [b"first", b"third"])
        self.assertEqual(index_records(self.index())[1], records[1])
        self.assertEqual(flags(self.index())[:3], [ECHOED, 0, ECHOED])

    def test_base_held_by_another_program_is_not_touched_on_abort(self):
        import fcntl
        self.base([Message("A", "B", "x")])
        before = self.index()
        with open(self.board.path("MSGS", "FCHAT.BRD"), "rb+") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            result = self.scan()
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"Unable to open board file, aborting...\n   *** FCHAT.BRD was not able to be opened.\n"
                      b"   D_Echo halting with errolevel 1\n", result.stdout)
        self.assertEqual(self.index(), before)
        self.assertEqual(os.listdir(self.dir), [])

    def test_a_stored_file_that_cannot_be_written_or_put_in_place_leaves_its_message_unsent(self):
        """The message in hand is flagged echoed only once its file is in place: a failure leaves it
        for the next run, the partial file is removed on the way out, and the mark does not pass a
        hidden file under the number."""
        def limited(limit):
            return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        for name, prepare, run in [
                ("write fails (file size limit)", lambda: None,
                 lambda: subprocess.run([os.path.join(build_dir(), "d_echo"), "scan", "-s"], cwd=self.board.home,
                                        env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        preexec_fn=limited(200))),
                ("rename onto a hidden file", self.hide_2_msg, lambda: self.scan("-s"))]:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                self.base([Message("Ann", "All", "first"), Message("Bob", "All", "second")])
                with open(os.path.join(self.dir, "00000000.$$$"), "wb"):
                    pass   # a stale one, as a run cut short leaves it
                prepare()
                before = self.index()
                result = run()
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertRegex(result.stdout, rb"A critical run-time error has occured\.  \(#(101|5)\)")
                self.assertEqual(self.index(), before, "no message flagged echoed")
                self.assertNotIn("00000000.$$$", os.listdir(self.dir))
                self.assertLessEqual(read_high_water(self.dir)[1], 1, "the mark stays before the number")
                if name.startswith("rename"):
                    os.remove(os.path.join(self.dir, "2.MSG"))
                again = self.scan("-s")
                self.assertEqual(again.returncode, 0, again.stdout)
                subjects = [self.stored(n)[72:144].split(b"\0")[0] for n in (2, 3)]
                self.assertEqual(subjects, [b"first", b"second"], "each exported once, by the next run")
                self.assertEqual(sorted(n.upper() for n in os.listdir(self.dir)), ["2.MSG", "3.MSG", "HI-WATER.MRK"])
                self.assertEqual([f & ECHOED for f in flags(self.index())[:2]], [ECHOED, ECHOED])

    def hide_2_msg(self):
        write_stored(self.dir, 2, stored_header("Far", "Away", "hidden"))
        os.setxattr(os.path.join(self.dir, "2.MSG"), "user.DOSATTRIB", b"0x2")

    def test_a_stale_partial_file_goes_with_the_next_scan(self):
        with open(os.path.join(self.dir, "00000000.$$$"), "wb"):
            pass
        result = self.scan("-s")
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual([n.upper() for n in os.listdir(self.dir)], ["HI-WATER.MRK"])


if __name__ == "__main__":
    unittest.main()
