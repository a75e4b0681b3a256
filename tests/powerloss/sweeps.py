"""A writing command run once with the recorder, then cut off by a power cut after each of its
calls under each model; after every cut the next normal run, and the counts: no message lost, at
most the one in hand doubled, every file old or new whole, no stale temporary after the next run.

A case says what it runs and what must hold:

    class FsortPower(Sweep, unittest.TestCase):
        command = ("dvu", "fsort")
        def build(self, board): ...                 # the small board
        def next_run(self): ...                     # the run after the power comes back
        def check_crashed(self, files): ...         # what the cut may leave (optional)
        def check_after(self, files): ...           # what the next run must leave (optional)

Files that differ between the board before and after the whole run must be, at the cut, the old
or the new version whole (unless listed in `in_place`, files or folders: a case checks those itself), and
after the next run as the whole run left them. Files in `ignored` (logs with times) are not compared.
A model under which a command is known to fail still runs: `known_failing` names it and why, the
run prints it, and the test fails once the command passes there (so that the mark goes).

In make test each model is tried at every crash point that gives a tree not seen before, up to
SAMPLE points spread over the run; POWERLOSS_FULL=1 (make test-powerloss) tries every point, and
every point 4 times under the two random models.
"""
import os
import signal
import subprocess
import sys
import tempfile

import powerloss as pl
from dravelon.board import Board, build_dir

FULL = os.environ.get("POWERLOSS_FULL") == "1"
SAMPLE = 60
FIGURES = []


def spread(points, count):
    points = list(points)
    if FULL or len(points) <= count:
        return points
    step = len(points) / count
    chosen = sorted({points[int(k * step)] for k in range(count)} | {points[-1]})
    return chosen


class Sweep:
    command = ()
    keys = b""
    in_place = ()
    ignored = ()
    models = pl.MODELS
    known_failing = {}    # model: why the command still fails under it (reported, and checked to fail)
    environment = {}
    sample = SAMPLE      # crash points tried in make test
    run_timeout = 60     # after so long a run is asked whether it is stuck (stuck())

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="powerloss-")
        cls.root = os.path.join(os.path.realpath(cls.tmp.name), "C")
        cls.board = Board(cls.root)
        cls.build(cls, cls.board)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def env(self):
        return self.board.env(**self.environment)

    def run_program(self, program, *args, keys=b"", check=True):
        proc = subprocess.Popen([os.path.join(build_dir(), program), *args], cwd=self.board.home, env=self.env(),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                start_new_session=True)
        try:
            try:
                out, _ = proc.communicate(keys, timeout=self.run_timeout)
            except subprocess.TimeoutExpired:
                # A run that takes long may just be slow; one that waits for what the cut left is stuck.
                waiting = self.stuck()
                if waiting:
                    raise AssertionError("the next run: %s %s waits for ever: %s" % (program, " ".join(args), waiting))
                out, _ = proc.communicate(timeout=300)
        except (subprocess.TimeoutExpired, AssertionError) as error:
            os.killpg(proc.pid, signal.SIGKILL)   # the program and whatever it started
            proc.communicate()
            if isinstance(error, AssertionError):
                raise
            raise AssertionError("the next run: %s %s still runs after 300 s" % (program, " ".join(args))) from None
        done = subprocess.CompletedProcess(proc.args, proc.returncode, out)
        if check and done.returncode != 0:
            raise AssertionError("the next run: %s %s ended with status %d: %s"
                                 % (program, " ".join(args), done.returncode, done.stdout.decode(errors="replace")[-400:]))
        return done

    def next_run(self):
        self.run_program(*self.command, keys=self.keys)

    def stuck(self):
        """Why a run that has not ended after run_timeout seconds never will, or None."""
        return None

    def check_crashed(self, files):
        pass

    def check_after(self, files):
        pass

    def is_ignored(self, path):
        return any(path == p or path.startswith(p + os.sep) for p in self.ignored)

    def is_in_place(self, path):
        return any(path == p or path.startswith(p + os.sep) for p in self.in_place)

    def test_power_cut_after_every_call(self):
        before = {p: d for p, (d, _, _) in pl.scan(self.root)[0].items()}
        rec = pl.record([os.path.join(build_dir(), self.command[0]), *self.command[1:]], self.root,
                        cwd=self.board.home, env=self.env(), input=self.keys)
        self.assertEqual(rec.result.returncode, 0, rec.result.stdout.decode(errors="replace"))
        rec.check_replay()
        complete = {p: d for p, (d, _, _) in pl.scan(self.root)[0].items()}
        self.before, self.complete, self.rec = before, complete, rec
        changed = {p for p in set(before) | set(complete) if before.get(p) != complete.get(p)}
        whole = sorted(p for p in changed if not self.is_in_place(p) and not self.is_ignored(p))

        def check(k, model, tree):
            files = tree[0]
            self.point, self.last_point = k, len(rec.ops)
            for path in whole:
                got = files.get(path)
                if got != before.get(path) and got != complete.get(path):
                    raise AssertionError("%s: %s, neither the old (%s) nor the new file (%s)"
                                         % (path, "missing" if got is None else "%d bytes" % len(got),
                                            size(before.get(path)), size(complete.get(path))))
            self.check_crashed(files)
            self.next_run()
            after = {p: d for p, (d, _, _) in pl.scan(self.root)[0].items()}
            for path in sorted(set(after) | set(complete)):
                if self.is_ignored(path) or self.is_in_place(path):
                    continue
                if path not in complete:
                    raise AssertionError("after the next run: %s is left (%d bytes)" % (path, len(after[path])))
                if after.get(path) != complete[path]:
                    raise AssertionError("after the next run: %s is %s, the whole run left %d bytes"
                                         % (path, size(after.get(path)), len(complete[path])))
            self.check_after(after)

        points = spread(rec.points(), self.sample)
        failures, checked = pl.sweep(rec, self.models, check, points=points, samples=4 if FULL else 1)
        name = " ".join(self.command)
        FIGURES.append((name, len(rec.ops), {m: len(f) for m, f in failures.items()}))
        report = []
        for model, found in failures.items():
            for k, message in found[:3]:
                report.append("%s, power cut %s: %s" % (model, rec.describe(k), message))
        print("%s: %d calls, %d crash points tried; failing points: %s"
              % (name, len(rec.ops), len(points),
                 ", ".join("%s %d" % (m, len(f)) for m, f in failures.items())), file=sys.stderr)
        for model, reason in self.known_failing.items():
            print("%s: KNOWN FAILING under %s (%d points): %s" % (name, model, len(failures[model]), reason),
                  file=sys.stderr)
            self.assertTrue(failures[model], "%s passes under %s now: take it off known_failing" % (name, model))
        self.assertFalse(any(f for m, f in failures.items() if m not in self.known_failing), "\n".join(report))


def size(data):
    return "missing" if data is None else "%d bytes" % len(data)
