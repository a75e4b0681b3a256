"""d_echo TOSS of stored messages into one board and SCAN of unsent messages, at two sizes each,
so that the growth with the number of messages shows."""
import glob
import os
import random
import shutil

from dravelon import echo
from dravelon.board import Board
from dravelon.messages import write_base


def _board(workdir, area):
    board = Board(workdir)
    echo.write_network(board, log="C:\\BBS\\D_ECHO.LOG")
    record, directory = echo._echo_area(board, "|BTraffic", area, area)
    echo.write_boards(board, [record])
    shutil.copyfile(board.path("DATA", "MBOARDS.DAT"), board.path("DATA", "MBOARDS.ORG"))
    return board, directory


def toss_setup(count):
    def setup(workdir):
        board, directory = _board(workdir, "INBOUND")
        echo.fill_toss_directory(directory, count, random.Random(1))
        return board
    return setup


def toss_reset(board):
    """An empty base, the board's NextSerial and a mark of 1 before every run."""
    for ext in (".MIX", ".BRD"):
        path = board.path("MSGS", "INBOUND" + ext)
        if os.path.exists(path):
            os.remove(path)
    shutil.copyfile(board.path("DATA", "MBOARDS.ORG"), board.path("DATA", "MBOARDS.DAT"))
    echo.write_high_water(os.path.join(board.home, "MAIL", "INBOUND"), 1)


def scan_setup(count):
    def setup(workdir):
        board, _ = _board(workdir, "OUTBOUND")
        write_base(board.path("MSGS"), "OUTBOUND", echo.unsent_messages(count, random.Random(1)))
        shutil.copyfile(board.path("MSGS", "OUTBOUND.MIX"), board.path("MSGS", "OUTBOUND.ORG"))
        return board
    return setup


def scan_reset(board):
    """Every message unsent again and the directory empty before every run."""
    shutil.copyfile(board.path("MSGS", "OUTBOUND.ORG"), board.path("MSGS", "OUTBOUND.MIX"))
    for path in glob.glob(os.path.join(board.home, "MAIL", "OUTBOUND", "*")):
        os.remove(path)
    for path in glob.glob(os.path.join(board.home, "COPY", "*")):
        os.remove(path)


# The baselines read the same files once and write their bytes once: the stored messages into one
# file for the toss; for the scan the index copied and the message file split into as many files
# as there are messages.
TOSS_BASELINE = "cat MAIL/INBOUND/*.MSG > MSGS/INBOUND.CPY"
SCAN_BASELINE = ("mkdir -p COPY && cp MSGS/OUTBOUND.MIX COPY/OUTBOUND.MIX && "
                 "split -n %d -a 5 -d MSGS/OUTBOUND.BRD COPY/")


def cases():
    out = []
    for count in (5000, 10000):
        out.append({"name": "d_echo-toss-%dk" % (count // 1000), "setup": toss_setup(count),
                    "run": ["d_echo", "toss", "-s"], "baseline": TOSS_BASELINE, "reset": toss_reset})
    for count in (10000, 20000):
        out.append({"name": "d_echo-scan-%dk" % (count // 1000), "setup": scan_setup(count),
                    "run": ["d_echo", "scan", "-s"], "baseline": SCAN_BASELINE % count, "reset": scan_reset})
    return out
