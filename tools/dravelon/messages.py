"""Message bases: ".MIX" index records (26 bytes), ".BRD" headers (359 bytes) and text lines.

    base = [Message("Ann Archer", "Bob Baker", lines=["Hi", "", "Bye"]), ...]
    write_base(board.path("MSGS"), "EMAIL", base)    # EMAIL.MIX completed to whole pages, EMAIL.BRD
"""
import os
import struct

from dravelon.records import i16, i32, pstring, put, u16

INDEX_SIZE = 26
HEADER_SIZE = 359
PAGE = 100

# MessageIndexRecord offsets
MSG_NUMBER, HEADER_POS, SERIAL, POST_DATE, POST_TIME, POST_WEEKDAY, MSG_FLAGS = 0, 2, 6, 14, 17, 20, 21
DELETED, NO_EXPORT, ECHOED = 0x01, 0x04, 0x80

# MessageHeader offsets
TEXT_POS, TEXT_LENGTH = 4, 8
FROM_UPPER, FROM_ALT, FROM_NAME, TO_UPPER, TO_ALT, TO_NAME = 15, 58, 95, 135, 178, 215
REMARK, SUBJECT, DATE_TEXT = 252, 278, 339


def pack_date(year, month, day):
    v = ((year - 1800) << 9) | (month << 5) | day
    return bytes([(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF])


def pack_time(hour, minute, second, hundredths=0):
    v = (hour << 19) | (minute << 13) | (second << 7) | hundredths
    return bytes([(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF])


def index_record(msg_number=0, header_pos=-1, serial=0, post_date=bytes(3), post_time=bytes(3), weekday=0,
                 flags=0, reserved10=bytes(4), at22=-1, at24=0):
    rec = (u16(msg_number) + i32(header_pos) + i32(serial) + reserved10 + post_date + post_time
           + bytes([weekday, flags]) + i16(at22) + i16(at24))
    assert len(rec) == INDEX_SIZE
    return rec


def empty_slot(serial=0):
    return index_record(serial=serial)


def text_line(text):
    if isinstance(text, str):
        text = text.encode("latin-1")
    return b"\xff" + bytes([len(text)]) + text


def message_header(from_name, to_name, subject="", text_pos=0, text_length=0, date_text="", remark="",
                   from_upper=None, to_upper=None, from_alt=None, to_alt=None, fill=0):
    """A header; `fill` (a byte value) fills the areas behind the strings, so tests see them kept."""
    rec = bytearray([fill] * HEADER_SIZE)
    put(rec, 0, i16(-1) + i16(-1) + i32(text_pos) + i32(text_length))
    rec[12] = 0
    put(rec, 13, i16(0))
    rec[132] = 0
    put(rec, 133, i16(0))

    def text(offset, capacity, value):
        data = pstring(capacity, value)
        put(rec, offset, data[:1 + data[0]])

    text(FROM_UPPER, 42, from_name.upper() if from_upper is None else from_upper)
    text(FROM_ALT, 36, from_name if from_alt is None else from_alt)
    text(FROM_NAME, 36, from_name)
    text(TO_UPPER, 42, to_name.upper() if to_upper is None else to_upper)
    text(TO_ALT, 36, to_name if to_alt is None else to_alt)
    text(TO_NAME, 36, to_name)
    text(REMARK, 25, remark)
    text(SUBJECT, 60, subject)
    text(DATE_TEXT, 19, date_text)
    return bytes(rec)


class Message:
    def __init__(self, from_name, to_name, subject="Hello", lines=("Hello there.",), flags=0, msg_number=None,
                 serial=0, date_text="21 Dec 26  12:00:00"):
        self.from_name, self.to_name, self.subject = from_name, to_name, subject
        self.lines, self.flags, self.msg_number, self.serial = list(lines), flags, msg_number, serial
        self.date_text = date_text


def base_bytes(messages, slots=None, serial=0):
    """(index bytes, message file bytes). The index holds the messages and then empty slots up to
    `slots` records (default: the whole last page; at least one page)."""
    index, brd = bytearray(), bytearray()
    for k, m in enumerate(messages):
        body = b"".join(text_line(t) for t in m.lines)
        pos = len(brd)
        brd += message_header(m.from_name, m.to_name, m.subject, text_pos=pos + HEADER_SIZE,
                              text_length=len(body), date_text=m.date_text) + body
        number = k + 1 if m.msg_number is None else m.msg_number
        index += index_record(msg_number=number, header_pos=pos, serial=m.serial or k + 1,
                              post_date=pack_date(2026, 12, 20), post_time=pack_time(13, 45, 30, 50),
                              weekday=0, flags=m.flags)
    if slots is None:
        slots = max(PAGE, -(-len(messages) // PAGE) * PAGE)
    while len(index) < slots * INDEX_SIZE:
        index += empty_slot(serial)
    return bytes(index), bytes(brd)


def write_base(directory, base_name, messages, slots=None, serial=0):
    index, brd = base_bytes(messages, slots, serial)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, base_name + ".MIX"), "wb") as f:
        f.write(index)
    with open(os.path.join(directory, base_name + ".BRD"), "wb") as f:
        f.write(brd)
    return index, brd


def index_records(data):
    return [data[k:k + INDEX_SIZE] for k in range(0, len(data) - INDEX_SIZE + 1, INDEX_SIZE)]


def flags(data):
    """MsgFlags of every record of index bytes."""
    return [r[MSG_FLAGS] for r in index_records(data)]


def user_index(names):
    """USERS.IDX: a zero placeholder, then one entry per name in the order given (record k + 1)."""
    return bytes(39) + b"".join(pstring(36, n) + u16(k + 1) for k, n in enumerate(names))


def read_user_names(path):
    with open(path, "rb") as f:
        data = f.read()
    names = []
    for k in range(39, len(data) - 38, 39):
        n = min(data[k], 36)
        names.append(data[k + 1:k + 1 + n].decode("latin-1"))
    return names


def generate(board, scale, rng):
    """EMAIL: for "demo" a few dozen messages, some to or from people no longer in USERS.IDX;
    for "bench" 65,536 messages against 32,767 users."""
    idx = board.path("DATA", "USERS.IDX")
    if scale == "bench":
        count = 65536
        if not os.path.exists(idx):
            names = sorted("User %05d" % k for k in range(1, 32768))
            with open(idx, "wb") as f:
                f.write(user_index(names))
    else:
        count = 40
        if not os.path.exists(idx):
            with open(idx, "wb") as f:
                f.write(user_index(sorted(["Ann Archer", "Bob Baker", "Cy Cole", "Dee Drake"])))
    users = read_user_names(idx) or ["Sysop"]
    gone = ["Gone Away", "Old Timer", "Lost Soul", "ann archer", "Bob Baker "]
    messages = []
    for k in range(count):
        sender, recipient = rng.choice(users), rng.choice(users)
        if rng.random() < (0.25 if scale == "demo" else 0.1):
            if rng.random() < 0.5:
                sender = rng.choice(gone)
            else:
                recipient = rng.choice(gone)
        lines = ["Line %d of a private note." % j for j in range(rng.randint(1, 6 if scale == "demo" else 3))]
        messages.append(Message(sender, recipient, "Note %d" % (k + 1), lines,
                                flags=DELETED if rng.random() < 0.05 else 0))
    write_base(board.path("MSGS"), "EMAIL", messages)
