#!/usr/bin/python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/, built from the record
layouts with the board's own writers (tools/dravelon). Run it again after changing a layout:

    PYTHONPATH=tools /usr/bin/python3 fuzz/make_corpus.py
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))

from dravelon import actions, echo, files, messages, oneliners, users  # noqa: E402
from dravelon.records import config_record, i16, pstring  # noqa: E402


def part(data):
    """A part of a multi-file input: its 16-bit little-endian length, then the bytes."""
    assert len(data) < 0x10000
    return struct.pack("<H", len(data)) + data


def word(value):
    return struct.pack("<H", value)


def config():
    good = config_record("C:\\BBS\\DATA\\", "C:\\BBS\\TEXT\\", "C:\\BBS\\MSGS\\", "Fuzz Board")
    return {
        "record": good,
        "longer": good + b"tail of the setup program",
        "short": good[:700],
        "long-lengths": bytes([255]) + good[1:80] + bytes([200]) + good[81:],
    }


def user_file():
    u = users.user_record
    reserved = bytes([0xEE]) * users.USER_SIZE
    one_timer = u("Old Caller", birth="12/21/70", call1="01/02/95", call2="01/02/95", location="Here")
    regular = u("Zed", birth="12/21/80", call1="03/07/94", call2="12/20/26", location="There", uploads=3,
                upload_kbytes=1200, posts=40, calls=20)
    marked = u("gone", deleted=2, note="was here")
    twin = u("Zed", birth="01/01/99", call1="01/01/99", call2="02/02/99", posts=0xFFFF, calls=0x8000,
             upload_kbytes=-5, fill=0x41)
    return {
        "four-accounts": reserved + one_timer + regular + marked + twin,
        "placeholder-only": reserved,
        "torn-tail": reserved + regular + regular[:300],
        "bad-dates": reserved + u("Odd", birth="1x/+3/-9", call1="99/99/99", call2="99/99/99", location="|B|w"),
    }


def user_index():
    idx = users.index_file([("Ann", 1), ("Bob", 2), ("Zed", 3)])
    base = [messages.Message("Ann", "Bob"), messages.Message("Gone Away", "Zed", lines=("a", "", "b" * 79)),
            messages.Message("Bob", "Nobody", flags=1)]
    mix, brd = messages.base_bytes(base)
    damaged = bytearray(mix)
    damaged[26 + 2:26 + 6] = struct.pack("<i", len(brd) + 500)   # a header past the file
    return {
        "three-users": part(idx) + part(mix) + brd,
        "empty-base": part(idx) + part(b"") + b"",
        "damaged-slot": part(idx) + part(bytes(damaged)) + brd,
        "torn-index": part(idx[:50]) + part(mix[:60]) + brd[:400],
    }


def message_base():
    base = [messages.Message("Ann", "All", lines=("Hello |Bthere", "`#[Centred", "\x8d\x01 x")),
            messages.Message("Bob", "", lines=()), messages.Message("Cy", "Ann", flags=0x80),
            messages.Message("Di", "All", flags=0x04)]
    mix, brd = messages.base_bytes(base)
    gap = bytearray(mix)
    gap[26:52] = messages.empty_slot()            # an empty slot between used ones
    long_text = bytearray(brd)
    struct.pack_into("<i", long_text, 8, 100000)  # TextLength past the file
    return {
        "four-messages": word(0x2C) + part(mix) + brd,
        "empty": word(0) + part(b"") + b"",
        "gap-in-page": word(0) + part(bytes(gap)) + brd,
        "long-text-length": word(0) + part(mix) + bytes(long_text),
    }


def message_index():
    base = [messages.Message("Ann", "All", lines=("one", "two")), messages.Message("Bob", "Ann", msg_number=65535)]
    mix, brd = messages.base_bytes(base, slots=150)
    ops = bytes([0, 1, 0, 1, 5, 0, 3, 1, 0, 4, 7, 0, 7, 0, 0, 1, 3, 0, 2, 200, 0, 6, 0, 0, 5, 1, 0, 3, 9, 1])
    full_page = messages.base_bytes([messages.Message("C", "D")] * 100)
    return {
        "two-messages": part(mix) + part(brd) + ops,
        "full-page-append": part(full_page[0]) + part(full_page[1]) + bytes([4, 1, 0, 4, 2, 0, 7, 0, 0, 1, 1, 0]),
        "empty": part(b"") + part(b"") + bytes([4, 5, 0, 1, 255, 255, 3, 0, 0, 5, 0, 0]),
        "torn": part(mix[:70]) + part(brd[:10]) + ops,
    }


def boards():
    net = echo.network_record(origin_net=100, origin_node=7, log="ECHO.LOG")
    b = echo.board_record
    two = b("|BFido |wChat", "FCHAT", "MAIL\\", flags=0x2C) + b("Local", "LOCAL", "MAIL\\", board_type=0)
    return {
        "two-boards": part(net) + two,
        "no-boards": part(net) + b"",
        "short-network": part(net[:100]) + two,
        "serial-at-limit": part(net) + b("Top", "TOP", "MAIL\\", next_serial=0x7FFFFFFF),
        "torn-board": part(net) + two + two[:100],
    }


def stored_message():
    s = echo.stored_message
    text = (b"\x01MSGID: 1:2/3 abc\r" + b"SEEN-BY: 1/2\r" + b"word " * 30 + b"\r\n" + b"x" * 100 + b"\r" +
            b"`#[Welcome\r" + b"\x02Hi\r" + b"\x8d\xe9 |bcode\r\x00")
    msg = s("  joe   user ", "Sysop", "Subject", text=text)
    return {
        "plain": word(0) + part(b"") + msg,
        "all-flags": word(0x6E) + part(b"") + msg,
        "marked": word(0) + part(echo.high_water(5)) + msg,
        "short-mark": word(0) + part(echo.high_water(1)[:20]) + msg,
        "header-only": word(4) + part(b"") + msg[:100],
        "ctrl-z": word(0) + part(b"") + s("A", "B", "C", text=b"line one\r\x1aafter the end"),
    }


def twit():
    entries = [echo.twit_entry("bob", "1", 3, 1), echo.twit_entry("JOE USER", "*all*", 1, 0),
               echo.twit_entry("", "x", 2, 1)]
    whole = bytes([len(entries)]) + b"".join(entries)
    whole += bytes(echo.TWIT_SIZE - len(whole))
    over = bytearray(whole)
    over[0] = 200   # more entries than the record holds
    return {"three-entries": whole, "count-past-fifty": bytes(over), "short": whole[:40], "empty-list": bytes(echo.TWIT_SIZE)}


def file_base():
    e = files.listing_entry
    entries = [e("ZIP.ZIP", "b", 5, 1, 10, 3, 100, serial=1), e("ARC.LZH", "a", -5, 2, 20, 1, -100, serial=2),
               e("MIDDLE.TXTXYZ", "c", 0, 3, 30, 2, 0, serial=3), e("arc.lzh", "A", 0, 0, 0, 0, 0, serial=4)]
    bases = files.base_record("|BMain |wfiles", "FILES") + files.base_record("Other", "OTHER", "DATA\\", flags=4)
    return {
        "four-entries": bytes([4, 0]) + part(bases) + files.listing(entries),
        "descending-extras": bytes([6, 1]) + part(bases) + files.listing(entries, extra=[e("EXTRA")]),
        "damaged-count": bytes([0, 0]) + part(bases) + files.listing(entries, count=9),
        "negative-count": bytes([1, 0]) + part(bases) + files.listing(entries, count=-1),
        "no-listing": bytes([2, 0]) + part(bases) + b"",
    }


def rumor():
    rumors = (oneliners.oneliner("|BBlue |wwhite |%odd") + oneliners.oneliner("Second") +
              oneliners.oneliner("x" * 65) + bytes([200]) + b"y" * 65)
    return {
        "paging": part(b"]]][[G2\n") + rumors,
        "edit-and-add": part(b"E new text\nAadded\nD]Q") + rumors,
        "empty-file": part(b"[]EDA\n") + b"",
        "torn-record": part(b"D") + rumors + b"tail",
    }


def action_text():
    t = actions.action_text
    one = ["Hug", "You hug %s.", "%s hugs you.", "You hug yourself.", "%s hugs %s."]
    return {
        "two-actions": t(["; a comment"] + one + ["", " ;not a comment"] + one[1:]),
        "too-long": t(one + ["n" * 26] + one[1:]),
        "lone-cr-lf-ctrl-z": b"Wave\rA\nB\r\nC\nD\x1aafter",
        "long-line": t(["N" * 300] + one),
    }


def dcmail_settings():
    settings = (b"CRASHMAIL=/usr/bin/crashmail\nPREFS='/etc/crashmail/crashmail.prefs'\n"
                b"ORIGIN=\"Harbor BBS\"\nORIGIN_AREAS='FIDO.* *A*A*A*A*A*AB'\n# a comment\nQUIET=yes\n")
    prefs = (b"; crashmail prefs\nAREA NETMAIL 2:250/12 MSG /srv/bbs/MAIL/NET\n"
             b"AREA \"FIDO.CHAT\" 2:250/12 MSG \"/srv/bbs/MAIL/FCHAT\"\nMSG_HIGHWATER\n"
             b"area \x1b]0;x\x07 2:250/12 msg /tmp/x\n")
    return {
        "example": part(settings) + prefs,
        "bad-line": part(b"CRASHMAIL=$(rm -rf /)\nnot a setting\n") + b"AREA ONLY\n",
        "long-pattern": part(b"ORIGIN_AREAS=" + b"*A" * 2000 + b"B\n") + b"AREA " + b"A" * 4000 + b" 1:1/1 MSG /x\n",
    }


def key_decoder():
    def pairs(data, gap=1):
        return b"".join(bytes([b, gap]) for b in data)
    return {
        "arrows": b"\x00" + pairs(b"\x1b[A\x1b[B\x1bOH\x1b[1;5D\x1b[3~"),
        "lone-esc": b"\x00" + pairs(b"\x1b", 255) + pairs(b"x"),
        "utf8-and-cr-lf": b"\x01" + pairs("é€\r\n\n".encode("utf-8")),
        "osc-title": b"\x00" + pairs(b"\x1b]0;owned\x07\x1b[2J" * 20),
    }


def strangers_folder():
    msg = echo.stored_message("Sender", "All", "Subject", text=b"Hello\r\n")

    def entry(kind, name, data=b""):
        return bytes([kind]) + part(name) + part(data)
    return {
        "mixed": word(0) + entry(0, b"\x00", msg) + entry(0x82, b"\x01") + entry(0x83, b"\x02") +
                 entry(0x84, b"\x03") + entry(0x85, b"\x04") + entry(1, b"..\\..\\x.MSG", msg) +
                 entry(1, b"\x1b[2J.MSG", msg) + entry(0, b"\x05", b"short"),
        "fifo-mark": word(0) + entry(6, b"", b"") + bytes([2]) + entry(0, b"\x00", msg),
        "many": word(0) + b"".join(entry(0, bytes([k]), msg) for k in range(40)),
    }


TARGETS = {
    "config": config, "user_file": user_file, "user_index": user_index, "message_index": message_index,
    "message_base": message_base,
    "boards": boards, "stored_message": stored_message, "twit": twit, "file_base": file_base,
    "rumor": rumor, "action_text": action_text,
    "dcmail_settings": dcmail_settings, "key_decoder": key_decoder, "strangers_folder": strangers_folder,
}


def main():
    for target, make in TARGETS.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in make().items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
