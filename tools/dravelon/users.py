"""USERS.DAT (826-byte accounts, record 0 reserved) and USERS.IDX (39-byte entries) writers."""
import datetime
import os

from dravelon.records import i32, pstring, put, u16

USER_SIZE = 826
INDEX_SIZE = 39

# Offsets of the fields the utilities read or the purge writes.
USER_NAME, BIRTH_DATE, CALL_DATE1, CALL_DATE2, LOCATION, NOTE = 0, 108, 117, 126, 166, 321
DELETED, UPLOAD_KBYTES, DOWNLOAD_KBYTES, UPLOADS, DOWNLOADS, CALLS, POSTS = 552, 594, 598, 602, 604, 606, 610


def user_record(name="", birth="", call1="", call2="", location="", note="", deleted=0, upload_kbytes=0,
                download_kbytes=0, uploads=0, downloads=0, calls=0, posts=0, fill=None):
    """One account. `fill` (a byte value) fills every byte first, so tests can see what stays untouched."""
    rec = bytearray([fill] * USER_SIZE) if fill is not None else bytearray(USER_SIZE)

    def text(offset, capacity, value):
        # only the length byte and the characters, as the board writes them
        data = pstring(capacity, value)
        put(rec, offset, data[:1 + data[0]])

    text(USER_NAME, 36, name)
    text(BIRTH_DATE, 8, birth)
    text(CALL_DATE1, 8, call1)
    text(CALL_DATE2, 8, call2)
    text(LOCATION, 30, location)
    text(NOTE, 39, note)
    rec[DELETED] = deleted
    put(rec, UPLOAD_KBYTES, i32(upload_kbytes))
    put(rec, DOWNLOAD_KBYTES, i32(download_kbytes))
    put(rec, UPLOADS, u16(uploads))
    put(rec, DOWNLOADS, u16(downloads))
    put(rec, CALLS, u16(calls))
    put(rec, POSTS, u16(posts))
    return bytes(rec)


def write_users(board, records):
    """Writes USERS.DAT: record 0 (reserved, filled with 0xEE) and then `records` (bytes each)."""
    data = bytes([0xEE]) * USER_SIZE + b"".join(records)
    with open(board.path("DATA", "USERS.DAT"), "wb") as f:
        f.write(data)
    return data


def index_entry(name, record_number):
    return pstring(36, name) + u16(record_number)


def index_file(entries):
    """USERS.IDX as built from (name, record number) pairs: a zero placeholder, then the entries."""
    return bytes(INDEX_SIZE) + b"".join(index_entry(n, k) for n, k in entries)


def mmddyy(date):
    return date.strftime("%m/%d/%y")


def generate(board, scale, rng):
    today = datetime.date.today()
    old = today - datetime.timedelta(days=30)
    if scale == "bench":
        count = 32767
    else:
        count = 40
    first = ["Ann", "Bob", "Cy", "Dee", "Eve", "Finn", "Gus", "Hal", "Ivy", "Jo", "kim", "lou"]
    last = ["Archer", "Baker", "Cole", "Drake", "Ellis", "Frost", "Gray", "Hale"]
    places = ["Harbor Town", "Old Mill", "Ridgeview", "", "Port Ellis", "Cedar Falls"]
    records = []
    for k in range(1, count):
        name = "%s %s" % (rng.choice(first), rng.choice(last))
        if scale == "bench":
            name += " %d" % k
        one_time = rng.random() < 0.15
        first_call = today - datetime.timedelta(days=rng.randint(0, 2000))
        call1 = mmddyy(old if one_time else first_call)
        call2 = call1 if one_time else mmddyy(today - datetime.timedelta(days=rng.randint(0, 20)))
        birthday_today = rng.random() < (0.1 if scale == "demo" else 0.003) or (scale == "demo" and k in (3, 11))
        birth_year = rng.randint(1940, 2005)
        if birthday_today:
            birth = "%02d/%02d/%02d" % (today.month, today.day, birth_year % 100)
        else:
            birth = "%02d/%02d/%02d" % (rng.randint(1, 12), rng.randint(1, 28), birth_year % 100)
        records.append(user_record(
            name=name, birth=birth, call1=call1, call2=call2, location=rng.choice(places),
            deleted=1 if rng.random() < 0.08 else 0,
            upload_kbytes=rng.randint(0, 90000), download_kbytes=rng.randint(0, 250000),
            uploads=rng.randint(0, 400), downloads=rng.randint(0, 2000),
            calls=rng.randint(1, 3000), posts=rng.randint(0, 5000), fill=rng.randint(0, 255)))
    os.makedirs(board.path("DATA"), exist_ok=True)
    write_users(board, records)
    active = [(r[1:1 + r[0]], k) for k, r in enumerate(records, start=1) if r[DELETED] == 0]
    with open(board.path("DATA", "USERS.IDX"), "wb") as f:
        f.write(index_file(sorted(active)))
