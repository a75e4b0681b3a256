"""torvanic cut off by a power cut after each call: ACTION.DAT holds the actions it held and a
run of the new ones, never zero or torn records; once the run says the actions were added, all
of them are on the disk."""
import os
import random
import unittest

from dravelon.actions import RECORD_SIZE, ActionRun, action_lines, action_text, random_actions
from sweeps import Sweep

ACTION_DAT = os.path.join("BBS", "DATA", "ACTION.DAT")


class TorvanicAppendPower(Sweep, unittest.TestCase):
    """300 actions (three batches) appended to an ACTION.DAT of five."""
    command = ("torvanic", "C:\\BBS\\ACTIONS.TXT")
    in_place = (ACTION_DAT,)
    old_records = 5
    known_failing = {"pages": "a cut in the middle of a compile may leave pages of zeros among that run's new "
                              "records with new ones after them; the next run can drop zeros at the end only"}

    def build(self, board):
        rng = random.Random(5)
        with open(os.path.join(board.home, "ACTIONS.TXT"), "wb") as f:
            f.write(action_text(action_lines(random_actions(300, rng), comment_every=8)))
        if self.old_records:
            with open(board.path("DATA", "ACTION.DAT"), "wb") as f:
                f.write(ActionRun().records(random_actions(self.old_records, rng)))

    def next_run(self):
        # The sysop compiles the text again: the actions kept by the cut are there twice, as after
        # any second compile of the same text, but none is lost and no zero record stays.
        self.run_program(*self.command)

    def parts(self):
        old = self.before.get(ACTION_DAT) or b""
        return old, self.complete[ACTION_DAT][len(old):]

    def check_crashed(self, files):
        data = files.get(ACTION_DAT)
        old, new = self.parts()
        if self.point == self.last_point:
            if data != old + new:
                raise AssertionError("ACTION.DAT after the run said the actions were added: %s, not %d bytes"
                                     % ("missing" if data is None else "%d bytes" % len(data), len(old + new)))
            return
        if data is None:
            self.assertIsNone(self.before.get(ACTION_DAT), "ACTION.DAT gone")
            return
        if not data.startswith(old):
            raise AssertionError("ACTION.DAT: the actions it held changed")
        added = data[len(old):]
        kept = len(added)
        while kept >= RECORD_SIZE and not any(added[kept - RECORD_SIZE:kept]):   # a zero tail: the next run's
            kept -= RECORD_SIZE
        whole = kept - kept % RECORD_SIZE
        if added[:whole] != new[:whole]:
            raise AssertionError("ACTION.DAT: a record is not an action compiled")

    def check_after(self, files):
        old, new = self.parts()
        data = files[ACTION_DAT]
        kept = data[len(old):len(data) - len(new)]
        if not data.startswith(old) or not data.endswith(new) or len(kept) % RECORD_SIZE or kept != new[:len(kept)]:
            raise AssertionError("ACTION.DAT after the next compile: %d bytes, not the old actions, some of the "
                                 "new ones and all of them" % len(data))


class TorvanicCreatePower(TorvanicAppendPower):
    """The same 300 actions into a new ACTION.DAT."""
    old_records = 0


if __name__ == "__main__":
    unittest.main()
