"""d_echo PURGE, RESET and ALL: emptying the stored message directories, the marks, the commands."""
import os
import re
import shutil
import stat
import tempfile
import unittest

from dravelon import echo
from dravelon.echo import read_high_water, stored_header, stored_message, write_high_water, write_stored
from dravelon.messages import Message, write_base

NOW = "2026-12-21 12:00:00"


class PurgeResetTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.board = echo.echo_board(self.tmp.name, areas=("FCHAT", "TECH"))
        self.dir = self.board.mail("FCHAT")

    def tearDown(self):
        for folder, _, names in os.walk(self.tmp.name):
            for n in names:
                os.chmod(os.path.join(folder, n), 0o644)
        self.tmp.cleanup()

    def test_purge_deletes_all_but_1_msg_and_rewrites_its_header(self):
        first = stored_message("Sysop", "All", "Keep", b"old text that goes\r\n", reply_to=0x0505)
        write_stored(self.dir, 1, first)
        write_stored(self.dir, 2, stored_header("A", "B", "two"))
        write_stored(self.dir, 3, stored_header("A", "B", "hidden"))
        os.setxattr(os.path.join(self.dir, "3.MSG"), "user.DOSATTRIB", b"0x2")
        write_stored(self.dir, 4, stored_header("A", "B", "read-only"), name="4.msg")
        os.chmod(os.path.join(self.dir, "4.msg"), stat.S_IRUSR)
        with open(os.path.join(self.dir, "NOTES.TXT"), "w") as f:
            f.write("keep me")
        write_high_water(self.dir, 4)
        tech = self.board.mail("TECH")
        write_stored(tech, 1, b"short")
        write_stored(tech, 9, stored_header("A", "B", "nine"))
        cwd = os.path.join(self.board.home, "DATA")

        result = self.board.run("d_echo", "purge", cwd=cwd)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(sorted(os.listdir(self.dir)), ["1.MSG", "HI-WATER.MRK", "NOTES.TXT"])
        with open(os.path.join(self.dir, "1.MSG"), "rb") as f:
            rewritten = f.read()
        self.assertEqual(rewritten, first[:183] + b"\x01\x00" + first[185:190] + b"\r\n")
        self.assertEqual(len(rewritten), 192)
        with open(os.path.join(tech, "1.MSG"), "rb") as f:
            short = f.read()
        self.assertEqual(short, b"short" + b"\x1a" * 178 + b"\x01\x00" + b"\x1a" * 5 + b"\r\n")
        self.assertEqual(sorted(os.listdir(tech)), ["1.MSG", "HI-WATER.MRK"])
        self.assertEqual([read_high_water(d)[1] for d in (self.dir, tech)], [1, 1])
        transcript = result.stdout.decode()
        self.assertIn("   Purging old messages & resetting 1.MSG . . .\n", transcript)
        self.assertIn("   Resetting HiWater marks . . .\n", transcript)

    def test_a_board_without_a_message_directory_is_skipped_by_every_function(self):
        # An empty directory string would name the current directory: its *.MSG must stay.
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        boards = [echo.board_record("Empty", "EMPTY", ""),
                  echo.board_record("Echo TECH", "TECH", "C:\\BBS\\MAIL\\TECH\\")]
        board = echo.echo_board(tmp.name, areas=("TECH",), boards=boards)
        cwd = os.path.join(board.home, "DATA")
        note = os.path.join(cwd, "NOTE.MSG")
        with open(note, "wb") as f:
            f.write(stored_header("A", "B", "not mail"))
        write_stored(board.mail("TECH"), 2, stored_header("A", "B", "two"))
        for function in ("toss", "scan", "purge", "reset"):
            result = board.run("d_echo", function, "-s", cwd=cwd)
            self.assertEqual(result.returncode, 0, result.stdout)
            self.assertIn("   *** Empty #1: no message directory, board skipped\n", result.stdout.decode())
            self.assertTrue(os.path.exists(note), function)
        self.assertEqual(os.listdir(board.mail("TECH")), ["HI-WATER.MRK"], "the other board is purged")
        self.assertFalse(os.path.exists(os.path.join(board.path("MSGS"), "EMPTY.MIX")))

    def test_purge_of_a_missing_directory_is_a_run_time_failure(self):
        os.rmdir(self.board.mail("TECH"))
        write_stored(self.dir, 2, stored_header("A", "B", "two"))
        result = self.board.run("d_echo", "purge")
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"   A critical run-time error has occured.  (#3)\n   D_Echo halted with errorlevel 1.\n",
                      result.stdout)
        # The first board was purged before, and given its new mark as it was emptied.
        self.assertEqual(sorted(os.listdir(self.dir)), ["HI-WATER.MRK"])
        self.assertEqual(read_high_water(self.dir)[1], 1)

    def test_reset_writes_highest_file_even_with_x(self):
        for n in (1, 2, 42):
            write_stored(self.dir, n, stored_header("A", "B", str(n)))
        write_stored(self.dir, 50, stored_header("A", "B", "hidden 50"))
        os.setxattr(os.path.join(self.dir, "50.MSG"), "user.DOSATTRIB", b"0x2")
        write_stored(self.dir, 0, b"", name="README.MSG")
        write_high_water(self.dir, 3)
        result = self.board.run("d_echo", "reset", "-x")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(read_high_water(self.dir)[1], 42)
        self.assertEqual(read_high_water(self.board.mail("TECH"))[1], 1)


class BoardWalkTest(unittest.TestCase):
    def test_walk_visits_only_echomail_boards_to_the_last_record(self):
        cases = [
            ("second and fourth of four", [0, 1, 0, 1], [2, 4]),
            ("only the first of three", [1, 0, 0], [1]),
            ("last is not echomail", [1, 1, 0], [1, 2]),
        ]
        for name, types, visited in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                areas = ["A%d" % (k + 1) for k in range(len(types))]
                board = echo.echo_board(tmp, areas=areas)
                echo.write_boards(board, [echo.board_record(a, a, board.dos("MAIL", a, ""), board_type=t)
                                          for a, t in zip(areas, types)])
                result = board.run("d_echo", "reset")
                self.assertEqual(result.returncode, 0)
                marked = [k + 1 for k, a in enumerate(areas) if read_high_water(board.mail(a))[1] is not None]
                self.assertEqual(marked, visited)

    def test_empty_board_file_is_a_run_time_failure(self):
        with tempfile.TemporaryDirectory() as tmp:
            board = echo.echo_board(tmp, boards=[])
            result = board.run("d_echo", "reset")
            self.assertEqual(result.returncode, 1)
            self.assertTrue(result.stdout.endswith(
                b"\n   A critical run-time error has occured.  (#100)\n   D_Echo halted with errorlevel 1.\n"))


class AllTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.calls = os.path.join(self.tmp.name, "calls")
        self.script = os.path.join(self.tmp.name, "comspec.sh")
        with open(self.script, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s|%%d|%%s\\n' \"$1\" \"$#\" \"$(ls %s | tr '\\n' ' ')\" >> %s\n"
                    % (os.path.join(self.tmp.name, "BBS", "MAIL", "FCHAT"), self.calls))
        os.chmod(self.script, 0o755)

    def tearDown(self):
        self.tmp.cleanup()

    def make(self, post_processing):
        board = echo.echo_board(self.tmp.name, network={"pre": "MAILER IMPORT", "post": "MAILER EXPORT",
                                                         "post_processing": post_processing,
                                                         "log": "C:\\BBS\\ECHO.LOG"})
        d = board.mail("FCHAT")
        write_stored(d, 1, stored_header("Sysop", "All", "first"))
        write_stored(d, 2, stored_message("Ann", "All", "in", b"hello\r"))
        write_base(board.path("MSGS"), "FCHAT", [Message("Bob", "All", "out")])
        return board, d

    def calls_made(self):
        if not os.path.exists(self.calls):
            return []
        with open(self.calls) as f:
            return f.read().splitlines()

    def test_all_runs_toss_scan_purge_then_post_processing(self):
        board, d = self.make("MAILER PACK")
        result = board.run("d_echo", "all", env=board.env(COMSPEC=self.script), faketime=NOW)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(self.calls_made(), ["/cMAILER IMPORT|1|1.MSG 2.MSG ",
                                             "/cMAILER EXPORT|1|1.MSG 2.MSG 3.MSG HI-WATER.MRK ",
                                             "/cMAILER PACK|1|1.MSG HI-WATER.MRK "])
        messages = echo.base_messages(board.path("MSGS"), "FCHAT")
        self.assertEqual([m["subject"] for m in messages], [b"out", b"in"])
        self.assertEqual([m["index"][21] for m in messages], [0x80, 0x80])
        self.assertEqual(read_high_water(d)[1], 1)
        transcript = result.stdout.decode()
        order = ["Scanning for inbound", "Inbound - [1]", "Scanning for outbound", "Outbound - [1]",
                 "Purging old messages", "Resetting HiWater marks", "Running post-processing command. . .",
                 "D_Echo exiting with errorlevel 0"]
        positions = [transcript.find(t) for t in order]
        self.assertNotIn(-1, positions)
        self.assertEqual(positions, sorted(positions))
        self.assertEqual(transcript.count("Resetting HiWater marks"), 1)
        with open(os.path.join(board.home, "ECHO.LOG"), "rb") as f:
            log = f.read()
        self.assertRegex(log, rb"\A\r\n----------  Mon 21 Dec 26, D_ECHO\r\n# 12:00:0\d  Inbound - \[1\] : Echo\r\n"
                              rb"# 12:00:0\d  Outbound - \[1\] : Echo \r\n# 12:00:0\d  Ran \"MAILER PACK\"\r\n\Z")

    def test_all_with_s_runs_no_command_and_empty_post_processing_is_skipped(self):
        for name, post_processing, options, calls in [
                ("-S", "MAILER PACK", ("-s",), []),
                ("no post-processing command", "", (), ["/cMAILER IMPORT", "/cMAILER EXPORT"])]:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                board, d = self.make(post_processing)
                result = board.run("d_echo", "all", "-l", *options, env=board.env(COMSPEC=self.script))
                self.assertEqual(result.returncode, 0)
                self.assertEqual([c.split("|")[0] for c in self.calls_made()], calls)
                self.assertNotIn(b"Running post-processing", result.stdout)
                self.assertEqual(sorted(n.upper() for n in os.listdir(d)), ["1.MSG", "HI-WATER.MRK"])
                self.assertEqual(len(echo.base_messages(board.path("MSGS"), "FCHAT")), 2)
                self.assertFalse(os.path.exists(os.path.join(board.home, "ECHO.LOG")), "-L keeps no log")


class FailedCommandTest(unittest.TestCase):
    """A processor command that fails keeps every stored message for the next run and ends the
    run with errorlevel 1; the next run whose command succeeds hands them on and purges."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def make(self, **commands):
        board = echo.echo_board(self.tmp.name, network=dict(log="C:\\BBS\\ECHO.LOG", **commands))
        d = board.mail("FCHAT")
        write_stored(d, 1, stored_header("Sysop", "All", "first"))
        write_stored(d, 2, stored_message("Ann", "All", "in", b"hello\r"))
        write_base(board.path("MSGS"), "FCHAT", [Message("Bob", "All", "out")])
        return board, d

    def log(self, board):
        with open(os.path.join(board.home, "ECHO.LOG"), "rb") as f:
            return f.read().decode("cp437")

    def test_failed_post_processor_keeps_the_messages_until_a_run_whose_command_succeeds(self):
        missing = os.path.join(self.tmp.name, "no-such-shell")
        for name, command, env, cause in [
                ("false", "false", {}, "exit status 1"),
                ("command that does not exist", "no-such-mailer-command", {}, "exit status 127"),
                ("ended by a signal", "kill -TERM $$", {}, "ended by signal 15 ("),
                ("command processor that cannot start", "MAILER EXPORT", {"COMSPEC": missing},
                 "cannot start: No such file or directory")]:
            with self.subTest(name):
                for entry in os.listdir(self.tmp.name):
                    shutil.rmtree(os.path.join(self.tmp.name, entry))
                board, d = self.make(post=command)
                result = board.run("d_echo", "all", env=board.env(**env))
                self.assertEqual(result.returncode, 1, result.stdout)
                transcript = result.stdout.decode()
                report = '   *** Post-processor "%s": %s' % (command, cause)
                self.assertIn(report, transcript)
                self.assertIn("   *** Stored messages kept: not purged this run\n", transcript)
                self.assertNotIn("Purging old messages", transcript)
                self.assertIn("   D_Echo exiting with errorlevel 1\n", transcript)
                self.assertRegex(self.log(board), r'\r\n! \d\d:\d\d:\d\d  \*\*\* Post-processor "%s": %s'
                                 % (re.escape(command), re.escape(cause)))
                errors = [e for e in result.stderr.decode().splitlines() if "Post-processor" in e]
                self.assertEqual(len(errors), 1, result.stderr)
                self.assertTrue(errors[0].startswith('d_echo: Post-processor "%s": %s' % (command, cause)), errors)
                self.assertEqual(sorted(n.upper() for n in os.listdir(d)), ["1.MSG", "2.MSG", "3.MSG", "HI-WATER.MRK"])
                self.assertEqual(read_high_water(d)[1], 3, "the export is covered by the mark")

                # The next run's command succeeds: it sees the kept export with the new one, the
                # toss takes nothing of its own back in, and the purge empties the folder.
                self.assertEqual([m["subject"] for m in echo.base_messages(board.path("MSGS"), "FCHAT")],
                                 [b"out", b"in"])
                echo.write_network(board, log="C:\\BBS\\ECHO.LOG", post="ls MAIL/FCHAT > seen.txt")
                again = board.run("d_echo", "all")
                self.assertEqual(again.returncode, 0, again.stdout)
                with open(os.path.join(board.home, "seen.txt")) as f:
                    self.assertEqual([n.upper() for n in f.read().split()], ["1.MSG", "2.MSG", "3.MSG", "HI-WATER.MRK"])
                self.assertEqual([m["subject"] for m in echo.base_messages(board.path("MSGS"), "FCHAT")],
                                 [b"out", b"in"])
                self.assertEqual(sorted(n.upper() for n in os.listdir(d)), ["1.MSG", "HI-WATER.MRK"])
                self.assertEqual(again.stderr, b"")

    def test_failed_pre_processor_is_reported_and_the_toss_takes_what_is_there(self):
        board, d = self.make(pre="false")
        result = board.run("d_echo", "all")
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn('   *** Pre-processor "false": exit status 1\n', result.stdout.decode())
        self.assertIn("   Inbound - [1] : Echo", result.stdout.decode())
        self.assertEqual([m["subject"] for m in echo.base_messages(board.path("MSGS"), "FCHAT")], [b"out", b"in"])
        self.assertEqual(sorted(n.upper() for n in os.listdir(d)), ["1.MSG", "2.MSG", "3.MSG", "HI-WATER.MRK"])
        self.assertIn('d_echo: Pre-processor "false": exit status 1', result.stderr.decode())


class BusyBoardTest(unittest.TestCase):
    def test_a_busy_board_holding_its_files_is_waited_for_before_any_is_opened_to_be_written(self):
        # While the board is up it may hold MBOARDS.DAT open for writing; d_echo waits for the
        # busy flag to go before it opens that file itself, instead of failing on the open.
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        board = echo.echo_board(tmp.name, areas=("FCHAT",))
        flag = os.path.join(board.home, "BUSY.FLG")
        with open(flag, "w") as f:
            f.write("up")
        boards = os.path.join(board.path("DATA"), "MBOARDS.DAT")
        with open(boards, "rb") as f:
            before = f.read()
        with open(boards, "r+b"):
            for function in ("toss", "all"):
                result = board.run("d_echo", function, env=board.env(DRAVELON_BUSY_FLAG=flag, DRAVELON_BUSY_WAIT="0"))
                screen = result.stdout.decode()
                report = "The board stayed busy for 0 seconds (%s): nothing done." % flag
                self.assertEqual(result.returncode, 1, screen)
                # (the long path wraps at column 80)
                self.assertIn("   *** " + report + "   D_Echo halting with errorlevel 1", screen.replace("\n", ""))
                self.assertNotIn("MBOARDS.DAT", screen)
                self.assertEqual(result.stderr.decode(), "d_echo: " + report + "\n")
        with open(boards, "rb") as f:
            self.assertEqual(f.read(), before)


if __name__ == "__main__":
    unittest.main()
