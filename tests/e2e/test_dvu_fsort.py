"""dvu FSORT on real listing files, checked against a model of the on-disk sorter written here."""
import fcntl
import os
import random
import struct
import tempfile
import unittest

from dravelon.board import Board
from dravelon.files import (LISTING_IN_BASE_PATH, LISTING_SIZE, base_record, listing, listing_entry,
                            listing_header, write_bases, write_listing)

NUMBER_OFFSETS = {"D": 129, "F": 74, "O": 81, "S": 79, "T": 76}


def key(record, sort_type):
    if sort_type in NUMBER_OFFSETS:
        return struct.unpack_from("<h", record, NUMBER_OFFSETS[sort_type])[0]
    if sort_type == "B":
        return record[14:14 + min(record[13], 60)]
    name = record[1:1 + min(record[0], 12)]
    if sort_type == "E":
        return name[9:] if len(name) >= 10 else b""
    return name


def model_sort(entries, sort_type, ascending):
    """Returns (class, entries in their new order), following the sorter step by step."""
    a = [None] + list(entries)
    n = len(entries)

    def before(i, j):
        ki, kj = key(a[i], sort_type), key(a[j], sort_type)
        return ki < kj if ascending else ki > kj

    def after(i, j):
        return before(j, i)

    def exchange(i, j):
        a[i], a[j] = a[j], a[i]

    in_order = reversed_ = True
    for k in range(1, n):
        if before(k, k + 1):
            reversed_ = False
        if after(k, k + 1):
            in_order = False
    if in_order:
        return 0, a[1:]
    if reversed_:
        for k in range(1, n // 2 + 1):
            exchange(k, n + 1 - k)
        return 2, a[1:]
    p = next(k for k in range(n - 1, 0, -1) if after(k, k + 1))
    if 20 * p < 3 * n:
        for t in range(p):
            s = p + 1 - t
            j = next((j for j in range(s, n + 1) if not after(1, j)), n + 1)
            a[1:j] = a[2:j] + [a[1]]
        return 3, a[1:]

    def partition(lo, hi):
        i, j, state = lo, hi, "testA"
        while True:
            if state == "testA":
                if after(i, j):
                    exchange(i, j)
                    state = "stepB"
                else:
                    state = "stepA"
            elif state == "stepA":
                j -= 1
                state = "testA" if j > i else "finish"
            elif state == "stepB":
                i += 1
                state = "testB" if j > i else "finish"
            elif state == "testB":
                if before(j, i):
                    exchange(j, i)
                    state = "stepA"
                else:
                    state = "stepB"
            else:
                return i

    stack, lo, hi = [], 1, n
    while True:
        while hi - lo >= 9:
            m = partition(lo, hi)
            if m - lo >= hi - m - 1:
                stack.append((lo, m))
                lo = m + 1
            else:
                stack.append((m + 1, hi))
                hi = m
        if hi != lo:
            for i in range(lo + 1, hi + 1):
                for t in range(i - 1, lo - 1, -1):
                    if after(t, t + 1):
                        exchange(t, t + 1)
        if not stack:
            return 1, a[1:]
        lo, hi = stack.pop()


def small_entry(rng, serial):
    """Keys from small ranges (many equal keys), negative numbers, names of every length up to 12."""
    length = rng.choice([0, 3, 8, 9, 10, 11, 12])
    name = "".join(rng.choice("AZaz.") for _ in range(length))
    return listing_entry(name=name, description=rng.choice(["", "a", "ab", "B", "Ab", "b a"]),
                         points=rng.randrange(-2, 3), downloads=rng.choice([-32768, -1, 0, 5, 32767]),
                         blocks=rng.randrange(-1, 2), uploader=rng.randrange(0, 3), date=rng.choice([-30000, 0, 4000]),
                         serial=serial)


class FsortRun(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.board = Board(self.tmp.name)

    def tearDown(self):
        self.tmp.cleanup()

    def read(self, *parts):
        with open(self.board.path(*parts), "rb") as f:
            return f.read()

    def entries(self, *parts):
        data = self.read(*parts)
        return [data[k:k + LISTING_SIZE] for k in range(LISTING_SIZE, len(data), LISTING_SIZE)]

    def fsort(self, selection=None):
        args = ["fsort" if selection is None else "fsort:" + selection]
        result = self.board.run("dvu", *args)
        return result, result.stdout.decode("utf-8", "replace")

    def lines(self, out):
        return [line.rstrip() for line in out.splitlines()]

    def test_every_key_and_order_matches_the_model(self):
        rng = random.Random(7)
        seen = set()
        for sort_type in "BDEFNOST":
            for order in "AD":
                ascending = order == "A"
                sorted_entries = model_sort([small_entry(rng, s) for s in range(60)], sort_type, ascending)[1]
                shapes = {
                    "RANDOM": [small_entry(rng, s) for s in range(250)],
                    "FALLING": list(reversed(sorted_entries)),
                    "FRONT": [small_entry(rng, 900 + s) for s in range(4)] + sorted_entries,
                    "ORDERED": sorted_entries,
                    "ONE": sorted_entries[:1],
                    "EMPTY": [],
                }
                extra = {"RANDOM": [b"\x77" * LISTING_SIZE], "ORDERED": [b"\x66" * LISTING_SIZE] * 2,
                         "ONE": [b"\x55" * LISTING_SIZE]}
                bases, expected_lines, expected_files = [], [], {}
                for name, entries in shapes.items():
                    bases.append(base_record("|C" + name.title() + "|W base", name, fill=0x33))
                    data = listing(entries, extra=extra.get(name, ()))
                    write_listing(self.board, name, data)
                    found, result = model_sort(entries, sort_type, ascending)
                    seen.add(found)
                    expected_lines.append("Sorting %s base%s" % (name.title(), " *" if found else ""))
                    expected_files[name] = data[:LISTING_SIZE] + b"".join(result)
                boards = write_bases(self.board, bases)

                result, out = self.fsort(sort_type + order)
                with self.subTest(sort_type=sort_type, order=order):
                    self.assertEqual(result.returncode, 0, out)
                    self.assertIn("FSORT: Sorting file bases - Sort type: %s Order: %s" % (sort_type, order),
                                  self.lines(out))
                    got = [line for line in self.lines(out) if line.startswith("Sorting ")]
                    self.assertEqual(got, expected_lines)
                    for name, data in expected_files.items():
                        self.assertEqual(self.read("DATA", name + ".DIR"), data, name)
                    self.assertEqual(self.read("DATA", "FBOARDS.DAT"), boards)
        self.assertEqual(seen, {0, 1, 2, 3})

    def test_long_listings_sorted_beside_the_reads_come_out_as_the_model_has_them_in_base_order(self):
        rng = random.Random(11)
        bases, expected_lines, expected = [], [], {}
        for k in range(6):
            name = "LONG%d" % k
            entries = [small_entry(rng, s) for s in range(2500)]
            if k == 2:
                entries = model_sort(entries, "B", False)[1]   # already in order: left as it is
            write_listing(self.board, name, listing(entries))
            found, result = model_sort(entries, "B", False)
            bases.append(base_record("Long %d" % k, name))
            expected_lines.append("Sorting Long %d%s" % (k, " *" if found else ""))
            expected[name] = listing(result)
        write_bases(self.board, bases)
        result, out = self.fsort("BD")
        self.assertEqual(result.returncode, 0, out)
        self.assertEqual([line for line in self.lines(out) if line.startswith("Sorting ")], expected_lines)
        for name, data in expected.items():
            self.assertEqual(self.read("DATA", name + ".DIR"), data, name)

    def test_default_is_by_name_ascending(self):
        entries = [listing_entry(name=n, serial=k) for k, n in enumerate(["b", "A", "a", "Zed", "ab"])]
        write_bases(self.board, [base_record("Main", "MAIN")])
        write_listing(self.board, "MAIN", listing(entries))
        result, out = self.fsort()
        self.assertEqual(result.returncode, 0, out)
        self.assertIn("FSORT: Sorting file bases - Sort type: N Order: A", self.lines(out))
        names = [r[1:1 + r[0]] for r in self.entries("DATA", "MAIN.DIR")]
        self.assertEqual(names, [b"A", b"Zed", b"a", b"ab", b"b"])

    def test_listing_location_and_creation(self):
        os.makedirs(self.board.path("FILES"), exist_ok=True)
        unsorted = listing([listing_entry(name=n, serial=k) for k, n in enumerate("CAB")])
        write_listing(self.board, "OWN", unsorted, folder="FILES")
        write_listing(self.board, "DATADIR", unsorted, folder="FILES")
        write_listing(self.board, "DATADIR", unsorted)
        write_bases(self.board, [
            base_record("Own folder", "OWN", path=self.board.dos("FILES", ""), flags=LISTING_IN_BASE_PATH | 0x03),
            base_record("Flag clear", "DATADIR", path=self.board.dos("FILES", ""), flags=0xFB),
            base_record("New base", "NEWBASE"),
            base_record("No name", ""),
        ])
        result, out = self.fsort()
        self.assertEqual(result.returncode, 0, out)
        for parts in (("FILES", "OWN.DIR"), ("DATA", "DATADIR.DIR")):
            self.assertEqual([r[1:2] for r in self.entries(*parts)], [b"A", b"B", b"C"], parts)
        self.assertEqual(self.read("FILES", "DATADIR.DIR"), unsorted)
        for name in ("NEWBASE.DIR", ".DIR"):
            self.assertEqual(self.read("DATA", name), listing_header(0, fill=0), name)
        self.assertIn("Sorting New base", self.lines(out))

    def test_listing_in_order_is_not_rewritten_unless_it_has_extra_records(self):
        ordered = listing([listing_entry(name=n, serial=k) for k, n in enumerate("ABC")])
        clean = write_listing(self.board, "CLEAN", ordered)
        tail = write_listing(self.board, "TAIL", ordered + b"\x01" * LISTING_SIZE + b"\x02" * 20)
        write_bases(self.board, [base_record("Clean", "CLEAN"), base_record("Tail", "TAIL")])
        os.utime(clean, (1_000_000_000, 1_000_000_000))
        before = os.stat(clean)
        result, out = self.fsort()
        self.assertEqual(result.returncode, 0, out)
        after = os.stat(clean)
        self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))
        self.assertEqual(self.read("DATA", "TAIL.DIR"), ordered)
        self.assertIn("Sorting Clean", self.lines(out))
        self.assertIn("Sorting Tail", self.lines(out))

    def test_a_listing_named_by_several_bases_is_sorted_by_the_first_and_found_in_order_by_the_rest(self):
        # The same file under its own name, in lower case, through a doubled backslash and through
        # a hard link; bases of other listings stand between them.
        unsorted = listing([listing_entry(name=n, serial=k) for k, n in enumerate("DCEAB")])
        write_listing(self.board, "SHARED", unsorted)
        os.link(self.board.path("DATA", "SHARED.DIR"), self.board.path("DATA", "LINKED.DIR"))
        for name in ("OTHER1", "OTHER2", "OTHER3"):
            write_listing(self.board, name, unsorted)
        doubled = self.board.dos("DATA", "").replace("\\DATA", "\\\\DATA")
        self.assertIn("\\\\", doubled)
        write_bases(self.board, [
            base_record("First", "SHARED"), base_record("Doubled", "SHARED", path=doubled, flags=LISTING_IN_BASE_PATH),
            base_record("Linked", "LINKED"), base_record("Other 1", "OTHER1"), base_record("Lower", "shared"),
            base_record("Other 2", "OTHER2"), base_record("Other 3", "OTHER3"),
        ])
        result, out = self.fsort()
        self.assertEqual(result.returncode, 0, out)
        self.assertEqual([line for line in self.lines(out) if line.startswith("Sorting ")],
                         ["Sorting First *", "Sorting Doubled", "Sorting Linked *", "Sorting Other 1 *",
                          "Sorting Lower", "Sorting Other 2 *", "Sorting Other 3 *"])
        ordered = [r[1:2] for r in self.entries("DATA", "SHARED.DIR")]
        self.assertEqual(ordered, [b"A", b"B", b"C", b"D", b"E"])
        # the link still names the old file, which its own base sorted in its turn
        self.assertEqual([r[1:2] for r in self.entries("DATA", "LINKED.DIR")], ordered)

    def test_bad_parameters_open_nothing(self):
        unsorted = listing([listing_entry(name=n, serial=k) for k, n in enumerate("CAB")])
        write_listing(self.board, "MAIN", unsorted)
        write_bases(self.board, [base_record("Main", "MAIN")])
        for selection in ("XA", "NX", "ZZ", "1A"):
            with self.subTest(selection=selection):
                result, out = self.fsort(selection)
                self.assertEqual(result.returncode, 2, out)   # wrong parameters
                self.assertIn("unknown sort type", result.stderr.decode())
                self.assertIn("FSORT: Invalid Parameters", self.lines(out))
                self.assertIn("Pausing [5]", out)
                self.assertNotIn("Sorting", out)
                self.assertEqual(self.read("DATA", "MAIN.DIR"), unsorted)

    def test_missing_file_bases_are_reported(self):
        result, out = self.fsort()
        self.assertEqual(result.returncode, 1, out)
        self.assertIn("FSORT: Error opening FBOARDS.DAT", self.lines(out))
        self.assertIn("Pausing [5]", out)

    def test_damaged_listings_are_left_as_they_are_and_the_rest_is_sorted(self):
        three = [listing_entry(name=n, serial=k) for k, n in enumerate("CAB")]
        damaged = {
            "NEGATIVE": listing(three, count=-1),
            "TOOMANY": listing(three, count=4),
            "HUGE": listing(three, count=32767),
            "SHORT": listing_header(0)[:100],
            "NOTHING": b"",
        }
        for name, data in damaged.items():
            write_listing(self.board, name, data)
        write_listing(self.board, "GOOD", listing(three))
        write_bases(self.board, [base_record("|R" + n.title(), n) for n in damaged] + [base_record("Good", "GOOD")])
        result, out = self.fsort()
        self.assertEqual(result.returncode, 0, out)
        for name, data in damaged.items():
            self.assertEqual(self.read("DATA", name + ".DIR"), data, name)
            self.assertIn("Sorting %s - damaged listing, left as it is" % name.title(), self.lines(out))
        self.assertEqual([r[1:2] for r in self.entries("DATA", "GOOD.DIR")], [b"A", b"B", b"C"])
        self.assertIn("Sorting Good *", self.lines(out))

    def test_listing_that_cannot_be_opened_is_a_run_time_failure_and_stays(self):
        unsorted = listing([listing_entry(name=n, serial=k) for k, n in enumerate("CAB")])
        write_listing(self.board, "FIRST", unsorted)
        path = write_listing(self.board, "LOCKED", unsorted)
        write_bases(self.board, [base_record("First", "FIRST"), base_record("Locked", "LOCKED")])
        with open(path, "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)   # another program holds it, denying all
            result, out = self.fsort()
        self.assertEqual(result.returncode, 1, out)
        self.assertIn("Dravelon Utilities - Critical Runtime Error (#5)", self.lines(out))
        self.assertIn("Exiting with errorlevel 1.", self.lines(out))
        self.assertEqual(self.read("DATA", "LOCKED.DIR"), unsorted)
        # The bases before the failure are sorted and shown, as in a run that reads one at a time.
        self.assertIn("Sorting First *", self.lines(out))
        self.assertEqual([r[1:2] for r in self.entries("DATA", "FIRST.DIR")], [b"A", b"B", b"C"])


if __name__ == "__main__":
    unittest.main()
