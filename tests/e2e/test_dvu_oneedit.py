"""dvu 1EDIT driven by scripted keys; the saved RUMOR.DAT is checked byte for byte."""
import os
import tempfile
import unittest

from dravelon.board import Board
from dravelon.oneliners import oneliner, read_rumors, write_rumors

RIGHT, LEFT, HOME, END = b"\x1b[C", b"\x1b[D", b"\x1b[H", b"\x1b[F"
INS, DEL = b"\x1b[2~", b"\x1b[3~"
CTRL_LEFT, CTRL_RIGHT, CTRL_END = b"\x1b[1;5D", b"\x1b[1;5C", b"\x1b[1;5F"
BACKSPACE, ESC, ENTER = b"\x7f", b"\x1b", b"\n"

# Bytes behind the length carry no meaning, but the editor keeps them where it does not write.
FIRST, SECOND, THIRD = (oneliner(t, fill=b"\xaa") for t in ("abc def.ghi", "|BSecond |wone", "Third"))


def overlay(record, text):
    """The record after an edit: the new length and characters, the bytes behind them as they were."""
    data = bytearray(record)
    data[0] = len(text)
    data[1:1 + len(text)] = text.encode("latin-1")
    return bytes(data)


class OneEditRun(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.board = Board(self.tmp.name)
        self.rumor = self.board.path("DATA", "RUMOR.DAT")

    def tearDown(self):
        self.tmp.cleanup()

    def edit(self, keys, records=(FIRST, SECOND, THIRD), status=0):
        if records is not None:
            write_rumors(self.board, records)
            os.utime(self.rumor, (1_000_000_000, 1_000_000_000))
        result = self.board.run("dvu", "1edit", input=keys)
        out = result.stdout.decode("utf-8", "replace")
        self.assertEqual(result.returncode, status, out)
        return [line.strip() for line in out.splitlines()]

    def saved(self):
        with open(self.rumor, "rb") as f:
            return f.read()

    def test_commands_save_the_whole_file(self):
        def edited_first(text):
            return overlay(FIRST, text)

        cases = [
            # keys, records saved
            (b"D", [SECOND, THIRD]),
            (b"[D", [FIRST, SECOND]),
            (b"]D", [FIRST, THIRD]),
            (b"]]]D", [SECOND, THIRD]),               # after the last comes the first
            (b"[[D", [FIRST, THIRD]),
            (b"G2\nD", [FIRST, THIRD]),
            (b"G3xy\nD", [FIRST, SECOND]),           # the leading number counts
            (b"G0\nD", [SECOND, THIRD]),
            (b"G-2\nD", [SECOND, THIRD]),
            (b"G4\nD", [SECOND, THIRD]),
            (b"G\nD", [SECOND, THIRD]),
            (HOME + b"2\nD", [FIRST, THIRD]),           # an extended key is its scan code: Home (71) is G
            (RIGHT + LEFT + b"D", [SECOND, THIRD]),    # M and K are no commands
            (b"DDD", []),
            (b"Anew one\n", [FIRST, SECOND, THIRD, oneliner("new one")]),
            (b"A\n", [FIRST, SECOND, THIRD, oneliner("")]),
            (b"aX\nd", [FIRST, SECOND, THIRD]),     # lower-case commands; Add then Delete still saves
            (b"Enew text\n", [overlay(FIRST, "new text"), SECOND, THIRD]),
            # field editor keys on "abc def.ghi"
            (b"E" + RIGHT + b"X\n", [edited_first("aXc def.ghi"), SECOND, THIRD]),
            (b"E" + INS + RIGHT + b"Y\n", [edited_first("aYbc def.ghi"), SECOND, THIRD]),
            (b"E" + DEL + b"\n", [edited_first("bc def.ghi"), SECOND, THIRD]),
            (b"E" + END + BACKSPACE + b"\n", [edited_first("abc def.gh"), SECOND, THIRD]),
            (b"E" + END + b"!\n", [edited_first("abc def.ghi!"), SECOND, THIRD]),
            (b"E" + END + CTRL_LEFT + b"Z\n", [edited_first("abc def.Zhi"), SECOND, THIRD]),
            (b"E" + CTRL_RIGHT + CTRL_END + b"\n", [edited_first("abc"), SECOND, THIRD]),
            (b"E" + END + HOME + b"Q\n", [edited_first("Qbc def.ghi"), SECOND, THIRD]),
            (b"E" + END + LEFT + LEFT + b"ZZ\n", [edited_first("abc def.gZZ"), SECOND, THIRD]),
            (b"E" + b"x" * 70 + b"\n", [edited_first("x" * 65), SECOND, THIRD]),
        ]
        for keys, expected in cases:
            with self.subTest(keys=keys):
                self.edit(keys + b"Q")
                self.assertEqual(self.saved(), b"".join(expected))

    def test_quitting_without_a_change_leaves_the_file_untouched(self):
        for keys in (b"Q", b"", b"]][G2\n", b"xyz\n"):
            with self.subTest(keys=keys):
                self.edit(keys)
                st = os.stat(self.rumor)
                self.assertEqual(self.saved(), FIRST + SECOND + THIRD)
                self.assertEqual(st.st_mtime, 1_000_000_000)

    def test_an_abandoned_edit_still_saves(self):
        write_rumors(self.board, [FIRST, SECOND, THIRD])
        before = os.stat(self.rumor).st_ino
        lines = self.edit(b"Echanged" + ESC, records=None)
        self.assertEqual(self.saved(), FIRST + SECOND + THIRD)
        self.assertNotEqual(os.stat(self.rumor).st_ino, before)   # written anew
        self.assertIn("Saving changes", lines)

    def test_screen_shows_status_and_oneliner_without_pipe_codes(self):
        lines = self.edit(b"]D")
        for text in ("1EDIT - Dravelon Oneliner Editor", "File loaded", "1 out of 3", "2 out of 3",
                     "Second one", "Deleted #2", "2 out of 2", "Saving changes"):
            self.assertIn(text, lines)
        lines = self.edit(b"[D", records=[oneliner("|%odd|"), FIRST, THIRD])
        self.assertIn("odd", lines)             # "|%" and a "|" at the end are not shown
        self.assertIn("Deleted #3", lines)

    def test_empty_list(self):
        lines = self.edit(b"[EDG1\n]", records=[])
        self.assertIn("0 out of 0", lines)
        self.assertNotIn("Deleted #0", lines)
        self.assertEqual(self.saved(), b"")
        self.assertEqual(os.stat(self.rumor).st_mtime, 1_000_000_000)
        self.edit(b"Ahello\n", records=[])
        self.assertEqual(self.saved(), oneliner("hello"))

    def test_long_files_are_loaded_and_saved_whole(self):
        many = [oneliner("line %d" % k, fill=b"\x11") for k in range(1, 951)]
        lines = self.edit(b"G950\nEfifty\n", records=many)
        self.assertIn("File loaded", lines)
        self.assertIn("950 out of 950", lines)
        self.assertEqual(read_rumors(self.board), many[:949] + [overlay(many[949], "fifty")])
        self.edit(b"Aone more\n", records=many[:900])
        self.assertEqual(read_rumors(self.board), many[:900] + [oneliner("one more")])

    def test_incomplete_last_record(self):
        tail = b"\x05parti"
        write_rumors(self.board, [FIRST, SECOND])
        with open(self.rumor, "ab") as f:
            f.write(tail)
        lines = self.edit(b"Q", records=None)
        self.assertIn("Incomplete last record not loaded", lines)
        self.assertEqual(self.saved(), FIRST + SECOND + tail)
        self.edit(b"]D", records=None)
        self.assertEqual(self.saved(), FIRST)   # the whole records are saved; the piece is not

    def test_missing_file_is_not_created(self):
        lines = self.edit(b"Q", records=None, status=1)
        self.assertIn("1EDIT: Error opening RUMOR.DAT", lines)
        self.assertFalse(os.path.exists(self.rumor))


if __name__ == "__main__":
    unittest.main()
