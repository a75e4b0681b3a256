"""dvcheck: a sound board gives status 0 and no finding; each kind of damage gives its finding,
naming the file, and the status of a monitoring check; the board is left as it was, to the byte
and to the time stamp."""
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

from dravelon import echo, files, messages, users
from dravelon.board import Board, build_dir
from dravelon.records import pstring

MIX = 26
HEADER = 359


def sound_board(root):
    """A small board on which every check passes: users and their index, a listing, oneliners,
    actions, the private mail base, one echomail board with its stored messages and mark, and
    dcmail's settings with the crashmail AREA of that board."""
    board = Board(root)
    names = ["Ann Archer", "Bob Baker", "Cy Cole", "Dee Drake"]
    records = [users.user_record(name=n, call1="12/01/26", call2="12/20/26") for n in names]
    records.append(users.user_record(name="Gone Away", deleted=1))
    users.write_users(board, records)
    active = sorted((n.encode(), k) for k, n in enumerate(names, start=1))
    with open(board.path("DATA", "USERS.IDX"), "wb") as f:
        f.write(users.index_file(active))
    files.write_bases(board, [files.base_record("General", "GENERAL")])
    files.write_listing(board, "GENERAL", files.listing([files.listing_entry(name="A%d.ZIP" % k) for k in range(5)]))
    with open(board.path("DATA", "RUMOR.DAT"), "wb") as f:
        f.write(pstring(65, "Hello") * 3)
    with open(board.path("DATA", "ACTION.DAT"), "wb") as f:
        f.write(bytes(350) * 2)
    echo.write_network(board, origin_net=250, origin_node=12, pre="echo unpacking", post="echo packing",
                       log="C:\\BBS\\D_ECHO.LOG")
    echo.write_boards(board, [echo.board_record("Fido Chat", "FCHAT", board.dos("MAIL", "FCHAT", ""), next_serial=41),
                              echo.board_record("Local", "LOCAL", "", board_type=0)])
    mail = os.path.join(board.home, "MAIL", "FCHAT")
    os.makedirs(mail)
    echo.write_stored(mail, 1, echo.stored_header("D_Echo", "All", "Place holder"))
    for k in (2, 3):
        echo.write_stored(mail, k, echo.stored_message("Reader %d" % k, "All", "Chat %d" % k, b"Hi\r\n"))
    echo.write_high_water(mail, 3)
    messages.write_base(board.path("MSGS"), "FCHAT", [messages.Message("Ann Archer", "All", "Hi"),
                                                      messages.Message("Bob Baker", "Ann Archer", "Re: Hi")])
    messages.write_base(board.path("MSGS"), "EMAIL", [messages.Message("Ann Archer", "Bob Baker", "Note")])
    prefs = os.path.join(board.home, "crashmail.prefs")
    with open(prefs, "w") as f:
        f.write('AREA "BAD" 2:250/12 MSG "%s"\n' % os.path.join(board.home, "BAD"))
        f.write('AREA "FIDO.CHAT" 2:250/12 MSG "%s"\n' % mail)
    with open(os.path.join(board.home, "dcmail.cfg"), "w") as f:
        f.write("CRASHMAIL=/bin/true\nPREFS=%s\n" % prefs)
    board.mail = mail
    return board


def tree_state(root):
    """{path: (bytes' hash, size, mode, mtime, atime)} of every file and folder below root, read
    without moving any access time."""
    state = {}
    noatime = getattr(os, "O_NOATIME", 0)

    def walk(folder):
        fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY | noatime)
        try:
            names = sorted(os.listdir(fd))
        finally:
            os.close(fd)
        for name in names:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            digest = None
            if os.path.isfile(path) and not os.path.islink(path):
                fd = os.open(path, os.O_RDONLY | noatime)
                with os.fdopen(fd, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            state[os.path.relpath(path, root)] = (digest, st.st_size, st.st_mode, st.st_mtime_ns, st.st_atime_ns,
                                                  st.st_ctime_ns)
            if os.path.isdir(path) and not os.path.islink(path):
                walk(path)

    walk(root)
    st = os.lstat(root)
    state["."] = (None, st.st_size, st.st_mode, st.st_mtime_ns, st.st_atime_ns, st.st_ctime_ns)
    return state


def dead_pid():
    """The id of a process that has ended."""
    child = subprocess.Popen(["true"])
    child.wait()
    return child.pid


def patch(path, offset, data):
    with open(path, "r+b") as f:
        f.seek(offset)
        f.write(data)


def append(path, data):
    with open(path, "ab") as f:
        f.write(data)


def add_line(name, line):
    def damage(board):
        with open(os.path.join(board.home, name), "a") as f:
            f.write(line)
    return damage


def user_file_marked_deleted(board):
    patch(board.path("DATA", "USERS.DAT"), 826 * 2 + users.DELETED, b"\x01")   # Bob Baker, still in the index


def index_entries_swapped(board):
    path = board.path("DATA", "USERS.IDX")
    with open(path, "rb") as f:
        data = bytearray(f.read())
    data[39:78], data[78:117] = data[78:117], data[39:78]
    with open(path, "wb") as f:
        f.write(data)


def index_gap(board):
    path = board.path("MSGS", "FCHAT.MIX")
    patch(path, 0, messages.empty_slot())   # position 0 emptied, position 1 still used


def header_outside(board):
    patch(board.path("MSGS", "FCHAT.MIX"), MIX + 2, struct.pack("<i", 999999))


def text_pos_wrong(board):
    patch(board.path("MSGS", "FCHAT.BRD"), 4, struct.pack("<i", 12345))


def message_file_cut(board):
    path = board.path("MSGS", "FCHAT.BRD")
    os.truncate(path, os.path.getsize(path) - 3)


def serial_too_high(board):
    patch(board.path("MSGS", "FCHAT.MIX"), 6, struct.pack("<i", 41))


def foreign_link(board):
    """USERS.IDX as a link owned by another user, to a file of root's."""
    path = board.path("DATA", "USERS.IDX")
    os.rename(path, path + ".real")
    os.symlink(path + ".real", path)
    os.lchown(path, 4321, 4321)


def fifo_for(folder, name):
    def damage(board):
        path = board.path(folder, name)
        os.remove(path)
        os.mkfifo(path)
    return damage


def hidden_message(board):
    os.setxattr(os.path.join(board.mail, "2.MSG"), "user.DOSATTRIB", b"0x2")


def many_messages(board):
    first = os.path.join(board.mail, "3.MSG")
    for k in range(4, 32770):
        os.link(first, os.path.join(board.mail, "%d.MSG" % k))


def stale_replacement(board):
    with open(board.path("DATA", ".USERS.IDX.%d.new" % dead_pid()), "wb") as f:
        f.write(b"half")


def crashmail_area(spelling):
    def damage(board):
        prefs = os.path.join(board.home, "crashmail.prefs")
        with open(prefs, "w") as f:
            f.write('AREA "FIDO.CHAT" 2:250/12 MSG "%s"\n' % spelling(board))
    return damage


def write(path_of, data):
    def damage(board):
        with open(path_of(board), "wb") as f:
            f.write(data)
    return damage


# (what, damage, the first words of the finding's line, status)
DAMAGES = [
    ("an unmapped drive", lambda b: b.write_config(message_path="D:\\MSGS\\"),
     "error: DRAVELON.CFG MessagePath: D:\\MSGS\\", 2),
    ("a missing folder", lambda b: shutil.rmtree(b.path("TEXT")), "error: DRAVELON.CFG TextPath:", 2),
    ("a processor command not found", lambda b: echo.write_network(b, pre="no-such-mailer-xyz toss"),
     "error: NETWORK.DAT:", 2),
    ("NETWORK.DAT gone while MBOARDS.DAT is there", lambda b: os.remove(b.path("DATA", "NETWORK.DAT")),
     "error: NETWORK.DAT:", 2),
    ("the user file gone", lambda b: os.remove(b.path("DATA", "USERS.DAT")), "error: USERS.DAT:", 2),
    ("the file bases gone", lambda b: os.remove(b.path("DATA", "FBOARDS.DAT")), "error: FBOARDS.DAT:", 2),
    ("a read-only user file", lambda b: os.chmod(b.path("DATA", "USERS.DAT"), 0o444), "error: USERS.DAT:", 2),
    ("a read-only message index", lambda b: os.chmod(b.path("MSGS", "FCHAT.MIX"), 0o444), "error: FCHAT.MIX:", 2),
    ("a read-only mark", lambda b: os.chmod(os.path.join(b.mail, "HI-WATER.MRK"), 0o444), "error: HI-WATER.MRK:", 2),
    ("a torn user record", lambda b: append(b.path("DATA", "USERS.DAT"), b"x" * 100), "error: USERS.DAT:", 2),
    ("a torn index entry", lambda b: append(b.path("DATA", "USERS.IDX"), b"x" * 7), "error: USERS.IDX:", 2),
    ("a torn board record", lambda b: append(b.path("DATA", "MBOARDS.DAT"), b"x"), "error: MBOARDS.DAT:", 2),
    ("a torn file base record", lambda b: append(b.path("DATA", "FBOARDS.DAT"), b"x"), "error: FBOARDS.DAT:", 2),
    ("a short NETWORK.DAT", lambda b: os.truncate(b.path("DATA", "NETWORK.DAT"), 100), "error: NETWORK.DAT:", 2),
    ("a torn oneliner", lambda b: append(b.path("DATA", "RUMOR.DAT"), b"x" * 10), "error: RUMOR.DAT:", 2),
    ("a torn action", lambda b: append(b.path("DATA", "ACTION.DAT"), b"x" * 10), "error: ACTION.DAT:", 2),
    ("EntryCount above the entries", lambda b: patch(b.path("DATA", "GENERAL.DIR"), 79, struct.pack("<h", 9)),
     "error: GENERAL.DIR:", 2),
    ("EntryCount below 0", lambda b: patch(b.path("DATA", "GENERAL.DIR"), 79, struct.pack("<h", -1)),
     "error: GENERAL.DIR:", 2),
    ("a file base's folder not there", lambda b: files.write_bases(b, [files.base_record("General", "GENERAL",
                                                                                        path="C:\\BBS\\FILES\\")]),
     "warning: GENERAL.DIR (FileBasePath of FBOARDS.DAT): C:\\BBS\\FILES\\ = ", 1),
    ("a listing in its base's folder, which is not there",
     lambda b: files.write_bases(b, [files.base_record("General", "GENERAL", path="C:\\BBS\\FILES\\", flags=4)]),
     "error: GENERAL.DIR (FileBasePath of FBOARDS.DAT): C:\\BBS\\FILES\\ = ", 2),
    ("a torn listing", lambda b: append(b.path("DATA", "GENERAL.DIR"), b"x"), "error: GENERAL.DIR:", 2),
    ("used slots not together", index_gap, "error: FCHAT.MIX:", 2),
    ("a HeaderPos outside the message file", header_outside, "error: FCHAT.MIX:", 2),
    ("a header not where the index says", text_pos_wrong, "error: FCHAT.BRD:", 2),
    ("a text past the end of the message file", message_file_cut, "error: FCHAT.BRD:", 2),
    ("a message file gone", lambda b: os.remove(b.path("MSGS", "EMAIL.BRD")), "error: EMAIL.MIX:", 2),
    ("a Serial not below NextSerial", serial_too_high, "warning: FCHAT.MIX:", 1),
    ("an index entry of a deleted account", user_file_marked_deleted, "error: USERS.IDX:", 2),
    ("an index out of NAMEFIX's order", index_entries_swapped, "warning: USERS.IDX:", 1),
    ("a FIFO where a file is expected", fifo_for("DATA", "USERS.IDX"), "error: USERS.IDX:", 2),
    ("a folder where a stored message is expected", lambda b: os.mkdir(os.path.join(b.mail, "4.MSG")),
     "error: 4.MSG:", 2),
    ("a name with path characters", write(lambda b: os.path.join(b.mail, "..\\x:y.MSG"), bytes(200)),
     "warning: ..\\x:y.MSG:", 1),
    ("a name with a control byte", write(lambda b: os.path.join(b.mail, "evil\x1b[2J"), b"x"),
     "warning: evil\\x1B[2J:", 1),
    ("a missing stored message folder", lambda b: shutil.rmtree(b.mail), "error: MsgDirectory of board 1 Fido Chat:", 2),
    ("a short mark", write(lambda b: os.path.join(b.mail, "HI-WATER.MRK"), b"\x00" * 10), "error: HI-WATER.MRK:", 2),
    ("a mark above the highest stored message", lambda b: echo.write_high_water(b.mail, 50),
     "error: HI-WATER.MRK:", 2),
    ("a mark in another program's form", write(lambda b: os.path.join(b.mail, "HI-WATER.MRK"),
                                               pstring(50, "Other mark") + struct.pack("<h", 2)),
     "warning: HI-WATER.MRK:", 1),
    ("a stored message shorter than its header", write(lambda b: os.path.join(b.mail, "4.MSG"), bytes(100)),
     "error: 4.MSG:", 2),
    ("a read-only stored message", lambda b: os.chmod(os.path.join(b.mail, "2.MSG"), 0o444), "warning: 2.MSG:", 1),
    ("more than 32,767 stored messages", many_messages, "error: Fido Chat:", 2),
    ("the scan's half-written message", write(lambda b: os.path.join(b.mail, "00000000.$$$"), b"x"),
     "warning: 00000000.$$$:", 1),
    ("a stale replacement", stale_replacement, "warning: USERS.IDX:", 1),
    ("an AREA spelled in another case", crashmail_area(lambda b: b.mail.replace("FCHAT", "fchat")),
     "error: PREFS:", 2),
    ("a board that is no AREA", crashmail_area(lambda b: os.path.join(b.home, "OTHER")), "error: PREFS:", 2),
    ("an AREA that is no board", add_line("crashmail.prefs", 'AREA "FIDO.OLD" 2:250/12 MSG "/srv/old"\n'),
     "warning: PREFS:", 1),
    ("crashmail's own mark", add_line("crashmail.prefs", "MSG_HIGHWATER\n"), "error: PREFS:", 2),
    ("a dcmail.cfg line that is no setting", add_line("dcmail.cfg", "oops\n"), "error: dcmail.cfg:", 2),
    ("a tear line dcmail refuses", add_line("dcmail.cfg", "TEARLINE='-- me'\n"), "error: dcmail.cfg:", 2),
]


class DvcheckTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dvcheck-")
        self.board = sound_board(self.tmp)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def check(self, *args, **env):
        result = self.board.run("dvcheck", *args, env=self.board.env(**env))
        return result.stdout.decode("latin-1"), result.returncode

    def test_sound_board_gives_ok(self):
        out, status = self.check()
        self.assertEqual(status, 0, out)
        self.assertNotRegex(out, r"(?m)^(error|warning):")
        self.assertRegex(out, r"^DVCHECK OK: 0 errors, 0 warnings \(checked .*\b5 accounts\b.*\b1 listing\b.*\b3 messages\b.*\b1 echomail board\b")

    def test_each_damage_gives_its_finding(self):
        for what, damage, line_start, status in DAMAGES:
            with self.subTest(what):
                self.tearDown()
                self.setUp()
                try:
                    damage(self.board)
                except OSError as error:   # no user extended attributes here, say
                    self.skipTest("%s: %s" % (what, error))
                out, got = self.check()
                self.assertEqual(got, status, out)
                self.assertTrue(any(line.startswith(line_start) for line in out.splitlines()), out)
                self.assertIn("; repair: ", out)
                self.assertTrue(out.splitlines()[-1].startswith("DVCHECK "), out)

    def test_many_damaged_stored_messages_named_ten_then_counted(self):
        for k in range(4, 34):
            with open(os.path.join(self.board.mail, "%d.MSG" % k), "wb") as f:
                f.write(bytes(k))
        out, status = self.check()
        self.assertEqual(status, 2, out)
        self.assertEqual(len(re.findall(r"(?m)^error: \d+\.MSG: .*shorter than the 190-byte", out)), 10, out)
        self.assertRegex(out, r"(?m)^error: \*\.MSG: .*/MAIL/FCHAT/?: 20 more files like the 10 above, the last 9\.MSG: 9 bytes")

    def test_files_from_outside_as_root(self):
        if os.geteuid() != 0:
            self.skipTest("a link of another user's needs root to make")
        foreign_link(self.board)
        out, status = self.check()
        self.assertEqual(status, 2, out)
        self.assertRegex(out, r"(?m)^error: USERS\.IDX: .*USERS\.IDX: a symbolic link whose owner \(uid 4321\)")

    def test_folders_the_running_user_cannot_write(self):
        # The board belongs to root and may be read by all; nobody checks it.
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("running as another user needs root and setpriv")
        for folder, _, names in os.walk(self.tmp):
            os.chmod(folder, 0o755)
            for name in names:
                os.chmod(os.path.join(folder, name), 0o644)
        program = os.path.join(build_dir(), "dvcheck")
        result = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program],
                                cwd=self.board.home, env=self.board.env(), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        out = result.stdout.decode("latin-1")
        self.assertEqual(result.returncode, 2, out)
        for setting in ("DataPath", "TextPath", "MessagePath"):
            self.assertRegex(out, r"(?m)^error: DRAVELON.CFG %s: .*: the running user cannot write in this folder" % setting)
        self.assertRegex(out, r"(?m)^error: MsgDirectory of board 1 Fido Chat: .*cannot write")

    def test_hidden_stored_message(self):
        try:
            hidden_message(self.board)
        except OSError as error:
            self.skipTest("no user extended attributes here: %s" % error)
        out, status = self.check()
        self.assertEqual(status, 1, out)
        self.assertRegex(out, r"(?m)^warning: 2\.MSG: .*/MAIL/FCHAT/2\.MSG: a hidden or system stored message")

    def test_flags(self):
        busy = os.path.join(self.tmp, "board.busy")
        run = os.path.join(self.tmp, "dravelon.run")
        with open(busy, "w"):
            pass
        with open(run, "w") as f:
            f.write("%d\r\n" % dead_pid())
        out, status = self.check(DRAVELON_BUSY_FLAG=busy, DRAVELON_RUN_FLAG=run)
        self.assertEqual(status, 1, out)
        self.assertRegex(out, r"(?m)^warning: DRAVELON_BUSY_FLAG: %s: the board-busy flag is there" % busy)
        self.assertRegex(out, r"(?m)^warning: DRAVELON_RUN_FLAG: %s: the run flag was left by process \d+, which no longer runs"
                         % run)
        with open(run, "w") as f:
            f.write("%d\r\n" % os.getpid())
        out, status = self.check(DRAVELON_RUN_FLAG=run)
        self.assertEqual(status, 1, out)
        self.assertRegex(out, r"(?m)^warning: DRAVELON_RUN_FLAG: .*holds the run flag \(process %d\)" % os.getpid())

    def test_nothing_of_the_board_changes(self):
        # A sound board and a damaged one (a FIFO, torn records, a gap in an index, a stale
        # temporary): the whole tree, bytes and time stamps, before and after.
        for damages in ([], [fifo_for("DATA", "RUMOR.DAT"), index_gap, lambda b: append(b.path("DATA", "USERS.DAT"), b"x"),
                             stale_replacement, write(lambda b: os.path.join(b.mail, "4.MSG"), bytes(10))]):
            with self.subTest(damaged=bool(damages)):
                for damage in damages:
                    damage(self.board)
                before = tree_state(self.tmp)
                out, status = self.check()
                self.assertIn(status, (0, 2), out)
                self.assertEqual(tree_state(self.tmp), before)

    def test_json_has_one_object_a_finding(self):
        append(self.board.path("DATA", "USERS.DAT"), b"x")
        os.chmod(os.path.join(self.board.mail, "2.MSG"), 0o444)
        # A stranger's name of bytes that are no UTF-8: each byte stands for itself (\u00NN).
        with open(os.path.join(self.board.mail.encode(), b'say "\x1b[2J\xff'), "wb"):
            pass
        result = self.board.run("dvcheck", "--json")
        objects = [json.loads(line) for line in result.stdout.decode("ascii").splitlines()]
        self.assertEqual(result.returncode, 2)
        self.assertEqual(sorted((o["severity"], o["file"]) for o in objects[:-1]),   # folders list in any order
                         [("error", "USERS.DAT"), ("warning", "2.MSG"), ("warning", 'say "\x1b[2J\xff')])
        self.assertTrue(all(o["path"] and o["problem"] and o["repair"] for o in objects[:-1]))
        self.assertEqual((objects[-1]["errors"], objects[-1]["warnings"], objects[-1]["status"]), (1, 2, 2))

    def test_no_board_is_unknown(self):
        for what, change, env in [
            ("no DRAVELON.CFG", lambda: os.remove(os.path.join(self.board.home, "DRAVELON.CFG")), {}),
            ("a short DRAVELON.CFG", lambda: os.truncate(os.path.join(self.board.home, "DRAVELON.CFG"), 10), {}),
            ("an unmapped home", lambda: None, {"DBBS": "Q:\\BBS"}),
        ]:
            with self.subTest(what):
                self.tearDown()
                self.setUp()
                change()
                out, status = self.check(**env)
                self.assertEqual(status, 3, out)
                self.assertRegex(out, r"^DVCHECK UNKNOWN: no board: ")
                result = self.board.run("dvcheck", "--json", env=self.board.env(**env))
                summary = json.loads(result.stdout.decode("ascii"))
                self.assertEqual((result.returncode, summary["status"]), (3, 3))
                self.assertTrue(summary["summary"].startswith("DVCHECK UNKNOWN: no board: "))

    def test_help_and_version_need_no_board(self):
        program = os.path.join(build_dir(), "dvcheck")
        empty = tempfile.mkdtemp(prefix="dvcheck-empty-")
        try:
            for argument, expected in (("--help", "Usage: dvcheck"), ("--version", "dvcheck ")):
                result = subprocess.run([program, argument], cwd=empty, env={"PATH": os.environ.get("PATH", "")},
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertEqual(result.returncode, 0)
                self.assertTrue(result.stdout.decode().startswith(expected), result.stdout)
        finally:
            shutil.rmtree(empty)


if __name__ == "__main__":
    unittest.main()
