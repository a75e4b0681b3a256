"""dvu FSORT on 20 listings of 32,767 entries each, against a crash-safe copy of those files (each
copied, then synced to the disk, as FSORT syncs each listing it replaces). The goal is at most
1.5 times the baseline.

Two shapes: entries in random order (full sort), and listings in order by name but for their first
14 % (front insertion, the entries in front inserted into the ordered rest).
"""
import os
import random
import shutil

from dravelon import files
from dravelon.board import Board
from dravelon.files import LISTING_SIZE

KEEP = "SHUFFLED"   # beside the board's folders: the listings as generated, put back before each run
FRONT_SHARE = 0.14


def front_out_of_place(data, rng):
    """The listing in order by name, then its first 14 % put in random order."""
    header, rest = data[:LISTING_SIZE], data[LISTING_SIZE:]
    entries = sorted((rest[k:k + LISTING_SIZE] for k in range(0, len(rest), LISTING_SIZE)),
                     key=lambda e: e[1:1 + min(e[0], 12)])
    front = int(len(entries) * FRONT_SHARE)
    head = entries[:front]
    rng.shuffle(head)
    return header + b"".join(head + entries[front:])


def setup(workdir, shape="random"):
    board = Board(workdir)
    files.generate(board, "bench", random.Random(1))
    keep = os.path.join(board.home, KEEP)
    os.makedirs(keep, exist_ok=True)
    rng = random.Random(2)
    for name in files.bench_listing_names():
        source = board.path("DATA", name + ".DIR")
        if shape == "front":
            with open(source, "rb") as f:
                data = front_out_of_place(f.read(), rng)
            with open(source, "wb") as f:
                f.write(data)
        shutil.copyfile(source, os.path.join(keep, name + ".DIR"))
    os.makedirs(os.path.join(board.home, "COPY"), exist_ok=True)
    return board


def reset(board):
    keep = os.path.join(board.home, KEEP)
    for name in files.bench_listing_names():
        shutil.copyfile(os.path.join(keep, name + ".DIR"), board.path("DATA", name + ".DIR"))


BASELINE = "for f in DATA/*.DIR; do cp \"$f\" COPY/ && sync \"COPY/${f#DATA/}\"; done"


def cases():
    return [{
        "name": "fsort-20x32767",
        "setup": setup,
        "run": ["dvu", "fsort"],
        "baseline": BASELINE,
        "reset": reset,
    }, {
        "name": "fsort-front-20x32767",
        "setup": lambda workdir: setup(workdir, "front"),
        "run": ["dvu", "fsort"],
        "baseline": BASELINE,
        "reset": reset,
    }]
