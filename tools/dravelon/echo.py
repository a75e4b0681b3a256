"""Echomail files: NETWORK.DAT, MBOARDS.DAT, DE_TWIT.DAT, stored message files and HI-WATER.MRK.

    write_network(board, log="C:\\BBS\\ECHO.LOG")
    write_boards(board, [board_record("Fido Chat", "FCHAT", board.dos("MAIL", "FCHAT", ""))])
    write_stored(dirpath, 5, stored_message("Ann", "All", "Hi", text=b"Hello\\r"))
"""
import os
import struct

from dravelon.records import i16, i32, pstring, put, u16

NETWORK_SIZE = 2166
BOARD_SIZE = 770
TWIT_SIZE = 1451
STORED_HEADER_SIZE = 190
HIGH_WATER_SIZE = 53

# BoardFlags bits
ALT_NAMES, STAR_HIGH, CENTRE, STRIP_CODES, NO_TWITS = 2, 4, 8, 32, 64

# BoardRecord offsets
NEXT_SERIAL = 50


def network_record(origin_net=0, origin_node=0, pre="", post="", log="", post_processing="", fill=0):
    rec = bytearray([fill] * NETWORK_SIZE)
    put(rec, 2, i16(origin_net) + i16(origin_node))
    put(rec, 100, pstring(40, pre))
    put(rec, 141, pstring(46, post))
    put(rec, 188, pstring(40, log))
    put(rec, 229, pstring(255, post_processing))
    return bytes(rec)


def board_record(name, base, directory, next_serial=1, flags=0, board_type=1, use_own=0, own_net=0, own_node=0,
                 fill=0):
    rec = bytearray([fill] * BOARD_SIZE)
    put(rec, 0, pstring(40, name))
    put(rec, 41, pstring(8, base))
    put(rec, NEXT_SERIAL, i32(next_serial))
    put(rec, 54, pstring(148, directory))
    put(rec, 203, u16(flags) + i16(board_type))
    put(rec, 262, i16(use_own) + i16(own_net) + i16(own_node))
    return bytes(rec)


def next_serial(record):
    return struct.unpack_from("<i", record, NEXT_SERIAL)[0]


def write_network(board, **fields):
    with open(board.path("DATA", "NETWORK.DAT"), "wb") as f:
        f.write(network_record(**fields))


def write_boards(board, records):
    with open(board.path("DATA", "MBOARDS.DAT"), "wb") as f:
        f.write(b"".join(records))


def read_boards(board):
    with open(board.path("DATA", "MBOARDS.DAT"), "rb") as f:
        data = f.read()
    return [data[k:k + BOARD_SIZE] for k in range(0, len(data), BOARD_SIZE)]


def twit_entry(pattern, board_text, match_field, contains):
    return pstring(20, pattern) + pstring(5, board_text) + bytes([match_field, 1 if contains else 0])


def write_twits(board, entries):
    """DE_TWIT.DAT in the board's home (DBBS): (pattern, board text, match field, contains) tuples."""
    data = bytes([len(entries)]) + b"".join(twit_entry(*e) for e in entries)
    data += bytes(TWIT_SIZE - len(data))
    with open(os.path.join(board.home, "DE_TWIT.DAT"), "wb") as f:
        f.write(data)


def _field(value, width):
    if isinstance(value, str):
        value = value.encode("latin-1")
    return (value + bytes(width))[:width]


def stored_header(from_name, to_name, subject, date="21 Dec 26  12:00:00", times_read=0, dest_node=0,
                  orig_node=0, cost=0, orig_net=0, dest_net=0, reply_to=0, attribute=0, next_reply=0,
                  between=bytes(8)):
    """The 190-byte header of a stored message; name fields are bytes or text, NUL padded."""
    data = (_field(from_name, 36) + _field(to_name, 36) + _field(subject, 72) + _field(date, 20)
            + struct.pack("<6H", times_read, dest_node, orig_node, cost, orig_net, dest_net)
            + between + struct.pack("<3H", reply_to, attribute, next_reply))
    assert len(data) == STORED_HEADER_SIZE
    return data


def stored_message(from_name, to_name, subject, text=b"", **header):
    if isinstance(text, str):
        text = text.encode("latin-1")
    return stored_header(from_name, to_name, subject, **header) + text


def parse_stored_header(data):
    words = struct.unpack_from("<6H", data, 164)
    tail = struct.unpack_from("<3H", data, 184)
    return {"from": data[0:36], "to": data[36:72], "subject": data[72:144], "date": data[144:164],
            "timesRead": words[0], "destNode": words[1], "origNode": words[2], "cost": words[3],
            "origNet": words[4], "destNet": words[5], "between": data[176:184], "replyTo": tail[0],
            "Attribute": tail[1], "nextReply": tail[2]}


def write_stored(directory, number, data, name=None):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name or "%d.MSG" % number), "wb") as f:
        f.write(data)


def high_water(value, text="D_Echo 1.90 : Scan Mark, Ignore.  "):
    return pstring(50, text) + i16(value)


def write_high_water(directory, value):
    with open(os.path.join(directory, "HI-WATER.MRK"), "wb") as f:
        f.write(high_water(value))


def find_name(directory, name):
    """The host path of name in directory, matched without regard to case; None when missing."""
    for entry in os.listdir(directory):
        if entry.upper() == name.upper():
            return os.path.join(directory, entry)
    return None


def read_high_water(directory):
    """(whole file bytes, HighWater) of the directory's mark file, or (None, None)."""
    path = find_name(directory, "HI-WATER.MRK")
    if path is None:
        return None, None
    with open(path, "rb") as f:
        data = f.read()
    return data, struct.unpack_from("<h", data, 51)[0]


def _message_text(rng, lines):
    words = ["echo", "mail", "board", "net", "node", "reply", "thanks", "modem", "baud", "file", "door", "sysop"]
    out = []
    for _ in range(lines):
        out.append(" ".join(rng.choice(words) for _ in range(rng.randint(3, 14))))
    return out


def _echo_area(board, name, base, area, flags=0):
    directory = os.path.join(board.home, "MAIL", area)
    os.makedirs(directory, exist_ok=True)
    return board_record(name, base, board.dos("MAIL", area, ""), next_serial=1, flags=flags), directory


def _stored_text(rng, lines):
    return ("\r\n".join(_message_text(rng, lines)) + "\r\n").encode("latin-1")


def generate(board, scale, rng):
    """demo: two echo boards with unsent messages and stored messages to toss; bench: one board with
    10,000 stored messages to toss and one with 20,000 unsent messages to scan."""
    from dravelon.messages import Message, write_base

    write_network(board, origin_net=250, origin_node=12, pre="echo unpacking", post="echo packing",
                  log="C:\\BBS\\D_ECHO.LOG", post_processing="echo done")
    if scale == "bench":
        toss_rec, toss_dir = _echo_area(board, "|BInbound Traffic", "INBOUND", "INBOUND")
        scan_rec, scan_dir = _echo_area(board, "|COutbound Traffic", "OUTBOUND", "OUTBOUND")
        write_boards(board, [toss_rec, scan_rec])
        fill_toss_directory(toss_dir, 10000, rng)
        write_base(board.path("MSGS"), "OUTBOUND", unsent_messages(20000, rng))
        return
    chat, chat_dir = _echo_area(board, "|BFido |YChat", "FCHAT", "FCHAT", flags=STRIP_CODES | CENTRE)
    local = board_record("Local Talk", "LOCAL", board.dos("MAIL", "LOCAL", ""), board_type=0)
    tech, tech_dir = _echo_area(board, "Tech Echo", "TECH", "TECH", flags=ALT_NAMES | STAR_HIGH)
    write_boards(board, [chat, local, tech])
    write_stored(chat_dir, 1, stored_header("D_Echo", "All", "Place holder"))
    write_stored(tech_dir, 1, stored_header("D_Echo", "All", "Place holder"))
    for k in range(2, 8):
        text = _stored_text(rng, rng.randint(2, 8))
        write_stored(chat_dir, k, stored_message("Reader %d" % k, "All", "Chat %d" % k, text, orig_net=250,
                                                 orig_node=k))
    write_high_water(chat_dir, 1)
    write_base(board.path("MSGS"), "FCHAT", [Message("Ann Archer", "", "|YWelcome", lines=["`#[Hello echo", "bye"])])
    write_base(board.path("MSGS"), "TECH", [
        Message("Bob Baker", "Carl Cole", "Modems", lines=["Which modem?", "Thanks"]),
        Message("Dee Dunn", "All", "Files", lines=["New files online."]),
    ])


def fill_toss_directory(directory, count, rng):
    """1.MSG and count stored messages 2.MSG upwards, high-water mark 1."""
    write_stored(directory, 1, stored_header("D_Echo", "All", "Place holder"))
    texts = [_stored_text(rng, n) for n in (3, 6, 9, 12)]
    for k in range(2, count + 2):
        write_stored(directory, k, stored_message("Sender %d" % k, "All", "Subject %d" % k, texts[k % 4]))
    write_high_water(directory, 1)


def unsent_messages(count, rng):
    from dravelon.messages import Message
    lines = [_message_text(rng, n) for n in (3, 6, 9)]
    return [Message("Writer %d" % k, "All", "Topic %d" % k, lines=lines[k % 3]) for k in range(count)]


def echo_board(root, areas=("FCHAT",), network=None, boards=None):
    """A Board with NETWORK.DAT (network: fields of network_record) and MBOARDS.DAT: one echomail
    board per area, base of that name, stored messages in C:\\BBS\\MAIL\\<area>\\ (created), or the
    records given in boards. Returns the Board with .mail(area) giving an area's host directory."""
    from dravelon.board import Board
    board = Board(root)
    write_network(board, **(network or {}))
    if boards is None:
        boards = [board_record("Echo " + a, a, board.dos("MAIL", a, ""), next_serial=41) for a in areas]
    write_boards(board, boards)
    for a in areas:
        os.makedirs(os.path.join(board.home, "MAIL", a), exist_ok=True)
    board.mail = lambda area: os.path.join(board.home, "MAIL", area)
    return board


def read_base(directory, base_name):
    """(index bytes, message file bytes) of a base, b"" for a missing file."""
    out = []
    for ext in (".MIX", ".BRD"):
        path = os.path.join(directory, base_name + ext)
        if not os.path.exists(path):
            out.append(b"")
            continue
        with open(path, "rb") as f:
            out.append(f.read())
    return tuple(out)


def base_messages(directory, base_name):
    """The used messages of a base: dicts with the index record, the header and the text lines."""
    index, brd = read_base(directory, base_name)
    messages = []
    for k in range(0, len(index) - 25, 26):
        rec = index[k:k + 26]
        pos = struct.unpack_from("<i", rec, 2)[0]
        if pos == -1:
            break
        header = brd[pos:pos + 359]
        text_pos, text_length = struct.unpack_from("<ii", header, 4)
        lines, p = [], text_pos
        while p < text_pos + text_length:
            n = brd[p + 1]
            lines.append(brd[p + 2:p + 2 + n])
            p += n + 2
        messages.append({"index": rec, "header": header, "lines": lines,
                         "subject": header[279:279 + header[278]]})
    return messages


def base_summaries(directory, base_name):
    """(from, to, subject, lines) of each used message of a base."""
    from dravelon.messages import FROM_NAME, TO_NAME
    from dravelon.records import read_pstring
    return [(read_pstring(m["header"], FROM_NAME, 35), read_pstring(m["header"], TO_NAME, 35), m["subject"], m["lines"])
            for m in base_messages(directory, base_name)]
