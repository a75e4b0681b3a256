"""dcmail beside crashmail when things go wrong: a toss cut short (crashmail killed, a stale lock, an
empty statistics file), a failing crashmail under QUIET=yes, a stranger's escape sequences in its
output, an echomail board that is no AREA of crashmail's prefs, and a 10,000-message packet resent."""
import os
import re
import signal
import subprocess
import tempfile
import time
import unittest

from dravelon import echo
from dravelon.messages import Message, write_base
from ftn_packet import packet
from test_crashmail_cycle import BUILD, CRASHMAIL, HERE, SOURCE, UPLINK, incoming, write_prefs, write_settings

# the dupe buffer of the example prefs, which the tests here use
with open(os.path.join(SOURCE, "contrib", "crashmail", "crashmail.prefs")) as _f:
    DUPE_BUFFER = re.search(r'^DUPEFILE\s+"[^"]*"\s+(\d+)', _f.read(), re.M).group(1)


def msg_count(directory):
    return len([n for n in os.listdir(directory) if n.lower().endswith(".msg") and n.lower() != "1.msg"])


@unittest.skipUnless(os.path.exists(CRASHMAIL), "crashmail is not installed")
class DcmailRecoveryTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.board = echo.echo_board(self.tmp.name, areas=("FCHAT", "FTECH"), network={
            "origin_net": HERE.net, "origin_node": HERE.node, "pre": "dcmail toss", "post": "dcmail scan",
            "log": "C:\\BBS\\ECHO.LOG"})
        self.ftn = os.path.join(self.tmp.name, "ftn")
        self.chat, self.tech = self.board.mail("FCHAT"), self.board.mail("FTECH")
        self.prefs = os.path.join(self.board.home, "crashmail.prefs")
        self.write_prefs([("FIDO.CHAT", self.chat), ("FIDO.TECH", self.tech)])
        self.settings = os.path.join(self.board.home, "dcmail.cfg")
        write_settings(self.settings, self.prefs)
        self.env = self.board.env(PATH=BUILD + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"))
        for base in ("FCHAT", "FTECH"):
            write_base(self.board.path("MSGS"), base, [])

    def write_prefs(self, areas, dupes=DUPE_BUFFER):
        write_prefs(self.prefs, self.ftn, areas)
        with open(self.prefs) as f:
            text = f.read().replace("dupes\" 200", "dupes\" %s" % dupes)
        with open(self.prefs, "w") as f:
            f.write(text)

    def deliver(self, name, messages):
        path = os.path.join(self.ftn, "inbound", name)
        with open(path, "wb") as f:
            f.write(packet(UPLINK, HERE, messages))
        return path

    def dcmail(self, *args, **settings):
        if settings:
            write_settings(self.settings, self.prefs, **settings)
        return subprocess.run([os.path.join(BUILD, "dcmail"), *args], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=300)

    def log(self):
        path = os.path.join(self.board.home, "ECHO.LOG")
        if not os.path.exists(path):
            return ""
        with open(path, encoding="utf-8") as f:
            return f.read()

    def kept(self):
        kept = os.path.join(self.ftn, "inbound.dcmail-kept")
        return sorted(os.listdir(kept)) if os.path.isdir(kept) else []

    def test_a_toss_cut_short_is_tossed_again_and_each_message_stored_once(self):
        three = [incoming("FIDO.CHAT", "Ann", "All", "One", ["one"], 1),
                 incoming("FIDO.TECH", "Bob", "All", "Two", ["two"], 2),
                 incoming("FIDO.CHAT", "Cy", "All", "Three", ["three"], 3)]
        self.deliver("0000a001.pkt", three)
        # crashmail tossed it all, then its run (and dcmail's) ended before the kept copy was let go
        killer = os.path.join(self.tmp.name, "crashmail-killed")
        with open(killer, "w") as f:
            f.write("#!/bin/sh\n%s \"$@\"\nkill -9 $PPID\n" % CRASHMAIL)
        os.chmod(killer, 0o755)
        result = self.dcmail("toss", CRASHMAIL=killer)
        self.assertEqual(result.returncode, -signal.SIGKILL)
        self.assertEqual([n for n in self.kept() if not n.startswith(".")], ["0000a001.pkt"])
        self.assertIn(".dcmail-highest", self.kept())
        self.assertEqual(os.listdir(os.path.join(self.ftn, "inbound")), [])
        self.assertEqual((msg_count(self.chat), msg_count(self.tech)), (2, 1))

        # the next toss takes back what the cut toss wrote (messages, dupe file) and tosses the
        # kept packet again: each message stored once
        result = self.dcmail("toss", CRASHMAIL=CRASHMAIL, QUIET="yes")
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout.decode()
        self.assertIn("3 message(s) of a toss that did not end removed, to be tossed again", out)
        self.assertIn("1 packet(s) kept from a toss that did not end put back", out)
        self.assertIn("crashmail TOSS: 3 message(s) read, 3 imported, 0 to BAD, 0 duplicate(s), 0 unknown area(s)", out)
        self.assertEqual((msg_count(self.chat), msg_count(self.tech)), (2, 1))
        self.assertEqual(self.kept(), [])
        self.assertIn("dcmail: 1 packet(s) kept from a toss that did not end", self.log())

        # a packet kept while crashmail had written nothing of it (its copy only in the kept folder)
        os.makedirs(os.path.join(self.ftn, "inbound.dcmail-kept"), exist_ok=True)
        with open(os.path.join(self.ftn, "inbound.dcmail-kept", "0000a002.pkt"), "wb") as f:
            f.write(packet(UPLINK, HERE, [incoming("FIDO.TECH", "Dee", "All", "Four", ["four"], 4)]))
        result = self.dcmail("toss")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual((msg_count(self.chat), msg_count(self.tech)), (2, 2))
        self.assertEqual(self.kept(), [])

    def test_a_stale_lock_and_an_empty_statistics_file_are_removed_a_live_lock_is_left(self):
        self.deliver("0000a001.pkt", [incoming("FIDO.CHAT", "Ann", "All", "One", ["one"], 1)])
        lock = self.prefs + ".busy"
        open(lock, "w").close()
        open(os.path.join(self.ftn, "stats"), "w").close()
        result = self.dcmail("toss")
        err = result.stderr.decode()
        self.assertEqual(result.returncode, 0, err)
        self.assertIn("removed crashmail's lock %s: no running crashmail holds it" % lock, err)
        self.assertIn("removed crashmail's empty statistics file %s/stats" % self.ftn, err)
        self.assertNotIn("***", err)
        self.assertFalse(os.path.exists(lock))
        self.assertGreater(os.path.getsize(os.path.join(self.ftn, "stats")), 0)
        self.assertEqual(msg_count(self.chat), 1)
        self.assertIn("dcmail: removed crashmail's lock", self.log())
        self.assertIn("dcmail: crashmail TOSS: 1 message(s) read, 1 imported", self.log())

        # a crashmail that was running when the lock was written holds it: left alone, not run
        self.deliver("0000a002.pkt", [incoming("FIDO.CHAT", "Bob", "All", "Two", ["two"], 2)])
        open(lock, "w").close()
        future = time.time() + 3600
        os.utime(lock, (future, future))
        waiting = subprocess.Popen([CRASHMAIL, "SETTINGS", self.prefs, "TOSS"], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(lambda: (os.killpg(waiting.pid, signal.SIGKILL), waiting.wait()))
        deadline = time.monotonic() + 30
        while os.path.realpath("/proc/%d/exe" % waiting.pid) != os.path.realpath(CRASHMAIL):
            self.assertLess(time.monotonic(), deadline, "crashmail did not start")
            time.sleep(0.01)
        result = self.dcmail("toss")
        self.assertEqual(result.returncode, 1)
        self.assertIn("crashmail (process %d) is running with the prefs %s and holds its lock" % (waiting.pid, self.prefs),
                      result.stderr.decode())
        self.assertEqual(os.stat(lock).st_mtime, future)
        self.assertEqual(msg_count(self.chat), 1)

    def test_crashmail_failing_under_quiet_shows_its_words_and_strangers_bytes_are_drawn(self):
        with open(self.prefs, "a") as f:
            f.write("NOSUCHKEYWORD 1\n")
        result = self.dcmail("toss", QUIET="yes")
        self.assertEqual(result.returncode, 1)
        out, err = result.stdout.decode(), result.stderr.decode()
        self.assertIn("NOSUCHKEYWORD", out)
        lines = err.splitlines()
        self.assertEqual(len(lines), 1, err)
        self.assertRegex(lines[0], r"crashmail TOSS ended with status \d+ \(.*\): .+")

        self.write_prefs([("FIDO.CHAT", self.chat), ("FIDO.TECH", self.tech)])
        self.deliver("0000a001.pkt", [incoming("EVIL\x1b]0;owned\x07\x1b[2J", "Eve", "All", "Hi", ["hi"], 9)])
        result = self.dcmail("toss", QUIET="no")
        self.assertEqual(result.returncode, 0, result.stderr)
        everything = result.stdout + result.stderr + self.log().encode()
        self.assertNotIn(b"\x1b", everything)
        self.assertNotIn(b"\x07", everything)
        self.assertIn("1 unknown area(s) (EVIL\u2190]0;owned\u2022\u2190[2J)", result.stdout.decode())
        self.assertIn("1 unknown area(s) (EVIL\u2190]0;owned", self.log())
        # crashmail added the area to its prefs: dcmail areas draws it too
        areas = self.dcmail("areas")
        self.assertNotIn(b"\x1b", areas.stdout)
        self.assertIn("area without a MSG directory", areas.stdout.decode())

    def test_a_board_without_an_area_fails_the_scan_keeps_its_mail_and_sends_it_once_linked(self):
        self.write_prefs([("FIDO.CHAT", self.chat), ("FIDO.TECH", self.tech.replace("FTECH", "ftech"))])
        write_base(self.board.path("MSGS"), "FTECH", [Message("Eve Ellis", "All", "Waiting", lines=["for an AREA"])])
        write_base(self.board.path("MSGS"), "FCHAT", [Message("Dee Dunn", "All", "Going", lines=["right away"])])
        areas = self.dcmail("areas")
        self.assertEqual(areas.returncode, 1)
        self.assertIn("board without an AREA: board 2 Echo FTECH: its directory %s is no AREA of %s (AREA FIDO.TECH "
                      "differs from it only in letter case)" % (self.tech, self.prefs), areas.stdout.decode())
        self.assertIn("AREA without a board: FIDO.TECH", areas.stdout.decode())

        result = self.board.run("d_echo", "all", env=self.env)
        self.assertEqual(result.returncode, 1)
        self.assertIn("board 2 Echo FTECH: its directory %s is no AREA" % self.tech, result.stderr.decode())
        self.assertIn("board 2 Echo FTECH: its directory", self.log())
        self.assertEqual(msg_count(self.tech), 1)    # not purged: it waits
        packets = os.listdir(os.path.join(self.ftn, "packets"))
        self.assertEqual(len(packets), 1)

        self.write_prefs([("FIDO.CHAT", self.chat), ("FIDO.TECH", self.tech)])
        result = self.board.run("d_echo", "all", env=self.env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(msg_count(self.tech), 0)
        sent = []
        from ftn_packet import decode
        for name in sorted(os.listdir(os.path.join(self.ftn, "packets"))):
            with open(os.path.join(self.ftn, "packets", name), "rb") as f:
                sent += [m.subject for m in decode(f.read())[1]]
        self.assertEqual(sorted(sent), [b"Going", b"Waiting"])
        result = self.board.run("d_echo", "all", env=self.env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(os.listdir(os.path.join(self.ftn, "packets"))), 2)

    def test_scans_in_quick_succession_keep_every_packet(self):
        # crashmail names packets by the second: a second run within it would write over the first
        from test_crashmail_cycle import exported
        from dravelon.echo import write_stored
        from ftn_packet import decode
        for number in (2, 3, 4):
            write_stored(self.chat, number, exported(b"message %d" % number))
            result = self.dcmail("scan")
            self.assertEqual(result.returncode, 0, result.stderr)
        sent = []
        for name in sorted(os.listdir(os.path.join(self.ftn, "packets"))):
            with open(os.path.join(self.ftn, "packets", name), "rb") as f:
                sent += [m.lines()[4] for m in decode(f.read())[1]]
        self.assertEqual(sent, [b"message %d " % n for n in (2, 3, 4)])

    def test_a_scan_cut_short_is_taken_back_and_each_export_packed_once(self):
        from test_crashmail_cycle import exported
        from dravelon.echo import write_stored
        from ftn_packet import decode
        for number in (2, 3):
            write_stored(self.chat, number, exported(b"message %d" % number))
        # crashmail packed it all, then its run (and dcmail's) ended before its work was synced
        killer = os.path.join(self.tmp.name, "crashmail-killed")
        with open(killer, "w") as f:
            f.write("#!/bin/sh\n%s \"$@\"\nkill -9 $PPID\n" % CRASHMAIL)
        os.chmod(killer, 0o755)
        result = self.dcmail("scan", CRASHMAIL=killer)
        self.assertEqual(result.returncode, -signal.SIGKILL)
        kept = self.prefs + ".dcmail-scan"
        self.assertIn(".dcmail-scan-note", os.listdir(kept))
        self.assertEqual(len(os.listdir(os.path.join(self.ftn, "packets"))), 1)

        result = self.dcmail("scan", CRASHMAIL=CRASHMAIL)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("2 export(s) of a scan that did not end put back unsent", result.stdout.decode())
        self.assertEqual(os.listdir(kept), [])
        sent = []
        for name in sorted(os.listdir(os.path.join(self.ftn, "packets"))):
            with open(os.path.join(self.ftn, "packets", name), "rb") as f:
                sent += [m.lines()[4] for m in decode(f.read())[1]]
        self.assertEqual(sorted(sent), [b"message %d " % n for n in (2, 3)])
        flows = [n for n in os.listdir(os.path.join(self.ftn, "outbound")) if n.endswith(".flo")]
        self.assertEqual(len(flows), 1)
        with open(os.path.join(self.ftn, "outbound", flows[0])) as f:
            self.assertEqual(len(f.read().split()), 1, "the flow file names the one packet left")

    def test_a_second_dcmail_beside_a_running_one_leaves_its_work_alone(self):
        from test_crashmail_cycle import exported
        from dravelon.echo import write_stored
        for number in (2, 3):
            write_stored(self.chat, number, exported(b"message %d" % number))
        # the first dcmail's crashmail waits until told to go on, its input kept meanwhile
        go_on = os.path.join(self.tmp.name, "go-on")
        slow = os.path.join(self.tmp.name, "crashmail-slow")
        with open(slow, "w") as f:
            f.write("#!/bin/sh\nwhile [ ! -e %s ]; do sleep 0.02; done\nexec %s \"$@\"\n" % (go_on, CRASHMAIL))
        os.chmod(slow, 0o755)
        write_settings(self.settings, self.prefs, CRASHMAIL=slow)
        first = subprocess.Popen([os.path.join(BUILD, "dcmail"), "scan"], env=self.env,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: first.poll() is None and first.kill())
        kept = self.prefs + ".dcmail-scan"
        deadline = time.monotonic() + 30
        while not (os.path.isdir(kept) and ".dcmail-scan-note" in os.listdir(kept)):
            self.assertLess(time.monotonic(), deadline, "the first dcmail kept nothing")
            self.assertIsNone(first.poll(), first.stderr.read() if first.poll() is not None else "")
            time.sleep(0.01)
        second = self.dcmail("scan", CRASHMAIL=CRASHMAIL)
        self.assertEqual(second.returncode, 1)
        self.assertIn("another dcmail is running with the prefs %s" % self.prefs, second.stderr.decode())
        self.assertIn(".dcmail-scan-note", os.listdir(kept))
        open(go_on, "w").close()
        out, err = first.communicate(timeout=60)
        self.assertEqual(first.returncode, 0, err)
        self.assertEqual(os.listdir(kept), [])
        self.assertEqual(len(os.listdir(os.path.join(self.ftn, "packets"))), 1)

    def test_the_hidden_file_of_a_dead_prepare_goes_with_the_next_run(self):
        from test_crashmail_cycle import exported
        from dravelon.echo import write_stored
        write_stored(self.chat, 2, exported(b"waiting"))
        dead, alive = ".2.msg.999999999.new", ".2.msg.%d-1.new" % os.getpid()
        for name in (dead, alive):
            with open(os.path.join(self.chat, name), "wb") as f:
                f.write(b"half")
        result = self.dcmail("prepare")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.chat)), sorted([alive, "2.msg"]))

    def test_a_resent_packet_of_10000_messages_is_stored_once_after_a_hubs_traffic(self):
        # the example dupe buffer is one that crashmail consults whole: after more traffic than
        # crashmail looks at (65,536 MSGIDs) the resend of the newest packet is still caught
        count = int(os.environ.get("DCMAIL_RESEND_COUNT", "10000"))
        earlier = int(os.environ.get("DCMAIL_EARLIER_COUNT", "60000"))

        def messages(area, first, number):
            out = []
            for k in range(first, first + number):
                m = incoming(area, "Writer %d" % (k % 9), "All", "Topic %d" % k, ["Message %d" % k], k)
                m.date = "21 Dec 26  %02d:%02d:%02d" % (k // 3600 % 24, k // 60 % 60, k % 60)
                out.append(m)
            return out
        with open(os.path.join(self.ftn, "inbound", "0000b000.pkt"), "wb") as f:
            f.write(packet(UPLINK, HERE, messages("FIDO.TECH", 100000, earlier)))
        result = self.dcmail("toss")
        self.assertEqual(result.returncode, 0, result.stderr)
        data = packet(UPLINK, HERE, messages("FIDO.CHAT", 1, count))
        for name in ("0000b001.pkt", "0000b002.pkt"):
            with open(os.path.join(self.ftn, "inbound", name), "wb") as f:
                f.write(data)
            result = self.dcmail("toss")
            self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual((msg_count(self.chat), msg_count(self.tech)), (count, earlier))
        self.assertEqual(msg_count(os.path.join(self.ftn, "bad")), count)
        self.assertIn("%d message(s) read, 0 imported, 0 to BAD, %d duplicate(s)" % (count, count), self.log())


if __name__ == "__main__":
    unittest.main()
