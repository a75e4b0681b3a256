"""d_echo PURGE of 20,000 stored messages on the disk, beside `rm -f` of the same files.

The files are put back and synced before every run of either, so that each deletion frees blocks
on the disk, as after a night's toss. The baseline also syncs the directory, as PURGE does.
"""
import os
import random
import shutil

from bench_echo import _board
from dravelon import echo

COUNT = 20000


def _kept(board):
    return os.path.join(board.root, "KEPT")


def setup(workdir):
    board, directory = _board(workdir, "INBOUND")
    echo.fill_toss_directory(directory, COUNT, random.Random(1))
    shutil.copytree(directory, _kept(board))
    return board


def reset(board):
    directory = os.path.join(board.home, "MAIL", "INBOUND")
    shutil.rmtree(directory)
    shutil.copytree(_kept(board), directory)
    os.sync()


def cases():
    return [{
        "name": "d_echo-purge-20k",
        "setup": setup,
        "run": ["d_echo", "purge", "-s"],
        "baseline": "rm -f MAIL/INBOUND/*.MSG && sync MAIL/INBOUND",
        "reset": reset,
    }]
