"""d_echo cut off by a power cut after each call, on one echo area with a dozen messages: TOSS,
SCAN, and ALL with an export processor that hands the exports to the network. The messages are
counted after the next run: none lost, at most the one in hand doubled."""
import os
import random
import sys
import unittest

import invariants as inv
from dravelon import echo, messages
from sweeps import Sweep

AREA = os.path.join("BBS", "MAIL", "FCHAT")
MIX = os.path.join("BBS", "MSGS", "FCHAT.MIX")
BRD = os.path.join("BBS", "MSGS", "FCHAT.BRD")
BOARDS = os.path.join("BBS", "DATA", "MBOARDS.DAT")
LOG = os.path.join("BBS", "D_ECHO.LOG")
COUNT = 12
STORED_DATE = slice(144, 164)   # the clock's date text in a stored message header


def echo_area(board):
    echo.write_network(board, log="C:\\BBS\\D_ECHO.LOG")
    os.makedirs(os.path.join(board.home, "MAIL", "FCHAT"), exist_ok=True)
    echo.write_boards(board, [echo.board_record("|BChat", "FCHAT", board.dos("MAIL", "FCHAT", ""))])
    return os.path.join(board.home, "MAIL", "FCHAT")


def base(files):
    mix, brd = files.get(MIX, b""), files.get(BRD, b"")
    inv.assert_message_base("FCHAT", mix, brd)
    return mix, brd


def stored_in(files, prefix=AREA):
    return {p: d for p, d in files.items() if p.startswith(prefix + os.sep) and p.upper().endswith(".MSG")}


def masked(data):
    return data[:STORED_DATE.start] + bytes(20) + data[STORED_DATE.stop:]


class TossPower(Sweep, unittest.TestCase):
    """TOSS of 12 stored messages into a base that holds one: after the next TOSS every message is
    in the base once (but for the one in hand), the base readable, the stored files untouched."""
    command = ("d_echo", "toss", "-s")
    in_place = (MIX, BRD, BOARDS, os.path.join(AREA, "HI-WATER.MRK"))
    ignored = (LOG,)

    def build(self, board):
        directory = echo_area(board)
        echo.fill_toss_directory(directory, COUNT, random.Random(3))
        messages.write_base(board.path("MSGS"), "FCHAT", [messages.Message("Ann", "All", "Local")])
        self.expected = [b"Local"] + [b"Subject %d" % k for k in range(2, COUNT + 2)]

    def check_crashed(self, files):
        base(files)
        for path, data in stored_in(self.before).items():
            self.assertEqual(files.get(path), data, "%s: a stored message changed" % path)
        mark = os.path.join(AREA, "HI-WATER.MRK")
        self.assertEqual(len(files[mark]), len(self.before[mark]), "the mark is whole")

    def check_after(self, files):
        mix, brd = base(files)
        inv.assert_each_once("FCHAT", self.expected, inv.base_subjects(mix, brd), cuts=1)


class ScanPower(Sweep, unittest.TestCase):
    """SCAN of 12 unsent messages: a message is flagged echoed only over a whole export (in place,
    or under its partial name for the next run to put in place); after the
    next run (a TOSS, then a SCAN, as ALL runs them) every message is exported once (but for the one
    in hand), each export whole, none taken back in, no partial export left."""
    command = ("d_echo", "scan", "-s")
    in_place = (MIX, BRD, BOARDS, AREA)
    ignored = (LOG,)

    def build(self, board):
        directory = echo_area(board)
        unsent = echo.unsent_messages(COUNT, random.Random(4))
        for k, message in enumerate(unsent):
            message.subject = "Topic %d" % k
        messages.write_base(board.path("MSGS"), "FCHAT", unsent)
        echo.write_high_water(directory, 1)
        self.expected = [b"Topic %d" % k for k in range(COUNT)]

    def next_run(self):
        self.run_program("d_echo", "toss", "-s")
        self.run_program("d_echo", "scan", "-s")

    def exports(self, files):
        """{subject: count} of the exports, each checked whole against the whole run's."""
        complete = {inv.stored_subject(d): masked(d) for d in stored_in(self.complete).values()}
        found = {}
        for path, data in stored_in(files).items():
            if path in stored_in(self.before):
                continue
            subject = inv.stored_subject(data)
            if masked(data) != complete.get(subject):
                raise AssertionError("%s is not a whole export (%d bytes)" % (path, len(data)))
            found[subject] = found.get(subject, 0) + 1
        return found

    def partial_exports(self, files):
        """Subjects of the partial exports that are whole: the next run puts those of flagged
        messages in place."""
        complete = {inv.stored_subject(d): masked(d) for d in stored_in(self.complete).values()}
        found = set()
        for path, data in files.items():
            if path.startswith(AREA + os.sep) and inv.PARTIAL_STORED.match(os.path.basename(path)):
                if masked(data) == complete.get(inv.stored_subject(data)):
                    found.add(inv.stored_subject(data))
        return found

    def check_crashed(self, files):
        mix, brd = base(files)
        inv.assert_index_flags_only(MIX, self.before[MIX], mix, messages.ECHOED)
        found = set(self.exports(files)) | self.partial_exports(files)
        echoed = [s for s, slot in zip(inv.base_subjects(mix, brd), inv.index_slots(mix)) if slot[21] & messages.ECHOED]
        missing = [s for s in echoed if s not in found]
        if missing:
            raise AssertionError("flagged echoed without a whole export, in place or to be put there: %r" % missing[:3])

    def check_after(self, files):
        mix, brd = base(files)
        inv.assert_each_once("FCHAT base", self.expected, inv.base_subjects(mix, brd), cuts=0)
        found = self.exports(files)
        inv.assert_each_once("exports", self.expected, [s for s, n in found.items() for _ in range(n)], cuts=1)
        left = [p for p in inv.leftover_temporaries(self.root)]
        if left:
            raise AssertionError("left after the next run: %r" % left)


NETWORK = r'''#!/usr/bin/python3
# The export processor: every export of the area not yet sent goes to the network, whose record of
# what it got (NET/SENT.LOG, replaced whole) is on the disk before the export is marked sent (its Sent attribute,
# as a mail processor marks what it packed), one export at a time: a cut between the two sends
# that one export again, as it would a real processor's.
import os, sys
area, net = sys.argv[0].rsplit("/", 1)[0] + "/C/BBS/MAIL/FCHAT", sys.argv[0].rsplit("/", 1)[0] + "/C/NET"
SENT = 0x0008
def synced_folder(path):
    fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY)
    os.fsync(fd)
    os.close(fd)
if "EXPORT" in " ".join(sys.argv[1:]):
    for name in sorted(os.listdir(area)):
        if not name.upper().endswith(".MSG") or name.upper() == "1.MSG":
            continue
        path = os.path.join(area, name)
        with open(path, "rb") as f:
            data = f.read()
        if len(data) >= 190 and int.from_bytes(data[186:188], "little") & SENT:
            continue
        if b"\x01PID: D_ECHO " in data[190:240]:
            sent = data[72:144].split(b"\0", 1)[0]
        elif not data[72:144].startswith(b"Subject "):
            sent = b"damaged " + name.encode()
        else:
            continue
        # The record replaced whole (written beside, synced, renamed), so that no cut tears it.
        log = os.path.join(net, "SENT.LOG")
        try:
            with open(log, "rb") as f:
                record = f.read()
        except FileNotFoundError:
            record = b""
        fd = os.open(log + ".new", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.write(fd, record + sent + b"\n")
        os.fsync(fd)
        os.close(fd)
        os.rename(log + ".new", log)
        synced_folder(net)
        if len(data) >= 190:
            fd = os.open(path, os.O_WRONLY)
            os.pwrite(fd, (int.from_bytes(data[186:188], "little") | SENT).to_bytes(2, "little"), 186)
            os.fsync(fd)
            os.close(fd)
'''


class AllPower(Sweep, unittest.TestCase):
    """ALL with an export processor: 6 stored messages in, 6 unsent messages out. After the next
    ALL every inbound message is in the base once and every outbound one went to the network once
    (but for the one in hand at the cut, which may come twice)."""
    command = ("d_echo", "all")
    in_place = (MIX, BRD, BOARDS, AREA, "NET")
    ignored = (LOG,)

    def build(self, board):
        directory = echo_area(board)
        echo.write_network(board, log="C:\\BBS\\D_ECHO.LOG", post="MAILER EXPORT", post_processing="MAILER PACK")
        os.makedirs(os.path.join(board.root, "NET"))
        script = os.path.join(os.path.dirname(board.root), "comspec.py")
        with open(script, "w") as f:
            f.write(NETWORK)
        os.chmod(script, 0o755)
        self.environment = {"COMSPEC": script}
        echo.write_stored(directory, 1, echo.stored_header("D_Echo", "All", "Place holder"))
        for k in range(2, 8):
            echo.write_stored(directory, k, echo.stored_message("Reader %d" % k, "All", "Subject %d" % k,
                                                                b"Hello from %d.\r\n" % k))
        echo.write_high_water(directory, 1)
        out = [messages.Message("Writer %d" % k, "All", "Topic %d" % k, lines=["Line of %d" % k]) for k in range(6)]
        messages.write_base(board.path("MSGS"), "FCHAT", out)
        self.inbound = [b"Subject %d" % k for k in range(2, 8)]
        self.outbound = [b"Topic %d" % k for k in range(6)]

    def sent(self, files):
        return [s for s in files.get(os.path.join("NET", "SENT.LOG"), b"").split(b"\n") if s]

    def check_crashed(self, files):
        base(files)

    def check_after(self, files):
        mix, brd = base(files)
        subjects = inv.base_subjects(mix, brd)
        inv.assert_each_once("the base", self.outbound + self.inbound, subjects, cuts=1)
        inv.assert_each_once("sent to the network", self.outbound, self.sent(files), cuts=1)
        left = [p for p in inv.leftover_temporaries(self.root)]
        if left:
            raise AssertionError("left after the next run: %r" % left)


if __name__ == "__main__":
    unittest.main()
