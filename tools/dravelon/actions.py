"""The action text that torvanic compiles and the ACTION.DAT records it appends (350 bytes each).

ACTION.DAT: ActionName (capacity 25) at 0, ActionText 1 to 4 (capacity 80) at 26, 107, 188, 269.
"""
import os

from dravelon.records import read_pstring

RECORD_SIZE = 350
NAME_CAPACITY = 25
TEXT_CAPACITY = 80
FIELD_OFFSETS = (0, 26, 107, 188, 269)
FIELD_CAPACITIES = (NAME_CAPACITY,) + (TEXT_CAPACITY,) * 4
TEXT_NAME = "ACTIONS.TXT"


def _bytes(text):
    return text.encode("latin-1") if isinstance(text, str) else text


def action_text(lines):
    """An action text file: each line (str or bytes) ended by CR LF."""
    return b"".join(_bytes(line) + b"\r\n" for line in lines)


def action_lines(actions, comment_every=0):
    """Five lines per action (name and four texts), with a ';' comment before every n-th action."""
    lines = []
    for k, action in enumerate(actions):
        if comment_every and k % comment_every == 0:
            lines.append("; actions from %d on" % (k + 1))
        lines.extend(action)
    return lines


class ActionRun:
    """The records one torvanic run writes: one record buffer reused for every action, so the
    bytes behind a string's length keep what a longer earlier text of the run put there."""

    def __init__(self):
        self.buffer = bytearray(RECORD_SIZE)

    def record(self, fields):
        for offset, capacity, text in zip(FIELD_OFFSETS, FIELD_CAPACITIES, fields):
            text = _bytes(text)[:capacity]
            self.buffer[offset] = len(text)
            self.buffer[offset + 1:offset + 1 + len(text)] = text
        return bytes(self.buffer)

    def records(self, actions):
        return b"".join(self.record(a) for a in actions)


def read_actions(data):
    """The five fields of every whole record of ACTION.DAT bytes."""
    out = []
    for start in range(0, len(data) - RECORD_SIZE + 1, RECORD_SIZE):
        rec = data[start:start + RECORD_SIZE]
        out.append(tuple(read_pstring(rec, o, c) for o, c in zip(FIELD_OFFSETS, FIELD_CAPACITIES)))
    return out


VERBS = ["hug", "wave", "bow", "laugh", "wink", "poke", "cheer", "sigh", "grin", "nod", "shrug", "clap"]
ADVERBS = ["warmly", "politely", "at length", "quietly", "wildly", "with a grin", "in passing"]


def random_actions(count, rng):
    actions = []
    for k in range(count):
        verb = VERBS[k % len(VERBS)]
        how = rng.choice(ADVERBS)
        name = ("%s%d" % (verb.upper(), k))[:NAME_CAPACITY]
        actions.append((name,
                        "You %s %s." % (verb, how),
                        "|15%%s|07 %ss at you %s." % (verb, how),
                        ("You %s at %%s %s and the whole board looks on." % (verb, how))[:TEXT_CAPACITY],
                        "%%s %ss at %%s %s." % (verb, how)))
    return actions


def generate(board, scale, rng):
    """Writes C:\\BBS\\ACTIONS.TXT: 24 actions for a demo board, 100,000 for a benchmark board."""
    count = 24 if scale == "demo" else 100_000
    actions = random_actions(count, rng)
    path = os.path.join(board.home, TEXT_NAME)
    with open(path, "wb") as f:
        f.write(action_text(action_lines(actions, comment_every=8)))
    return actions
