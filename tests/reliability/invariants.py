"""What must hold of a board's files whatever happened to the program that had them open.

Every check raises AssertionError with a message that names the file and the record, so that
unittest shows what was found. Bytes are compared as they are on disk; nothing here knows more of
a record than its size and the fields it names.

    snap = snapshot(board.root)                        # every file's bytes, before the run
    assert_records_old_or_new("USERS.DAT", before, after, complete, 826)
    assert_whole_old_or_new("USERS.IDX", after, before, complete)
    assert_listing_permutation("AREA01.DIR", before, after)
    assert_message_base("EMAIL", mix, brd)
"""
import os
import re
import struct
from collections import Counter

USER_SIZE = 826
LISTING_SIZE = 146
INDEX_SIZE = 26
HEADER_SIZE = 359
STORED_HEADER_SIZE = 190


def read(path):
    with open(path, "rb") as f:
        return f.read()


def snapshot(root, skip_hidden=True):
    """{path relative to root: bytes} of every file under root; the hidden half-written files of
    replacements (".NAME.<pid>.new") are left out unless skip_hidden is false."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            if skip_hidden and name.startswith("."):
                continue
            path = os.path.join(folder, name)
            files[os.path.relpath(path, root)] = read(path)
    return files


def leftover_replacements(root):
    """Host paths of half-written replacement files (".NAME.<pid>.new") under root."""
    found = []
    for folder, _, names in os.walk(root):
        found += [os.path.join(folder, n) for n in names if n.startswith(".") and n.endswith(".new")]
    return sorted(found)


def split_records(data, size):
    return [data[k:k + size] for k in range(0, len(data) - size + 1, size)]


def assert_records_old_or_new(name, before, after, complete, size):
    """A file changed in place record by record: the same length as before, and every record
    either as it was or as the complete run writes it."""
    assert_records_among(name, after, size, before, complete)


def assert_records_among(name, after, size, *versions):
    """A file changed in place record by record: as long as the first version, and every record
    as it stands in one of the versions (the old file, files of the stages of the work)."""
    for version in versions[1:]:
        if len(version) != len(versions[0]):
            raise AssertionError("%s: the versions to compare differ in length" % name)
    if len(after) != len(versions[0]):
        raise AssertionError("%s: %d bytes, was %d" % (name, len(after), len(versions[0])))
    for k in range(0, len(after), size):
        got = after[k:k + size]
        if all(got != version[k:k + size] for version in versions):
            raise AssertionError("%s: record %d is none of the versions expected" % (name, k // size))


def assert_whole_old_or_new(name, after, *acceptable):
    """A file rewritten whole: one of the acceptable versions byte for byte (None: missing)."""
    if any(after == version for version in acceptable):
        return
    sizes = ", ".join("missing" if v is None else "%d bytes" % len(v) for v in acceptable)
    got = "missing" if after is None else "%d bytes" % len(after)
    raise AssertionError("%s: %s, neither of the versions expected (%s)" % (name, got, sizes))


def listing_entries(data):
    """(header, entries 1 to EntryCount) of a listing's bytes."""
    header = data[:LISTING_SIZE]
    count = struct.unpack_from("<h", header, 79)[0]
    return header, [data[k * LISTING_SIZE:(k + 1) * LISTING_SIZE] for k in range(1, count + 1)]


def assert_listing_permutation(name, before, after):
    """A listing holds the same header and exactly the entries it had, in any order, and whole
    records only (the records after the last entry may be gone)."""
    if len(after) % LISTING_SIZE != 0:
        raise AssertionError("%s: %d bytes, not whole records" % (name, len(after)))
    old_header, old_entries = listing_entries(before)
    new_header, new_entries = listing_entries(after)
    if new_header != old_header:
        raise AssertionError("%s: the header changed" % name)
    if len(after) < (len(new_entries) + 1) * LISTING_SIZE:
        raise AssertionError("%s: shorter than its EntryCount" % name)
    if Counter(new_entries) != Counter(old_entries):
        lost = Counter(old_entries) - Counter(new_entries)
        raise AssertionError("%s: not a permutation of its entries (%d entries lost)" % (name, sum(lost.values())))


def index_slots(mix):
    return split_records(mix, INDEX_SIZE)


def header_pos(slot):
    return struct.unpack_from("<i", slot, 2)[0]


def assert_message_base(name, mix, brd):
    """A message base the board can read: the index of whole records, its used slots contiguous
    from position 0, each used slot's header inside the message file, TextPos right behind the
    header and TextLength covering exactly whole lines (0xFF, length, characters) inside the file.
    Returns the number of used slots."""
    if len(mix) % INDEX_SIZE != 0:
        raise AssertionError("%s.MIX: %d bytes, not whole records" % (name, len(mix)))
    slots = index_slots(mix)
    used = 0
    while used < len(slots) and header_pos(slots[used]) != -1:
        used += 1
    for k in range(used, len(slots)):
        if header_pos(slots[k]) != -1:
            raise AssertionError("%s.MIX: used slot %d after the empty slot %d" % (name, k, used))
    for k in range(used):
        pos = header_pos(slots[k])
        if pos < 0 or pos + HEADER_SIZE > len(brd):
            raise AssertionError("%s.MIX: slot %d has HeaderPos %d, the .BRD file holds %d bytes"
                                 % (name, k, pos, len(brd)))
        text_pos, text_length = struct.unpack_from("<ii", brd, pos + 4)
        if text_pos != pos + HEADER_SIZE:
            raise AssertionError("%s: message %d has TextPos %d, header at %d" % (name, k, text_pos, pos))
        end = text_pos + text_length
        if text_length < 0 or end > len(brd):
            raise AssertionError("%s: message %d has %d bytes of text from %d, the .BRD file holds %d"
                                 % (name, k, text_length, text_pos, len(brd)))
        p = text_pos
        while p < end:
            if brd[p] != 0xFF or p + 2 > end:
                raise AssertionError("%s: message %d has a broken text line at %d" % (name, k, p))
            p += brd[p + 1] + 2
        if p != end:
            raise AssertionError("%s: message %d: its lines end at %d, TextLength says %d" % (name, k, p, end))
    return used


def base_subjects(mix, brd):
    """Subjects of the used messages of a base, in position order."""
    out = []
    for slot in index_slots(mix):
        pos = header_pos(slot)
        if pos == -1:
            break
        out.append(brd[pos + 279:pos + 279 + brd[pos + 278]])
    return out


def assert_index_flags_only(name, before, after, allowed_bits):
    """An index in which only the bits allowed_bits of MsgFlags may have been set: every record is
    otherwise as it was, and no bit was cleared."""
    if len(after) != len(before):
        raise AssertionError("%s: %d bytes, was %d" % (name, len(after), len(before)))
    for k, (old, new) in enumerate(zip(index_slots(before), index_slots(after))):
        if old[:21] + old[22:] != new[:21] + new[22:]:
            raise AssertionError("%s: record %d changed beyond MsgFlags" % (name, k))
        if new[21] & old[21] != old[21] or (new[21] & ~old[21]) & ~allowed_bits:
            raise AssertionError("%s: record %d has MsgFlags %#x, was %#x" % (name, k, new[21], old[21]))


def stored_files(directory):
    """{upper-case name: bytes} of the *.MSG files of a stored message directory."""
    return {n.upper(): read(os.path.join(directory, n)) for n in os.listdir(directory)
            if n.upper().endswith(".MSG") and os.path.isfile(os.path.join(directory, n))}


def assert_stored_files_kept(directory, before):
    """Every stored message file that was there is still there with the same bytes."""
    now = stored_files(directory)
    for name, data in before.items():
        if now.get(name) != data:
            raise AssertionError("%s: %s %s" % (directory, name, "lost" if name not in now else "changed"))


def stored_subject(data):
    return data[72:144].split(b"\0", 1)[0]


# ---- messages, not only files: what a cut-short d_echo run and one completing run leave

PARTIAL_STORED = re.compile(r"^[0-9]{8}\.\$\$\$$")   # the scan's exports before their rename


def leftover_temporaries(root):
    """Host paths of the scan's partial stored message files and of half-written replacements."""
    found = leftover_replacements(root)
    for folder, _, names in os.walk(root):
        found += [os.path.join(folder, n) for n in names if PARTIAL_STORED.match(n)]
    return sorted(found)


def own_exports(directory):
    """Subjects of the stored message files of a directory that the scan wrote (its PID line)."""
    return [stored_subject(d) for d in stored_files(directory).values() if b"\x01PID: D_ECHO " in d[190:240]]


def assert_each_once(what, expected, got, cuts):
    """Every expected item is in got exactly once, but for at most one item per cut that is there
    twice (the message in hand when the run was cut short); nothing else is in got."""
    expected, got = Counter(expected), Counter(got)
    missing = expected - got
    if missing:
        raise AssertionError("%s: %d lost, for instance %r" % (what, sum(missing.values()), sorted(missing)[:3]))
    extra = got - expected
    unknown = [s for s in extra if s not in expected]
    if unknown:
        raise AssertionError("%s: %d not expected at all, for instance %r" % (what, len(unknown), unknown[:3]))
    if sum(extra.values()) > cuts:
        raise AssertionError("%s: %d doubled after %d cut(s), for instance %r"
                             % (what, sum(extra.values()), cuts, sorted(extra)[:3]))
    return sum(extra.values())
