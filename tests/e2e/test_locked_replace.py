"""Replacing or deleting a board file while another program holds a lock on it: the program that
would replace it (written beside it, renamed over it) or delete it gets DOS error 5, exactly as an
open would, and the file stays as it is; once the lock is let go, the same command does its work.
Also the hidden temporary that a run cut short left behind, removed by the next run that writes
the same file."""
import fcntl
import os
import subprocess
import tempfile
import unittest

from dravelon.board import file_bytes
from mkboard import make_board


def hidden_temporaries(root):
    return sorted(p for p in file_bytes(root) if os.path.basename(p).startswith(".") and p.endswith(".new"))


def dead_pid():
    """The process id of a process that has ended (and been reaped)."""
    proc = subprocess.Popen(["true"])
    proc.wait()
    return proc.pid


class LockedReplaceAndDelete(unittest.TestCase):
    # command, input keys, the file locked (under C:\BBS), the lock. A shared lock where the program
    # reads the file before replacing it (its own open would stop at an exclusive one already); an
    # exclusive one elsewhere.
    CASES = [
        (("dvu", "namefix"), b"", "DATA/USERS.IDX", fcntl.LOCK_EX),
        (("dvu", "fsort"), b"", "DATA/GENERAL.DIR", fcntl.LOCK_SH),
        (("dvu", "1edit"), b"D", "DATA/RUMOR.DAT", fcntl.LOCK_SH),
        (("dvu", "top"), b"", "TEXT/TOPPOST.ANS", fcntl.LOCK_EX),
        (("dvu", "bday"), b"", "TEXT/BDAY.ANS", fcntl.LOCK_EX),
        (("d_echo", "reset"), b"", "MAIL/FCHAT/HI-WATER.MRK", fcntl.LOCK_EX),
        (("d_echo", "purge"), b"", "MAIL/FCHAT/3.MSG", fcntl.LOCK_EX),      # a deletion
        (("d_echo", "purge"), b"", "MAIL/TECH/1.MSG", fcntl.LOCK_SH),       # the 1.MSG rewrite
    ]

    def test_a_lock_held_elsewhere_is_error_5_and_the_file_stays(self):
        for (program, *args), keys, name, lock in self.CASES:
            with self.subTest(command=" ".join([program, *args]), file=name), tempfile.TemporaryDirectory() as tmp:
                board = make_board(os.path.join(tmp, "b"), log=lambda *_: None)
                path = os.path.join(board.home, *name.split("/"))
                if not os.path.exists(path):
                    with open(path, "wb") as f:
                        f.write(b"old bulletin\r\n")
                with open(path, "rb") as f:
                    before = f.read()
                inode = os.stat(path).st_ino
                holder = open(path, "rb")
                fcntl.flock(holder, lock | fcntl.LOCK_NB)
                try:
                    proc = board.run(program, *args, input=keys)
                finally:
                    holder.close()
                out = proc.stdout.decode("utf-8", "replace")
                self.assertEqual(proc.returncode, 1, out)
                self.assertIn("(#5)", out)
                # One report, naming the file in full: a deletion in the message folder included.
                report = proc.stderr.decode("utf-8", "replace").splitlines()
                self.assertEqual(len(report), 1, report)
                self.assertIn(": run-time failure: cannot ", report[0])
                self.assertIn(" %s: access denied" % path, report[0])
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), before)
                self.assertEqual(os.stat(path).st_ino, inode)
                self.assertEqual(hidden_temporaries(board.root), [])

                proc = board.run(program, *args, input=keys)
                self.assertEqual(proc.returncode, 0, proc.stdout.decode("utf-8", "replace"))
                replaced = not os.path.exists(path) or os.stat(path).st_ino != inode
                self.assertTrue(replaced, "the command left %s in place once the lock was gone" % name)

    def test_purge_leaves_a_stored_message_that_a_program_without_locks_holds_for_writing(self):
        with tempfile.TemporaryDirectory() as tmp:
            board = make_board(os.path.join(tmp, "b"), log=lambda *_: None)
            path = os.path.join(board.home, "MAIL", "FCHAT", "3.MSG")
            with open(path, "rb") as f:
                before = f.read()
            with open(path, "r+b"):   # no lock, as an emulated DOS program keeps it
                proc = board.run("d_echo", "purge")
            out = proc.stdout.decode("utf-8", "replace")
            self.assertEqual(proc.returncode, 1, out)
            self.assertIn(" %s: access denied" % path, proc.stderr.decode("utf-8", "replace"))
            with open(path, "rb") as f:
                self.assertEqual(f.read(), before)
            self.assertEqual(board.run("d_echo", "purge").returncode, 0)
            self.assertFalse(os.path.exists(path))


class StaleTemporaries(unittest.TestCase):
    def test_the_next_run_that_writes_a_file_removes_only_its_temporaries_of_ended_processes(self):
        with tempfile.TemporaryDirectory() as tmp:
            board = make_board(os.path.join(tmp, "b"), log=lambda *_: None)
            data = board.path("DATA")
            dead, alive = dead_pid(), os.getpid()
            names = {
                ".USERS.IDX.%d.new" % dead: False,       # a NAMEFIX killed part way: removed
                ".USERS.IDX.%d-3.new" % dead: False,
                ".USERS.IDX.%d.new" % alive: True,       # a run still going: kept
                ".USERS.DAT.%d.new" % dead: True,        # another file's: kept until that file is written
                ".USERS.IDX.old.new": True,              # not a temporary's name
                "USERS.IDX.%d.new" % dead: True,
            }
            for name in names:
                with open(os.path.join(data, name), "wb") as f:
                    f.write(b"\0" * 4096)
            proc = board.run("dvu", "namefix")
            self.assertEqual(proc.returncode, 0, proc.stdout.decode("utf-8", "replace"))
            left = set(os.listdir(data))
            for name, kept in names.items():
                self.assertEqual(name in left, kept, name)


if __name__ == "__main__":
    unittest.main()
