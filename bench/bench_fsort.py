"""dvu FSORT on 20 listings of 32,767 entries each in random order, against a crash-safe copy of
those files (each copied, then synced to the disk, as FSORT syncs each listing it replaces).

The goal is at most 1.5 times the baseline."""
import os
import random
import shutil

from dravelon import files
from dravelon.board import Board

KEEP = "SHUFFLED"   # beside the board's folders: the listings as generated, put back before each run


def setup(workdir):
    board = Board(workdir)
    files.generate(board, "bench", random.Random(1))
    keep = os.path.join(board.home, KEEP)
    os.makedirs(keep, exist_ok=True)
    for name in files.bench_listing_names():
        shutil.copyfile(board.path("DATA", name + ".DIR"), os.path.join(keep, name + ".DIR"))
    os.makedirs(os.path.join(board.home, "COPY"), exist_ok=True)
    return board


def reset(board):
    keep = os.path.join(board.home, KEEP)
    for name in files.bench_listing_names():
        shutil.copyfile(os.path.join(keep, name + ".DIR"), board.path("DATA", name + ".DIR"))


def cases():
    return [{
        "name": "fsort-20x32767",
        "setup": setup,
        "run": ["dvu", "fsort"],
        "baseline": "for f in DATA/*.DIR; do cp \"$f\" COPY/ && sync \"COPY/${f#DATA/}\"; done",
        "reset": reset,
    }]
