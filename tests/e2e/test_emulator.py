"""The board running in Debian's dosbox beside the programs on the host. A small DOS program of our
own (dos/hold.asm, assembled here with nasm) holds a board file open with a given DOS open mode, as
a door or a caller online would; dosbox runs headless (SDL's dummy drivers) with a configuration of
the test's own and a time limit, and is stopped by its process id. DOSBox takes no host locks, so
only the holder check sees it; the busy flag and the run flag are the two sides' semaphores."""
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from dravelon.board import build_dir, file_bytes
from dravelon.echo import write_network
from mkboard import make_board

DOSBOX = shutil.which("dosbox")
NASM = shutil.which("nasm")
HERE = os.path.dirname(os.path.abspath(__file__))
MISSING = "dosbox and nasm are needed (tools/install-deps.sh installs both when run as root)"


def wait_for(condition, what, timeout=90):
    """Polls until condition() gives a true value, which is returned; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out after %d s waiting for %s" % (timeout, what))


def contents(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def changed(before, after):
    """The names whose bytes differ between two trees."""
    return sorted(name for name in set(before) | set(after) if before.get(name) != after.get(name))


def tree(root, *folders):
    """{path: bytes} of the files in the board's folders (under C:\\BBS)."""
    files = {}
    for folder in folders:
        files.update({os.path.join(folder, p): b for p, b in file_bytes(os.path.join(root, "BBS", folder)).items()})
    return files


CONFIG = """[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=normal
cycles=fixed 20000
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
[autoexec]
mount c "{root}"
c:
call C:\\RUN.BAT
exit
"""


class DosBox:
    """dosbox running C:\\RUN.BAT (the lines given) on drive C: mapped to root, until the batch file
    ends or stop() ends it by its process id; 180 seconds at most in any case."""

    def __init__(self, root, work, lines):
        with open(os.path.join(root, "RUN.BAT"), "wb") as f:
            f.write("".join(line + "\r\n" for line in lines).encode("ascii"))
        config = os.path.join(work, "dosbox.conf")
        with open(config, "w") as f:
            f.write(CONFIG.format(root=root))
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=work)
        self.log = open(os.path.join(work, "dosbox.log"), "wb")
        self.proc = subprocess.Popen(["timeout", "-k", "5", "180", DOSBOX, "-conf", config],
                                     stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
                                     env=env, cwd=work, start_new_session=True)

    def wait(self, what="the batch file to end", timeout=90):
        try:
            self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("timed out after %d s waiting for %s" % (timeout, what))

    def stop(self):
        if self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.log.close()


@unittest.skipUnless(DOSBOX and NASM, MISSING)
class EmulatorCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.programs = tempfile.TemporaryDirectory()
        cls.hold = os.path.join(cls.programs.name, "HOLD.COM")
        subprocess.run([NASM, "-f", "bin", "-o", cls.hold, os.path.join(HERE, "dos", "hold.asm")], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.programs.cleanup()

    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.work = os.path.join(tmp.name, "work")
        os.mkdir(self.work)
        self.board = make_board(os.path.join(tmp.name, "c"), log=lambda *_: None)
        self.root = self.board.root
        shutil.copy(self.hold, os.path.join(self.root, "HOLD.COM"))

    def dosbox(self, *lines):
        box = DosBox(self.root, self.work, list(lines))
        self.addCleanup(box.stop)
        return box

    def at(self, name):
        """Host path of a file named from drive C: ("BBS/DATA/USERS.DAT")."""
        return os.path.join(self.root, *name.split("/"))

    def signal_dos(self, name):
        """A file by which the test tells the DOS side to go on (upper case: DOSBox opens it at once)."""
        with open(self.at(name), "wb") as f:
            f.write(b"go\r\n")

    def mark(self, name):
        return wait_for(lambda: contents(self.at(name)), "the DOS program to write " + name)

    def run_program(self, program, *args, **env):
        proc = subprocess.run([os.path.join(build_dir(), program), *args], cwd=self.board.home,
                              env=self.board.env(**env), stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        return proc.returncode, proc.stdout.decode("utf-8", "replace"), proc.stderr.decode("utf-8", "replace")


class HeldByTheBoard(EmulatorCase):
    # The file held, the DOS open mode, the command, what the command shows while it is held.
    CASES = [
        ("BBS/DATA/USERS.DAT", "42", ("dvu", "zerouser"), 1, "ZEROUSER: Error opening USERS.DAT"),
        ("BBS/DATA/USERS.IDX", "12", ("dvu", "namefix"), 1, "Critical Runtime Error (#5)"),
        ("BBS/MSGS/FCHAT.MIX", "42", ("d_echo", "toss"), 1, "Unable to open board index, aborting..."),
    ]

    def test_a_file_held_for_writing_is_a_sharing_conflict_until_it_is_closed(self):
        for name, mode, (program, *args), status, shown in self.CASES:
            with self.subTest(file=name, mode=mode, command=" ".join([program, *args])):
                for stale in ("HELD.TXT", "STOP.TXT"):
                    if os.path.exists(self.at(stale)):
                        os.remove(self.at(stale))
                box = self.dosbox("C:\\HOLD.COM %s C:\\%s STOP.TXT HELD.TXT" % (mode, name.replace("/", "\\")))
                self.assertEqual(self.mark("HELD.TXT"), b"OPEN")
                before = tree(self.root, "DATA", "MSGS", "MAIL")
                inode = os.stat(self.at(name)).st_ino
                code, out, err = self.run_program(program, *args)
                self.assertEqual(code, status, out)
                self.assertIn(shown, out)
                self.assertEqual(changed(before, tree(self.root, "DATA", "MSGS", "MAIL")), [],
                                 "nothing changes while it is held")
                self.assertEqual(os.stat(self.at(name)).st_ino, inode)

                self.signal_dos("STOP.TXT")
                box.wait("the DOS program to let the file go")
                code, out, err = self.run_program(program, *args)
                self.assertEqual(code, 0, out)
                self.assertNotIn(shown, out)
                done = changed(before, tree(self.root, "DATA", "MSGS", "MAIL")) or os.stat(self.at(name)).st_ino != inode
                self.assertTrue(done, "the command did its work")

    def test_a_holder_that_only_reads_stops_nothing(self):
        box = self.dosbox("C:\\HOLD.COM 40 C:\\BBS\\DATA\\USERS.DAT STOP.TXT HELD.TXT")
        self.assertEqual(self.mark("HELD.TXT"), b"OPEN")
        before = contents(self.board.path("DATA", "USERS.DAT"))
        code, out, err = self.run_program("dvu", "zerouser")
        self.assertEqual(code, 0, out)
        self.assertIn("record(s) purged", out)
        self.assertNotEqual(contents(self.board.path("DATA", "USERS.DAT")), before)
        self.signal_dos("STOP.TXT")
        box.wait()


class CreatedOnTheHost(EmulatorCase):
    def test_a_bulletin_the_host_creates_opens_by_name_in_the_emulator_without_a_rescan(self):
        # DIR fills DOSBox's cache of the folder before the bulletin exists.
        box = self.dosbox("DIR C:\\BBS\\TEXT",
                          "C:\\HOLD.COM 40 C:\\HOLD.COM GO.TXT READY.TXT",
                          "C:\\HOLD.COM 40 C:\\BBS\\TEXT\\BDAY.ANS DONE.TXT SEEN.TXT")
        self.assertEqual(self.mark("READY.TXT"), b"OPEN")
        code, out, err = self.run_program("dvu", "bday")
        self.assertEqual(code, 0, out)
        self.assertEqual(sorted(os.listdir(self.board.path("TEXT"))), ["BDAY.ANS", "BDAY.MSG"])
        self.signal_dos("GO.TXT")
        self.assertEqual(self.mark("SEEN.TXT"), b"OPEN")
        self.signal_dos("DONE.TXT")
        box.wait()


class Flags(EmulatorCase):
    def test_the_boards_busy_flag_stops_d_echo_until_the_batch_file_removes_it(self):
        flag = {"DRAVELON_BUSY_FLAG": "C:\\BBS\\BUSY.FLG", "DRAVELON_BUSY_WAIT": "1"}
        box = self.dosbox("ECHO UP > C:\\BBS\\BUSY.FLG",
                          "C:\\HOLD.COM 40 C:\\HOLD.COM GO.TXT READY.TXT",
                          "DEL C:\\BBS\\BUSY.FLG",
                          "ECHO DOWN > C:\\DOWN.TXT")
        self.assertEqual(self.mark("READY.TXT"), b"OPEN")
        self.assertTrue(os.path.exists(self.at("BBS/BUSY.FLG")))
        before = tree(self.root, "DATA", "MSGS", "MAIL")
        code, out, err = self.run_program("d_echo", "all", **flag)
        self.assertEqual(code, 1, out)
        self.assertIn("Waiting up to 1 seconds for the board to be free (C:\\BBS\\BUSY.FLG exists) ...", out)
        self.assertIn("*** The board stayed busy for 1 seconds (C:\\BBS\\BUSY.FLG): nothing done.", out)
        self.assertIn("d_echo: The board stayed busy for 1 seconds (C:\\BBS\\BUSY.FLG): nothing done.", err)
        self.assertEqual(changed(before, tree(self.root, "DATA", "MSGS", "MAIL")), [])

        self.signal_dos("GO.TXT")
        self.mark("DOWN.TXT")
        box.wait()
        code, out, err = self.run_program("d_echo", "all", **flag)
        self.assertEqual(code, 0, out)
        self.assertNotIn("Waiting", out)
        self.assertNotEqual(changed(before, tree(self.root, "DATA", "MSGS", "MAIL")), [])

    def test_d_echos_run_flag_makes_the_boards_batch_file_wait(self):
        release = os.path.join(self.work, "RELEASE")
        write_network(self.board, origin_net=250, origin_node=12, log="C:\\BBS\\D_ECHO.LOG",
                      post_processing="while [ ! -e %s ]; do sleep 0.05; done" % release)
        run_flag = self.at("BBS/DRAVELON.RUN")
        d_echo = subprocess.Popen([os.path.join(build_dir(), "d_echo"), "all"], cwd=self.board.home,
                                  env=self.board.env(DRAVELON_RUN_FLAG="C:\\BBS\\dravelon.run"),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: d_echo.poll() is None and d_echo.kill())
        self.assertEqual(wait_for(lambda: contents(run_flag), "d_echo's run flag"), b"%d\r\n" % d_echo.pid)
        # The board's batch file: RESCAN, since DOSBox does not see a file the host creates in a folder
        # it has already read until its cache is refreshed.
        box = self.dosbox(":WAIT",
                          "ECHO WAIT >> C:\\LOOPS.TXT",
                          "RESCAN",
                          "IF EXIST C:\\BBS\\DRAVELON.RUN GOTO WAIT",
                          "ECHO STARTED > C:\\AFTER.TXT")
        wait_for(lambda: (contents(self.at("LOOPS.TXT")) or b"").count(b"WAIT") >= 3, "the batch file to wait")
        self.assertFalse(os.path.exists(self.at("AFTER.TXT")), "the batch file went on while d_echo ran")
        with open(release, "wb"):
            pass
        out, _ = d_echo.communicate(timeout=120)
        self.assertEqual(d_echo.returncode, 0, out.decode("utf-8", "replace"))
        self.assertFalse(os.path.exists(run_flag))
        self.assertEqual(self.mark("AFTER.TXT"), b"STARTED\r\n")
        box.wait()


if __name__ == "__main__":
    unittest.main()
