"""Files and names from outside, as a root cron run meets them: a second user (the mail
processor's, say) owns links, odd names, FIFOs and half-written files in the board's folders. A
stand-in for /etc/passwd (owned by root, outside the board) keeps its bytes and its mode whatever
they point at it; nothing hangs (every run has a timeout) and nothing aborts."""
import os
import pwd
import resource
import signal
import stat
import subprocess
import tempfile
import time
import unittest

from dravelon import echo
from dravelon.echo import read_high_water, stored_message, write_high_water, write_stored
from mkboard import make_board

RUN_SECONDS = 60
PASSWD = b"root:x:0:0:root:/root:/bin/bash\nstranger:x:1000:1000::/home/stranger:/bin/sh\n"


def stranger_account(test_case):
    """A second user, created for the test and removed after it; the test is skipped unless root."""
    if os.geteuid() != 0:
        raise unittest.SkipTest("needs root (a second user and files of two owners)")
    name = "dvs%d" % (os.getpid() % 100000)
    subprocess.run(["userdel", name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    made = subprocess.run(["useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", name],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if made.returncode != 0:
        raise unittest.SkipTest("useradd failed: %s" % made.stdout.decode(errors="replace"))
    test_case.addCleanup(subprocess.run, ["userdel", name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    entry = pwd.getpwnam(name)
    return entry.pw_uid, entry.pw_gid


class StrangersFiles(unittest.TestCase):
    def setUp(self):
        self.uid, self.gid = stranger_account(self)
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name
        self.board = make_board(os.path.join(self.tmp, "b"), log=lambda *_: None)
        self.chat = os.path.join(self.board.home, "MAIL", "FCHAT")
        self.passwd = self.secret_file("passwd", PASSWD, 0o644)

    def secret_file(self, name, data, mode):
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)
        return path

    def strangers_link(self, link, target):
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(target, link)
        os.lchown(link, self.uid, self.gid)

    def assert_untouched(self, path, data, mode):
        status = os.lstat(path)
        self.assertTrue(stat.S_ISREG(status.st_mode), path)
        self.assertEqual(stat.S_IMODE(status.st_mode), mode, path)
        self.assertEqual((status.st_uid, status.st_gid), (0, 0), path)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), data, path)
        self.assertEqual(os.listxattr(path), [], path)

    def run_program(self, program, *args, env=None, preexec_fn=None):
        cmd = [os.path.join(os.environ.get("DRAVELON_BUILD_DIR", "build"), program), *args]
        return subprocess.run(cmd, input=b"", stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.board.home,
                              env=env or self.board.env(), timeout=RUN_SECONDS, preexec_fn=preexec_fn)

    def assert_no_abort(self, proc):
        self.assertGreaterEqual(proc.returncode, 0, proc.stderr)   # not ended by a signal
        self.assertNotIn(b"terminate called", proc.stderr)

    def brd(self, base="FCHAT"):
        return echo.read_base(self.board.path("MSGS"), base)[1]

    def test_links_to_a_file_of_roots_are_never_written_through(self):
        # link (under C:\BBS), the commands that write it
        cases = [
            ("MAIL/FCHAT/1.MSG", [("d_echo", "purge")]),
            ("MAIL/FCHAT/HI-WATER.MRK", [("d_echo", "toss"), ("d_echo", "reset")]),
            ("TEXT/BDAY.ANS", [("dvu", "bday")]),
            ("DATA/USERS.DAT", [("dvu", "zerouser")]),
            ("D_ECHO.LOG", [("d_echo", "toss")]),
        ]
        for name, commands in cases:
            link = os.path.join(self.board.home, *name.split("/"))
            saved = None
            if os.path.exists(link):
                with open(link, "rb") as f:
                    saved = f.read()
            for command in commands:
                with self.subTest(link=name, command=" ".join(command)):
                    self.strangers_link(link, self.passwd)
                    proc = self.run_program(*command)
                    self.assert_no_abort(proc)
                    self.assert_untouched(self.passwd, PASSWD, 0o644)
                    self.assertTrue(os.path.islink(link), "the link itself stays as the stranger left it")
                    report = proc.stderr.decode("utf-8", "replace")
                    self.assertIn("%s: symbolic link to %s not followed" % (os.path.basename(link), self.passwd), report)
                    self.assertIn(link, report)
                    self.assertEqual(report.count("symbolic link"), 1, report)
            os.remove(link)
            if saved is not None:
                with open(link, "wb") as f:
                    f.write(saved)

    def test_a_link_that_its_owner_may_follow_is_used(self):
        # The board's own user linking to the board's own file: followed, as before.
        target = os.path.join(self.tmp, "real.ANS")
        with open(target, "wb") as f:
            f.write(b"old\r\n")
        os.chown(target, self.uid, self.gid)
        link = self.board.path("TEXT", "BDAY.ANS")
        self.strangers_link(link, target)
        proc = self.run_program("dvu", "bday")
        self.assertEqual(proc.returncode, 0, proc.stdout)
        self.assertTrue(os.path.islink(link))
        with open(target, "rb") as f:
            self.assertNotEqual(f.read(), b"old\r\n")
        self.assertEqual(os.stat(target).st_uid, self.uid)

    def test_a_link_to_a_secret_as_a_stored_message_is_neither_tossed_nor_chmod_ed(self):
        secret = self.secret_file("shadow", b"root:$6$very-secret-hash:19000:0:99999:7:::\n", 0o400)
        link = os.path.join(self.chat, "3.MSG")
        self.strangers_link(link, secret)
        proc = self.run_program("d_echo", "toss")
        self.assert_no_abort(proc)
        self.assertEqual(proc.returncode, 1, proc.stdout)
        self.assertNotIn(b"very-secret-hash", self.brd())
        self.assertIn(b"Chat 4", self.brd(), "the board's other messages are tossed")
        self.assertIn(b"Chat 2", self.brd())
        report = proc.stderr.decode()
        self.assertIn("3.MSG (%s) left in place" % link, report)
        # The same run's purge leaves the board; a later purge removes the link, never the target.
        proc = self.run_program("d_echo", "purge")
        self.assert_no_abort(proc)
        self.assert_untouched(secret, b"root:$6$very-secret-hash:19000:0:99999:7:::\n", 0o400)
        self.assertEqual(proc.returncode, 1, proc.stdout)
        self.assertIn("3.MSG (%s) not purged" % link, proc.stderr.decode())
        self.assertTrue(os.path.islink(link))
        self.assertFalse(os.path.exists(os.path.join(self.chat, "4.MSG")), "the other messages are purged")

    def test_names_holding_paths_reach_no_other_file(self):
        outside = os.path.join(self.tmp, "keep.MSG")
        keepers = {
            outside: "\\".join([""] + outside.strip("/").split("/")),   # \tmp\...\keep.MSG
            os.path.join(self.board.home, "MAIL", "KEEP.MSG"): "..\\KEEP.MSG",
            self.board.path("DATA", "KEEP.MSG"): "C:\\BBS\\DATA\\KEEP.MSG",
            os.path.join(self.board.home, "MAIL", "OTHER", "9.MSG"): "..\\OTHER\\9.MSG",
        }
        os.makedirs(os.path.join(self.board.home, "MAIL", "OTHER"))
        for path, name in keepers.items():
            with open(path, "wb") as f:
                f.write(b"keep me")
            os.chmod(path, 0o444)
            with open(os.path.join(self.chat, name), "wb") as f:
                f.write(b"a stranger's file")
        odd = "\x1b]0;owned\x07\x1b[2J.MSG"
        with open(os.path.join(self.chat, odd), "wb") as f:
            f.write(b"odd")
        proc = self.run_program("d_echo", "purge")
        self.assert_no_abort(proc)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        for path in keepers:
            self.assert_untouched(path, b"keep me", 0o444)
        # The odd names are files of the mail area: they are the ones purged.
        self.assertEqual(sorted(os.listdir(self.chat)), ["1.MSG", "HI-WATER.MRK"])
        self.assertNotIn(b"\x1b", proc.stdout + proc.stderr)

    def test_fifos_where_files_are_expected_do_not_hang_the_run(self):
        cases = [
            (os.path.join(self.chat, "3.MSG"), ("d_echo", "toss"), 1),
            (os.path.join(self.chat, "HI-WATER.MRK"), ("d_echo", "toss"), 1),
            (os.path.join(self.board.home, "DRAVELON.CFG"), ("d_echo", "toss"), 1),
            (os.path.join(self.chat, "5.MSG"), ("d_echo", "purge"), 1),
        ]
        for path, command, status in cases:
            with self.subTest(fifo=os.path.basename(path), command=" ".join(command)):
                saved = None
                if os.path.exists(path):
                    with open(path, "rb") as f:
                        saved = f.read()
                    os.remove(path)
                os.mkfifo(path)
                os.chown(path, self.uid, self.gid)
                try:
                    proc = self.run_program(*command)
                finally:
                    os.remove(path)
                    if saved is not None:
                        with open(path, "wb") as f:
                            f.write(saved)
                self.assert_no_abort(proc)
                self.assertEqual(proc.returncode, status, proc.stdout)
                self.assertIn(path, proc.stderr.decode())
        self.assertIn(b"Chat 4", self.brd(), "the messages around the FIFO were tossed")

    def test_a_stored_message_still_being_written_is_taken_only_once_whole(self):
        env = self.board.env(DRAVELON_HOLDER_CHECK="on")
        whole = stored_message("Writer", "All", "Half then whole", b"the whole text\r\n")
        path = os.path.join(self.chat, "8.MSG")
        # The writer puts 120 of the 190 header bytes there and holds the file open for the rest.
        writer = subprocess.Popen(["python3", "-c", "import sys\n"
                                   "f = open(sys.argv[1], 'wb'); f.write(sys.stdin.buffer.read(120)); f.flush()\n"
                                   "print('written', flush=True); f.write(sys.stdin.buffer.read()); f.close()",
                                   path], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            writer.stdin.write(whole[:120])
            writer.stdin.flush()
            self.assertEqual(writer.stdout.readline(), b"written\n")
            proc = self.run_program("d_echo", "toss", env=env)
            self.assert_no_abort(proc)
            self.assertEqual(proc.returncode, 1, proc.stdout)
            self.assertIn("8.MSG (%s) left in place: being written" % path, proc.stderr.decode())
            self.assertNotIn(b"Half then whole", self.brd())
            self.assertEqual(read_high_water(self.chat)[1], 7)
            proc = self.run_program("d_echo", "purge", env=env)
            self.assertTrue(os.path.exists(path), "a board held by a writer is not purged")
            writer.stdin.write(whole[120:])
        finally:
            writer.stdin.close()
            writer.wait(timeout=RUN_SECONDS)
        proc = self.run_program("d_echo", "toss", env=env)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(self.brd().count(b"Half then whole"), 1)
        self.assertIn(b"the whole text", self.brd())

    def test_damaged_and_huge_stored_messages_are_reported_and_left(self):
        short = os.path.join(self.chat, "3.MSG")
        with open(short, "wb") as f:
            f.write(b"x" * 120)
        huge = os.path.join(self.chat, "5.MSG")
        with open(huge, "wb") as f:
            f.truncate(2 * 1024 ** 3)   # sparse: 2 GiB of nothing
        limit = 1024 ** 3

        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        proc = self.run_program("d_echo", "all", preexec_fn=limited)
        self.assert_no_abort(proc)
        self.assertEqual(proc.returncode, 1, proc.stdout)
        report = proc.stderr.decode()
        self.assertIn("3.MSG (%s) left in place: damaged" % short, report)
        self.assertIn("5.MSG (%s) left in place: too large" % huge, report)
        self.assertIn(b"Chat 7", self.brd())
        self.assertIn("stored messages left in place, board not purged", proc.stdout.decode())
        # Each line of the report names a file and ends with its DOS error number.
        for line in report.splitlines():
            self.assertRegex(line, r"^d_echo: .+ \(DOS error \d+\)$")
        self.assertTrue(os.path.exists(short) and os.path.exists(huge), "left in place for the sysop")
        self.assertEqual(os.path.getsize(short), 120)

    def test_a_base_that_would_pass_2_gib_is_full(self):
        brd = self.board.path("MSGS", "FCHAT.BRD")
        with open(brd, "r+b") as f:
            f.truncate(2 ** 31 - 400)
        proc = self.run_program("d_echo", "toss")
        self.assert_no_abort(proc)
        self.assertIn("message base full", proc.stdout.decode())
        self.assertEqual(os.path.getsize(brd), 2 ** 31 - 400)
        self.assertEqual(read_high_water(self.chat)[1], 1, "nothing tossed, nothing passed over")


if __name__ == "__main__":
    unittest.main()


class Reports(unittest.TestCase):
    def test_a_purge_that_cannot_open_a_folder_names_it(self):
        with tempfile.TemporaryDirectory() as tmp:
            board = echo.echo_board(tmp, areas=("FCHAT", "TECH"))
            os.rmdir(board.mail("TECH"))
            proc = board.run("d_echo", "purge", timeout=RUN_SECONDS)
            self.assertEqual(proc.returncode, 1)
            self.assertEqual(proc.stderr.decode(), "d_echo: TECH: run-time failure: cannot open folder %s: no such "
                             "folder (DOS error 3)\n" % board.mail("TECH"))


class CommandOutput(unittest.TestCase):
    """A processor command's output (crashmail's, with an area tag from a stranger's packet) is
    shown through the programs' own character mapping: no escape reaches a terminal or a log."""

    def test_escapes_in_a_processor_commands_output_are_drawn_not_sent(self):
        with tempfile.TemporaryDirectory() as tmp:
            board = echo.echo_board(tmp, network={"pre": "sh ./said.sh", "post": "sh ./said.sh"})
            with open(os.path.join(board.home, "said.sh"), "w") as f:
                f.write("printf 'Tossing area \\033]0;owned\\007\\033[2J\\tX\\r\\nnext line\\n'\n"
                        "printf 'err \\033[31m\\n' >&2\n")
            write_stored(board.mail("FCHAT"), 2, stored_message("A", "All", "S", b"text\r\n"))
            proc = board.run("d_echo", "all", timeout=RUN_SECONDS)
            self.assertEqual(proc.returncode, 0, proc.stderr)
            for stream in (proc.log, proc.stderr):
                self.assertNotIn(b"\x1b", stream)
                self.assertNotIn(b"\x07", stream)
            screen = proc.stdout.decode("utf-8")
            # ESC and BEL as the CP437 glyphs they stand for; the tab to column 9 of the text.
            self.assertIn("Tossing area \u2190]0;owned\u2022\u2190[2J     X\nnext line\n", screen)
            # What it writes on its standard error goes on to ours, its escape written as \x1B.
            self.assertIn("err \\x1B[31m\n", proc.stderr.decode())
            out, status = board.run_on_pty("d_echo", "toss")
            self.assertEqual(status, 0)
            self.assertNotIn(b"\x1b]0;owned", out)
            self.assertNotIn(b"\x1b[2J", out)
