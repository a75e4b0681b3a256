"""A shell in an 80 x 25 tmux pane of its own, for the tests that type commands at a terminal.

A typed command is echoed on the screen, so a wait for text that the command itself holds would
end before the program has shown anything: the waits here look only at the lines that are not the
echo of a command typed so far, and the line waits take a whole line of output."""
import os
import re
import subprocess
import time

PROMPT = "$"


class Tmux:
    """A tmux server of our own with one 80 x 25 pane running a plain shell."""
    servers = 0

    def __init__(self):
        Tmux.servers += 1
        self.socket = "console-test-%d-%d" % (os.getpid(), Tmux.servers)
        self.typed = []
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "env", "PS1=$ ", "TERM=screen", "sh")
        self.tmux("set-option", "-g", "history-limit", "1000")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null"] + list(args), check=True,
                              capture_output=True, text=True).stdout

    def type(self, text):
        self.typed.append(text)
        self.tmux("send-keys", "-l", text)
        self.tmux("send-keys", "Enter")

    def keys(self, *names):
        self.tmux("send-keys", *names)

    def screen(self):
        return self.tmux("capture-pane", "-p")

    def history(self):
        return self.tmux("capture-pane", "-p", "-S", "-1000")

    def lines(self):
        """The screen's lines, each long line whole (not cut at the pane's width)."""
        return [line.rstrip() for line in self.tmux("capture-pane", "-p", "-J").splitlines()]

    def output_lines(self, lines=None):
        """The lines without the echoes of the commands typed so far."""
        lines = self.lines() if lines is None else lines
        return [line for line in lines if not any(text and line.endswith(text) for text in self.typed)]

    def wait_until(self, condition, what, timeout=10):
        """The screen (its lines whole) once condition(output lines) holds; the screen returned is
        the one the condition held on."""
        deadline = time.monotonic() + timeout
        while True:
            lines = self.lines()
            if condition(self.output_lines(lines)):
                return "\n".join(lines) + "\n"
            if time.monotonic() > deadline:
                raise AssertionError("%s never shown; the pane shows:\n%s" % (what, "\n".join(lines)))
            time.sleep(0.05)

    def wait_for(self, text, timeout=10):
        """The screen once text shows in the output (not in a typed command)."""
        return self.wait_until(lambda lines: any(text in line for line in lines), repr(text), timeout)

    def wait_for_line(self, text, timeout=10):
        """The screen once a line of output is text."""
        return self.wait_until(lambda lines: text in lines, "the line %r" % text, timeout)

    def wait_for_match(self, pattern, timeout=10):
        """The match of the first output line that pattern matches in full."""
        found = []

        def matched(lines):
            found[:] = [m for m in (re.fullmatch(pattern, line) for line in lines) if m][:1]
            return bool(found)
        self.wait_until(matched, "a line like %r" % pattern, timeout)
        return found[0]

    def wait_for_prompt(self):
        """Until the shell shows its prompt on an empty screen."""
        self.wait_until(lambda lines: [line for line in lines if line] == [PROMPT], "the prompt")

    def clear(self):
        """Clears the screen and waits until only the prompt is left."""
        self.type("clear")
        self.wait_for_prompt()

    def tty(self):
        return self.tmux("display-message", "-p", "#{pane_tty}").strip()

    def stty(self):
        return subprocess.run(["stty", "-g", "-F", self.tty()], check=True, capture_output=True, text=True).stdout

    def wait_for_stty(self, condition, what, timeout=10):
        """Until condition(the terminal's settings as stty -g gives them) holds."""
        deadline = time.monotonic() + timeout
        while not condition(self.stty()):
            if time.monotonic() > deadline:
                raise AssertionError("the terminal's settings never became %s" % what)
            time.sleep(0.05)

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)
