#!/usr/bin/env python3
"""make demo: generates a demo board in ./demo, runs the built programs on it and reports what changed.

The board has users with birthdays today and one-time callers, file listings out of order, oneliners,
an EMAIL base with mail of vanished users, and two echo boards with unsent messages and stored
messages to toss. When crashmail and the built dcmail are both there, crashmail is the mail
processor and an incoming packet waits in the inbound directory. Then torvanic, `dvu maint` and
`d_echo all` run, and the report reads the board's files before and after each run: users marked
and purged, listings whose order changed, mail flagged, the bulletins as text, messages tossed into
each echo board's base and messages scanned out. When binkd is installed too, two more boards are
linked as two nodes on 127.0.0.1 and a message and its reply travel between them. Builds nothing
itself; a program that is not built is skipped.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TOOLS)
sys.path.insert(0, TOOLS)

from mkboard import make_board  # noqa: E402
from dravelon import echo, ftn_network, packet  # noqa: E402
from dravelon.board import file_bytes  # noqa: E402
from dravelon.messages import DELETED, ECHOED, FROM_NAME, TO_NAME  # noqa: E402
from dravelon.records import read_pstring  # noqa: E402
from dravelon.users import USER_SIZE  # noqa: E402
from dravelon.users import DELETED as USER_DELETED  # noqa: E402

UPLINK, HERE = (2, 250, 1), (2, 250, 12)
# The echo areas of the demo board: tag, base, directory below C:\BBS\MAIL
AREAS = [("FIDO.CHAT", "FCHAT", "FCHAT"), ("FIDO.TECH", "TECH", "TECH")]
SHOWN = 8   # lines of a list shown before "... and N more"
ANSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")
PIPE = re.compile(rb"\|[0-9kbgcrmywKBGCRMYW\x00-\x09]")


# ---- reading the board ------------------------------------------------------------------------

def text(data):
    return data.decode("cp437")


def users(data):
    """(record number, name, deleted) of every account of USERS.DAT bytes; record 0 is reserved."""
    out = []
    for k in range(1, len(data) // USER_SIZE):
        rec = data[k * USER_SIZE:(k + 1) * USER_SIZE]
        out.append((k, text(read_pstring(rec, 0, 36)), rec[USER_DELETED]))
    return out


def index_count(data):
    return max(0, len(data) // 39 - 1)


def index_names(data):
    """The names of USERS.IDX bytes (39-byte entries after a placeholder entry)."""
    return [text(read_pstring(data, k, 36)) for k in range(39, len(data) - 38, 39)]


def listing_names(data):
    """The file names of a .DIR listing, in their order (record 0 is the header with the count)."""
    if len(data) < 146:
        return []
    count = struct.unpack_from("<h", data, 79)[0]
    return [text(read_pstring(data, k * 146, 12)) for k in range(1, min(count, len(data) // 146 - 1) + 1)]


def mail(index, brd):
    """(number, flags, from, to) of every used message of a base."""
    out = []
    for k in range(0, len(index) - 25, 26):
        number, pos = struct.unpack_from("<Hi", index, k)
        if pos < 0 or pos + 359 > len(brd):
            continue
        header = brd[pos:pos + 359]
        out.append((number, index[k + 21], text(read_pstring(header, FROM_NAME, 36)),
                    text(read_pstring(header, TO_NAME, 36))))
    return out


def plain(data):
    """A bulletin as text: the escape sequences and pipe codes removed, CP437 decoded."""
    return text(PIPE.sub(b"", ANSI.sub(b"", data))).replace("\r\n", "\n").replace("\r", "\n").rstrip("\n")


def find(files, *candidates):
    """The first path of files that matches one of candidates without regard to case."""
    by_upper = {p.upper(): p for p in files}
    for c in candidates:
        if c.upper() in by_upper:
            return by_upper[c.upper()]
    return None


def show_list(lines, indent="     "):
    for line in lines[:SHOWN]:
        print(indent + line)
    if len(lines) > SHOWN:
        print(indent + "... and %d more" % (len(lines) - SHOWN))


# ---- the crashmail set-up ---------------------------------------------------------------------

def crashmail_program():
    found = shutil.which("crashmail")
    if found and os.access(os.path.join(os.environ.get("DRAVELON_BUILD_DIR", "build"), "dcmail"), os.X_OK):
        return found
    return None


def address(a):
    return "%d:%d/%d" % a


def set_up_crashmail(board, program):
    """crashmail as the mail processor: its prefs and dcmail.cfg, NETWORK.DAT naming dcmail, and one
    incoming packet from the uplink in the inbound directory. Returns the ftn directory."""
    ftn = os.path.join(board.root, "ftn")
    for sub in ("inbound", "outbound", "tmp", "packets", "bad"):
        os.makedirs(os.path.join(ftn, sub), exist_ok=True)
    prefs = os.path.join(ftn, "crashmail.prefs")
    lines = ['SYSOP "Sysop"', 'LOGFILE "%s/crashmail.log"' % ftn, "LOGLEVEL 3", 'DUPEFILE "%s/dupes" 200' % ftn,
             "DUPEMODE BAD", 'STATSFILE "%s/stats"' % ftn, "DEFAULTZONE 2"]
    lines += ['%s "%s/%s"' % (key, ftn, sub) for key, sub in (
        ("INBOUND", "inbound"), ("OUTBOUND", "outbound"), ("TEMPDIR", "tmp"), ("CREATEPKTDIR", "tmp"),
        ("PACKETDIR", "packets"))]
    lines += ["AKA %s" % address(HERE), 'DOMAIN "FidoNet"', 'NODE %s "" ""' % address(UPLINK),
              'AREA "BAD" %s MSG "%s/bad"' % (address(HERE), ftn)]
    for tag, _, folder in AREAS:
        lines += ['AREA "%s" %s MSG "%s"' % (tag, address(HERE), os.path.join(board.home, "MAIL", folder)),
                  "EXPORT %%%s" % address(UPLINK)]
    with open(prefs, "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(board.home, "dcmail.cfg"), "w") as f:
        f.write("CRASHMAIL='%s'\nPREFS='%s'\nTEARLINE='--- D_Echo 1.90'\nORIGIN='%s BBS, demo board'\n"
                "ADDRESS=\nORIGIN_AREAS='*'\nQUIET=yes\n" % (program, prefs, board.system_name))
    echo.write_network(board, origin_net=HERE[1], origin_node=HERE[2], pre="dcmail toss", post="dcmail scan",
                       log="C:\\BBS\\D_ECHO.LOG", post_processing="")
    origin, uplink = "Far Point", address(UPLINK)
    seen_by = "250/1 12"
    incoming = [
        ("FIDO.CHAT", "Ann Archer", "All", "Season's greetings", ["Happy holidays from Far Point!"]),
        ("FIDO.CHAT", "Bob Baker", "Ann Archer", "Re: Season's greetings", ["Same to you, Ann."]),
        ("FIDO.TECH", "Carl Cole", "All", "Modems", ["Which modem do you run?", "Mine is a 14k4."]),
    ]
    messages = [packet.packed(sender, to, subject, packet.echo_text(tag, body, origin, uplink, k + 1, seen_by),
                              date="21 Dec 26  11:%02d:00" % k, orig=UPLINK, dest=HERE)
                for k, (tag, sender, to, subject, body) in enumerate(incoming)]
    with open(os.path.join(ftn, "inbound", "0000demo.pkt"), "wb") as f:
        f.write(packet.packet(UPLINK, HERE, messages))
    return ftn


# ---- running ----------------------------------------------------------------------------------

def run(board, build, program, args, env=None):
    """Runs program on the board; (process, files before, files after), or None when it did not run."""
    title = " ".join([program] + args)
    if not os.access(os.path.join(build, program), os.X_OK):
        print("== %s: skipped, %s is not built" % (title, program))
        return None
    before = file_bytes(board.root)
    try:
        proc = board.run(program, *args, input=b"", timeout=300, env=env)
    except subprocess.TimeoutExpired:
        print("== %s: did not end within 300 seconds" % title)
        return None
    print("== %s: errorlevel %d" % (title, proc.returncode))
    for line in proc.stderr.decode("utf-8", "replace").splitlines()[:5]:
        print("   stderr: " + line)
    return proc, before, file_bytes(board.root)


def transcript(proc):
    return proc.stdout.decode("utf-8", "replace").splitlines()


def report_torvanic(board, build):
    ran = run(board, build, "torvanic", ["ACTIONS.TXT"])
    if not ran:
        return
    proc, before, after = ran
    for line in transcript(proc):
        print("   | " + line)
    path = find(after, "BBS/DATA/ACTION.DAT")
    if path:
        added = (len(after[path]) - len(before.get(path, b""))) // 350
        print("   ACTION.DAT: %d action(s) added, %d in all" % (added, len(after[path]) // 350))


def report_dvcheck(board, build, ftn):
    """The board check before the programs run, with the PATH d_echo gets (dcmail in the build
    folder): its findings as it gives them, and the proof that it changed nothing."""
    env = board.env(PATH=build + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")) if ftn else None
    ran = run(board, build, "dvcheck", [], env=env)
    if not ran:
        return
    proc, before, after = ran
    for line in transcript(proc):
        print("   | " + line)
    print("   dvcheck left every file as it was" if before == after else "   dvcheck CHANGED the board's files")


def report_users(before, after):
    path = find(after, "BBS/DATA/USERS.DAT")
    if not path or path not in before:
        return
    old, new = users(before[path]), dict((k, (n, d)) for k, n, d in users(after[path]))
    marked, purged = [], []
    for k, name, deleted in old:
        now_name, now_deleted = new.get(k, (name, deleted))
        if now_name == "PURGED USER" and name != "PURGED USER":
            (purged if deleted else marked).append("#%-3d %s" % (k, name))
        elif now_deleted and not deleted:
            marked.append("#%-3d %s (marked deleted)" % (k, name))
    print("   Users (USERS.DAT, %d accounts):" % len(old))
    print("     %d one-time caller(s) marked deleted by ONETIME and purged by ZEROUSER:" % len(marked))
    show_list(marked, "       ")
    print("     %d account(s) already marked deleted, purged by ZEROUSER:" % len(purged))
    show_list(purged, "       ")
    index = find(after, "BBS/DATA/USERS.IDX")
    if index:
        print("     USERS.IDX rebuilt by NAMEFIX: %d entries before, %d after"
              % (index_count(before.get(index, b"")), index_count(after[index])))


def report_listings(before, after):
    print("   File listings (FSORT, by name ascending):")
    for path in sorted(p for p in after if p.upper().endswith(".DIR")):
        old, new = listing_names(before.get(path, b"")), listing_names(after[path])
        name = os.path.basename(path)
        if path not in before:
            print("     %-12s created, %d files" % (name, len(new)))
        elif old == new:
            print("     %-12s %d files, already in order" % (name, len(new)))
        else:
            moved = sum(1 for a, b in zip(old, new) if a != b)
            print("     %-12s %d files, %d moved: was %s ...; now %s ..."
                  % (name, len(new), moved, ", ".join(old[:3]), ", ".join(new[:3])))


def report_mail(before, after):
    index, brd = find(after, "BBS/MSGS/EMAIL.MIX"), find(after, "BBS/MSGS/EMAIL.BRD")
    if not index or not brd or index not in before:
        return
    idx = find(after, "BBS/DATA/USERS.IDX")
    names = set(index_names(after[idx])) if idx else set()
    old = {m[0]: m for m in mail(before[index], before.get(brd, b""))}
    flagged = []
    for number, flags, sender, to in mail(after[index], after[brd]):
        if flags & DELETED and not old.get(number, (0, DELETED))[1] & DELETED:
            gone = [n for n in (sender, to) if n not in names]
            flagged.append("#%-3d From: %-12s To: %-12s (%s not a user)" % (number, sender, to, " and ".join(
                '"%s"' % n for n in gone) or "?"))
    print("   EMAIL (DELEMAIL): %d of %d message(s) flagged deleted, sender or recipient gone:"
          % (len(flagged), len(old)))
    show_list(flagged)


def report_bulletins(after):
    for name in ("bday.msg", "bday.ans", "TOPXFER.ANS", "TOPPOST.ANS"):
        path = find(after, "BBS/TEXT/" + name)
        if not path:
            continue
        print("   Bulletin %s (%d bytes), as text:" % (name, len(after[path])))
        for line in plain(after[path]).split("\n"):
            print("     | " + line)


def report_dvu(board, build):
    ran = run(board, build, "dvu", ["maint"])
    if not ran:
        return
    proc, before, after = ran
    summaries = [line for line in transcript(proc) if re.match(r"^[A-Z]+: (\*|.*found)", line)]
    for line in summaries:
        print("   | " + line)
    report_users(before, after)
    report_listings(before, after)
    report_mail(before, after)
    report_bulletins(after)


def base_messages(files, base):
    index, brd = find(files, "BBS/MSGS/%s.MIX" % base), find(files, "BBS/MSGS/%s.BRD" % base)
    if not index or not brd:
        return {}
    return {m[0]: m for m in mail(files[index], files[brd])}


def subjects(files, base):
    """Subject of each message number, read from the message headers."""
    index, brd = find(files, "BBS/MSGS/%s.MIX" % base), find(files, "BBS/MSGS/%s.BRD" % base)
    out = {}
    if not index or not brd:
        return out
    data, headers = files[index], files[brd]
    for k in range(0, len(data) - 25, 26):
        number, pos = struct.unpack_from("<Hi", data, k)
        if 0 <= pos and pos + 359 <= len(headers):
            out[number] = text(read_pstring(headers[pos:pos + 359], 278, 60))
    return out


def report_d_echo(board, build, ftn):
    env = None
    if ftn:
        env = board.env(PATH=build + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"))
    ran = run(board, build, "d_echo", ["all"], env=env)
    if not ran:
        return
    proc, before, after = ran
    for line in transcript(proc):
        if line.strip():
            print("   | " + line)
    for tag, base, folder in AREAS:
        old, new = base_messages(before, base), base_messages(after, base)
        names = subjects(after, base)
        tossed = ["#%-3d From: %-14s To: %-10s %s" % (n, m[2], m[3] or "(all)", names.get(n, ""))
                  for n, m in sorted(new.items()) if n not in old]
        scanned = ["#%-3d From: %-14s %s" % (n, m[2], names.get(n, "")) for n, m in sorted(old.items())
                   if new.get(n, m)[1] & ECHOED and not m[1] & ECHOED]
        def stored(files):
            return [p for p in files if p.upper().startswith("BBS/MAIL/%s/" % folder)
                    and p.upper().endswith(".MSG") and os.path.basename(p).upper() != "1.MSG"]
        print("   Echo board %s%s: %d message(s) before, %d after"
              % (base, " (%s)" % tag if ftn else "", len(old), len(new)))
        print("     %d message(s) tossed in:" % len(tossed))
        show_list(tossed, "       ")
        print("     %d message(s) scanned out as stored messages and flagged echoed:" % len(scanned))
        show_list(scanned, "       ")
        print("     MAIL\\%s: %d stored message file(s) before the run, %d after the purge"
              % (folder, len(stored(before)), len(stored(after))))
    if ftn:
        sent = sorted(p for p in after if p.startswith("ftn/packets/") and p not in before)
        print("   crashmail: %s; %d packet(s) packed for %s:" % (
            "the incoming packet was tossed" if not any(p.startswith("ftn/inbound/") for p in after)
            else "the incoming packet is still in ftn/inbound", len(sent), address(UPLINK)))
        for path in sent:
            for m in packet.read_packet(after[path]):
                area = m["text"].split(b"\r", 1)[0].decode("latin-1")
                print("     %s  %s: From: %s  To: %s  %s" % (os.path.basename(path), area, text(m["from"]),
                                                           text(m["to"]), text(m["subject"])))


def report_network(root):
    """Two boards as two nodes with binkd between them: a message over, the reply back."""
    from dravelon.messages import Message
    print("Two nodes on 127.0.0.1 (binkd, crashmail, dcmail, d_echo), boards in %s:" % root)
    with ftn_network.Network(root) as net:
        a, b = net.a, net.b
        a.post([Message("Dee Dunn", "All", "Hello network", lines=["Hello from Harbor."])])
        for sender, receiver, note in ((a, b, "posted on A"), (b, a, "reply from B")):
            if sender is b:
                b.post([Message("Carl Cole", "Dee Dunn", "Re: Hello network", lines=["Hello back from Far Point."])])
            sender.cycle()
            sent = sender.send()
            receiver.cycle()
            got = receiver.messages()[-1]
            print("   %s: %d packet(s) from node %s (%s) to node %s (%s); stored there: From: %s  To: %s  %s" % (
                note, len(sent), sender.name, sender.text_address, receiver.name, receiver.text_address,
                text(got[0]), text(got[1]), text(got[2])))


def main(argv=None):
    parser = argparse.ArgumentParser(description="Runs the built programs on a generated demo board.")
    parser.add_argument("--build", default="build")
    parser.add_argument("--dir", default="demo")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--no-crashmail", action="store_true", help="toss only the generated stored messages")
    args = parser.parse_args(argv)
    build = os.path.abspath(args.build)
    os.environ["DRAVELON_BUILD_DIR"] = build
    directory = os.path.abspath(args.dir)
    shutil.rmtree(directory, ignore_errors=True)
    written = []
    board = make_board(directory, "demo", args.seed, log=written.append)
    print(written[0] if written else "board at %s" % directory)
    program = None if args.no_crashmail else crashmail_program()
    ftn = None
    if program:
        ftn = set_up_crashmail(board, program)
        print("crashmail (%s) is the mail processor through dcmail; an incoming packet"
              " waits in %s" % (program, os.path.join(ftn, "inbound")))
    else:
        print("crashmail is not used: d_echo tosses the stored messages the"
              " generator wrote, and its processor commands only echo")
    print()
    steps = [lambda: report_dvcheck(board, build, ftn), lambda: report_torvanic(board, build), lambda: report_dvu(board, build),
             lambda: report_d_echo(board, build, ftn)]
    if program and ftn_network.available() is None:
        steps.append(lambda: report_network(os.path.join(directory, "network")))
    for step in steps:
        try:
            step()
        except Exception as error:  # a report that cannot read a file must not hide the others
            print("   report failed: %s: %s" % (type(error).__name__, error))
        print()
    print("The demo board stays in %s (drive C:); look around with" % directory)
    print("  cd %s && DRAVELON_DRIVE_C=%s DBBS='C:\\BBS' %s" % (board.home, directory, os.path.join(build, "dvu")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
