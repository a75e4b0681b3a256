"""The nightly log: `dvu MAINT` and `d_echo ALL` on the demo board, run as cron runs them."""
import collections
import os
import re
import subprocess
import tempfile
import unittest

from dravelon.board import build_dir
from mkboard import make_board

OPENING = re.compile(r"^(dvu MAINT|d_echo ALL) - \d{4}-\d\d-\d\d \d\d:\d\d:\d\d - board (/.*)$")
CLOSING = re.compile(r"^(dvu MAINT|d_echo ALL) - errorlevel 0 - \d+\.\d s$")


class NightlyLogTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.board = make_board(cls.tmp.name, scale="demo", log=lambda *a: None)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def log(self, program, word):
        result = self.board.run(program, word)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.log.decode("utf-8").splitlines()
        opening, closing = OPENING.match(lines[0]), CLOSING.match(lines[-1])
        self.assertTrue(opening, lines[0])
        self.assertEqual(opening.group(2), os.path.realpath(self.board.home))
        self.assertTrue(closing, lines[-1])
        self.assertNotIn("\x1b", result.log.decode("utf-8"))
        return lines

    def test_maint_log_is_short_and_holds_each_finished_piece_once(self):
        lines = self.log("dvu", "MAINT")
        self.assertLessEqual(len(lines), 80, "\n".join(lines))
        # Each counter once, in its last form; TOP's four tables once, whole, with no empty place.
        for keyword in ("ONETIME", "ZEROUSER", "NAMEFIX", "BDAY", "TOP"):
            counters = [line for line in lines if line.startswith(keyword + ": Reading User [")]
            self.assertEqual(len(counters), 1, (keyword, counters))
        self.assertEqual([line for line in lines if line.startswith("Top ")],
                         ["Top U/L                                 Top Posters",
                          "Top D/L                                 Top PCR"])
        places = [line for line in lines if re.match(r"^[1-5]\.  ", line)]
        self.assertEqual([line[:2] for line in places], ["1.", "2.", "3.", "4.", "5."] * 2)
        self.assertTrue(all(re.match(r"^[1-5]\.  \S.*\d+k +[1-5]\.  \S.*\d+%?$", line) for line in places), places)
        self.assertFalse([line for line in lines if "Nobody" in line])
        # Each deletion once, the count found before the list and the count deleted after it.
        found = lines.index(next(line for line in lines if re.match(r"^DELEMAIL: \d+ piece\(s\) of mail found\.$", line)))
        deleted = [k for k, line in enumerate(lines) if line.startswith("* Deleting #")]
        total = next(line for line in lines if line.startswith("DELEMAIL: Deleted "))
        self.assertEqual(len(deleted), int(re.search(r"\d+", total).group(0)))
        self.assertTrue(found < deleted[0] and deleted[-1] < lines.index(total))
        self.assertEqual(len(set(lines[k] for k in deleted)), len(deleted))
        # Nothing else twice but the countdowns and the banner that the menu window shows anew.
        repeated = {line for line, n in collections.Counter(lines).items() if n > 1 and line}
        self.assertLessEqual(repeated, {"Pausing [4]", lines[2]}, repeated)

    def test_all_log_gives_one_line_per_board_and_step(self):
        lines = self.log("d_echo", "ALL")
        self.assertLessEqual(len(lines), 40, "\n".join(lines))
        steps = ["   Scanning for inbound messages . . .", "   Scanning for outbound messages . . .",
                 "   Purging old messages & resetting 1.MSG . . .", "   Resetting HiWater marks . . ."]
        ends = [r"^   Inbound - \[\d+\] : Echo$", r"^   Outbound - \[\d+\] : Echo$",
                r"^   Resetting HiWater marks", r"^   Running post-processing command"]
        for step, end in zip(steps, ends):
            start = lines.index(step) + 1
            stop = next(k for k in range(start, len(lines)) if re.match(end, lines[k]))
            boards = [re.match(r"^   (\S.*? #\d+)", line).group(1) for line in lines[start:stop]]
            self.assertEqual(boards, ["Fido Chat #1", "Tech Echo #3"], (step, lines[start:stop]))
        tossed = [line for line in lines if line.startswith("   Fido Chat #1 - Message: ")]
        self.assertEqual(len(tossed), 1)
        self.assertRegex(tossed[0], r"Message: \d+$")

    def test_a_run_given_up_at_the_busy_flag_still_closes_its_log(self):
        flag = os.path.join(self.board.home, "BUSY.FLG")
        open(flag, "w").close()
        try:
            for program, word in (("dvu", "ZEROUSER"), ("d_echo", "TOSS")):
                env = self.board.env(DRAVELON_BUSY_FLAG="C:\\BBS\\BUSY.FLG", DRAVELON_BUSY_WAIT="0")
                result = self.board.run(program, word, env=env)
                self.assertEqual(result.returncode, 1, result.stderr)
                lines = result.log.decode("utf-8").splitlines()
                self.assertRegex(lines[-1], r"^%s %s - errorlevel 1 - \d+\.\d s$" % (program, word), lines)
                self.assertEqual(len([line for line in lines if " - errorlevel " in line]), 1, lines)
                # A log taking both streams gives the report before the closing line.
                both = subprocess.run([os.path.join(build_dir(), program), word], stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, cwd=self.board.home,
                                      env=env).stdout
                last = both.decode("utf-8").splitlines()[-2:]
                self.assertTrue(last[0].startswith(program + ": The board stayed busy"), last)
        finally:
            os.remove(flag)


if __name__ == "__main__":
    unittest.main()
