"""The user-base functions and bulletins on a generated USERS.DAT of 32,767 accounts."""
import os
import random
import shutil

from dravelon import users
from dravelon.board import Board

ORIGINAL = "USERS.ORG"


def setup(workdir):
    board = Board(workdir)
    users.generate(board, "bench", random.Random(1))
    shutil.copyfile(board.path("DATA", "USERS.DAT"), board.path("DATA", ORIGINAL))
    return board


def restore(board):
    """The functions that change USERS.DAT start every timed run from the generated file."""
    shutil.copyfile(board.path("DATA", ORIGINAL), board.path("DATA", "USERS.DAT"))


def cases():
    read_baseline = "cat DATA/USERS.DAT > /dev/null"
    copy_baseline = "cp DATA/USERS.DAT DATA/USERS.CPY"
    return [
        {"name": "dvu-onetime-32k", "setup": setup, "run": ["dvu", "onetime"], "baseline": copy_baseline,
         "reset": restore},
        {"name": "dvu-zerouser-32k", "setup": setup, "run": ["dvu", "zerouser"], "baseline": copy_baseline,
         "reset": restore},
        {"name": "dvu-namefix-32k", "setup": setup, "run": ["dvu", "namefix"], "baseline": read_baseline},
        {"name": "dvu-bday-32k", "setup": setup, "run": ["dvu", "bday"], "baseline": read_baseline},
        {"name": "dvu-top-32k", "setup": setup, "run": ["dvu", "top"], "baseline": read_baseline},
    ]
