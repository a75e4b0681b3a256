"""d_echo's frame: start sequence, banner, function words, options, listings, help and fatal ends."""
import os
import tempfile
import unittest

from dravelon import echo

BANNER = ("\nD_ECHO - Dravelon Echomail Interface \u00b7 Version 1.90\n"
          "   For use with the Dravelon BBS System.\n"
          "   Additional programming: the Dravelon maintainers, for Linux hosts.\n\n")
END = "\n   D_Echo exiting with errorlevel 0\n"
BAD = "\n   *** Incorrect parameters specified.\n   D_Echo exiting with errorlevel 2\n"
BAD_DESIGN = "\n   *** Incorrect parameters specified.\n   D_Echo exiting with errorlevel 0\n"
REFER = "   Refer to the documentation for more help.\n"

SYNTAX = ("   Syntax: D_ECHO [function] <?> <options>\n\n"
          "   For more help on functions, type  D_ECHO FUNCTIONS\n"
          "   For more help on options, type    D_ECHO OPTIONS\n\n" + REFER)
OPTIONS = ("   D_ECHO Options\n\n"
           "   -B : Use BIOS for video output instead of direct video writes\n"
           "   -S : Don't run pre/post-processor\n"
           "   -F : Run post-processor even if no mail is found.\n"
           "        Does not override \"-S\"\n"
           "   -L : Don't keep log file\n"
           "   -X : Ignore hi-water marks\n"
           "   -D : Delete \"Twits\"\n\n"
           "   All options must have either a \"-\" or \"/\" preceding them.\n"
           "   Options must always come after functions (SCAN, TOSS, etc.)\n\n" + REFER)
FUNCTIONS = ("   D_ECHO Functions\n\n"
             "   TOSS    : Toss inbound messages into message bases.\n"
             "   SCAN    : Scan bases for outbound messages.\n"
             "   PURGE   : Remove all messages in holding directories.\n"
             "   RESET   : Reset Hi-water marks to highest message.\n"
             "   ALL     : Combines TOSS, SCAN, PURGE, and RESET Functions.\n"
             "   OPTIONS : List D_ECHO Options\n\n"
             "   Use a \"?\" as a second parameter for more help\n"
             "   Example: D_ECHO TOSS ?\n")
HELP = {
    "toss": ["   TOSS function", "   Takes messages  stored in the message  directories  and",
             "   adds them to Dravelon's message base files (BRD & MIX).",
             "   This is done after D_ECHO runs your pre-processor which",
             "   unpacks  the  messages  from  their  compressed   form.",
             "   Certain control codes will be stripped,  and high ascii",
             "   will be stripped only  if the base if flagged to do so."],
    "SCAN": ["   SCAN function", "   Scans  the Dravelon  message files  (BRD & MIX)  for",
             "   \"unsent\"  messages,  and creates *.MSG files  in the",
             "   message directories (to be further processed by your",
             "   post-processor.  D_ECHO will then automatically  run", "   your post-processor."],
    "purge": ["   PURGE function", "   Removes  all *.MSG files from the message  directories",
              "   and  resets  the high-water  marks.   Make  sure  your",
              "   messages have already been scanned by your processors!"],
    "all": ["   ALL command", "   Performs the TOSS, SCAN, and PURGE functions in one",
            "   shot.  Make sure the network configuration is setup",
            "   with  the  commands  for your  pre/post-processors!",
            "   If a post-processing command is defined, it will be", "   run last."],
    "reset": ["   RESET function", "   Resets the high-water marks of  each  base  to the",
              "   highest message found  in the message directories.",
              "   This is automatically done  by TOSS, SCAN, & PURGE",
              "   and is not normally needed.  Use with care (you may", "   lose messages!)."],
    "options": ["   OPTIONS function", "   Use OPTIONS alone without a \"?\" to get a list of", "   options."],
}


class FrameTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.board = echo.echo_board(self.tmp.name, network={"log": "C:\\BBS\\ECHO.LOG"})

    def tearDown(self):
        self.tmp.cleanup()

    def run_echo(self, *args, **kw):
        result = self.board.run("d_echo", *args, **kw)
        return result.returncode, result.stdout.decode()

    def test_texts_word_for_word(self):
        cases = [((), SYNTAX + END), (("options",), OPTIONS + END), (("FUNCTIONS",), FUNCTIONS + END),
                 (("foo", "?"), END), (("functions", "/b"), FUNCTIONS + END)]
        for word, lines in HELP.items():
            help_text = lines[0] + "\n\n" + "\n".join(lines[1:]) + "\n\n" + REFER
            cases.append(((word, "?"), help_text + END))
        for args, expected in cases:
            with self.subTest(args):
                self.assertEqual(self.run_echo(*args), (0, BANNER + expected))
        self.assertFalse(os.path.exists(os.path.join(self.board.home, "ECHO.LOG")))

    def test_wrong_parameters_do_nothing_and_end_with_2(self):
        """An unknown word or option runs nothing, ends with 2 and says on standard error what was
        not understood; DRAVELON_ERRORLEVELS=design gives the board's own run and 0 back."""
        cases = [(("foo",), BAD, 'unknown function word "foo"'),
                 (("functions", "-q"), BAD, 'unknown option "-q"'),
                 (("ALL", "-Q"), BAD, 'unknown option "-Q"')]
        for args, expected, said in cases:
            with self.subTest(args):
                result = self.board.run("d_echo", *args)
                self.assertEqual((result.returncode, result.stdout.decode()), (2, BANNER + expected))
                lines = result.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(said, lines[0])
        design = dict(self.board.env(), DRAVELON_ERRORLEVELS="design")
        result = self.board.run("d_echo", "functions", "-q", env=design)
        self.assertEqual((result.returncode, result.stdout.decode()), (0, BANNER + FUNCTIONS + BAD_DESIGN))

    def test_function_word_comes_first(self):
        write = echo.write_stored
        write(self.board.mail("FCHAT"), 2, echo.stored_message("A", "B", "x", b"x\r"))
        status, out = self.run_echo("-x", "toss")
        self.assertEqual((status, out), (2, BANNER + BAD))
        self.assertEqual(echo.base_messages(self.board.path("MSGS"), "FCHAT"), [])
        status, out = self.run_echo("toss", "-x", "-l")
        self.assertEqual(status, 0)
        self.assertIn("   Inbound - [1] : Echo\n" + END, out)
        self.assertEqual(echo.read_high_water(self.board.mail("FCHAT")), (None, None), "-X writes no mark")
        self.assertFalse(os.path.exists(os.path.join(self.board.home, "ECHO.LOG")), "-L keeps no log")

    def test_options_with_d_loads_the_twit_file(self):
        status, out = self.run_echo("options", "-d")
        # The twit file that cannot be opened is a failure shown: errorlevel 1.
        self.assertEqual((status, out), (1, BANNER + "   *** Unable to open C:\\BBS\\DE_TWIT.DAT\n" + OPTIONS +
                                         END.replace("0", "1")))

    def test_missing_files_end_with_the_fatal_open_report(self):
        fatal = "\n   *** %s was not able to be opened.\n   D_Echo halting with errolevel 1\n"
        for name, path in [("MBOARDS.DAT", self.board.path("DATA", "MBOARDS.DAT")),
                           ("NETWORK.DAT", self.board.path("DATA", "NETWORK.DAT")),
                           ("DRAVELON.CFG", os.path.join(self.board.home, "DRAVELON.CFG"))]:
            with self.subTest(name):
                with open(path, "rb") as f:
                    saved = f.read()
                os.remove(path)
                self.assertEqual(self.run_echo("functions"), (1, BANNER + fatal % name))
                self.assertEqual(self.run_echo("toss", "?"), (1, BANNER + fatal % name))
                with open(path, "wb") as f:
                    f.write(saved)

    def test_configuration_found_through_dbbs(self):
        elsewhere = os.path.join(self.tmp.name, "elsewhere")
        os.makedirs(elsewhere)
        self.assertEqual(self.run_echo("functions", cwd=elsewhere), (0, BANNER + FUNCTIONS + END))
        env = self.board.env(DBBS=None)
        self.assertEqual(self.run_echo("functions", cwd=elsewhere, env=env)[0], 1)
        self.assertEqual(self.run_echo("functions", cwd=self.board.home, env=env), (0, BANNER + FUNCTIONS + END))

    def test_short_network_record_is_a_run_time_failure(self):
        with open(self.board.path("DATA", "NETWORK.DAT"), "r+b") as f:
            f.truncate(100)
        status, out = self.run_echo("scan")
        self.assertEqual((status, out), (1, BANNER + "\n   A critical run-time error has occured.  (#100)\n"
                                                    "   D_Echo halted with errorlevel 1.\n"))


if __name__ == "__main__":
    unittest.main()
