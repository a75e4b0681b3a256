"""DELEMAIL on a full private mail base: 65,536 messages checked against 32,767 users.

The goal is at most twice the time of copying the three files it reads (the baseline), and a
peak memory below 64 MB. Every timed run starts from the same EMAIL.MIX, about a tenth orphaned.
"""
import os
import random
import shutil

from dravelon import messages as mb
from dravelon.board import Board

MESSAGES = 65536
USERS = 32767


def setup(workdir):
    board = Board(workdir)
    rng = random.Random(6)
    names = sorted("User %05d %s" % (k, rng.choice(["Archer", "Baker", "Cole", "Drake"])) for k in range(1, USERS + 1))
    with open(board.path("DATA", "USERS.IDX"), "wb") as f:
        f.write(mb.user_index(names))
    mail = []
    for k in range(MESSAGES):
        sender, recipient = rng.choice(names), rng.choice(names)
        if rng.random() < 0.1:
            sender = "Gone Away %d" % k
        lines = ["Line %d of a private note to %s." % (j, recipient) for j in range(rng.randint(1, 8))]
        mail.append(mb.Message(sender, recipient, "Note %d" % (k + 1), lines,
                               flags=mb.DELETED if rng.random() < 0.02 else 0))
    mb.write_base(board.path("MSGS"), "EMAIL", mail)
    shutil.copyfile(board.path("MSGS", "EMAIL.MIX"), os.path.join(board.root, "EMAIL.MIX.orig"))
    return board


def reset(board):
    shutil.copyfile(os.path.join(board.root, "EMAIL.MIX.orig"), board.path("MSGS", "EMAIL.MIX"))


def cases():
    return [{
        "name": "dvu-delemail-64k",
        "setup": setup,
        "run": ["dvu", "delemail"],
        "baseline": "mkdir -p COPY && cp DATA/USERS.IDX MSGS/EMAIL.MIX MSGS/EMAIL.BRD COPY/",
        "reset": reset,
    }]
