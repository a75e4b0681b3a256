#!/usr/bin/python3
"""Makes the pictures of docs/images/ again from the built programs: render-docs.py [--build DIR].

dvu runs on a generated board in an 80 x 25 tmux pane; each screen is taken with capture-pane -e,
turned from its UTF-8 text and colour sequences into a CP437 ANSI file (one byte a cell, 80 cells a
row) and drawn with ansilove. The bulletins that BDAY and TOP write are ANSI files already and are
drawn as they are. Needs tmux, ansilove and faketime; the date is fixed so the pictures stay put.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TOOLS)
sys.path.insert(0, TOOLS)

from dravelon import faketime  # noqa: E402
from dravelon.board import Board  # noqa: E402

DATE = "2026-12-21 12:00:00"
MENU = "Dravelon  Utilities    \u2502"   # the menu's title box, not shown by any function window
COLUMNS, ROWS = 80, 25
SGR = re.compile(r"\x1b\[([0-9;]*)m")
# SGR colour numbers (30-37, 40-47) in the order red, green ... are the PC's colours in another order.
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]


class Cell:
    __slots__ = ("char", "fg", "bg")

    def __init__(self, char=" ", fg=7, bg=0):
        self.char, self.fg, self.bg = char, fg, bg


class Pen:
    """The colour state of a capture: PC colour numbers 0-15, as the program chose them."""

    def __init__(self):
        self.reset()

    def reset(self):
        self.fg, self.bg, self.bold, self.blink, self.reverse = 7, 0, False, False, False

    def apply(self, params):
        codes = [int(p) if p else 0 for p in params.split(";")] if params else [0]
        k = 0
        while k < len(codes):
            c = codes[k]
            if c == 0:
                self.reset()
            elif c == 1:
                self.bold = True
            elif c == 22:
                self.bold = False
            elif c == 5:
                self.blink = True
            elif c == 25:
                self.blink = False
            elif c == 7:
                self.reverse = True
            elif c == 27:
                self.reverse = False
            elif 30 <= c <= 37:
                self.fg = ANSI_TO_PC[c - 30]
            elif c == 39:
                self.fg = 7
            elif 40 <= c <= 47:
                self.bg = ANSI_TO_PC[c - 40]
            elif c == 49:
                self.bg = 0
            elif 90 <= c <= 97:
                self.fg = ANSI_TO_PC[c - 90] + 8
            elif 100 <= c <= 107:
                self.bg = ANSI_TO_PC[c - 100] + 8
            elif c in (38, 48) and k + 2 < len(codes) and codes[k + 1] == 5:
                n = codes[k + 2]
                colour = (ANSI_TO_PC[n % 8] + (8 if n >= 8 else 0)) if n < 16 else 7
                if c == 38:
                    self.fg = colour
                else:
                    self.bg = colour
                k += 2
            k += 1

    def colours(self):
        fg = self.fg + (8 if self.bold and self.fg < 8 else 0)
        bg = self.bg
        if self.reverse:
            fg, bg = bg, fg
        return fg, bg


def parse_capture(data):
    """The 80 x 25 cells of a tmux capture-pane -e -p -N text."""
    pen = Pen()
    rows = []
    for line in data.split("\n")[:ROWS]:
        row, pos = [], 0
        for match in SGR.finditer(line):
            row += [Cell(ch, *pen.colours()) for ch in line[pos:match.start()]]
            pen.apply(match.group(1))
            pos = match.end()
        row += [Cell(ch, *pen.colours()) for ch in line[pos:]]
        row = row[:COLUMNS] + [Cell(" ", *pen.colours()) for _ in range(COLUMNS - len(row))]
        rows.append(row)
    while len(rows) < ROWS:
        rows.append([Cell() for _ in range(COLUMNS)])
    return rows


def cp437(char):
    try:
        return char.encode("cp437")
    except UnicodeEncodeError:
        return b"?"


def to_ansi(rows):
    """A CP437 ANSI file of the cells: 80 cells a row and no line ends (ansilove wraps at 80), a colour
    sequence wherever the colours change; bright backgrounds as iCE colours (the blink bit)."""
    out, current = bytearray(), None
    for row in rows:
        for cell in row:
            if (cell.fg, cell.bg) != current:
                codes = ["0"] + (["1"] if cell.fg >= 8 else []) + (["5"] if cell.bg >= 8 else [])
                codes += ["3%d" % ANSI_TO_PC.index(cell.fg % 8), "4%d" % ANSI_TO_PC.index(cell.bg % 8)]
                out += ("\x1b[%sm" % ";".join(codes)).encode()
                current = (cell.fg, cell.bg)
            out += cp437(cell.char)
    return bytes(out)


def ansilove(source, target, ice=False):
    cmd = ["ansilove", "-q", "-b", "9", "-R", "2", "-c", str(COLUMNS)] + (["-i"] if ice else []) + ["-o", target, source]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


class Pane:
    """A program in an 80 x 25 pane of a tmux server of its own (its own socket)."""

    count = 0

    def __init__(self, command, env, cwd):
        Pane.count += 1
        self.socket = "dravelon-docs-%d-%d" % (os.getpid(), Pane.count)
        args = ["new-session", "-d", "-x", str(COLUMNS), "-y", str(ROWS), "-c", cwd]
        for key, value in env.items():
            args += ["-e", "%s=%s" % (key, value)]
        # no status line takes a row of the 25; a program that ends is followed by a wait, so its
        # last screen stays in the pane as it left it
        self.tmux("start-server", ";", "set-option", "-g", "status", "off", ";", *args, command + "; sleep 60")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args], check=True,
                              stdout=subprocess.PIPE).stdout.decode("utf-8", "replace")

    def capture(self):
        return self.tmux("capture-pane", "-e", "-p", "-N")

    def wait_for(self, text, timeout=10):
        """The capture once text shows and the screen has stood still for a moment."""
        deadline, last = time.time() + timeout, None
        while time.time() < deadline:
            screen = self.capture()
            if text in SGR.sub("", screen) and screen == last:
                return screen
            last = screen
            time.sleep(0.3)
        raise RuntimeError("the pane did not show %r:\n%s" % (text, SGR.sub("", last or "")))

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], stderr=subprocess.DEVNULL)


def picture(screen, target, scratch, crop=False):
    """Draws a capture; crop leaves out the empty rows below the last line of a program's output."""
    rows = parse_capture(screen)
    while crop and len(rows) > 1 and all(c.char == " " and c.bg == 0 for c in rows[-1] + rows[-2]):
        rows.pop()
    source = os.path.join(scratch, os.path.basename(target) + ".ans")
    with open(source, "wb") as f:
        f.write(to_ansi(rows))
    ansilove(source, target, ice=any(cell.bg >= 8 for row in rows for cell in row))
    print("wrote", os.path.relpath(target, ROOT))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "images"))
    args = parser.parse_args(argv)
    for tool in ("tmux", "ansilove"):
        if not shutil.which(tool):
            sys.exit("render-docs: %s is not installed" % tool)
    if not faketime.library():
        sys.exit("render-docs: libfaketime is not installed (Debian's faketime package)")
    build, out = os.path.abspath(args.build), os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        # the board is generated on the same fixed day, so today's birthdays are the same each time
        root = os.path.join(scratch, "board")
        subprocess.run([sys.executable, os.path.join(TOOLS, "mkboard.py"), root], check=True,
                       stdout=subprocess.DEVNULL, env=faketime.environment(os.environ, DATE))
        board = Board(root, write_config=False)
        os.environ["DRAVELON_BUILD_DIR"] = build
        env = {"DRAVELON_DRIVE_C": board.root, "DBBS": "C:\\BBS", "TERM": "xterm"}
        fake = faketime.shell_prefix(DATE)

        pane = Pane(fake + os.path.join(build, "dvu"), env, board.home)
        try:
            picture(pane.wait_for(MENU), os.path.join(out, "dvu-menu.png"), scratch)
            pane.keys("Down", "Enter")   # the oneliner editor, the menu's second line
            picture(pane.wait_for("out of"), os.path.join(out, "dvu-oneliner-editor.png"), scratch)
            pane.keys("Q")
            pane.wait_for(MENU)
            pane.keys("Up", "Enter")     # the file base sorter (the highlight stayed on the editor)
            picture(pane.wait_for("Pausing"), os.path.join(out, "dvu-fsort.png"), scratch)
        finally:
            pane.close()

        # The line programs: their output from the top of the pane, cropped.
        for command, last_text, target in (("d_echo all", "exiting with errorlevel", "d_echo-all.png"),
                                           ("torvanic ACTIONS.TXT", "Actions:", "torvanic.png")):
            pane = Pane(fake + os.path.join(build, command), env, board.home)
            try:
                picture(pane.wait_for(last_text), os.path.join(out, target), scratch, crop=True)
            finally:
                pane.close()

        made = board.run("dvu", "bday", "top", faketime=DATE)
        if made.returncode != 0:
            sys.exit("render-docs: dvu bday top ended with errorlevel %d" % made.returncode)
        for name, target in (("BDAY.ANS", "bulletin-bday.png"), ("TOPXFER.ANS", "bulletin-topxfer.png"),
                             ("TOPPOST.ANS", "bulletin-toppost.png")):
            ansilove(board.path("TEXT", name), os.path.join(out, target))
            print("wrote", os.path.relpath(os.path.join(out, target), ROOT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
