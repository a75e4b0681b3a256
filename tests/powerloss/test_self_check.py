"""The harness checks itself: a small job with known write orders is cut off after each of its
calls under each model, and the harness must find exactly the orders that are unsafe under a
model, and replay every run's calls to the very bytes the run left."""
import os
import tempfile
import unittest

import powerloss as pl
from dravelon.board import build_dir

NEW = bytes(range(256)) * 32            # 8 KiB: two pages
OLD = b"o" * len(NEW)


class OrderCase:
    def __init__(self, mode, root):
        self.mode, self.root = mode, root

    def build(self):
        for d in ("in", "out"):
            os.makedirs(os.path.join(self.root, d), exist_ok=True)
        with open(os.path.join(self.root, "in", "JOB"), "wb") as f:
            f.write(NEW)
        with open(os.path.join(self.root, "out", "JOB"), "wb") as f:
            f.write(OLD)

    def command(self):
        return [os.path.join(build_dir(), "tests", "order_writer"), self.mode, self.root]

    def check(self, k, model, tree):
        files = tree[0]
        job = files.get(os.path.join("out", "JOB"))
        if job not in (OLD, NEW):
            raise AssertionError("out/JOB is neither old nor new (%s bytes)" % (None if job is None else len(job)))
        pl.subprocess.run(self.command(), check=True)     # the next run
        with open(os.path.join(self.root, "out", "JOB"), "rb") as f:
            if f.read() != NEW:
                raise AssertionError("the job is lost")
        if os.path.exists(os.path.join(self.root, "out", "JOB.tmp")):
            raise AssertionError("a stale temporary")


# mode: the models under which it must fail (every other model must pass at every point)
EXPECTED = {
    "safe": set(),
    "stdio": set(),
    "nosync": {"lost", "prefix", "pages", "dirsync"},
    "stdio-nosync": {"lost", "prefix", "pages", "dirsync"},
    "nodirsync": {"dirsync"},
    "inplace": {"prefix", "pages"},
}


class SelfCheck(unittest.TestCase):
    def test_known_orders_pass_and_fail_as_expected(self):
        for mode, unsafe in EXPECTED.items():
            with self.subTest(mode=mode), tempfile.TemporaryDirectory(prefix="powerloss-self-") as tmp:
                case = OrderCase(mode, os.path.join(os.path.realpath(tmp), "root"))
                case.build()
                rec = pl.record(case.command(), case.root)
                self.assertEqual(rec.result.returncode, 0, rec.result.stdout)
                rec.check_replay()
                self.assertGreaterEqual(len(rec.ops), 5)
                failures, checked = pl.sweep(rec, pl.MODELS, case.check, samples=8)
                failing = {m for m, f in failures.items() if f}
                self.assertEqual(failing, unsafe, {m: f[:2] for m, f in failures.items()})

    def test_a_call_the_recorder_missed_is_found(self):
        with tempfile.TemporaryDirectory(prefix="powerloss-self-") as tmp:
            case = OrderCase("safe", os.path.join(os.path.realpath(tmp), "root"))
            case.build()
            rec = pl.record(case.command(), case.root)
            rec.check_replay()
            with open(os.path.join(case.root, "out", "JOB"), "ab") as f:   # a write not recorded
                f.write(b"x")
            with self.assertRaises(AssertionError):
                rec.check_replay()


if __name__ == "__main__":
    unittest.main()
