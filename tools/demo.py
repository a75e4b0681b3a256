#!/usr/bin/env python3
"""make demo: generates a demo board in ./demo and runs the built programs on it.

Builds nothing itself. Runs torvanic on the board's action text, then `dvu maint` and
`d_echo all` when they are built and the board has their files, and reports for each its
errorlevel, its transcript and the files it changed. A program or module that is not there
yet is skipped; the demo itself never fails for that.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TOOLS)
sys.path.insert(0, TOOLS)

from mkboard import make_board  # noqa: E402

# (program, arguments, files of the board it needs, relative to C:\BBS)
RUNS = [
    ("torvanic", ["ACTIONS.TXT"], ["ACTIONS.TXT"]),
    ("dvu", ["maint"], ["DATA/USERS.DAT"]),
    ("d_echo", ["all"], ["DATA/NETWORK.DAT", "DATA/MBOARDS.DAT"]),
]


def snapshot(root):
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = hashlib.sha1(f.read()).hexdigest()
    return files


def changes(before, after, root):
    out = []
    for path in sorted(set(before) | set(after)):
        if path not in after:
            out.append("deleted  %s" % path)
        elif path not in before:
            out.append("created  %-32s %9d bytes" % (path, os.path.getsize(os.path.join(root, path))))
        elif before[path] != after[path]:
            out.append("changed  %-32s %9d bytes" % (path, os.path.getsize(os.path.join(root, path))))
    return out


def run_program(board, build, program, args, needs):
    executable = os.path.join(build, program)
    title = "%s %s" % (program, " ".join(args))
    if not os.access(executable, os.X_OK):
        print("== %s: skipped, %s is not built" % (title, program))
        return
    missing = [n for n in needs if not os.path.exists(os.path.join(board.home, n))]
    if missing:
        print("== %s: skipped, the board has no %s" % (title, ", ".join(missing)))
        return
    before = snapshot(board.root)
    try:
        proc = board.run(program, *args, input=b"", timeout=300)
    except subprocess.TimeoutExpired:
        print("== %s: did not end within 300 seconds" % title)
        return
    except OSError as error:
        print("== %s: could not run: %s" % (title, error))
        return
    transcript = proc.stdout.decode("utf-8", "replace").splitlines()
    print("== %s: errorlevel %d, %d transcript lines" % (title, proc.returncode, len(transcript)))
    for line in transcript[:40]:
        print("   | " + line)
    if len(transcript) > 40:
        print("   | ... (%d more lines)" % (len(transcript) - 40))
    for line in proc.stderr.decode("utf-8", "replace").splitlines()[:5]:
        print("   stderr: " + line)
    changed = changes(before, snapshot(board.root), board.root)
    for line in changed:
        print("   " + line)
    if not changed:
        print("   no files changed")


def main(argv=None):
    parser = argparse.ArgumentParser(description="Runs the built programs on a generated demo board.")
    parser.add_argument("--build", default="build")
    parser.add_argument("--dir", default="demo")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args(argv)
    build = os.path.abspath(args.build)
    os.environ["DRAVELON_BUILD_DIR"] = build
    directory = os.path.abspath(args.dir)
    shutil.rmtree(directory, ignore_errors=True)
    board = make_board(directory, "demo", args.seed)
    print()
    for program, program_args, needs in RUNS:
        try:
            run_program(board, build, program, program_args, needs)
        except Exception as error:  # a later part's trouble is reported, never fatal
            print("== %s: %s: %s" % (program, type(error).__name__, error))
        print()
    print("The demo board stays in %s (drive C:); DBBS=C:\\BBS." % directory)
    return 0


if __name__ == "__main__":
    sys.exit(main())
