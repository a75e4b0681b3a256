"""torvanic compiling 100,000 actions (500,000 lines and comments) into a new ACTION.DAT."""
import os
import random

from dravelon import actions
from dravelon.board import Board


def setup(workdir):
    board = Board(workdir)
    actions.generate(board, "bench", random.Random(1))
    return board


def reset(board):
    for name in ("ACTION.DAT", "ACTION.CPY"):
        path = board.path("DATA", name)
        if os.path.exists(path):
            os.remove(path)


def cases():
    return [{
        "name": "torvanic-100k",
        "setup": setup,
        "run": ["torvanic", actions.TEXT_NAME],
        "baseline": "cat %s > DATA/ACTION.CPY" % actions.TEXT_NAME,
        "reset": reset,
    }]
