"""Two boards linked as two FidoNet-style nodes on 127.0.0.1: each with d_echo, dcmail and crashmail
as its mail processor, and Debian's binkd as its mailer. Used by the network test and by make demo.

Node A (2:250/12) and node B (2:250/1) share the echo area FIDO.CHAT. A node's cycle is `d_echo all`
(dcmail toss, import, export, dcmail scan); `send` runs the node's binkd as a client that calls the
other node's binkd server, delivers what crashmail packed and quits. Every server is started here,
waited for on its port, and stopped by its process id."""
import os
import shutil
import signal
import socket
import subprocess
import time

from dravelon import echo
from dravelon.board import build_dir
from dravelon.messages import HEADER_SIZE, INDEX_SIZE, empty_slot, index_record, message_header, text_line, write_base

BINKD = shutil.which("binkd") or "/usr/sbin/binkd"
CRASHMAIL = shutil.which("crashmail") or "/usr/bin/crashmail"
AREA, BASE = "FIDO.CHAT", "FCHAT"
PASSWORD = "sesame"


def available():
    """Why the network cannot run here, or None when binkd and crashmail are both installed."""
    for program in (BINKD, CRASHMAIL):
        if not os.access(program, os.X_OK):
            return "%s is not installed (make test installs Debian's binkd and crashmail when run as root)" % program
    return None


def free_ports(count):
    """count ports of 127.0.0.1 that nothing listens on, all held until all are found, so that
    they differ."""
    sockets = [socket.socket(socket.AF_INET, socket.SOCK_STREAM) for _ in range(count)]
    try:
        for s in sockets:
            s.bind(("127.0.0.1", 0))
        return [s.getsockname()[1] for s in sockets]
    finally:
        for s in sockets:
            s.close()


def wait_until(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise TimeoutError("waited %d s for %s" % (seconds, what))
        time.sleep(0.02)


class Node:
    def __init__(self, root, name, address, system_name, port=None):
        self.name, self.address = name, address          # address: (zone, net, node)
        self.board = echo.echo_board(root, areas=(BASE,), network={
            "origin_net": address[1], "origin_node": address[2], "pre": "dcmail toss", "post": "dcmail scan",
            "log": "C:\\BBS\\ECHO.LOG"})
        self.board.system_name = system_name
        self.ftn = os.path.join(self.board.root, "ftn")
        for sub in ("inbound", "outbound", "tmp", "packets", "bad", "binkd-tmp"):
            os.makedirs(os.path.join(self.ftn, sub), exist_ok=True)
        self.port = port or free_ports(1)[0]
        self.server = None
        write_base(self.board.path("MSGS"), BASE, [])

    @property
    def text_address(self):
        return "%d:%d/%d" % self.address

    def link(self, peer):
        """Writes the node's crashmail prefs, dcmail.cfg and binkd.conf with peer as its only link."""
        ftn, area = self.ftn, self.board.mail(BASE)
        prefs = os.path.join(ftn, "crashmail.prefs")
        lines = ['SYSOP "Sysop"', 'LOGFILE "%s/crashmail.log"' % ftn, "LOGLEVEL 3",
                 'DUPEFILE "%s/crashmail.dupes" 200' % ftn, "DUPEMODE BAD", 'STATSFILE "%s/stats"' % ftn,
                 "DEFAULTZONE 2"]
        lines += ['%s "%s/%s"' % (key, ftn, sub) for key, sub in (
            ("INBOUND", "inbound"), ("OUTBOUND", "outbound"), ("TEMPDIR", "tmp"), ("CREATEPKTDIR", "tmp"),
            ("PACKETDIR", "packets"))]
        lines += ["AKA %s" % self.text_address, 'DOMAIN "FidoNet"', 'NODE %s "" ""' % peer.text_address,
                  'AREA "BAD" %s MSG "%s/bad"' % (self.text_address, ftn),
                  'AREA "%s" %s MSG "%s"' % (AREA, self.text_address, area), "EXPORT %%%s" % peer.text_address]
        with open(prefs, "w") as f:
            f.write("\n".join(lines) + "\n")
        with open(os.path.join(self.board.home, "dcmail.cfg"), "w") as f:
            f.write("CRASHMAIL=%s\nPREFS=%s\nTEARLINE='--- D_Echo 1.90'\nORIGIN='%s BBS'\nQUIET=yes\n"
                    % (CRASHMAIL, prefs, self.board.system_name))
        conf = [
            "domain fidonet %s/outbound 2" % ftn,
            "address %s@fidonet" % self.text_address,
            'sysname "%s BBS"' % self.board.system_name, 'location "127.0.0.1"', 'sysop "Sysop"',
            "nodeinfo 115200,TCP,BINKP",
            "bindaddr 127.0.0.1", "iport %d" % self.port,
            "inbound %s/inbound" % ftn, "inbound-nonsecure %s/inbound" % ftn,
            "temp-inbound %s/binkd-tmp" % ftn,
            "log %s/binkd.log" % ftn, "loglevel 4", "conlog 0",
            "pid-file %s/binkd.pid" % ftn,
            "try 1", "hold 0", "call-delay 1", "rescan-delay 1", "timeout 30", "kill-old-bsy 60",
            "node %s@fidonet 127.0.0.1:%d %s" % (peer.text_address, peer.port, PASSWORD),
        ]
        with open(os.path.join(ftn, "binkd.conf"), "w") as f:
            f.write("\n".join(conf) + "\n")
        self.peer = peer

    def env(self):
        return self.board.env(PATH=build_dir() + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"))

    def cycle(self):
        """d_echo all: its transcript and standard error; a failure of the run raises."""
        result = self.board.run("d_echo", "all", env=self.env(), timeout=300)
        out = result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")
        if result.returncode != 0 or "***" in out[0] + out[1]:
            raise RuntimeError("d_echo all on node %s: status %d\n%s%s" % (self.name, result.returncode, *out))
        return out[0]

    def post(self, messages):
        """Appends messages (dravelon.messages.Message) to the node's echo base, as callers would."""
        mix, brd = (os.path.join(self.board.path("MSGS"), BASE + ext) for ext in (".MIX", ".BRD"))
        with open(mix, "rb") as f:
            index = bytearray(f.read())
        with open(brd, "rb") as f:
            text = bytearray(f.read())
        used = 0
        while used * INDEX_SIZE < len(index) and index[used * INDEX_SIZE + 2:used * INDEX_SIZE + 6] != b"\xff" * 4:
            used += 1
        for m in messages:
            body = b"".join(text_line(t) for t in m.lines)
            pos = len(text)
            text += message_header(m.from_name, m.to_name, m.subject, text_pos=pos + HEADER_SIZE,
                                   text_length=len(body), date_text=m.date_text) + body
            record = index_record(msg_number=used + 1, header_pos=pos, serial=used + 1)
            if (used + 1) * INDEX_SIZE > len(index):
                index += b"".join(empty_slot() for _ in range(100))
            index[used * INDEX_SIZE:(used + 1) * INDEX_SIZE] = record
            used += 1
        with open(mix, "wb") as f:
            f.write(index)
        with open(brd, "wb") as f:
            f.write(text)

    def messages(self):
        """(from, to, subject, lines) of the node's echo base."""
        return echo.base_summaries(self.board.path("MSGS"), BASE)

    def waiting(self):
        """The files the node's outbound holds for its peer (flow files and what they name)."""
        out = []
        outbound = os.path.join(self.ftn, "outbound")
        for name in sorted(os.listdir(outbound)):
            out.append(name)
            if name.endswith(".flo"):
                with open(os.path.join(outbound, name)) as f:
                    out += [line.strip().lstrip("^#~") for line in f if line.strip()]
        return out

    def start(self):
        """The node's binkd server, started and waited for until it takes calls."""
        log = open(os.path.join(self.ftn, "binkd.out"), "ab")
        self.server = subprocess.Popen([BINKD, "-s", "-q", os.path.join(self.ftn, "binkd.conf")], stdout=log,
                                       stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)
        log.close()

        def listening():
            if self.server.poll() is not None:
                raise RuntimeError("binkd of node %s ended with status %d" % (self.name, self.server.returncode))
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
                return s.connect_ex(("127.0.0.1", self.port)) == 0
        wait_until(listening, 30, "binkd of node %s on port %d" % (self.name, self.port))

    def stop(self):
        """Stops the server (and the session processes it started, its process group) by its pid."""
        if self.server is None or self.server.poll() is not None:
            return
        try:
            os.killpg(self.server.pid, signal.SIGTERM)
            self.server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.server.pid, signal.SIGKILL)
            self.server.wait(timeout=10)
        except ProcessLookupError:
            pass

    def send(self):
        """Calls the peer, hands over what waits in the outbound and quits; returns the packet files
        the peer's inbound got, once they are all there."""
        sent = [os.path.basename(p) for p in self.waiting() if p.endswith(".pkt")]
        result = subprocess.run([BINKD, "-p", "-q", "-P", self.peer.text_address + "@fidonet",
                                 os.path.join(self.ftn, "binkd.conf")], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=120)
        if result.returncode != 0:
            raise RuntimeError("binkd of node %s: status %d\n%s" % (self.name, result.returncode,
                                                                    result.stdout.decode("utf-8", "replace")))
        inbound = os.path.join(self.peer.ftn, "inbound")
        wait_until(lambda: all(os.path.exists(os.path.join(inbound, n)) for n in sent), 30,
                   "the packets of node %s in the inbound of node %s" % (self.name, self.peer.name))
        return sent


class Network:
    """Nodes A and B under root, linked, their servers running; use as a context manager."""

    def __init__(self, root):
        ports = free_ports(2)
        self.a = Node(os.path.join(root, "A"), "A", (2, 250, 12), "Harbor", ports[0])
        self.b = Node(os.path.join(root, "B"), "B", (2, 250, 1), "Far Point", ports[1])
        self.a.link(self.b)
        self.b.link(self.a)

    def __enter__(self):
        try:
            self.a.start()
            self.b.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self.a.stop()
        self.b.stop()
