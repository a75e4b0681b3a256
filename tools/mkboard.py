#!/usr/bin/env python3
"""Writes a synthetic Dravelon board: mkboard.py DIR [--scale demo|bench] [--seed N].

DIR becomes drive C: with the board at C:\\BBS and its DRAVELON.CFG; every record module of
tools/dravelon/ that has generate(board, scale, rng) adds its files. Prints what it wrote.
"""
import argparse
import importlib
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from dravelon.board import Board  # noqa: E402

# The order matters: users before the files that refer to them, message boards before echo areas.
MODULES = ["actions", "users", "files", "oneliners", "messages", "echo"]


def snapshot(root):
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            files[path] = os.path.getsize(path)
    return files


def make_board(directory, scale="demo", seed=1, log=print):
    """Writes the board into directory and returns the Board."""
    board = Board(directory)
    written = {}
    for module_name in MODULES:
        try:
            module = importlib.import_module("dravelon." + module_name)
        except ImportError as error:
            if getattr(error, "name", None) != "dravelon." + module_name:
                log("%-10s not loaded: %s" % (module_name, error))
            continue
        generate = getattr(module, "generate", None)
        if generate is None:
            continue
        before = snapshot(board.root)
        # Each module draws from its own generator, so one module's changes leave the others' files.
        rng = random.Random("%d:%s" % (seed, module_name))
        try:
            generate(board, scale, rng)
        except Exception as error:  # another module's fault must not stop the board
            log("%-10s failed: %s: %s" % (module_name, type(error).__name__, error))
            continue
        after = snapshot(board.root)
        written[module_name] = sorted(p for p in after if before.get(p) != after[p])
    log("board at %s (drive C:), home C:\\BBS, scale %s, seed %d" % (board.root, scale, seed))
    log("  %-28s %10d bytes" % ("BBS/DRAVELON.CFG", os.path.getsize(os.path.join(board.home, "DRAVELON.CFG"))))
    for module_name, paths in written.items():
        for path in paths:
            log("  %-28s %10d bytes  (%s)" % (os.path.relpath(path, board.root), os.path.getsize(path), module_name))
    return board


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("directory")
    parser.add_argument("--scale", choices=["demo", "bench"], default="demo")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args(argv)
    make_board(args.directory, args.scale, args.seed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
