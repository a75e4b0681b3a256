"""FBOARDS.DAT (237-byte file base records) and the ".DIR" listings (146-byte records, record 0 the header)."""
import os

from dravelon.records import i16, pstring, put

BASE_SIZE = 237
LISTING_SIZE = 146
LISTING_IN_BASE_PATH = 0x04

# Offsets of the fields the sorter reads.
BASE_NAME, LISTING_NAME, BASE_PATH, BASE_FLAGS = 0, 41, 54, 163
ENTRY_COUNT = 79
FILE_NAME, DESCRIPTION, FILE_POINTS, DOWNLOADS, BLOCKS, UPLOADER, FILE_DATE = 0, 13, 74, 76, 79, 81, 129


def base_record(name, listing, path="", flags=0, fill=0):
    """One file base. `fill` fills the bytes the sorter does not read, so tests see them kept."""
    rec = bytearray([fill] * BASE_SIZE)
    put(rec, BASE_NAME, pstring(40, name))
    put(rec, LISTING_NAME, pstring(12, listing))
    put(rec, BASE_PATH, pstring(40, path))
    rec[BASE_FLAGS] = flags
    return bytes(rec)


def listing_header(count, fill=0):
    rec = bytearray([fill] * LISTING_SIZE)
    put(rec, ENTRY_COUNT, i16(count))
    return bytes(rec)


_FILLS = [bytes(((start + i) & 0xFF) for i in range(LISTING_SIZE)) for start in range(256)]


def _serial_fill(serial):
    return _FILLS[(serial * 7) & 0xFF]


def listing_entry(name="", description="", points=0, downloads=0, blocks=0, uploader=0, date=0, fill=None, serial=0):
    """One file of a listing. The bytes the sorter never reads hold `fill` (default: bytes of `serial`)."""
    if fill is None:
        rec = bytearray(_serial_fill(serial))
    else:
        rec = bytearray([fill] * LISTING_SIZE)
    put(rec, FILE_NAME, pstring(12, name, fill=b"~"))
    put(rec, DESCRIPTION, pstring(60, description, fill=b"^"))
    put(rec, FILE_POINTS, i16(points))
    put(rec, DOWNLOADS, i16(downloads))
    put(rec, BLOCKS, i16(blocks))
    put(rec, UPLOADER, i16(uploader))
    put(rec, FILE_DATE, i16(date))
    return bytes(rec)


def listing(entries, count=None, extra=(), header_fill=0x5A):
    """Header (EntryCount = len(entries) unless given), the entries, then records that follow the listing."""
    n = len(entries) if count is None else count
    return listing_header(n, header_fill) + b"".join(entries) + b"".join(extra)


def write_bases(board, records):
    data = b"".join(records)
    with open(board.path("DATA", "FBOARDS.DAT"), "wb") as f:
        f.write(data)
    return data


def write_listing(board, name, data, folder="DATA"):
    path = board.path(folder, name + ".DIR")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return path


WORDS = ["util", "game", "text", "demo", "font", "tool", "disk", "door", "mail", "news", "pack", "scan"]
EXTS = ["ZIP", "ARJ", "LZH", "TXT", "EXE", "GIF"]


def random_entry(rng, serial, name_chars=8):
    stem = "".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") for _ in range(name_chars))
    return listing_entry(
        name="%s.%s" % (stem, rng.choice(EXTS)),
        description="%s %s %s" % (rng.choice(WORDS).title(), rng.choice(WORDS), rng.choice(WORDS)),
        points=rng.randrange(-3, 20), downloads=rng.randrange(0, 500), blocks=rng.randrange(1, 3000),
        uploader=rng.randrange(1, 200), date=rng.randrange(0x1000, 0x3000), serial=serial)


def bench_listing_names(count=20):
    return ["AREA%02d" % k for k in range(1, count + 1)]


def generate(board, scale, rng):
    if scale == "bench":
        names = bench_listing_names()
        write_bases(board, [base_record("|BBench area |W%d" % k, name) for k, name in enumerate(names, 1)])
        for name in names:
            write_listing(board, name, listing([random_entry(rng, s) for s in range(32767)]))
        return
    # demo: a few bases, listings out of order, one kept in its base's own folder, one not there yet
    bases = [
        base_record("|CGeneral |Wuploads", "GENERAL"),
        base_record("|YGames", "GAMES", path=board.dos("FILES", "GAMES", ""), flags=LISTING_IN_BASE_PATH),
        base_record("|MText files", "TEXTS"),
        base_record("New uploads", "NEWUP"),
    ]
    write_bases(board, bases)
    write_listing(board, "GENERAL", listing([random_entry(rng, s) for s in range(40)]))
    write_listing(board, "GAMES", listing([random_entry(rng, s) for s in range(25)]),
                  folder=os.path.join("FILES", "GAMES"))
    entries = sorted((random_entry(rng, s) for s in range(30)), key=lambda e: e[1:1 + e[0]], reverse=True)
    write_listing(board, "TEXTS", listing(entries))
