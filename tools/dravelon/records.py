"""Byte-level helpers for the board's records: length-prefixed strings and little-endian numbers."""
import struct


def pstring(capacity, text, fill=b"\0"):
    """A length byte and a character area of `capacity` bytes; text is bytes or str (CP437/latin-1)."""
    if isinstance(text, str):
        text = text.encode("latin-1")
    text = text[:capacity]
    return bytes([len(text)]) + text + fill * (capacity - len(text))


def read_pstring(data, offset, capacity):
    n = min(data[offset], capacity)
    return data[offset + 1:offset + 1 + n]


def u8(v):
    return struct.pack("<B", v & 0xFF)


def i16(v):
    return struct.pack("<h", v)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def i32(v):
    return struct.pack("<i", v)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def put(record, offset, data):
    """Returns the bytearray record with data written at offset."""
    record[offset:offset + len(data)] = data
    return record


CONFIG_SIZE = 7648


def config_record(data_path, text_path, message_path, system_name):
    """DRAVELON.CFG: four strings in 80-byte fields at 0, 80, 240 and 640; the rest zero."""
    rec = bytearray(CONFIG_SIZE)
    put(rec, 0, pstring(79, data_path))
    put(rec, 80, pstring(79, text_path))
    put(rec, 240, pstring(79, message_path))
    put(rec, 640, pstring(79, system_name))
    return bytes(rec)
