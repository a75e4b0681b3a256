// The listing sorter's order checked against a model of the on-disk sorter written here from
// scratch: it works on raw 146-byte records, reads the keys from their byte offsets and moves
// whole records, with the plain linear search of the front insertion.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "utilities/filesort/listing_sort.h"

namespace {

using dvu::ListingClass;
using dvu::ListingEntry;
using Record = std::array<std::uint8_t, 146>;

// ---- the model ----------------------------------------------------------------------------

struct Model {
  // The key letter: D, F, O, S and T compare numbers, B compares the text at offset 13, and other
  // letters use the file name.
  char type;
  bool ascending;
  std::vector<Record> records;   // records[0] unused, entries 1..n

  int N() const { return static_cast<int>(records.size()) - 1; }

  // The number is stored low byte first and read as signed, so the bytes FF FF give -1.
  static std::int16_t Signed(const Record& r, int offset) {
    return static_cast<std::int16_t>(r[static_cast<std::size_t>(offset)] | (r[static_cast<std::size_t>(offset) + 1] << 8));
  }
  // A text field is a length byte followed by its characters. The length is held to the capacity,
  // so a length byte of 200 in a field of 60 still reads 60 characters and stays within the field.
  static std::vector<std::uint8_t> Text(const Record& r, int offset, int capacity) {
    int length = std::min<int>(r[static_cast<std::size_t>(offset)], capacity);
    return {r.begin() + offset + 1, r.begin() + offset + 1 + length};
  }
  // Sign of key(a) - key(b) regardless of order.
  int KeyCompare(const Record& a, const Record& b) const {
    auto numbers = [](std::int16_t x, std::int16_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
    switch (type) {
      case 'D': return numbers(Signed(a, 129), Signed(b, 129));
      case 'F': return numbers(Signed(a, 74), Signed(b, 74));
      case 'O': return numbers(Signed(a, 81), Signed(b, 81));
      case 'S': return numbers(Signed(a, 79), Signed(b, 79));
      case 'T': return numbers(Signed(a, 76), Signed(b, 76));
      default: break;
    }
    std::vector<std::uint8_t> ta, tb;
    if (type == 'B') {
      ta = Text(a, 13, 60);
      tb = Text(b, 13, 60);
    } else {
      ta = Text(a, 0, 12);
      tb = Text(b, 0, 12);
      if (type == 'E') {
        // The E key is the name from its tenth character on: "LONGNAME.ZIP" gives "ZIP". A name of
        // fewer than ten characters has an empty key, and the size test keeps the iterator from
        // going past the end.
        ta = ta.size() < 10 ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(ta.begin() + 9, ta.end());
        tb = tb.size() < 10 ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(tb.begin() + 9, tb.end());
      }
    }
    std::size_t shorter = std::min(ta.size(), tb.size());
    // The bytes are compared unsigned and without regard to language or case, so Z (0x5A) comes
    // before a (0x61).
    for (std::size_t i = 0; i < shorter; ++i) {
      if (ta[i] != tb[i]) return ta[i] < tb[i] ? -1 : 1;
    }
    // When one text begins the other, the shorter comes first.
    if (ta.size() == tb.size()) return 0;
    return ta.size() < tb.size() ? -1 : 1;
  }
  // The test is strict in both directions: entries with equal keys are neither before nor after
  // each other. The sort steps below rely on this to leave equal neighbours where they are.
  bool Before(int a, int b) const {
    int c = KeyCompare(records[static_cast<std::size_t>(a)], records[static_cast<std::size_t>(b)]);
    return ascending ? c < 0 : c > 0;
  }
  bool After(int a, int b) const { return Before(b, a); }
  void Exchange(int a, int b) { std::swap(records[static_cast<std::size_t>(a)], records[static_cast<std::size_t>(b)]); }

  // Returns 0 for in order, 1 for a full sort, 2 for reversed and 3 for front insertion. p is set
  // for 1 and 3 alone, so the caller gives it a start value.
  int Classify(int& p) const {
    bool inOrder = true, reversed = true;
    for (int k = 1; k <= N() - 1; ++k) {
      if (Before(k, k + 1)) reversed = false;
      if (After(k, k + 1)) inOrder = false;
    }
    // This test has to come first: with one entry, or with all keys equal, both flags are still
    // true and the listing counts as in order.
    if (inOrder) return 0;
    if (reversed) return 2;
    // At least one pair is out of order here, so the loop ends at the break with p at the last
    // such pair. Everything from p + 1 on is in order.
    for (p = N() - 1; p >= 1; --p) {
      if (After(p, p + 1)) break;
    }
    // Whole numbers test whether p is below 15 percent of the count. With 100 entries, p = 14
    // gives 280 < 300 and front insertion, while p = 15 gives 300 and a full sort.
    return 20 * p < 3 * N() ? 3 : 1;
  }

  // Closes in from both ends around the entry that starts at l, and returns the place where it
  // ends up. That entry changes sides with each exchange. B C A becomes A C B, then A B C, and the
  // result is 2. Which equal entries move depends on these exact steps, so their order must be
  // kept.
  int Partition(int l, int r) {
    int i = l, j = r;
  testA:
    // The dividing entry stands at i here and is compared with entries from the right end. After
    // an exchange it stands at j and the left side moves next.
    if (After(i, j)) { Exchange(i, j); goto stepB; }
  stepA:
    j = j - 1;
    if (j > i) goto testA;
    return i;
  stepB:
    i = i + 1;
    if (!(j > i)) return i;
    // Now the dividing entry stands at j. An entry on the left that belongs after it changes
    // places with it, and the right side moves again.
    if (Before(j, i)) { Exchange(j, i); goto stepA; }
    goto stepB;
  }

  void Run(int& foundClass) {
    int p = 0;
    foundClass = Classify(p);
    if (foundClass == 2) {
      // Half the count is enough; with an odd number the middle entry stays where it is. Equal
      // keys come out in the opposite order, which the sorter has to match.
      for (int k = 1; k <= N() / 2; ++k) Exchange(k, N() + 1 - k);
    } else if (foundClass == 3) {
      // The entry to place is at position 1 in each round, because placing the one before moved
      // the rest forward. D B A C E with p = 2 becomes B A C D E and then A B C D E.
      for (int t = 0; t <= p - 1; ++t) {
        // The ordered part starts here and grows by one entry at the front in each round.
        int s = p + 1 - t;
        int j = s;
        while (j <= N() && After(1, j)) ++j;
        // The copy is needed because the shift below overwrites position 1. The search stopped at
        // the first entry that does not belong before this one, so it lands in front of entries
        // with the same key. If none stopped it, j is N + 1 and the entry goes to the end.
        Record kept = records[1];
        for (int k = 1; k <= j - 2; ++k) records[static_cast<std::size_t>(k)] = records[static_cast<std::size_t>(k) + 1];
        records[static_cast<std::size_t>(j) - 1] = kept;
      }
    } else if (foundClass == 1) {
      std::vector<std::pair<int, int>> stack;
      int l = 1, r = N();
      for (;;) {
        // Ranges of ten or more entries are divided; shorter ones go to the insertion sort below.
        if (r - l >= 9) {
          int m = Partition(l, r);
          // The larger part is put on the stack and the smaller one is worked on first, which
          // keeps the stack short. The dividing entry at m stays with the left part.
          if (m - l >= r - m - 1) { stack.push_back({l, m}); l = m + 1; }
          else { stack.push_back({m + 1, r}); r = m; }
          continue;
        }
        if (r != l) {
          // Each entry sinks towards l by exchanges with its neighbour. The inner loop runs on
          // after the entry has found its place, but those pairs are in order already and nothing
          // moves.
          for (int i = l + 1; i <= r; ++i)
            for (int t = i - 1; t >= l; --t)
              if (After(t, t + 1)) Exchange(t, t + 1);
        }
        if (stack.empty()) break;
        l = stack.back().first;
        r = stack.back().second;
        stack.pop_back();
      }
    }
  }
};

// ---- fixtures -------------------------------------------------------------------------------

// Keys from small ranges, so that many entries share a key; every entry also carries its own
// serial number in bytes it does not sort on, so a different order of equal keys shows.
Record MakeRecord(std::mt19937& rng, int serial, int spread) {
  Record r{};
  std::uniform_int_distribution<int> byte(0, 255);
  // Random bytes go in first, so the parts outside the keys differ as well and show whether whole
  // records were moved.
  for (auto& b : r) b = static_cast<std::uint8_t>(byte(rng));
  std::uniform_int_distribution<int> pick(0, spread - 1);
  static const char* Letters = "AZaz09_";
  auto text = [&](int offset, int capacity) {
    int length = std::uniform_int_distribution<int>(0, std::min(capacity, 12))(rng);
    r[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(length);
    // Letters holds seven characters, and the remainder keeps the index inside it for a larger
    // spread too.
    for (int i = 0; i < length; ++i)
      r[static_cast<std::size_t>(offset + 1 + i)] = static_cast<std::uint8_t>(Letters[pick(rng) % 7]);
  };
  text(0, 12);
  text(13, 60);
  for (int offset : {74, 76, 79, 81, 129}) {
    // With a spread of 3 the values are -0x1111, 0 and 0x1111. Both bytes of each nonzero value
    // matter, and the negative one shows whether keys are read as signed.
    auto value = static_cast<std::uint16_t>((pick(rng) - spread / 2) * 0x1111);   // negative ones too
    r[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value & 0xFF);
    r[static_cast<std::size_t>(offset) + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  // Bytes 90 to 93 lie outside the key fields, and the serial is written last so that the random
  // fill cannot replace it.
  std::memcpy(r.data() + 90, &serial, sizeof serial);
  return r;
}

// The ways a listing is arranged before sorting, chosen so that each class of the sorter is
// reached.
enum class Shape { Random, InOrder, Reversed, FewInFront, LateDisorder };

std::vector<Record> MakeListing(Shape shape, char type, bool ascending, int n, unsigned seed) {
  std::mt19937 rng(seed);
  // The spread runs from 3 to 7 with the seed, few enough values for many equal keys.
  int spread = 3 + static_cast<int>(seed % 5);
  std::vector<Record> list;
  for (int i = 0; i < n; ++i) list.push_back(MakeRecord(rng, i, spread));
  // This model lends its key comparison and needs no records for that.
  Model order{type, ascending, {}};
  // Follows the direction asked for, so an InOrder listing is in order for a descending sort too.
  auto before = [&](const Record& a, const Record& b) {
    int c = order.KeyCompare(a, b);
    return ascending ? c < 0 : c > 0;
  };
  switch (shape) {
    case Shape::Random: break;
    case Shape::InOrder: std::stable_sort(list.begin(), list.end(), before); break;
    case Shape::Reversed:
      std::stable_sort(list.begin(), list.end(), before);
      std::reverse(list.begin(), list.end());
      break;
    case Shape::FewInFront:   // the first tenth out of place, the rest in order
      // With 200 entries the first 20 stay random, so the last pair out of order is at 20 or
      // before. 20 * 20 = 400 is below 3 * 200 = 600, which gives front insertion.
      std::stable_sort(list.begin() + n / 10, list.end(), before);
      break;
    case Shape::LateDisorder:   // in order but for one pair near the end
      std::stable_sort(list.begin(), list.end(), before);
      for (int k = n - 3; k > 0; --k) {
        // Exchanging two equal keys would leave the listing in order, so the loop goes back to the
        // nearest pair that differs.
        if (order.KeyCompare(list[static_cast<std::size_t>(k)], list[static_cast<std::size_t>(k) - 1]) != 0) {
          std::swap(list[static_cast<std::size_t>(k)], list[static_cast<std::size_t>(k) - 1]);
          break;
        }
      }
      break;
  }
  return list;
}

std::vector<ListingEntry> AsEntries(const std::vector<Record>& records) {
  std::vector<ListingEntry> entries(records.size());
  // The bytes are laid straight over the entries, so ListingEntry must have the size and layout of
  // the 146-byte record. The test for an empty list avoids a copy from a null pointer.
  if (!records.empty()) std::memcpy(static_cast<void*>(entries.data()), records.data(), records.size() * sizeof(Record));
  return entries;
}

struct Outcome {
  int foundClass;
  std::vector<Record> records;
};

Outcome SortWithSorter(const std::vector<Record>& input, char type, bool ascending) {
  std::vector<ListingEntry> entries = AsEntries(input);
  // The optional result is used unchecked, so the letter must be one the sorter knows.
  dvu::ListingOrder order(entries, *dvu::SortKeyFromLetter(type),
                          ascending ? dvu::SortOrder::Ascending : dvu::SortOrder::Descending);
  int found = static_cast<int>(order.Sort().kind);
  std::vector<Record> out;
  // The sorter gives an order, not moved entries: EntryAt takes a position from 1 and returns an
  // index from 0 into the input.
  for (int k = 1; k <= order.Count(); ++k) out.push_back(input[static_cast<std::size_t>(order.EntryAt(k))]);
  return {found, out};
}

Outcome SortWithModel(const std::vector<Record>& input, char type, bool ascending) {
  // One blank record fills slot 0, so the entries start at 1 as the model expects; it is left out
  // again in the result.
  Model model{type, ascending, {Record{}}};
  model.records.insert(model.records.end(), input.begin(), input.end());
  int found = 0;
  model.Run(found);
  return {found, {model.records.begin() + 1, model.records.end()}};
}

int SerialAt(const std::vector<Record>& records, std::size_t k) {
  int serial = 0;
  std::memcpy(&serial, records[k].data() + 90, sizeof serial);
  return serial;
}

// ---- tests ----------------------------------------------------------------------------------

TEST(FsortOrder, EveryKeyOrderAndShape_MatchesTheOnDiskSorter) {
  struct ShapeCase { Shape shape; int expectedClass; int n; };
  // One entry is in order whatever its keys. Nine entries stay below the size that is divided, and
  // eleven are just above it, so both ways through the full sort are met with short listings.
  const ShapeCase shapes[] = {
      {Shape::Random, 1, 300}, {Shape::Random, 1, 11},  {Shape::InOrder, 0, 120},   {Shape::Reversed, 2, 121},
      {Shape::FewInFront, 3, 200}, {Shape::LateDisorder, 1, 150}, {Shape::Random, 0, 1}, {Shape::Random, 1, 9},
  };
  unsigned seed = 1;
  for (char type : std::string("BDEFNOST")) {
    for (bool ascending : {true, false}) {
      for (const ShapeCase& shape : shapes) {
        // The seed goes up with each listing, so the 8 letters, 2 directions, 8 shapes and 3
        // repeats make 384 different ones.
        for (int repeat = 0; repeat < 3; ++repeat, ++seed) {
          std::vector<Record> input = MakeListing(shape.shape, type, ascending, shape.n, seed);
          Outcome model = SortWithModel(input, type, ascending);
          Outcome sorter = SortWithSorter(input, type, ascending);
          SCOPED_TRACE(testing::Message() << "type " << type << (ascending ? " A" : " D") << " shape "
                                          << static_cast<int>(shape.shape) << " n " << shape.n << " seed " << seed);
          if (shape.n > 9 || shape.expectedClass == 0) {
            // Small random listings may happen to be in order; larger ones fall into the class built.
            ASSERT_EQ(model.foundClass, shape.expectedClass);
          }
          ASSERT_EQ(sorter.foundClass, model.foundClass);
          ASSERT_EQ(sorter.records.size(), model.records.size());
          for (std::size_t k = 0; k < model.records.size(); ++k) {
            // The serial is compared first because it names the entry in the message; the whole
            // record follows.
            ASSERT_EQ(SerialAt(sorter.records, k), SerialAt(model.records, k)) << "position " << k + 1;
            ASSERT_EQ(sorter.records[k], model.records[k]);
          }
        }
      }
    }
  }
}

// Entry k (1-based) with file name key[k-1]; n = keys.size().
std::vector<ListingEntry> NamedEntries(const std::vector<std::string>& names) {
  std::vector<ListingEntry> entries(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) entries[i].FileName.assign(names[i]);
  return entries;
}

// Zeros in front make text order the same as number order, as in 00009 before 00010. The number
// must not have more than five digits, or the unsigned subtraction wraps round.
std::string Zero(int k) {
  std::string s = std::to_string(k);
  return std::string(5 - s.size(), '0') + s;
}

TEST(FsortOrder, Classify_FrontInsertionBelowFifteenPercent) {
  // n = 100, in order except that the last pair out of order is entries P and P + 1.
  struct Case { int p; ListingClass expected; };
  for (Case c : {Case{14, ListingClass::FrontInsertion}, Case{15, ListingClass::FullSort}}) {
    std::vector<std::string> names;
    for (int k = 1; k <= 100; ++k) names.push_back(Zero(k));
    // Entries P and P + 1 are at indexes P - 1 and P, so this exchange makes P the last pair out
    // of order.
    std::swap(names[static_cast<std::size_t>(c.p) - 1], names[static_cast<std::size_t>(c.p)]);
    names[0] = "99999";   // not reversed either
    std::vector<ListingEntry> entries = NamedEntries(names);
    dvu::ListingOrder order(entries, dvu::SortKey::Name, dvu::SortOrder::Ascending);
    dvu::Classification found = order.Classify();
    EXPECT_EQ(found.kind, c.expected) << "P " << c.p;
    EXPECT_EQ(found.lastOutOfOrder, c.p);
  }
}

TEST(FsortOrder, TextKeys_CaseAndPrefixRules) {
  // Upper-case Z before lower-case a, a name before the longer name it starts; E keys of short
  // names are empty and come first.
  std::vector<ListingEntry> entries = NamedEntries({"abc", "Zed", "ab", "SHORT", "LONGNAME.ZIP", "LONGNAME.ARJ"});
  dvu::ListingOrder byName(entries, dvu::SortKey::Name, dvu::SortOrder::Ascending);
  byName.Sort();
  std::vector<std::string> names;
  for (int k = 1; k <= byName.Count(); ++k) names.push_back(entries[static_cast<std::size_t>(byName.EntryAt(k))].FileName.str());
  // The last three names show both rules: Z comes before the small letters, and ab before abc.
  EXPECT_EQ(names, (std::vector<std::string>{"LONGNAME.ARJ", "LONGNAME.ZIP", "SHORT", "Zed", "ab", "abc"}));

  // A second order works on the same entries, which the first sort has not moved. Descending puts
  // the empty keys last, so ZIP and ARJ lead.
  dvu::ListingOrder byExtension(entries, dvu::SortKey::Extension, dvu::SortOrder::Descending);
  byExtension.Sort();
  EXPECT_EQ(entries[static_cast<std::size_t>(byExtension.EntryAt(1))].FileName.str(), "LONGNAME.ZIP");
  EXPECT_EQ(entries[static_cast<std::size_t>(byExtension.EntryAt(2))].FileName.str(), "LONGNAME.ARJ");
}

TEST(FsortOrder, AllEqualKeysAreInOrder_AndEqualRunsOfAReversedListingComeOutReversed) {
  std::vector<ListingEntry> same = NamedEntries({"A", "A", "A", "A"});
  EXPECT_EQ(dvu::ListingOrder(same, dvu::SortKey::Name, dvu::SortOrder::Ascending).Classify().kind,
            ListingClass::InOrder);

  // The two equal neighbours do not break the reversal, since no pair is strictly in order. The
  // exchanges are 1 with 4 and 2 with 3, and the second one turns the two B entries round.
  std::vector<ListingEntry> falling = NamedEntries({"C", "B", "B", "A"});
  falling[1].Description.assign("first B");
  falling[2].Description.assign("second B");
  dvu::ListingOrder order(falling, dvu::SortKey::Name, dvu::SortOrder::Ascending);
  EXPECT_EQ(order.Sort().kind, ListingClass::Reversal);
  EXPECT_EQ(falling[static_cast<std::size_t>(order.EntryAt(2))].Description.str(), "second B");
  EXPECT_EQ(falling[static_cast<std::size_t>(order.EntryAt(3))].Description.str(), "first B");
}

}  // namespace
