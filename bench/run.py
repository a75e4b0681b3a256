#!/usr/bin/env python3
"""Whole-command benchmarks on generated large boards: bench/run.py [--runs N] [--only NAME] [--record].

Every bench/bench_*.py defines cases(), a list of dicts:
    name      the case's name
    setup     function(workdir) -> Board, the board the command runs on
    run       [program, arg, ...], a program of the build directory, run in board.home
    baseline  a shell command run in board.home that reads and writes the same data (cp or cat)
    reset     optional function(board), called before every timed run of the command and baseline
The command and its baseline are timed over several runs (the median is shown) and the peak
memory of each (ru_maxrss of the command and its children, taken by the small native
parent bench/maxrss.c so that this script's own size does not count) is taken. --record writes
the rows of the cases run into docs/PERFORMANCE.md between <!-- bench:begin --> and
<!-- bench:end -->; rows of other cases already there are kept.
"""
import argparse
import datetime
import glob
import importlib.util
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, HERE)

BEGIN = "<!-- bench:begin -->"
END = "<!-- bench:end -->"


def load_cases(only=None):
    cases = []
    for path in sorted(glob.glob(os.path.join(HERE, "bench_*.py"))):
        name = os.path.splitext(os.path.basename(path))[0]
        loader_entry = importlib.util.spec_from_file_location(name, path)
        module = importlib.util.module_from_spec(loader_entry)
        try:
            loader_entry.loader.exec_module(module)
            found = module.cases()
        except Exception as error:  # one broken file must not hide the others
            print("%s: not loaded: %s: %s" % (name, type(error).__name__, error), file=sys.stderr)
            continue
        for case in found:
            if only is None or case["name"] in only:
                cases.append(case)
    return cases


def measurer(build):
    """The native helper that runs one command and reports its time and peak memory, compiled
    once into the build directory; None when no C compiler is at hand."""
    helper = os.path.join(build, "bench-maxrss")
    source = os.path.join(HERE, "maxrss.c")
    if os.path.exists(helper) and os.path.getmtime(helper) >= os.path.getmtime(source):
        return helper
    for compiler in ("cc", "gcc", "c++"):
        if shutil.which(compiler) and subprocess.run(
                [compiler, "-O2", "-x", "c", "-o", helper, source], stderr=subprocess.DEVNULL).returncode == 0:
            return helper
    return None


def timed(argv, cwd, env, helper, shell=False):
    """Runs the command once: (seconds, peak KiB, exit status). Through the helper when there is
    one; otherwise from this process, whose own size then raises the peak of a small command."""
    if shell:
        argv = ["/bin/sh", "-c", argv]
    if helper:
        proc = subprocess.run([helper] + argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        report = proc.stderr.decode().strip().splitlines()[-1].split()
        return float(report[1]), int(report[2]), int(report[3])
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def measure(case, build, runs, helper):
    program = os.path.join(build, case["run"][0])
    if not os.access(program, os.X_OK):
        return {"name": case["name"], "skipped": "%s not built" % case["run"][0]}
    workdir = tempfile.mkdtemp(prefix="dravelon-bench-")
    try:
        board = case["setup"](workdir)
        env = board.env()
        reset = case.get("reset")
        command, baseline = [], []
        for _ in range(runs):
            if reset:
                reset(board)
            seconds, peak, status = timed([program] + list(case["run"][1:]), board.home, env, helper)
            if status != 0:
                return {"name": case["name"], "skipped": "%s ended with %d" % (case["run"][0], status)}
            command.append((seconds, peak))
            if reset:
                reset(board)
            baseline.append(timed(case["baseline"], board.home, env, helper, shell=True)[:2])
        return {
            "name": case["name"],
            "command": " ".join(case["run"]),
            "seconds": statistics.median(s for s, _ in command),
            "peak": max(p for _, p in command),
            "baseline": case["baseline"],
            "baseline_seconds": statistics.median(s for s, _ in baseline),
            "baseline_peak": max(p for _, p in baseline),
        }
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


HEADER = ["| case | command | median s | baseline | baseline s | ratio | peak MiB | baseline MiB | runs | recorded |",
          "|---|---|---:|---|---:|---:|---:|---:|---:|---|"]


def rows(results, runs):
    when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    out = []
    for r in results:
        if "skipped" in r:
            out.append((r["name"], "| %s | skipped: %s | | | | | | | | %s |" % (r["name"], r["skipped"], when)))
            continue
        ratio = r["seconds"] / r["baseline_seconds"] if r["baseline_seconds"] > 0 else float("inf")
        out.append((r["name"], "| %s | `%s` | %.3f | `%s` | %.3f | %.1f | %.1f | %.1f | %d | %s |" % (
            r["name"], r["command"], r["seconds"], r["baseline"], r["baseline_seconds"], ratio,
            r["peak"] / 1024, r["baseline_peak"] / 1024, runs, when)))
    return out


def machine():
    return "%s %s, %d CPUs" % (platform.system(), platform.release(), os.cpu_count() or 1)


def record(new_rows, path):
    """Writes the rows into the page between the markers; rows of cases not run this time stay."""
    with open(path, encoding="utf-8") as f:
        page = f.read()
    begin, end = page.find(BEGIN), page.find(END)
    if begin < 0 or end < begin:
        raise SystemExit("%s has no %s ... %s markers" % (path, BEGIN, END))
    kept = []
    for line in page[begin + len(BEGIN):end].splitlines():
        if line.startswith("| ") and line not in HEADER[:1]:
            kept.append((line.split("|")[1].strip(), line))
    names = [name for name, _ in new_rows]
    merged = dict(kept)
    merged.update(dict(new_rows))
    order = [name for name, _ in kept]
    order += [name for name in names if name not in order]
    body = HEADER + [merged[name] for name in order] + ["", "Last recorded on %s." % machine()]
    page = page[:begin + len(BEGIN)] + "\n" + "\n".join(body) + "\n" + page[end:]
    with open(path, "w", encoding="utf-8") as f:
        f.write(page)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Times whole commands on generated large boards.")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", action="append", help="a case name; may be given more than once")
    parser.add_argument("--record", action="store_true", help="write the table into docs/PERFORMANCE.md")
    args = parser.parse_args(argv)
    build = os.path.abspath(args.build)
    os.environ["DRAVELON_BUILD_DIR"] = build
    cases = load_cases(args.only)
    if not cases:
        print("no benchmark cases found")
        return 1
    helper = measurer(build)
    if not helper:
        print("no C compiler for bench/maxrss.c: peaks include this process's own size", file=sys.stderr)
    results = []
    for case in cases:
        print("%s ..." % case["name"], flush=True)
        results.append(measure(case, build, max(1, args.runs), helper))
    new_rows = rows(results, max(1, args.runs))
    print("\n".join(HEADER + [line for _, line in new_rows]))
    print("\nMedian of %d runs on %s." % (max(1, args.runs), machine()))
    if args.record:
        record(new_rows, os.path.join(ROOT, "docs", "PERFORMANCE.md"))
        print("recorded in docs/PERFORMANCE.md")
    return 0


if __name__ == "__main__":
    sys.exit(main())
