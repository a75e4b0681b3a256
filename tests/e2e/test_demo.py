"""make demo: the demo runs every program on its board and its report agrees with the board's files."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from dravelon.board import build_dir
from dravelon.echo import base_messages
from dravelon.messages import DELETED, ECHOED
from dravelon.users import USER_SIZE

SOURCE = os.environ.get("DRAVELON_SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))
DEMO = os.path.join(SOURCE, "tools", "demo.py")


def count(pattern, report):
    match = re.search(pattern, report)
    if match is None:
        raise AssertionError("%r not in the report:\n%s" % (pattern, report))
    return int(match.group(1))


class DemoTest(unittest.TestCase):
    def run_demo(self, *extra):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        directory = os.path.join(tmp.name, "demo")
        result = subprocess.run([sys.executable, DEMO, "--build", build_dir(), "--dir", directory, *extra],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
        report = result.stdout.decode("utf-8", "replace")
        self.assertEqual(result.returncode, 0, report)
        self.assertNotIn("report failed", report)
        self.assertNotIn("skipped", report)
        return report, os.path.join(directory, "BBS")

    def check_board(self, report, home):
        for program in ("torvanic ACTIONS.TXT", "dvu maint", "d_echo all"):
            self.assertIn("== %s: errorlevel 0" % program, report)
        self.assertIn("dvcheck left every file as it was", report)
        with open(os.path.join(home, "DATA", "USERS.DAT"), "rb") as f:
            users = f.read()
        purged = sum(1 for k in range(1, len(users) // USER_SIZE)
                     if users[k * USER_SIZE:k * USER_SIZE + 12] == b"\x0bPURGED USER")
        marked = count(r"(\d+) one-time caller\(s\) marked deleted", report)
        already = count(r"(\d+) account\(s\) already marked deleted", report)
        self.assertGreater(marked, 0)
        self.assertEqual(marked + already, purged)

        flagged = count(r"EMAIL \(DELEMAIL\): (\d+) of", report)
        email = base_messages(os.path.join(home, "MSGS"), "EMAIL")
        self.assertGreater(flagged, 0)
        # the generator flags a few messages deleted itself; the report counts only the new ones
        self.assertLessEqual(flagged, sum(1 for m in email if m["index"][21] & DELETED))

        self.assertRegex(report, r"GENERAL\.DIR +40 files, \d+ moved")
        self.assertIn("Bulletin TOPXFER.ANS", report)
        self.assertNotIn("\x1b", report)
        self.assertRegex(report, r"\| +Today's Birthdays for \d\d/\d\d/\d\d")

        tossed = {base: count(r"Echo board %s[^\n]*\n +(\d+) message\(s\) tossed in" % base, report)
                  for base in ("FCHAT", "TECH")}
        for base, before in (("FCHAT", 1), ("TECH", 2)):
            messages = base_messages(os.path.join(home, "MSGS"), base)
            self.assertEqual(len(messages), before + tossed[base], base)
            self.assertTrue(all(m["index"][21] & ECHOED for m in messages), base)
        return tossed

    def test_report_without_crashmail_matches_the_files(self):
        report, home = self.run_demo("--no-crashmail")
        self.assertEqual(self.check_board(report, home), {"FCHAT": 6, "TECH": 0})

    @unittest.skipUnless(shutil.which("crashmail") and os.path.exists(os.path.join(build_dir(), "dcmail")),
                         "crashmail or the built dcmail is not there")
    def test_incoming_packet_tossed_and_board_mail_packed_by_crashmail(self):
        report, home = self.run_demo()
        self.assertIn("crashmail: the incoming packet was tossed; 1 packet(s) packed", report)
        self.assertEqual(self.check_board(report, home), {"FCHAT": 8, "TECH": 1})
        self.assertEqual(len(re.findall(r"\.pkt  AREA:FIDO\.(CHAT|TECH): From:", report)), 3, report)


if __name__ == "__main__":
    unittest.main()
