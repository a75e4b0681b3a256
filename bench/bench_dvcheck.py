"""dvcheck on a board at the format's caps: 32,767 users, 20 listings of 32,767 entries, 65,536
private messages, 100 echomail areas (one of 10,000 stored messages to toss, one base of 20,000
messages to scan, 98 more with a few of each). The goal is the whole check within 1 s; the
baseline reads the files the check reads whole."""
import os
import random
import struct

from dravelon import echo
from dravelon.messages import Message, write_base
from mkboard import make_board

AREAS = 100


def setup(workdir):
    board = make_board(workdir, "bench", log=lambda *args: None)
    # The generated boards start their running counters at 1 below messages that carry serials
    # already; a board at its caps has its counter above them, as the toss keeps it.
    records = [r[:echo.NEXT_SERIAL] + struct.pack("<i", 100000) + r[echo.NEXT_SERIAL + 4:] for r in echo.read_boards(board)]
    rng = random.Random(3)
    for k in range(len(records), AREAS):
        name = "AREA%03d" % k
        directory = os.path.join(board.home, "MAIL", name)
        os.makedirs(directory, exist_ok=True)
        records.append(echo.board_record("Area %d" % k, name, board.dos("MAIL", name, ""), next_serial=100))
        echo.write_stored(directory, 1, echo.stored_header("D_Echo", "All", "Place holder"))
        for n in range(2, 12):
            echo.write_stored(directory, n, echo.stored_message("Sender %d" % n, "All", "Subject %d" % n, b"Hi\r\n"))
        echo.write_high_water(directory, 11)
        write_base(board.path("MSGS"), name, [Message("Writer %d" % j, "All", "Topic %d" % j) for j in range(rng.randint(10, 60))])
    echo.write_boards(board, records)
    return board


def cases():
    return [
        {"name": "dvcheck-caps", "setup": setup, "run": ["dvcheck", "--summary"],
         "baseline": "cat DATA/USERS.DAT DATA/USERS.IDX MSGS/*.MIX > /dev/null"},
    ]
