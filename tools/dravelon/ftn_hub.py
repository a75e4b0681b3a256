"""A hub and its leaves as FidoNet-style nodes on 127.0.0.1, each a board with d_echo, dcmail and
crashmail, sharing many echo areas; Debian's binkd carries the packets. Used by the three-node test.

The hub (2:250/1) runs a binkd server; each leaf (2:250/12, 2:250/13, ...) calls it with binkd as a
client, which hands over the leaf's outbound and takes what the hub holds for it. crashmail on the hub
forwards each leaf's mail to the other leaves as it tosses. A leaf may call through a Cutter, a relay
that closes the connection after a set number of bytes: a link cut in the middle of a session.
Every process started here is waited for with a bound and stopped by its process id."""
import os
import signal
import socket
import subprocess
import threading

from dravelon import echo
from dravelon.board import build_dir
from dravelon.ftn_network import BINKD, CRASHMAIL, PASSWORD, available, free_ports, wait_until  # noqa: F401
from dravelon.messages import HEADER_SIZE, INDEX_SIZE, empty_slot, index_record, message_header, text_line, write_base


def area_names(count):
    """(tag, base and directory name) of count areas."""
    return [("HUB.A%02d" % k, "A%02d" % k) for k in range(count)]


class HubNode:
    def __init__(self, root, name, address, areas, dupes=65000):
        self.name, self.address, self.areas = name, address, list(areas)
        self.board = echo.echo_board(root, areas=[base for _, base in self.areas], network={
            "origin_net": address[1], "origin_node": address[2], "pre": "dcmail toss", "post": "dcmail scan",
            "log": "C:\\BBS\\ECHO.LOG"})
        self.ftn = os.path.join(self.board.root, "ftn")
        for sub in ("inbound", "outbound", "tmp", "packets", "bad", "binkd-tmp"):
            os.makedirs(os.path.join(self.ftn, sub), exist_ok=True)
        for _, base in self.areas:
            write_base(self.board.path("MSGS"), base, [])
        self.dupes = dupes
        self.links, self.port, self.server = [], None, None
        self.unlinked = set()      # tags left out of the prefs

    @property
    def text_address(self):
        return "%d:%d/%d" % self.address

    def configure(self, links, port=None, call_port=None):
        """Writes crashmail's prefs, dcmail.cfg and binkd.conf: links are the nodes it exchanges mail
        with; port, when given, the port its server listens on; call_port the port a leaf calls."""
        self.links, self.port = list(links), port
        ftn = self.ftn
        lines = ['SYSOP "Sysop"', 'LOGFILE "%s/crashmail.log"' % ftn, "LOGLEVEL 3",
                 'DUPEFILE "%s/crashmail.dupes" %d' % (ftn, self.dupes), "DUPEMODE BAD",
                 'STATSFILE "%s/stats"' % ftn, "DEFAULTZONE 2"]
        lines += ['%s "%s/%s"' % (key, ftn, sub) for key, sub in (
            ("INBOUND", "inbound"), ("OUTBOUND", "outbound"), ("TEMPDIR", "tmp"), ("CREATEPKTDIR", "tmp"),
            ("PACKETDIR", "packets"))]
        lines += ["AKA %s" % self.text_address, 'DOMAIN "FidoNet"']
        lines += ['NODE %s "" ""' % link.text_address for link in self.links]
        lines.append('AREA "BAD" %s MSG "%s/bad"' % (self.text_address, ftn))
        for tag, base in self.areas:
            if tag in self.unlinked:
                continue
            lines.append('AREA "%s" %s MSG "%s"' % (tag, self.text_address, self.board.mail(base)))
            lines.append("EXPORT " + " ".join("%" + link.text_address for link in self.links))
        with open(os.path.join(ftn, "crashmail.prefs"), "w") as f:
            f.write("\n".join(lines) + "\n")
        with open(os.path.join(self.board.home, "dcmail.cfg"), "w") as f:
            f.write("CRASHMAIL=%s\nPREFS=%s/crashmail.prefs\nTEARLINE='--- D_Echo 1.90'\nORIGIN='%s'\nQUIET=yes\n"
                    % (CRASHMAIL, ftn, self.name))
        conf = ["domain fidonet %s/outbound 2" % ftn, "address %s@fidonet" % self.text_address,
                'sysname "%s"' % self.name, 'location "127.0.0.1"', 'sysop "Sysop"', "nodeinfo 115200,TCP,BINKP",
                "inbound %s/inbound" % ftn, "inbound-nonsecure %s/inbound" % ftn,
                "temp-inbound %s/binkd-tmp" % ftn, "log %s/binkd.log" % ftn, "loglevel 4", "conlog 0",
                "pid-file %s/binkd.pid" % ftn, "try 1", "hold 0", "call-delay 1", "rescan-delay 1", "timeout 30",
                "kill-old-bsy 60", "kill-dup-partial-files", "kill-old-partial-files 60"]
        if port:
            conf += ["bindaddr 127.0.0.1", "iport %d" % port]
        for link in self.links:
            where = "127.0.0.1:%d" % (call_port or link.port) if link.port else "-"
            conf.append("node %s@fidonet %s %s" % (link.text_address, where, PASSWORD))
        with open(os.path.join(ftn, "binkd.conf"), "w") as f:
            f.write("\n".join(conf) + "\n")

    def env(self):
        return self.board.env(PATH=build_dir() + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"))

    def cycle(self, expect_ok=True):
        """d_echo all; returns (status, transcript, standard error). A failure raises unless asked not to."""
        result = self.board.run("d_echo", "all", env=self.env(), timeout=600)
        out = result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")
        if expect_ok and (result.returncode != 0 or "***" in out[0] + out[1]):
            raise RuntimeError("d_echo all on node %s: status %d\n%s%s" % (self.name, result.returncode, *out))
        return result.returncode, out[0], out[1]

    def cycle_killed(self, kill_file):
        """d_echo all with crashmail run through a wrapper that ends the whole run by SIGKILL at the
        step written in kill_file ("TOSS-before", "TOSS-after", "SCAN-before", "SCAN-after"); the run
        is waited for and its status returned."""
        wrapper = os.path.join(self.ftn, "crashmail-killer")
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\nstep=$(cat %s 2>/dev/null)\ngroup=$(cut -d' ' -f5 /proc/$$/stat)\n"
                    "[ \"$step\" = \"$3-before\" ] && kill -9 -$group\n"
                    "%s \"$@\"\nstatus=$?\n"
                    "[ \"$step\" = \"$3-after\" ] && kill -9 -$group\n"
                    "exit $status\n" % (kill_file, CRASHMAIL))
        os.chmod(wrapper, 0o755)
        settings = os.path.join(self.board.home, "dcmail.cfg")
        with open(settings) as f:
            original = f.read()
        with open(settings, "w") as f:
            f.write(original.replace("CRASHMAIL=%s" % CRASHMAIL, "CRASHMAIL=%s" % wrapper))
        try:
            process = subprocess.Popen([os.path.join(build_dir(), "d_echo"), "all"], cwd=self.board.home,
                                       env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, start_new_session=True)
            return process.wait(timeout=600)
        finally:
            with open(settings, "w") as f:
                f.write(original)

    def post(self, base, messages):
        """Appends (from, subject, lines) messages to the node's base, as callers write them."""
        mix, brd = (os.path.join(self.board.path("MSGS"), base + ext) for ext in (".MIX", ".BRD"))
        with open(mix, "rb") as f:
            index = bytearray(f.read())
        with open(brd, "rb") as f:
            text = bytearray(f.read())
        used = 0
        while used * INDEX_SIZE < len(index) and index[used * INDEX_SIZE + 2:used * INDEX_SIZE + 6] != b"\xff" * 4:
            used += 1
        for from_name, subject, lines in messages:
            body = b"".join(text_line(t) for t in lines)
            pos = len(text)
            text += message_header(from_name, "All", subject, text_pos=pos + HEADER_SIZE, text_length=len(body),
                                   date_text="21 Dec 26  12:00:00") + body
            if (used + 1) * INDEX_SIZE > len(index):
                index += b"".join(empty_slot() for _ in range(100))
            index[used * INDEX_SIZE:(used + 1) * INDEX_SIZE] = index_record(msg_number=used + 1, header_pos=pos,
                                                                              serial=used + 1)
            used += 1
        with open(mix, "wb") as f:
            f.write(index)
        with open(brd, "wb") as f:
            f.write(text)

    def subjects(self, base):
        """The subjects of the node's base, in order."""
        return [m["subject"] for m in echo.base_messages(self.board.path("MSGS"), base)]

    def start(self):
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

    def call(self, hub):
        """Calls the hub once: hands over what waits for it and takes what the hub holds. Returns
        binkd's status (a cut session ends with a status other than 0)."""
        result = subprocess.run([BINKD, "-p", "-q", "-P", hub.text_address + "@fidonet",
                                 os.path.join(self.ftn, "binkd.conf")], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=300)
        return result.returncode

    def waiting(self):
        """Packets the node's outbound names for its links."""
        out = []
        outbound = os.path.join(self.ftn, "outbound")
        for name in sorted(os.listdir(outbound)):
            if name.endswith(".flo"):
                with open(os.path.join(outbound, name)) as f:
                    out += [line.strip().lstrip("^#~") for line in f if line.strip()]
        return [p for p in out if os.path.exists(p)]

    def inbound_packets(self):
        return sorted(os.listdir(os.path.join(self.ftn, "inbound")))


class Cutter:
    """A relay on 127.0.0.1 to target_port that, while armed, closes both sides once cut_after bytes
    went from the caller to the target (a link cut in mid-session); disarmed it relays everything."""

    def __init__(self, target_port):
        self.target_port = target_port
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.cut_after = None
        self.cuts = 0
        self.closed = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.closed:
            try:
                caller, _ = self.listener.accept()
            except OSError:
                return
            target = socket.create_connection(("127.0.0.1", self.target_port), timeout=30)
            limit = self.cut_after
            threading.Thread(target=self._pipe, args=(caller, target, limit), daemon=True).start()
            threading.Thread(target=self._pipe, args=(target, caller, None), daemon=True).start()

    def _pipe(self, source, sink, limit):
        sent = 0
        try:
            while True:
                data = source.recv(4096)
                if not data:
                    break
                if limit is not None and sent + len(data) >= limit:
                    sink.sendall(data[:max(0, limit - sent)])
                    self.cuts += 1
                    break
                sink.sendall(data)
                sent += len(data)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()

    def close(self):
        self.closed = True
        self.listener.close()


class HubNetwork:
    """A hub and leaves sharing area_count areas; use as a context manager. A leaf in cut_leaves calls
    the hub through a Cutter (self.cutters[leaf.name])."""

    def __init__(self, root, area_count, leaf_count=2, cut_leaves=()):
        self.areas = area_names(area_count)
        port = free_ports(1)[0]
        self.hub = HubNode(os.path.join(root, "HUB"), "Hub", (2, 250, 1), self.areas)
        self.leaves = [HubNode(os.path.join(root, "LEAF%d" % k), "Leaf%d" % k, (2, 250, 12 + k), self.areas)
                       for k in range(leaf_count)]
        self.hub.port = port
        self.cutters = {}
        self.hub.configure(self.leaves, port=port)
        for k, leaf in enumerate(self.leaves):
            if k in cut_leaves:
                self.cutters[leaf.name] = Cutter(port)
            leaf.configure([self.hub], call_port=self.cutters[leaf.name].port if leaf.name in self.cutters else None)

    @property
    def nodes(self):
        return [self.hub] + self.leaves

    def __enter__(self):
        try:
            self.hub.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self.hub.stop()
        for cutter in self.cutters.values():
            cutter.close()

    def round(self):
        """Mail moves one full turn: each leaf exports and calls, the hub tosses (forwarding) and
        exports, each leaf calls again and tosses."""
        for leaf in self.leaves:
            leaf.cycle()
            self.call(leaf)
        self.hub.cycle()
        for leaf in self.leaves:
            self.call(leaf)
            leaf.cycle()

    def call(self, leaf):
        status = leaf.call(self.hub)
        if status != 0:
            raise RuntimeError("binkd of %s: status %d" % (leaf.name, status))
        return status

    def quiet(self):
        """True when no node holds mail for another."""
        return all(not n.waiting() and not n.inbound_packets() for n in self.nodes)
