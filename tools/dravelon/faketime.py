"""A fixed clock for a run: libfaketime preloaded and told the time in FAKETIME.

The faketime wrapper is not used: it keeps a semaphore and shared memory in /dev/shm named after
its process id and leaves them there when it is killed, and a later wrapper that gets the same
id fails with "sem_open: File exists". The library alone keeps nothing outside the process.

    env = faketime.environment(env, "2026-12-21 12:00:00")              # starts there, runs on
    env = faketime.environment(env, "2026-12-21 12:00:00", frozen=True)  # stays there
"""
import glob
import os
import shlex

PATTERNS = ("/usr/lib/*/faketime/libfaketime.so.1", "/usr/lib*/faketime/libfaketime.so.1",
            "/usr/local/lib/faketime/libfaketime.so.1")


def library():
    """The host path of libfaketime, or None when it is not installed."""
    for pattern in PATTERNS:
        found = sorted(path for path in glob.glob(pattern) if os.path.isfile(path))
        if found:
            return found[0]
    return None


def variables(when, frozen=False):
    """The variables that set the clock of a program to `when` ("YYYY-MM-DD hh:mm:ss")."""
    path = library()
    if path is None:
        raise RuntimeError("libfaketime is missing: install Debian's faketime package")
    return {"LD_PRELOAD": path, "FAKETIME": when if frozen else "@" + when}


def environment(env, when, frozen=False):
    """A copy of env whose programs see the clock at `when`; any preload already there is kept."""
    env = dict(env)
    fake = variables(when, frozen)
    if env.get("LD_PRELOAD"):
        fake["LD_PRELOAD"] += " " + env["LD_PRELOAD"]
    env.pop("FAKETIME_SHARED", None)
    env.update(fake)
    return env


def shell_prefix(when, frozen=False):
    """The same as assignments in front of a command typed into a shell."""
    return " ".join("%s=%s" % (name, shlex.quote(value)) for name, value in variables(when, frozen).items()) + " "
