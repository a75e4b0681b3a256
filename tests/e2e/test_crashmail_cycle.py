"""The echomail cycle with crashmail as the mail processor: d_echo all with dcmail as its processor
commands, and dcmail's handling of the messages d_echo exports."""
import os
import re
import subprocess
import tempfile
import unittest

from dravelon import echo
from dravelon.echo import read_high_water, stored_header, stored_message, write_stored
from dravelon.messages import Message, write_base
from ftn_packet import Address, PackedMessage, decode, echo_text, packet

CRASHMAIL = "/usr/bin/crashmail"
SOURCE = os.environ.get("DRAVELON_SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))
BUILD = os.environ.get("DRAVELON_BUILD_DIR") or os.path.join(SOURCE, "build")
DCMAIL = os.path.join(BUILD, "dcmail")
MSGID = re.compile(rb"\x01MSGID: 2:250/12 ([0-9a-f]{8})\r\n")

UPLINK = Address(2, 250, 1)
HERE = Address(2, 250, 12)
LOCAL, SENT = 0x0100, 0x0008


def exported(text, attribute=LOCAL):
    """A stored message as d_echo's SCAN writes it: CR LF, PID line, lines, last line with blank and NUL."""
    return stored_message("Dee Dunn", "All", "Hello", text=b"\r\n\x01PID: D_ECHO 1.90\r\n" + text + b" \0",
                          orig_net=HERE.net, orig_node=HERE.node, attribute=attribute)


def with_msgid(message, serial, address=b"2:250/12"):
    """The message with the MSGID line dcmail puts after d_echo's PID line."""
    pid_end = message.index(b"\r\n", 192) + 2
    return message[:pid_end] + b"\x01MSGID: %s %08x\r\n" % (address, serial) + message[pid_end:]


def serial_of(message):
    found = MSGID.search(message)
    assert found, message
    return int(found.group(1), 16)


def serial_of_any(message):
    return int(re.search(rb"\x01MSGID: \S+ ([0-9a-f]{8})\r\n", message).group(1), 16)


def listing(directory):
    """Every file of a directory with its bytes."""
    out = {}
    for name in sorted(os.listdir(directory)):
        with open(os.path.join(directory, name), "rb") as f:
            out[name] = f.read()
    return out


def write_prefs(path, ftn, areas):
    """A crashmail prefs file: this system HERE fed by UPLINK, one *.msg area per (tag, directory)."""
    lines = ['SYSOP "Sysop"', 'LOGFILE "%s/crashmail.log"' % ftn, "LOGLEVEL 3",
             'DUPEFILE "%s/dupes" 200' % ftn, "DUPEMODE BAD", 'STATSFILE "%s/stats"' % ftn, "DEFAULTZONE 2"]
    for key, sub in (("INBOUND", "inbound"), ("OUTBOUND", "outbound"), ("TEMPDIR", "tmp"),
                     ("CREATEPKTDIR", "tmp"), ("PACKETDIR", "packets")):
        os.makedirs(os.path.join(ftn, sub), exist_ok=True)
        lines.append('%s "%s/%s"' % (key, ftn, sub))
    os.makedirs(os.path.join(ftn, "bad"), exist_ok=True)
    lines += ["AKA %s" % HERE, 'DOMAIN "FidoNet"', 'NODE %s "" ""' % UPLINK,
              'AREA "BAD" %s MSG "%s/bad"' % (HERE, ftn)]
    for tag, directory in areas:
        lines += ['AREA "%s" %s MSG "%s"' % (tag, HERE, directory), "EXPORT %%%s" % UPLINK]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def write_settings(path, prefs, **settings):
    values = {"CRASHMAIL": CRASHMAIL, "PREFS": prefs, "TEARLINE": "--- D_Echo 1.90", "ORIGIN": "Harbor BBS",
              "ADDRESS": "", "ORIGIN_AREAS": "*", "QUIET": "yes"}
    values.update(settings)
    with open(path, "w") as f:
        f.write("".join("%s='%s'\n" % kv for kv in values.items()))


def incoming(area, from_name, to_name, subject, lines, serial):
    return PackedMessage(from_name, to_name, subject, "21 Dec 26  11:%02d:00" % serial,
                         echo_text(area, lines, origin="Far Point (%s)" % UPLINK, seen_by="250/1 12",
                                   path="250/1", kludges=["MSGID: %s %08x" % (UPLINK, serial)]),
                         orig_node=UPLINK.node, dest_node=HERE.node, orig_net=UPLINK.net, dest_net=HERE.net)


@unittest.skipUnless(os.path.exists(CRASHMAIL), "crashmail is not installed (/usr/bin/crashmail; make test "
                                                "installs Debian's crashmail when run as root)")
class CrashmailCycleTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.board = echo.echo_board(self.tmp.name, areas=("FCHAT", "FTECH"), network={
            "origin_net": HERE.net, "origin_node": HERE.node, "pre": "dcmail toss", "post": "dcmail scan",
            "log": "C:\\BBS\\ECHO.LOG"})
        self.ftn = os.path.join(self.tmp.name, "ftn")
        self.chat, self.tech = self.board.mail("FCHAT"), self.board.mail("FTECH")
        prefs = os.path.join(self.board.home, "crashmail.prefs")
        write_prefs(prefs, self.ftn, [("FIDO.CHAT", self.chat), ("FIDO.TECH", self.tech)])
        # found beside the board through DBBS; only the chat area asks for tear and origin lines
        write_settings(os.path.join(self.board.home, "dcmail.cfg"), prefs, ORIGIN_AREAS="FIDO.CH*")
        self.env = self.board.env(PATH=BUILD + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"))
        write_stored(self.chat, 1, stored_header("D_Echo", "All", "Place holder"))
        write_base(self.board.path("MSGS"), "FCHAT", [Message("dee dunn", "", "Hello echo",
                                                              lines=["Hello from Harbor", "Second line"])])
        write_base(self.board.path("MSGS"), "FTECH", [Message("Eve Ellis", "Carl Cole", "Re: Modems",
                                                              lines=["Try the 14k4 one"])])

    def tearDown(self):
        self.tmp.cleanup()

    def deliver(self, name, messages):
        with open(os.path.join(self.ftn, "inbound", name), "wb") as f:
            f.write(packet(UPLINK, HERE, messages))

    def run_all(self):
        result = self.board.run("d_echo", "all", env=self.env)
        transcript = result.stdout.decode("utf-8", "replace")
        self.assertEqual(result.returncode, 0, transcript + result.stderr.decode("utf-8", "replace"))
        self.assertNotIn("***", transcript + result.stderr.decode("utf-8", "replace"))
        return transcript

    def messages(self, base):
        return echo.base_summaries(self.board.path("MSGS"), base)

    def outbound(self):
        """(packet file name, header, messages) of every packet crashmail made."""
        out = []
        for name in sorted(os.listdir(os.path.join(self.ftn, "packets"))):
            with open(os.path.join(self.ftn, "packets", name), "rb") as f:
                header, messages = decode(f.read())
            out.append((name, header, messages))
        return out

    def assert_purged(self):
        chat, tech = listing(self.chat), listing(self.tech)
        self.assertEqual(sorted(chat), ["1.MSG", "HI-WATER.MRK"])
        self.assertEqual(chat["1.MSG"], stored_header("D_Echo", "All", "Place holder")[:183] + b"\x01\0"
                         + stored_header("D_Echo", "All", "Place holder")[185:] + b"\r\n")
        self.assertEqual(sorted(tech), ["HI-WATER.MRK"])
        self.assertEqual(read_high_water(self.chat)[1], 1)
        self.assertEqual(read_high_water(self.tech)[1], 1)

    def test_packet_tossed_into_the_boards_and_board_mail_packed_once(self):
        self.deliver("0000a001.pkt", [
            incoming("FIDO.CHAT", "Ann Archer", "All", "Welcome", ["Welcome to the echo.", "Be nice."], 1),
            incoming("FIDO.TECH", "Carl Cole", "All", "Modems", ["Which modem is best?"], 2),
            incoming("FIDO.CHAT", "Bob Baker", "Ann Archer", "Re: Welcome", ["Thanks, Ann."], 3),
        ])
        transcript = self.run_all()
        self.assertIn("   Inbound - [3] : Echo\n", transcript)
        self.assertIn("   Outbound - [2] : Echo\n", transcript)
        self.assertEqual(os.listdir(os.path.join(self.ftn, "inbound")), [])

        origin = b" * Origin: Far Point (2:250/1)"
        self.assertEqual(self.messages("FCHAT"), [
            (b"dee dunn", b"", b"Hello echo", [b"Hello from Harbor", b"Second line"]),
            (b"ANN ARCHER", b"ALL", b"Welcome", [b"Welcome to the echo.", b"Be nice.", b"---", origin]),
            (b"BOB BAKER", b"ANN ARCHER", b"Re: Welcome", [b"Thanks, Ann.", b"---", origin]),
        ])
        self.assertEqual(self.messages("FTECH"), [
            (b"Eve Ellis", b"Carl Cole", b"Re: Modems", [b"Try the 14k4 one"]),
            (b"CARL COLE", b"ALL", b"Modems", [b"Which modem is best?", b"---", origin]),
        ])

        packets = self.outbound()
        self.assertEqual(len(packets), 1, packets)
        _, header, sent = packets[0]
        self.assertEqual((header.orig, header.dest), (HERE, UPLINK))
        by_subject = {m.subject: m for m in sent}
        self.assertEqual(sorted(by_subject), [b"Hello echo", b"Re: Modems"])
        chat, tech = by_subject[b"Hello echo"], by_subject[b"Re: Modems"]
        self.assertEqual((chat.from_name, chat.to_name), (b"Dee Dunn", b"All"))
        self.assertEqual((tech.from_name, tech.to_name), (b"Eve Ellis", b"Carl Cole"))
        self.assertEqual((chat.orig_net, chat.orig_node, chat.dest_net, chat.dest_node), (250, 12, 250, 1))
        pid = b"\x01PID: D_ECHO 1.90"
        msgid = rb"\A\x01MSGID: 2:250/12 [0-9a-f]{8}\Z"
        self.assertEqual(chat.lines()[:3], [b"AREA:FIDO.CHAT", b"", pid])
        self.assertRegex(chat.lines()[3], msgid)
        self.assertEqual(chat.lines()[4:8], [b"Hello from Harbor", b"Second line ",
                                             b"--- D_Echo 1.90", b" * Origin: Harbor BBS (2:250/12)"])
        self.assertEqual(tech.lines()[:3], [b"AREA:FIDO.TECH", b"", pid])
        self.assertRegex(tech.lines()[3], msgid)
        self.assertEqual(tech.lines()[4:5], [b"Try the 14k4 one "])
        self.assertNotEqual(chat.lines()[3], tech.lines()[3])
        for message, rest in ((chat, chat.lines()[8:]), (tech, tech.lines()[5:])):
            self.assertEqual(len(rest), 3, message.lines())
            self.assertRegex(rest[0], rb"\ASEEN-BY: 250/1 12\Z")
            self.assertRegex(rest[1], rb"\A\x01PATH: 250/12\Z")
            self.assertEqual(rest[2], b"")
        self.assert_purged()

        # The next cycle brings one new message; nothing of the first cycle moves again.
        bases = {b: echo.read_base(self.board.path("MSGS"), b) for b in ("FCHAT", "FTECH")}
        self.deliver("0000a002.pkt", [incoming("FIDO.TECH", "Carl Cole", "Eve Ellis", "Re: Modems",
                                               ["Thanks, I will."], 4)])
        transcript = self.run_all()
        self.assertIn("   Inbound - [1] : Echo\n", transcript)
        self.assertIn("   Outbound - [0] : Echo\n", transcript)
        self.assertEqual(echo.read_base(self.board.path("MSGS"), "FCHAT"), bases["FCHAT"])
        index, brd = echo.read_base(self.board.path("MSGS"), "FTECH")
        self.assertTrue(brd.startswith(bases["FTECH"][1]))
        self.assertEqual(self.messages("FTECH")[2:], [
            (b"CARL COLE", b"EVE ELLIS", b"Re: Modems", [b"Thanks, I will.", b"---", origin])])
        self.assertEqual([p[0] for p in self.outbound()], [packets[0][0]])
        self.assert_purged()


class DcmailTest(unittest.TestCase):
    """dcmail prepare: what crashmail's SCAN needs, done to d_echo's exports and to nothing else."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.area = os.path.join(self.tmp.name, "area")
        os.makedirs(self.area)
        self.prefs = os.path.join(self.tmp.name, "crashmail.prefs")
        write_prefs(self.prefs, os.path.join(self.tmp.name, "ftn"), [("FIDO.CHAT", self.area)])
        self.settings = os.path.join(self.tmp.name, "dcmail.cfg")

    def tearDown(self):
        self.tmp.cleanup()

    def dcmail(self, *args, **settings):
        write_settings(self.settings, self.prefs, **settings)
        env = dict(os.environ, DCMAIL_SETTINGS=self.settings)
        return subprocess.run([DCMAIL, *args], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)

    def test_only_unsent_d_echo_exports_are_renamed_and_ended(self):
        ready = exported(b"made ready before")[:-1] + b"\r\0"
        untouched = {
            "1.MSG": exported(b"place holder"),
            "3.MSG": exported(b"sent already", attribute=LOCAL | SENT),
            "4.MSG": stored_message("Other", "All", "Not ours", text=b"written elsewhere\r\0", attribute=LOCAL),
            "5.msg": exported(b"lower case already"),
            "7.MSG": exported(b"not local", attribute=0),
            "NOTES.TXT": b"notes\r\n",
        }
        for name, data in untouched.items():
            write_stored(self.area, 0, data, name=name)
        write_stored(self.area, 2, exported(b"First line\r\nlast line"))
        write_stored(self.area, 6, ready)

        result = self.dcmail("prepare", ORIGIN_AREAS="FIDO.*")
        self.assertEqual(result.returncode, 0, result.stderr)
        expected = dict(untouched)
        files = listing(self.area)
        first = serial_of(files.get("2.msg", b""))
        expected["2.msg"] = with_msgid(exported(b"First line\r\nlast line")[:-1]
                                       + b"\r--- D_Echo 1.90\r * Origin: Harbor BBS (2:250/12)\r\0", first)
        expected["6.msg"] = with_msgid(ready, first + 1)
        self.assertEqual(files, expected)

        again = self.dcmail("prepare", ORIGIN_AREAS="FIDO.*")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(listing(self.area), expected)

    def test_tear_and_origin_lines_as_set(self):
        body = exported(b"last line")[:-1]
        long_text = "A very long origin text that goes on and on past the width of any screen line"
        cases = [
            ({}, b"\r--- D_Echo 1.90\r * Origin: Harbor BBS (2:250/12)\r\0"),
            ({"ORIGIN_AREAS": "LOCAL.* FIDO.CHAT"}, b"\r--- D_Echo 1.90\r * Origin: Harbor BBS (2:250/12)\r\0"),
            ({"ORIGIN_AREAS": "FIDO.TECH"}, b"\r\0"),
            ({"TEARLINE": "", "ORIGIN": ""}, b"\r\0"),
            ({"TEARLINE": "", "ADDRESS": "1:2/3.4"}, b"\r * Origin: Harbor BBS (1:2/3.4)\r\0"),
            ({"TEARLINE": "---", "ORIGIN": long_text},
             b"\r---\r * Origin: " + long_text[:79 - 14 - len("2:250/12")].encode() + b" (2:250/12)\r\0"),
        ]
        for settings, tail in cases:
            with self.subTest(settings=settings):
                for name in os.listdir(self.area):
                    os.remove(os.path.join(self.area, name))
                write_stored(self.area, 9, exported(b"last line"))
                result = self.dcmail("prepare", **settings)
                self.assertEqual(result.returncode, 0, result.stderr)
                files = listing(self.area)
                address = settings.get("ADDRESS", "2:250/12").encode()
                self.assertEqual(files, {"9.msg": with_msgid(body + tail, serial_of_any(files["9.msg"]), address)})
                origin = tail.split(b"\r")[-2]
                self.assertLessEqual(len(origin), 79)

    def test_bad_settings_are_reported_and_change_nothing(self):
        write_stored(self.area, 2, exported(b"waiting"))
        before = listing(self.area)
        highwater = os.path.join(self.tmp.name, "highwater.prefs")
        with open(self.prefs) as f, open(highwater, "w") as out:
            out.write(f.read() + "  msg_highwater\n")
        cases = [
            ({"PREFS": os.path.join(self.tmp.name, "missing.prefs")}, "missing.prefs cannot be read"),
            ({"PREFS": ""}, "PREFS (the crashmail prefs file) is not set"),
            ({"TEARLINE": "D_Echo"}, "TEARLINE must begin with ---"),
            ({"PREFS": highwater}, "MSG_HIGHWATER is set in %s" % highwater),
        ]
        for settings, report in cases:
            for command in ("toss", "scan"):
                with self.subTest(settings=settings, command=command):
                    result = self.dcmail(command, **settings)
                    self.assertEqual(result.returncode, 2)
                    self.assertIn(report, result.stderr.decode())
                    self.assertEqual(listing(self.area), before)
        os.remove(self.settings)
        result = subprocess.run([DCMAIL, "scan"], env=dict(os.environ, DCMAIL_SETTINGS=self.settings),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertIn("dcmail.cfg cannot be read", result.stderr.decode())
        self.assertEqual(listing(self.area), before)

    def test_version_help_and_a_wrong_command(self):
        cases = [(["--version"], 0, b"dcmail 1.90\n", b""), (["--help"], 0, None, b""),
                 (["tosss"], 2, b"", b"   *** dcmail: unknown command tosss (dcmail --help lists them)\n"),
                 ([], 2, b"", b"   *** dcmail: no command given (dcmail --help lists them)\n")]
        for args, status, out, err in cases:
            with self.subTest(args=args):
                result = subprocess.run([DCMAIL, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                                        env=dict(os.environ, DCMAIL_SETTINGS=self.settings))
                self.assertEqual((result.returncode, result.stderr), (status, err))
                if out is None:
                    self.assertIn(b"dcmail toss", result.stdout)
                    self.assertIn(b"dcmail scan", result.stdout)
                else:
                    self.assertEqual(result.stdout, out)

    def test_crashmail_missing_or_failing_ends_with_a_report_and_a_status(self):
        write_stored(self.area, 2, exported(b"waiting"))
        before = listing(self.area)
        cases = [
            ({"CRASHMAIL": os.path.join(self.tmp.name, "no-crashmail")}, 2, "crashmail program %s not found"
             % os.path.join(self.tmp.name, "no-crashmail")),
            ({"CRASHMAIL": "/bin/false"}, 1, "crashmail %%s ended with status 1 (/bin/false, prefs %s)" % self.prefs),
        ]
        for settings, status, report in cases:
            for command in ("toss", "scan"):
                with self.subTest(settings=settings, command=command):
                    result = self.dcmail(command, **settings)
                    self.assertEqual(result.returncode, status)
                    lines = result.stderr.decode().splitlines()
                    self.assertEqual(len(lines), 1, lines)
                    self.assertIn(report.replace("%s", command.upper()), lines[0])
        # a failing crashmail after the exports were made ready: they wait for the next scan
        self.assertEqual(list(listing(self.area)), ["2.msg"])
        self.assertNotEqual(before, listing(self.area))

    def test_msgid_serials_grow_across_runs_and_a_msgid_is_kept(self):
        own = b"\r\n\x01PID: D_ECHO 1.90\r\n\x01MSGID: 1:1/1 12345678\r\nkept id \0"
        write_stored(self.area, 3, stored_message("Dee Dunn", "All", "Hi", text=own, orig_net=250, orig_node=12,
                                                  attribute=LOCAL))
        serials = []
        for number in (4, 5, 6):
            write_stored(self.area, number, exported(b"message %d" % number))
            result = self.dcmail("prepare", TEARLINE="", ORIGIN="")
            self.assertEqual(result.returncode, 0, result.stderr)
            serials.append(serial_of(listing(self.area)["%d.msg" % number]))
        self.assertEqual(listing(self.area)["3.msg"], stored_message(
            "Dee Dunn", "All", "Hi", text=own[:-1] + b"\r\0", orig_net=250, orig_node=12, attribute=LOCAL))
        self.assertEqual(serials, sorted(set(serials)))
        with open(os.path.join(self.tmp.name, "dcmail.serial")) as f:
            self.assertEqual(f.read(), "%08x\n" % serials[-1])
        # the serial file is what keeps the serials apart: a damaged one stops dcmail
        with open(os.path.join(self.tmp.name, "dcmail.serial"), "w") as f:
            f.write("junk\n")
        write_stored(self.area, 7, exported(b"message 7"))
        result = self.dcmail("prepare")
        self.assertEqual(result.returncode, 1)
        self.assertIn("dcmail.serial is damaged", result.stderr.decode())
        self.assertIn("7.MSG", listing(self.area))


if __name__ == "__main__":
    unittest.main()
