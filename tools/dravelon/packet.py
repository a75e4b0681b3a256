"""Type 2 mail packets: the incoming packet of the demo board and the packets a mail processor made.

    data = packet((2, 250, 1), (2, 250, 12), [packed("Ann", "All", "Hi", echo_text("FIDO.CHAT", ["Hello"]))])
    for message in read_packet(data): message["subject"]
"""
import struct

HEADER_SIZE = 58
MESSAGE_TYPE = 2


def _bytes(value):
    return value.encode("latin-1") if isinstance(value, str) else value


def echo_text(area, lines, origin, address, msgid, seen_by):
    """AREA line, MSGID, the lines, tear and origin lines, SEEN-BY and PATH, each ended by a CR."""
    net_node = address.split(":")[-1]
    out = ["AREA:" + area, "\x01MSGID: %s %08x" % (address, msgid)] + list(lines)
    out += ["---", " * Origin: %s (%s)" % (origin, address), "SEEN-BY: " + seen_by, "\x01PATH: " + net_node]
    return b"".join(_bytes(line) + b"\r" for line in out)


def packed(from_name, to_name, subject, text, date="21 Dec 26  11:00:00", orig=(2, 250, 1), dest=(2, 250, 12)):
    """One packed message: the type word, the addresses, the date text and four NUL-ended strings."""
    head = struct.pack("<7H", MESSAGE_TYPE, orig[2], dest[2], orig[1], dest[1], 0, 0)
    return (head + (_bytes(date) + bytes(20))[:20] + _bytes(to_name) + b"\0" + _bytes(from_name) + b"\0"
            + _bytes(subject) + b"\0" + _bytes(text) + b"\0")


def packet(orig, dest, messages, date=(2026, 11, 21, 11, 0, 0)):
    """The 58-byte packet header (month counted from 0), the packed messages and the closing zero word."""
    year, month, day, hour, minute, second = date
    head = struct.pack("<12H", orig[2], dest[2], year, month, day, hour, minute, second, 0, 2, orig[1], dest[1])
    head += bytes([0xFE, 0]) + bytes(8) + struct.pack("<2H", orig[0], dest[0])
    return head + bytes(HEADER_SIZE - len(head)) + b"".join(messages) + b"\0\0"


def read_packet(data):
    """The messages of a packet as dicts (from, to, subject, text as bytes); stops at damage."""
    messages, pos = [], HEADER_SIZE
    while pos + 34 <= len(data) and struct.unpack_from("<H", data, pos)[0] == MESSAGE_TYPE:
        pos += 34
        fields = []
        for _ in range(4):
            end = data.find(b"\0", pos)
            if end < 0:
                return messages
            fields.append(data[pos:end])
            pos = end + 1
        messages.append(dict(zip(("to", "from", "subject", "text"), fields)))
    return messages
