"""dcmail with Debian's crashmail cut off by a power cut after each call (crashmail's own calls
included): toss of an inbound packet, prepare and scan of d_echo's exports. The messages are
counted after the next run: none lost, at most the one in hand doubled, none damaged."""
import os
import re
import unittest

from dravelon import echo
from dravelon.echo import stored_header, stored_message, write_stored
from ftn_packet import decode, packet
from sweeps import Sweep
from test_crashmail_cycle import (BUILD, CRASHMAIL, HERE, LOCAL, UPLINK, incoming, write_prefs,
                                  write_settings)

import invariants as inv

MSGID = re.compile(rb"\x01MSGID: \S+ [0-9a-f]{8}")
AREA = os.path.join("BBS", "MAIL", "FCHAT")
FTN = "ftn"
SERIAL = os.path.join("BBS", "dcmail.serial")


def d_echo_export(subject, text):
    """A stored message as d_echo's SCAN writes it (its PID line, the last line with a blank and NUL)."""
    return stored_message("Dee Dunn", "All", subject, text=b"\r\n\x01PID: D_ECHO 1.90\r\n" + text + b" \0",
                          orig_net=HERE.net, orig_node=HERE.node, attribute=LOCAL)


def stored(files, folder=AREA):
    return {p: d for p, d in files.items() if os.path.dirname(p) == folder and p.upper().endswith(".MSG")}


def without_msgid(data):
    return MSGID.sub(b"\x01MSGID: -", data)


@unittest.skipUnless(os.path.exists(CRASHMAIL), "crashmail is not installed")
class DcmailSweep(Sweep):
    ignored = (os.path.join(FTN, "crashmail.log"), os.path.join(FTN, "stats"))
    in_place = (AREA, FTN, SERIAL)   # the serial file follows the clock: checked whole, not compared
    run_timeout = 2
    sample = 16          # each run starts crashmail: a sample of the points in make test

    def lock_identity(self):
        try:
            st = os.stat(os.path.join(self.board.home, "crashmail.prefs.busy"))
        except FileNotFoundError:
            return None
        return st.st_ino, st.st_mtime_ns

    def stuck(self):
        # crashmail waits, and tries again every few seconds, while its lock file is there: stuck
        # when the very lock file that the cut left is there still (not one of a live crashmail).
        if self.cut_lock is not None and self.lock_identity() == self.cut_lock:
            return "crashmail waits for BBS/crashmail.prefs.busy, which the cut left behind"
        return None

    def build(self, board):
        echo.write_network(board, origin_net=HERE.net, origin_node=HERE.node)
        os.makedirs(os.path.join(board.home, "MAIL", "FCHAT"))
        echo.write_boards(board, [echo.board_record("Echo FCHAT", "FCHAT", board.dos("MAIL", "FCHAT", ""))])
        ftn = os.path.join(board.root, FTN)
        prefs = os.path.join(board.home, "crashmail.prefs")
        write_prefs(prefs, ftn, [("FIDO.CHAT", os.path.join(board.home, "MAIL", "FCHAT"))])
        write_settings(os.path.join(board.home, "dcmail.cfg"), prefs)
        self.environment = {"PATH": BUILD + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")}
        write_stored(os.path.join(board.home, "MAIL", "FCHAT"), 1, stored_header("D_Echo", "All", "Place holder"))
        self.fill(self, board, ftn)   # build runs on the class

    def check_serial(self, files):
        data = files.get(SERIAL)
        if data is not None and not (self.before.get(SERIAL) == data or re.fullmatch(rb"[0-9a-fA-F]+\r?\n?", data)):
            raise AssertionError("dcmail.serial is not a whole serial: %r" % data[:20])

    def check_crashed(self, files):
        self.cut_lock = self.lock_identity()
        self.check_serial(files)


class DcmailTossPower(DcmailSweep, unittest.TestCase):
    """dcmail toss of one packet of four messages: after the next toss each is stored once in the
    area (a dupe goes to the bad area), none empty or damaged."""
    command = ("dcmail", "toss")
    subjects = [b"Welcome %d" % k for k in range(4)]

    def fill(self, board, ftn):
        with open(os.path.join(ftn, "inbound", "0000a001.pkt"), "wb") as f:
            f.write(packet(UPLINK, HERE, [incoming("FIDO.CHAT", "Ann Archer", "All", s.decode(),
                                                   ["Line one of %s." % s.decode(), "Bye."], k + 1)
                                          for k, s in enumerate(self.subjects)]))

    def check_after(self, files):
        found = [inv.stored_subject(d) for p, d in stored(files).items() if not p.endswith("1.MSG")]
        inv.assert_each_once("FIDO.CHAT", self.subjects, found, cuts=1)


class DcmailScanPower(DcmailSweep, unittest.TestCase):
    """dcmail scan of four d_echo exports: after the next scan each went out in a packet once."""
    command = ("dcmail", "scan")
    subjects = [b"Topic %d" % k for k in range(4)]

    def fill(self, board, ftn):
        for k, s in enumerate(self.subjects, 2):
            write_stored(os.path.join(board.home, "MAIL", "FCHAT"), k, d_echo_export(s.decode(), b"Text of %d" % k))

    def check_after(self, files):
        sent = []
        for path, data in files.items():
            if path.startswith(os.path.join(FTN, "packets") + os.sep):
                try:
                    sent += [m.subject for m in decode(data)[1]]
                except Exception as error:   # a packet torn by the cut
                    raise AssertionError("%s cannot be read (%d bytes): %s" % (path, len(data), error))
        inv.assert_each_once("packed", self.subjects, sent, cuts=1)


class DcmailPreparePower(DcmailSweep, unittest.TestCase):
    """dcmail prepare of four d_echo exports: each export is, at any cut, the old N.MSG or the whole
    prepared N.msg (at worst both); after the next run all are prepared, no hidden file left."""
    command = ("dcmail", "prepare")
    subjects = DcmailScanPower.subjects

    def fill(self, board, ftn):
        DcmailScanPower.fill(self, board, ftn)

    def check_crashed(self, files):
        super().check_crashed(files)
        for k in range(2, 6):
            old = files.get(os.path.join(AREA, "%d.MSG" % k))
            new = files.get(os.path.join(AREA, "%d.msg" % k))
            if old is None and new is None:
                raise AssertionError("export %d is gone" % k)
            if old is not None and old != self.before[os.path.join(AREA, "%d.MSG" % k)]:
                raise AssertionError("%d.MSG changed (%d bytes)" % (k, len(old)))
            if new is not None and without_msgid(new) != without_msgid(self.complete[os.path.join(AREA, "%d.msg" % k)]):
                raise AssertionError("%d.msg is not the whole prepared export (%d bytes)" % (k, len(new)))

    def check_after(self, files):
        area = {p: without_msgid(d) for p, d in files.items() if p.startswith(AREA + os.sep)}
        complete = {p: without_msgid(d) for p, d in self.complete.items() if p.startswith(AREA + os.sep)}
        if area != complete:
            raise AssertionError("after the next run the area holds %r, the whole run left %r"
                                 % (sorted(area), sorted(complete)))



if __name__ == "__main__":
    unittest.main()
