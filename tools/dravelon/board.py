"""A board on the host disk: drive C: mapped to a directory, the board at C:\\BBS with its folders.

    board = Board(tmpdir)          # writes DRAVELON.CFG with DataPath C:\\BBS\\DATA\\ and so on
    board.path("DATA", "USERS.DAT")  -> host path
    board.run("dvu", "maint")        -> completed process (stdout as bytes)
"""
import os
import re
import subprocess

from dravelon import faketime as clock
from dravelon.records import config_record


def build_dir():
    return os.environ.get("DRAVELON_BUILD_DIR") or os.path.join(
        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "build")


RUN_OPENING = re.compile(rb"^[a-z_]+( [^\n]*)? - \d{4}-\d\d-\d\d \d\d:\d\d:\d\d - board [^\n]*\n")
RUN_CLOSING = re.compile(rb"\n?[a-z_]+( [^\n]*)? - errorlevel -?\d+ - \d+\.\d s\n$")


def screen_part(transcript):
    """A transcript's bytes without the run's opening and closing lines."""
    opening = RUN_OPENING.match(transcript)
    if opening:
        transcript = transcript[opening.end():]
    closing = RUN_CLOSING.search(transcript)
    if closing:
        transcript = transcript[:closing.start()] + (b"\n" if closing.group(0).startswith(b"\n") else b"")
    return transcript


def file_bytes(root):
    """{path relative to root: bytes} of every file below root, hidden ones included."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


def fault_hook_built():
    """True when the programs of the build directory carry the fault hook (its CMake cache says so)."""
    cache = os.path.join(build_dir(), "CMakeCache.txt")
    if not os.path.exists(cache):
        return False
    with open(cache, encoding="utf-8", errors="replace") as f:
        return re.search(r"^DRAVELON_FAULT_INJECTION:BOOL=(ON|1|TRUE)$", f.read(), re.M) is not None


class Board:
    def __init__(self, root, system_name="Harbor", data="DATA", text="TEXT", msgs="MSGS", write_config=True):
        self.root = os.path.abspath(root)          # the host directory of drive C:
        self.home = os.path.join(self.root, "BBS")  # C:\BBS, the value of DBBS
        self.dirs = {"DATA": data, "TEXT": text, "MSGS": msgs}
        for d in self.dirs.values():
            os.makedirs(os.path.join(self.home, d), exist_ok=True)
        self.system_name = system_name
        if write_config:
            self.write_config()

    def dos(self, *parts):
        """The DOS path C:\\BBS\\<parts>; a trailing "" gives a trailing backslash."""
        return "C:\\BBS\\" + "\\".join(parts)

    def path(self, folder, *names):
        """Host path of a file in one of the board's folders ("DATA", "TEXT", "MSGS") or under C:\\BBS."""
        base = os.path.join(self.home, self.dirs.get(folder, folder))
        return os.path.join(base, *names)

    def write_config(self, **override):
        fields = dict(data_path=self.dos(self.dirs["DATA"], ""), text_path=self.dos(self.dirs["TEXT"], ""),
                      message_path=self.dos(self.dirs["MSGS"], ""), system_name=self.system_name)
        fields.update(override)
        with open(os.path.join(self.home, "DRAVELON.CFG"), "wb") as f:
            f.write(config_record(**fields))

    def env(self, **extra):
        env = dict(os.environ)
        env["DRAVELON_DRIVE_C"] = self.root
        env["DBBS"] = "C:\\BBS"
        env.pop("COMSPEC", None)
        env["TERM"] = "xterm"   # a pseudo terminal gets the screen, whatever TERM the tests run under
        env.update({k: v for k, v in extra.items() if v is not None})
        for k, v in extra.items():
            if v is None:
                env.pop(k, None)
        return env

    def run_on_pty(self, program, *args, env=None):
        """Runs build/<program> with its standard streams on a pseudo terminal and no keys typed;
        returns (all it wrote, exit status)."""
        import pty
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(self.home)
            os.execve(os.path.join(build_dir(), program), [program, *args], env or self.env())
        out = b""
        while True:
            try:
                data = os.read(fd, 4096)
            except OSError:
                break
            if not data:
                break
            out += data
        os.close(fd)
        _, status = os.waitpid(pid, 0)
        return out, os.waitstatus_to_exitcode(status)

    def run(self, program, *args, input=b"", cwd=None, env=None, timeout=120, faketime=None):
        """Runs build/<program> on this board, standard input from `input` (bytes), output captured;
        faketime ("YYYY-MM-DD hh:mm:ss") starts its clock there.

        The transcript's first and last lines (what ran, when, where; the errorlevel and the time
        taken) are kept in `log`; `stdout` is the screen's part between them."""
        cmd = [os.path.join(build_dir(), program), *args]
        env = env or self.env()
        if faketime:
            env = clock.environment(env, faketime)
        result = subprocess.run(cmd, input=input, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                cwd=cwd or self.home, env=env, timeout=timeout)
        result.log = result.stdout
        result.stdout = screen_part(result.stdout)
        return result
