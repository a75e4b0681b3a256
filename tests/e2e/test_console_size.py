"""What reaches a terminal that cannot show the screen: one too small gets a notice until it is
large enough; TERM unset, "dumb" or unknown gets the plain transcript."""
import os
import shlex
import shutil
import tempfile
import unittest

from dravelon.board import Board, build_dir
from test_console_terminal import Tmux

DVU = os.path.join(build_dir(), "dvu")
NOTICE = "Please make this terminal at least 80 x 25 (it is 60 x 20)."


@unittest.skipUnless(os.path.exists(DVU), "dvu is not built")
class TermTest(unittest.TestCase):
    def test_a_terminal_the_renderer_does_not_know_gets_the_transcript(self):
        with tempfile.TemporaryDirectory() as tmp:
            board = Board(tmp)
            for term, transcript in ((None, True), ("dumb", True), ("no-such-terminal", True),
                                     ("xterm-256color", False)):
                env = board.env(TERM=term) if term else board.env(TERM=None)
                out, _ = board.run_on_pty("dvu", "ONETIME", env=env)
                self.assertEqual(b"\x1b[" not in out, transcript, (term, out))
                self.assertEqual(out.startswith(b"dvu ONETIME - "), transcript, (term, out))


@unittest.skipUnless(os.path.exists(DVU) and shutil.which("tmux"), "dvu or tmux missing")
class SmallTerminalTest(unittest.TestCase):
    def test_the_notice_stands_in_place_of_the_menu_until_the_terminal_is_large_enough(self):
        with tempfile.TemporaryDirectory() as tmp:
            board = Board(tmp)
            pane = Tmux()
            self.addCleanup(pane.close)
            pane.wait_for("$")
            pane.tmux("resize-window", "-x", "60", "-y", "20")
            pane.type("cd %s && DRAVELON_DRIVE_C=%s DBBS='C:\\BBS' %s" % (
                shlex.quote(board.home), shlex.quote(board.root), shlex.quote(DVU)))
            shown = pane.wait_for(NOTICE)
            self.assertNotIn("Quit", shown)
            self.assertEqual([line for line in shown.splitlines() if line.strip()], [NOTICE])
            pane.tmux("resize-window", "-x", "80", "-y", "25")
            shown = pane.wait_for("Quit")
            self.assertNotIn("Please make", shown)
            self.assertIn("Dravelon  Utilities", shown)
            pane.keys("q")
            pane.wait_for("exiting with errorlevel 0")


if __name__ == "__main__":
    unittest.main()
