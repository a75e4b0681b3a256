"""dcmail beside crashmail on the same messages, at 1,000 and 10,000 messages each way, and the
whole cycle of one board (d_echo all: dcmail toss, crashmail TOSS, import, export, dcmail scan,
crashmail SCAN) as one row.

Scan side: `dcmail prepare` makes the exports of one area ready; its baseline is crashmail's own
SCAN of as many messages made ready before, kept in a second area (dcmail passes over files made
ready, crashmail over the ones not yet ready), so ratio 1.0 is "the adapter takes as long as
crashmail's SCAN". Toss side: `dcmail toss` (crashmail's TOSS and dcmail's cut of each tossed
message) beside crashmail's TOSS of the same packet alone: ratio 2.0 is "the adapter's own part
takes as long as crashmail's TOSS"."""
import glob
import os
import shutil
import subprocess

from dravelon import ftn_network, packet
from dravelon.board import build_dir
from dravelon.echo import stored_message, write_high_water, write_stored
from dravelon.messages import Message

HERE, UPLINK = (2, 250, 12), (2, 250, 1)
CRASHMAIL = ftn_network.CRASHMAIL
LOCAL = 0x0100


def _export(k):
    text = b"\r\n\x01PID: D_ECHO 1.90\r\n" + b"\r\n".join(
        b"Line %d of message %d, as a caller wrote it on the board." % (n, k) for n in range(6)) + b" \0"
    return stored_message("Writer %d" % (k % 9), "All", "Topic %d" % k, text=text, orig_net=250, orig_node=12,
                          attribute=LOCAL)


def _incoming(count):
    messages = [packet.packed("Sender %d" % (k % 9), "All", "Subject %d" % k,
                              packet.echo_text("FIDO.CHAT", ["Line %d of message %d from the uplink." % (n, k)
                                                             for n in range(6)], "Far Point", "2:250/1", k + 1,
                                               "250/1 12"),
                              date="21 Dec 26  11:%02d:00" % (k % 60), orig=UPLINK, dest=HERE)
                for k in range(count)]
    return packet.packet(UPLINK, HERE, messages)


def _ftn_setup(root, areas):
    """crashmail's prefs (no dupe file: every run tosses the same packet) and dcmail.cfg."""
    ftn = os.path.join(root, "ftn")
    for sub in ("inbound", "outbound", "tmp", "packets", "bad"):
        os.makedirs(os.path.join(ftn, sub), exist_ok=True)
    lines = ['SYSOP "Sysop"', 'LOGFILE "%s/crashmail.log"' % ftn, "LOGLEVEL 1", "DEFAULTZONE 2"]
    lines += ['%s "%s/%s"' % (key, ftn, sub) for key, sub in (
        ("INBOUND", "inbound"), ("OUTBOUND", "outbound"), ("TEMPDIR", "tmp"), ("CREATEPKTDIR", "tmp"),
        ("PACKETDIR", "packets"))]
    lines += ["AKA 2:250/12", 'DOMAIN "FidoNet"', 'NODE 2:250/1 "" ""', 'AREA "BAD" 2:250/12 MSG "%s/bad"' % ftn]
    for tag, directory in areas:
        lines += ['AREA "%s" 2:250/12 MSG "%s"' % (tag, directory), "EXPORT %2:250/1"]
    prefs = os.path.join(ftn, "crashmail.prefs")
    with open(prefs, "w") as f:
        f.write("\n".join(lines) + "\n")
    settings = os.path.join(root, "dcmail.cfg")
    with open(settings, "w") as f:
        f.write("CRASHMAIL=%s\nPREFS=%s\nTEARLINE='--- D_Echo 1.90'\nORIGIN='Harbor BBS'\nQUIET=yes\n" % (CRASHMAIL, prefs))
    return ftn, prefs, settings


class _Workdir:
    """What run.py needs of a board: a home to run in and an environment."""

    def __init__(self, home, settings):
        self.home, self.settings = home, settings

    def env(self, **extra):
        env = dict(os.environ, DCMAIL_SETTINGS=self.settings)
        env.update(extra)
        return env


def _empty(directory):
    for path in glob.glob(os.path.join(directory, "*")):
        if os.path.isdir(path):
            shutil.rmtree(path)
        else:
            os.remove(path)


def scan_setup(count):
    def setup(workdir):
        fresh, ready = os.path.join(workdir, "FRESH"), os.path.join(workdir, "READY")
        for d in (fresh, ready, fresh + ".ORG", ready + ".ORG"):
            os.makedirs(d)
        ftn, _, settings = _ftn_setup(workdir, [("FIDO.FRESH", fresh), ("FIDO.READY", ready)])
        for k in range(2, count + 2):
            write_stored(fresh + ".ORG", k, _export(k))
            write_stored(ready, k, _export(k))
        board = _Workdir(workdir, settings)
        subprocess.run([os.path.join(build_dir(), "dcmail"), "prepare"], env=board.env(), check=True,
                       stdout=subprocess.DEVNULL)
        for name in os.listdir(ready):
            shutil.copy2(os.path.join(ready, name), os.path.join(ready + ".ORG", name))
        board.ftn = ftn
        return board
    return setup


def scan_reset(board):
    for area in ("FRESH", "READY"):
        directory = os.path.join(board.home, area)
        _empty(directory)
        for name in os.listdir(directory + ".ORG"):
            shutil.copy2(os.path.join(directory + ".ORG", name), os.path.join(directory, name))
    for sub in ("outbound", "packets", "tmp"):
        _empty(os.path.join(board.ftn, sub))
    for path in glob.glob(os.path.join(board.home, "dcmail.serial")):
        os.remove(path)


def toss_setup(count):
    def setup(workdir):
        area = os.path.join(workdir, "AREA")
        os.makedirs(area)
        ftn, _, settings = _ftn_setup(workdir, [("FIDO.CHAT", area)])
        with open(os.path.join(workdir, "incoming.pkt"), "wb") as f:
            f.write(_incoming(count))
        board = _Workdir(workdir, settings)
        board.ftn = ftn
        return board
    return setup


def toss_reset(board):
    _empty(os.path.join(board.home, "AREA"))
    _empty(os.path.join(board.ftn, "bad"))
    shutil.copyfile(os.path.join(board.home, "incoming.pkt"), os.path.join(board.ftn, "inbound", "0000b001.pkt"))


def cycle_setup(count):
    def setup(workdir):
        a = ftn_network.Node(os.path.join(workdir, "A"), "A", HERE, "Harbor")
        b = ftn_network.Node(os.path.join(workdir, "B"), "B", UPLINK, "Far Point")
        a.link(b)
        a.post([Message("Writer %d" % (k % 9), "All", "Topic %d" % k,
                        lines=["Line %d of message %d, as a caller wrote it." % (n, k) for n in range(6)])
                for k in range(count)])
        mix = os.path.join(a.board.path("MSGS"), "FCHAT.MIX")
        shutil.copyfile(mix, mix + ".ORG")
        shutil.copyfile(os.path.join(a.board.path("MSGS"), "FCHAT.BRD"),
                        os.path.join(a.board.path("MSGS"), "FCHAT.BRD.ORG"))
        with open(os.path.join(workdir, "incoming.pkt"), "wb") as f:
            f.write(_incoming(count))
        board, plain = a.board, a.board.env
        path = build_dir() + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")
        board.env = lambda **extra: plain(**dict({"PATH": path}, **extra))
        board.node, board.workdir = a, workdir
        return board
    return setup


def cycle_reset(board):
    msgs = board.path("MSGS")
    for name in ("FCHAT.MIX", "FCHAT.BRD"):
        shutil.copyfile(os.path.join(msgs, name + ".ORG"), os.path.join(msgs, name))
    area = board.mail("FCHAT")
    _empty(area)
    write_high_water(area, 1)
    ftn = board.node.ftn
    for sub in ("outbound", "packets", "tmp", "bad"):
        _empty(os.path.join(ftn, sub))
    for path in (os.path.join(ftn, "crashmail.dupes"), os.path.join(board.home, "dcmail.serial")):
        if os.path.exists(path):
            os.remove(path)
    shutil.copyfile(os.path.join(board.workdir, "incoming.pkt"), os.path.join(ftn, "inbound", "0000b001.pkt"))


def cases():
    if not os.access(CRASHMAIL, os.X_OK):
        return []
    out = []
    for count in (1000, 10000):
        k = "%dk" % (count // 1000)
        out.append({"name": "dcmail-scan-" + k, "setup": scan_setup(count), "run": ["dcmail", "prepare"],
                    "baseline": "%s SETTINGS ftn/crashmail.prefs SCAN >/dev/null" % CRASHMAIL, "reset": scan_reset})
        out.append({"name": "dcmail-toss-" + k, "setup": toss_setup(count), "run": ["dcmail", "toss"],
                    "baseline": "%s SETTINGS ftn/crashmail.prefs TOSS >/dev/null" % CRASHMAIL, "reset": toss_reset})
    out.append({"name": "echo-cycle-1k", "setup": cycle_setup(1000), "run": ["d_echo", "all"],
                "baseline": "cat MSGS/FCHAT.MIX MSGS/FCHAT.BRD ../ftn/inbound/*.pkt > /dev/null",
                "reset": cycle_reset})
    return out
