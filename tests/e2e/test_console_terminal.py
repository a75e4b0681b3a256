"""The console on real terminals: screens checked cell by cell in a terminal emulator, and the
user's terminal (screen, scrollback, settings) as it was after the program, under tmux."""
import os
import shutil
import signal
import subprocess
import tempfile
import unittest

import pyte

from dravelon.board import build_dir
from shell_pane import Tmux

DEMO = os.path.join(build_dir(), "tests", "console_demo")

# The PC glyphs of the control bytes and DEL; the upper half is the standard code page 437.
LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
COLOUR_NAMES = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]


def glyph(byte):
    if byte < 0x20:
        return LOW_GLYPHS[byte]
    if byte == 0x7F:
        return "⌂"
    return bytes([byte]).decode("cp437")


class BlinkScreen(pyte.Screen):
    """pyte keeps no blink attribute: blink on and off (SGR 5 and 25) are kept in the
    strikethrough flag instead, which the console never sends."""

    def select_graphic_rendition(self, *attrs, **kwargs):
        attrs = [9 if a == 5 else 29 if a == 25 else a for a in attrs]
        super().select_graphic_rendition(*attrs, **kwargs)


def read_dump(path):
    with open(path) as f:
        lines = f.read().splitlines()
    cells = [[tuple(int(part, 16) for part in cell.split(":")) for cell in line.split(" ")] for line in lines[:25]]
    column, row, visible = (int(n) for n in lines[25].split())
    return cells, (column, row, visible == 1)


@unittest.skipUnless(os.path.exists(DEMO), "console_demo is not built")
class EmulatorTest(unittest.TestCase):
    def test_screens_match_the_text_screen_cell_by_cell(self):
        with tempfile.TemporaryDirectory() as tmp:
            for count in (1, 2, 3):
                dump = os.path.join(tmp, "dump%d" % count)
                out = subprocess.run([DEMO, "screens", str(count), dump], check=True, capture_output=True).stdout
                screen = BlinkScreen(80, 25)
                pyte.ByteStream(screen).feed(out)
                cells, (column, row, visible) = read_dump(dump)
                for y in range(25):
                    for x in range(80):
                        character, attribute = cells[y][x]
                        got = screen.buffer[y][x]
                        where = "screen %d, column %d, row %d" % (count, x + 1, y + 1)
                        self.assertEqual(got.data, glyph(character), where)
                        self.assertEqual(got.fg, COLOUR_NAMES[attribute & 7], where)
                        self.assertEqual(got.bold, bool(attribute & 8), where)
                        self.assertEqual(got.bg, COLOUR_NAMES[(attribute >> 4) & 7], where)
                        self.assertEqual(got.strikethrough, bool(attribute & 0x80), where)
                self.assertEqual(screen.cursor.hidden, not visible, "screen %d" % count)
                if visible:
                    self.assertEqual((screen.cursor.x + 1, screen.cursor.y + 1), (column, row), "screen %d" % count)

    def test_later_screens_send_only_what_changed(self):
        with tempfile.TemporaryDirectory() as tmp:
            sizes = [len(subprocess.run([DEMO, "screens", str(n), os.path.join(tmp, "d")], check=True,
                                        capture_output=True).stdout) for n in (1, 3)]
        self.assertLess(sizes[1] - sizes[0], 1500)   # screen 2 redraws a window, screen 3 a few cells


@unittest.skipUnless(os.path.exists(DEMO), "console_demo is not built")
class TranscriptTest(unittest.TestCase):
    def test_a_reader_that_goes_away_does_not_cut_the_run_short(self):
        demo = subprocess.Popen([DEMO, "lines", "200000"], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.assertEqual(demo.stdout.readline(), b"line 1\n")
        demo.stdout.close()
        self.assertEqual(demo.wait(timeout=60), 0)


@unittest.skipUnless(os.path.exists(DEMO) and shutil.which("tmux"), "console_demo or tmux missing")
class TmuxTest(unittest.TestCase):
    def setUp(self):
        self.pane = Tmux()
        self.addCleanup(self.pane.close)
        self.pane.wait_for_prompt()

    def test_users_screen_and_scrollback_come_back_after_the_alternate_screen(self):
        self.pane.type("seq 1 40; echo marker-line")
        self.pane.wait_for_line("marker-line")
        self.pane.type(DEMO + " alternate")
        inside = self.pane.wait_for("inside the alternate screen: press a key")
        self.assertNotIn("marker-line", inside)
        self.pane.keys("x")
        after = self.pane.wait_for_line("after the alternate screen")
        self.assertNotIn("inside the alternate screen", after)
        lines = after.splitlines()
        at = lines.index("marker-line")
        self.assertEqual(lines[at + 1:at + 4], ["$ " + DEMO + " alternate", "before the alternate screen",
                                                "after the alternate screen"])
        history = self.pane.history()
        self.assertIn("\n1\n2\n3\n", history)
        self.assertNotIn("inside the alternate screen", history)

    def test_full_screen_is_drawn_anew_after_the_terminal_changed_its_size(self):
        self.pane.type(DEMO + " alternate")
        self.pane.wait_for("inside the alternate screen")
        # Shrunk to 20 columns the pane keeps only the start of each row: the line of text is
        # gone until the program draws it again.
        self.pane.tmux("resize-window", "-x", "20", "-y", "2")
        self.pane.wait_until(lambda lines: not any("inside" in line for line in lines), "the cut screen")
        self.pane.tmux("resize-window", "-x", "80", "-y", "25")
        text = " " * 9 + "inside the alternate screen: press a key"
        self.pane.wait_until(lambda lines: len(lines) > 4 and lines[4] == text, "the screen drawn again")
        self.pane.keys("x")
        self.pane.wait_for_line("after the alternate screen")

    def test_terminal_keys_become_pc_keys(self):
        self.pane.type(DEMO + " keys")
        self.pane.wait_for_line("ready")
        for names in (["Up"], ["Down"], ["Left"], ["Right"], ["Home"], ["End"], ["IC"], ["DC"], ["C-Left"],
                      ["C-Right"], ["C-End"], ["Enter"], ["C-j"], ["BSpace"], ["a"]):
            self.pane.keys(*names)
        self.pane.keys("Escape")
        # A lone Esc is taken once no other byte follows it in time: é only after it was shown,
        # or its bytes would be read as the rest of an escape sequence.
        self.pane.wait_for_line("27 0")
        self.pane.tmux("send-keys", "-l", "é")
        self.pane.keys("q")
        shown = self.pane.wait_for_line("done")
        lines = shown.splitlines()
        start = lines.index("ready") + 1
        self.assertEqual(lines[start:lines.index("done")],
                         ["0 72", "0 80", "0 75", "0 77", "0 71", "0 79", "0 82", "0 83", "0 115", "0 116",
                          "0 117", "13 0", "10 0", "8 0", "97 0", "27 0", "130 0", "113 0"])

    def test_signals_restore_the_terminal_and_end_with_128_plus_the_signal(self):
        before = self.pane.stty()
        for signal_name, status in (("TERM", 143), ("INT", 130), ("HUP", 129)):
            # Ctrl+C also ends the rest of the shell's command line (the program dies by the
            # signal), so the status is asked for on a line of its own.
            self.pane.type(DEMO + " wait" + ("" if signal_name == "INT" else "; echo status=$?"))
            pid = int(self.pane.wait_for_match(r"ready, process (\d+)").group(1))
            self.pane.wait_for_stty(lambda now: now != before, "raw, while the program waits for a key")
            if signal_name == "INT":
                self.pane.keys("C-c")
                # the status line is typed once the program has given the terminal back, so that
                # it cannot be read as keys by the program
                self.pane.wait_for_stty(lambda now: now == before, "as before")
                self.pane.type("echo status=$?")
            else:
                os.kill(pid, getattr(signal, "SIG" + signal_name))
            self.pane.wait_for_line("status=%d" % status)
            self.assertEqual(self.pane.stty(), before, signal_name)
            self.pane.clear()

    def test_terminal_comes_back_at_an_exit_and_after_a_failure_nobody_caught(self):
        before = self.pane.stty()
        for mode, status in (("exit", 3), ("throw", 134)):
            self.pane.type(DEMO + " " + mode + "; echo status=$?")
            self.pane.wait_for_line("status=%d" % status)
            self.assertEqual(self.pane.stty(), before, mode)
            self.pane.clear()


if __name__ == "__main__":
    unittest.main()
