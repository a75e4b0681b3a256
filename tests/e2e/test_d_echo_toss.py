"""d_echo TOSS: stored messages above the high-water mark appended to the board's message base."""
import fcntl
import os
import struct
import subprocess
import tempfile
import threading
import time
import unittest

from dravelon import echo
from dravelon.echo import stored_header, stored_message, write_stored, write_high_water, read_high_water
from dravelon.messages import empty_slot, index_record, pack_date, pack_time, text_line
from dravelon.board import fault_hook_built
from dravelon.records import i16, i32, pstring

NOW = "2026-12-21 12:00:00"



class TossTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.board = echo.echo_board(self.tmp.name, network={"log": "C:\\BBS\\ECHO.LOG"})
        self.dir = self.board.mail("FCHAT")

    def tearDown(self):
        self.tmp.cleanup()

    def toss(self, *options, env=None):
        return self.board.run("d_echo", "toss", *options, faketime=NOW, env=env)

    def messages(self, base="FCHAT"):
        return echo.base_messages(self.board.path("MSGS"), base)

    def test_stored_message_becomes_index_record_header_and_lines(self):
        text = (b"\x01MSGID: 1:2/3 abc\r\nHello there\r\n" + b"a" * 58 + b" " + b"b" * 40 + b"\r\n"
                b"SEEN-BY: 1/2\r\n" + b"caf\xe9 \x8d\x00ok\r\n" + b"last words here")
        header = stored_header(b"  joe   user \0\0JUNK", b"all\0" + b"x" * 20, b"Re: hi\0garbage",
                               date=b"05 Dec 94  03:07:09\0", dest_node=13, orig_net=250, orig_node=7)
        write_stored(self.dir, 1, stored_header("Nobody", "All", "never tossed"))
        write_stored(self.dir, 2, header + text)
        before_board = echo.read_boards(self.board)[0]

        result = self.toss()
        self.assertEqual(result.returncode, 0, result.stdout)
        transcript = result.stdout.decode()
        self.assertIn("   Scanning for inbound messages . . .\n", transcript)
        self.assertIn("\n   Inbound - [1] : Echo\n", transcript)

        (message,) = self.messages()
        expected_lines = [b"Hello there", b"a" * 58, b"b" * 40, b"SEEN-BY: 1/2", b"caf\xe9 ok",
                          b"last words", b"here"]
        self.assertEqual(message["lines"], expected_lines)
        body = b"".join(text_line(t) for t in expected_lines)
        expected_index = index_record(msg_number=1, header_pos=0, serial=41, post_date=pack_date(2026, 12, 21),
                                      post_time=pack_time(12, 0, 0, 0), weekday=1, flags=0x80, at22=-1, at24=0)
        # the seconds and hundredths of the stamp run on with the clock
        stamped = bytearray(message["index"])
        stamped[18] &= 0xE0
        stamped[19] = 0
        self.assertEqual(bytes(stamped), expected_index)
        h = message["header"]
        self.assertEqual(h[0:15], i16(-1) + i16(-1) + i32(359) + i32(len(body)) + bytes(3))
        self.assertEqual(h[15:15 + 9], pstring(42, "JOE USER")[:9])
        self.assertEqual(h[58:58 + 9], pstring(36, "JOE USER")[:9])
        self.assertEqual(h[95:95 + 9], pstring(36, "JOE USER")[:9])
        self.assertEqual(h[132:135], bytes(3))
        for offset in (135, 178, 215):
            self.assertEqual(h[offset:offset + 4], b"\x03ALL")
        self.assertEqual(h[252:252 + 16], pstring(25, "None (Echomail)")[:16])
        self.assertEqual(h[278:278 + 7], b"\x06Re: hi")
        self.assertEqual(h[339:359], b"\x1305 Dec 94  03:07:09")
        _, brd = echo.read_base(self.board.path("MSGS"), "FCHAT")
        self.assertEqual(len(brd), 359 + len(body))

        after_board = echo.read_boards(self.board)[0]
        self.assertEqual(echo.next_serial(after_board), 42)
        self.assertEqual(after_board[:50] + after_board[54:], before_board[:50] + before_board[54:])
        data, mark = read_high_water(self.dir)
        self.assertEqual(data, pstring(50, "D_Echo 1.90 : Scan Mark, Ignore.  ") + i16(2))
        self.assertTrue(os.path.exists(os.path.join(self.dir, "2.MSG")), "stored files stay for PURGE")
        with open(os.path.join(self.board.home, "ECHO.LOG"), "rb") as f:
            self.assertRegex(f.read(), rb"\A\r\n----------  Mon 21 Dec 26, D_ECHO\r\n# 12:00:0\d  Inbound - \[1\] : Echo\r\n\Z")

    def test_high_water_mark_decides_what_is_tossed(self):
        cases = [
            ("1..5, mark 3", ["1", "2", "3", "4", "5"], 3, (), ["4", "5"], 5),
            ("1, 4, 7, mark 1", ["1", "4", "7"], 1, (), ["4", "7"], 7),
            ("mark 10 above highest 8, brought down", [str(n) for n in range(1, 9)], 10, (), [], 8),
            ("-X tosses from 2 up, mark kept", ["1", "2", "3"], 3, ("-x",), ["2", "3"], 3),
            ("no mark file", ["1", "2"], None, (), ["2"], 2),
            ("leading zero counts, never opened", ["1", "2", "3", "012"], 3, (), [], 12),
            ("the last number there is ends the board", ["1", "32767"], 32766, (), ["32767"], 32767),
        ]
        for name, files, mark, options, tossed, new_mark in cases:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                for f in files:
                    write_stored(self.dir, int(f), stored_message("A", "B", f, b"x\r"), name=f + ".MSG")
                if mark is not None:
                    write_high_water(self.dir, mark)
                result = self.toss(*options)
                self.assertEqual(result.returncode, 0)
                self.assertEqual([m["subject"].decode() for m in self.messages()], tossed)
                self.assertEqual([m["index"][0] for m in self.messages()], list(range(1, len(tossed) + 1)))
                self.assertEqual(read_high_water(self.dir)[1], new_mark)

    def test_mark_that_is_there_but_cannot_be_opened_is_a_run_time_failure(self):
        # Taken as 1, a mark held by another program would have every message from 2.MSG up
        # tossed again, and the mark overwritten.
        from dravelon.messages import Message, write_base
        for function in ("toss", "scan"):
            with self.subTest(function):
                self.tearDown()
                self.setUp()
                for n in (1, 2, 3):
                    write_stored(self.dir, n, stored_message("A", "B", str(n), b"x\r"))
                write_high_water(self.dir, 3)
                write_base(self.board.path("MSGS"), "FCHAT", [Message("A", "B", "unsent")])
                base_before = echo.read_base(self.board.path("MSGS"), "FCHAT")
                mark_path = os.path.join(self.dir, "HI-WATER.MRK")
                with open(mark_path, "rb+") as held:
                    fcntl.flock(held, fcntl.LOCK_EX)
                    result = self.board.run("d_echo", function, faketime=NOW)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(b"   A critical run-time error has occured.  (#5)\n   D_Echo halted with errorlevel 1.\n",
                              result.stdout)
                self.assertEqual(echo.read_base(self.board.path("MSGS"), "FCHAT"), base_before)
                self.assertEqual(read_high_water(self.dir)[1], 3)
                self.assertEqual(sorted(os.listdir(self.dir)), ["1.MSG", "2.MSG", "3.MSG", "HI-WATER.MRK"])

    def test_stored_message_that_is_there_but_cannot_be_opened_is_not_passed_over(self):
        # Passed over like a missing number, it would be left below the new mark and never tossed.
        for n in (2, 3, 4):
            write_stored(self.dir, n, stored_message("A", "B", str(n), b"x\r"))
        with open(os.path.join(self.dir, "3.MSG"), "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            result = self.toss()
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn(b"   A critical run-time error has occured.  (#5)\n", result.stdout)
        self.assertEqual([m["subject"] for m in self.messages()], [b"2"])
        self.assertEqual(read_high_water(self.dir)[1], 2)
        self.assertEqual(self.toss().returncode, 0)
        self.assertEqual([m["subject"] for m in self.messages()], [b"2", b"3", b"4"])
        self.assertEqual(read_high_water(self.dir)[1], 4)

    @unittest.skipUnless(fault_hook_built(), "needs the programs built with the fault hook (make test-fault)")
    def test_a_read_that_fails_part_way_leaves_no_message_to_be_tossed_twice(self):
        # Every read of the run failed in turn: the next run tosses what is left, and the
        # messages already in the base are not tossed again.
        def prepare():
            self.tearDown()
            self.setUp()
            for n in (2, 3, 4):
                write_stored(self.dir, n, stored_message("A", "B", str(n), b"x\r"))

        prepare()
        counts = os.path.join(self.tmp.name, "counts")
        self.toss(env=self.board.env(DRAVELON_FAULT_COUNT=counts))
        with open(counts) as f:
            calls = dict(line.split()[:2] for line in f if not line.startswith("fired"))
        for k in range(1, int(calls["read"]) + 1):
            with self.subTest(fault="read:%d" % k):
                prepare()
                self.toss(env=self.board.env(DRAVELON_FAULT="read:%d:5" % k))
                self.assertEqual(self.toss().returncode, 0)
                self.assertEqual(sorted(m["subject"] for m in self.messages()), [b"2", b"3", b"4"])
                self.assertEqual(read_high_water(self.dir)[1], 4)

    def test_numbers_follow_the_highest_msg_number_of_the_base(self):
        from dravelon.messages import Message, write_base
        write_base(self.board.path("MSGS"), "FCHAT",
                   [Message("A", "B", "old", msg_number=900), Message("A", "B", "old", msg_number=70)], slots=100)
        for n in (2, 3):
            write_stored(self.dir, n, stored_message("A", "B", str(n), b"x\r"))
        self.assertEqual(self.toss().returncode, 0)
        numbers = [struct.unpack_from("<H", m["index"])[0] for m in self.messages()]
        self.assertEqual(numbers, [900, 70, 901, 902])
        serials = [struct.unpack_from("<i", m["index"], 6)[0] for m in self.messages()[2:]]
        self.assertEqual(serials, [41, 42])

    def test_twit_filter_by_board_and_field(self):
        records = [echo.board_record("One", "ONE", self.board.dos("MAIL", "ONE", "")),
                   echo.board_record("Local", "LOCAL", self.board.dos("MAIL", "LOCAL", ""), board_type=0),
                   echo.board_record("Three", "THREE", self.board.dos("MAIL", "THREE", "")),
                   echo.board_record("Four", "FOUR", self.board.dos("MAIL", "FOUR", ""), flags=echo.NO_TWITS)]
        echo.write_boards(self.board, records)
        mail = {}
        for area in ("ONE", "THREE", "FOUR"):
            mail[area] = os.path.join(self.board.home, "MAIL", area)
            os.makedirs(mail[area])
        echo.write_twits(self.board, [("bob", "*all*", 3, True), ("ann", "3", 1, False)])
        for area, messages in {"ONE": [("Bobby", "All"), ("Carl", "jim bob"), ("Ann", "All"), ("Carl", "All")],
                               "THREE": [("ann", "Carl"), ("Carl", "Dee")],
                               "FOUR": [("Bob", "All")]}.items():
            for k, (sender, to) in enumerate(messages, start=2):
                write_stored(mail[area], k, stored_message(sender, to, "%s %d" % (area, k), b"x\r"))
        result = self.toss("-d")
        transcript = result.stdout.decode()
        self.assertIn("   *** Using Twit Filter\n", transcript)
        self.assertIn("   Inbound - [4] : Echo\n   *** 3 \"twit\" messages not tossed\n", transcript)
        subjects = {a: [m["subject"].decode() for m in self.messages(a)] for a in mail}
        self.assertEqual(subjects, {"ONE": ["ONE 4", "ONE 5"], "THREE": ["THREE 3"], "FOUR": ["FOUR 2"]})
        self.assertEqual([read_high_water(mail[a])[1] for a in ("ONE", "THREE", "FOUR")], [5, 3, 2])
        self.assertFalse(os.path.exists(os.path.join(self.board.home, "MAIL", "LOCAL")))
        with open(os.path.join(self.board.home, "ECHO.LOG"), "rb") as f:
            self.assertTrue(f.read().endswith(b"  Inbound - [4] : Echo  \"Twit\" Msgs - [3]\r\n"))

    def test_missing_twit_file_is_reported_and_the_toss_runs_unfiltered(self):
        write_stored(self.dir, 2, stored_message("Bob", "All", "hi", b"x\r"))
        result = self.toss("-d")
        transcript = result.stdout.decode()
        self.assertIn("   *** Unable to open C:\\BBS\\DE_TWIT.DAT\n", transcript)
        self.assertNotIn("Using Twit Filter", transcript)
        self.assertEqual(len(self.messages()), 1)
        with open(os.path.join(self.board.home, "ECHO.LOG"), "rb") as f:
            log = f.read()
        self.assertRegex(log, rb"\A\r\n----------  Mon 21 Dec 26, D_ECHO\r\n\? 12:00:0\d  Unable to open C:\\BBS\\DE_TWIT\.DAT\r\n"
                              rb"# 12:00:0\d  Inbound - \[1\] : Echo\r\n\Z")

    def full_board(self):
        """Board 1 (FULL) with a full base and 2.MSG and 3.MSG waiting; board 2 (FCHAT) with 2.MSG."""
        records = [echo.board_record("Full Board", "FULL", self.board.dos("MAIL", "FULL", "")),
                   echo.board_record("Echo FCHAT", "FCHAT", self.board.dos("MAIL", "FCHAT", ""))]
        echo.write_boards(self.board, records)
        full_dir = os.path.join(self.board.home, "MAIL", "FULL")
        os.makedirs(full_dir)
        index = b"".join(index_record(msg_number=k % 65536 + 1, header_pos=0, serial=k) for k in range(65536))
        with open(self.board.path("MSGS", "FULL.MIX"), "wb") as f:
            f.write(index)
        with open(self.board.path("MSGS", "FULL.BRD"), "wb") as f:
            f.write(b"")
        for n in (2, 3):
            write_stored(full_dir, n, stored_message("A", "B", str(n), b"x\r"))
        write_stored(self.dir, 2, stored_message("A", "B", "fits", b"x\r"))
        return full_dir, index

    def test_full_base_takes_no_more_and_keeps_the_mark(self):
        full_dir, index = self.full_board()
        boards_before = echo.read_boards(self.board)

        result = self.toss()
        self.assertEqual(result.returncode, 0)
        transcript = result.stdout.decode()
        self.assertIn("   *** Full Board #1: message base full\n", transcript)
        self.assertIn("   Inbound - [1] : Echo\n", transcript)
        full_index, full_brd = echo.read_base(self.board.path("MSGS"), "FULL")
        self.assertEqual(full_brd, b"")
        self.assertEqual(full_index[:len(index)], index, "no used slot is written over")
        self.assertEqual(full_index[len(index):], empty_slot(1) * 64, "only the last page completed")
        self.assertEqual(read_high_water(full_dir)[1], 1)
        self.assertEqual(sorted(os.listdir(full_dir)), ["2.MSG", "3.MSG", "HI-WATER.MRK"])
        self.assertEqual(echo.read_boards(self.board)[0], boards_before[0])
        self.assertEqual([m["subject"] for m in self.messages()], [b"fits"])

    def test_all_leaves_a_board_whose_toss_stopped_at_a_full_base(self):
        # Scanning it would number exports above 3.MSG and move the mark over the two waiting
        # messages; purging it would delete them: both leave that board alone for this run.
        full_dir, _ = self.full_board()
        with open(os.path.join(full_dir, "2.MSG"), "rb") as f:
            waiting = f.read()
        result = self.board.run("d_echo", "all", "-s", faketime=NOW)
        self.assertEqual(result.returncode, 0, result.stdout)
        transcript = result.stdout.decode()
        for line in ("   *** Full Board #1: message base full\n",
                     "   *** Full Board #1: messages left untossed, board not scanned\n",
                     "   *** Full Board #1: messages left untossed, board not purged\n",
                     "   *** Full Board #1: messages left untossed, mark kept\n"):
            self.assertIn(line, transcript)
        self.assertEqual(sorted(os.listdir(full_dir)), ["2.MSG", "3.MSG", "HI-WATER.MRK"])
        with open(os.path.join(full_dir, "2.MSG"), "rb") as f:
            self.assertEqual(f.read(), waiting)
        self.assertEqual(read_high_water(full_dir)[1], 1)
        self.assertEqual(os.listdir(self.dir), ["HI-WATER.MRK"], "the other board is purged as ever")
        self.assertEqual([m["subject"] for m in self.messages()], [b"fits"])

    def test_sharing_conflict_retries_nine_times_then_aborts(self):
        write_stored(self.dir, 2, stored_message("A", "B", "held", b"x\r"))
        echo.write_boards(self.board, [echo.board_record("Echo FCHAT", "fchat", self.board.dos("MAIL", "FCHAT", ""))])
        index_path = self.board.path("MSGS", "FCHAT.MIX")
        with open(index_path, "wb") as f:
            f.write(b"".join(index_record() for _ in range(100)))
        with open(index_path, "rb+") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            started = time.monotonic()
            out, status = self.board.run_on_pty("d_echo", "toss")
            elapsed = time.monotonic() - started
        self.assertEqual(status, 1)
        retries = [n for n in range(1, 12) if b"File sharing error.  Retrying: %d\r" % n in out]
        self.assertEqual(retries, list(range(1, 10)))
        self.assertGreater(elapsed, 2.0)
        text = out.replace(b"\r", b"")
        self.assertRegex(text, rb"Unable to open board index, aborting\.\.\.\n(\x1b\[[0-9;]*m)*"
                               rb"   \*\*\* FCHAT\.MIX was not able to be opened\.\n   D_Echo halting with errolevel 1\n")
        self.assertNotIn(b"exiting", out)
        self.assertEqual(os.path.getsize(index_path), 2600)
        self.assertEqual(read_high_water(self.dir), (None, None))

    def test_lock_released_during_the_retries_lets_the_toss_go_on(self):
        write_stored(self.dir, 2, stored_message("A", "B", "waited", b"x\r"))
        index_path = self.board.path("MSGS", "FCHAT.MIX")
        with open(index_path, "wb") as f:
            f.write(b"".join(index_record() for _ in range(100)))
        held = open(index_path, "rb+")
        fcntl.flock(held, fcntl.LOCK_EX)
        threading.Timer(0.8, held.close).start()
        result = self.toss()
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn(b"   Inbound - [1] : Echo\n", result.stdout)
        self.assertNotIn(b"aborting", result.stdout)
        self.assertEqual([m["subject"] for m in self.messages()], [b"waited"])

    def test_pre_processor_runs_before_the_toss_unless_s(self):
        record = os.path.join(self.tmp.name, "calls")
        script = os.path.join(self.tmp.name, "comspec.sh")
        with open(script, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s|%%d\\n' \"$1\" \"$#\" >> %s\nls %s >> %s\n" % (record, self.dir, record))
        os.chmod(script, 0o755)
        echo.write_network(self.board, pre="MAILER IMPORT", log="")
        write_stored(self.dir, 2, stored_message("A", "B", "x", b"x\r"))
        env = self.board.env(COMSPEC=script)
        self.assertEqual(self.toss("-s", env=env).returncode, 0)
        self.assertFalse(os.path.exists(record))
        self.assertEqual(self.toss("-x", env=env).returncode, 0)
        with open(record) as f:
            self.assertEqual(f.read(), "/cMAILER IMPORT|1\n2.MSG\nHI-WATER.MRK\n")


if __name__ == "__main__":
    unittest.main()
