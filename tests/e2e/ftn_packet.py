"""FidoNet type 2 packets (FTS-0001): written for a mail processor to toss, decoded after it packed.

    data = packet(Address(2, 250, 10), Address(2, 250, 1), [
        PackedMessage("Ann", "All", "Hi", "21 Dec 26  12:00:00", text=echo_text("FIDO.CHAT", ["Hello"]))])
    header, messages = decode(data)
"""
import struct
from dataclasses import dataclass, field

PACKET_HEADER_SIZE = 58
PACKED_MESSAGE_TYPE = 2


@dataclass(frozen=True)
class Address:
    zone: int
    net: int
    node: int

    def __str__(self):
        return "%d:%d/%d" % (self.zone, self.net, self.node)

    def two_d(self):
        return "%d/%d" % (self.net, self.node)


@dataclass
class PackedMessage:
    from_name: bytes
    to_name: bytes
    subject: bytes
    date: bytes
    text: bytes = b""
    orig_node: int = 0
    dest_node: int = 0
    orig_net: int = 0
    dest_net: int = 0
    attribute: int = 0
    cost: int = 0

    def lines(self):
        """The text split at CR; a LF that starts a line (soft line feed) is dropped."""
        return [line.lstrip(b"\n") for line in self.text.split(b"\r")]


@dataclass
class PacketHeader:
    orig: Address
    dest: Address
    date: tuple = (2026, 11, 21, 12, 0, 0)   # year, month 0-11, day, hour, minute, second
    password: bytes = b""
    product: int = 0xFE
    fields: dict = field(default_factory=dict)


def _bytes(value):
    return value.encode("latin-1") if isinstance(value, str) else value


def echo_text(area, lines, origin=None, seen_by=None, path=None, kludges=()):
    """Text of an echomail message: AREA line, kludges, lines, tear and origin, SEEN-BY and PATH."""
    out = [b"AREA:" + _bytes(area)]
    out += [b"\x01" + _bytes(k) for k in kludges]
    out += [_bytes(line) for line in lines]
    if origin is not None:
        out += [b"---", b" * Origin: " + _bytes(origin)]
    if seen_by is not None:
        out.append(b"SEEN-BY: " + _bytes(seen_by))
    if path is not None:
        out.append(b"\x01PATH: " + _bytes(path))
    return b"\r".join(out) + b"\r"


def packet(orig, dest, messages, password=b"", date=(2026, 11, 21, 12, 0, 0)):
    """A type 2 packet from orig to dest holding the packed messages, ended by a zero word."""
    year, month, day, hour, minute, second = date
    head = struct.pack("<12H", orig.node, dest.node, year, month, day, hour, minute, second, 0, 2,
                       orig.net, dest.net)
    head += bytes([0xFE, 0]) + (_bytes(password) + bytes(8))[:8] + struct.pack("<2H", orig.zone, dest.zone)
    head += bytes(PACKET_HEADER_SIZE - len(head))
    body = b"".join(_packed(m) for m in messages)
    return head + body + b"\0\0"


def _packed(m):
    date = (_bytes(m.date) + bytes(20))[:20]
    return (struct.pack("<7H", PACKED_MESSAGE_TYPE, m.orig_node, m.dest_node, m.orig_net, m.dest_net,
                        m.attribute, m.cost)
            + date + _bytes(m.to_name) + b"\0" + _bytes(m.from_name) + b"\0" + _bytes(m.subject) + b"\0"
            + _bytes(m.text) + b"\0")


class PacketError(ValueError):
    pass


def decode(data):
    """(PacketHeader, [PackedMessage]) of a type 2 packet; PacketError when it is damaged."""
    if len(data) < PACKET_HEADER_SIZE:
        raise PacketError("packet shorter than its header: %d bytes" % len(data))
    words = struct.unpack_from("<12H", data, 0)
    if words[9] != 2:
        raise PacketError("packet type %d, not 2" % words[9])
    zones = struct.unpack_from("<2H", data, 34)
    header = PacketHeader(orig=Address(zones[0], words[10], words[0]), dest=Address(zones[1], words[11], words[1]),
                          date=words[2:8], password=data[26:34].rstrip(b"\0"), product=data[24])
    messages = []
    pos = PACKET_HEADER_SIZE
    while True:
        if pos + 2 > len(data):
            raise PacketError("packet ends without its closing zero word")
        kind = struct.unpack_from("<H", data, pos)[0]
        if kind == 0:
            return header, messages
        if kind != PACKED_MESSAGE_TYPE:
            raise PacketError("packed message of type %d at offset %d" % (kind, pos))
        orig_node, dest_node, orig_net, dest_net, attribute, cost = struct.unpack_from("<6H", data, pos + 2)
        date = data[pos + 14:pos + 34].split(b"\0", 1)[0]
        pos += 34
        strings = []
        for _ in range(4):
            end = data.find(b"\0", pos)
            if end < 0:
                raise PacketError("packed message without its closing NUL")
            strings.append(data[pos:end])
            pos = end + 1
        to_name, from_name, subject, text = strings
        messages.append(PackedMessage(from_name, to_name, subject, date, text, orig_node, dest_node, orig_net,
                                      dest_net, attribute, cost))
