// The message base: packed stamps, opening and creating, the paged index with its appends, the
// message file's headers and lines, and d_echo's sharing retry against a base held elsewhere.
#include "common/message_base.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/scratch_folder.h"

namespace bbs {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Drives MessageBase against real files in a scratch folder. Typically a test lays down index and
// message files as bytes, opens the base, makes a few calls, closes it and compares the files with
// bytes it worked out itself. The index is checked as slots of 26 bytes in pages of 100. Two ways
// of opening are covered: with DvuMode a sharing conflict is returned at once, with ExclusiveOpen
// it is retried and reported through callbacks.
constexpr host::OpenMode DvuMode = host::OpenMode::FromDosByte(0x42);
// Denies all sharing, so an open of the same file meets a conflict for as long as this one is
// held.
constexpr host::OpenMode HeldElsewhere{host::Access::ReadWrite, host::Sharing::DenyAll};

// An empty slot as the board writes it, spelled out byte by byte.
Bytes EmptySlotBytes(std::uint8_t serialLow = 0) {
  // The serial's low byte is at offset 6. Spelling the slot out keeps the check independent of
  // EmptyIndexRecord.
  return {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, serialLow, 0x00, 0x00, 0x00, 0, 0, 0, 0,
          0,    0,    0,    0,    0,    0,    0,          0,    0xFF, 0xFF, 0, 0};
}

using ScratchFolder = test_support::ScratchFolder;

// A file that cannot be opened gives an empty vector, just as an empty file does.
Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies the object's memory as it stands, so T must be a plain record whose layout in memory is
// its layout on disk.
template <class T>
void Append(Bytes& bytes, const T& record) {
  auto p = reinterpret_cast<const std::uint8_t*>(&record);
  bytes.insert(bytes.end(), p, p + sizeof(T));
}

// Starts from an empty record with serial 5, so the fields not set here have known values and
// whole records can be compared byte for byte.
MessageIndexRecord Used(std::uint16_t number, std::int32_t headerPos) {
  MessageIndexRecord r = EmptyIndexRecord(5);
  r.MsgNumber = number;
  r.HeaderPos = headerPos;
  r.MsgFlags = 0x80;
  return r;
}

// An index of `records` slots, the first `used` of them messages numbered from 1.
Bytes IndexOf(int records, int used) {
  Bytes bytes;
  for (int k = 0; k < records; ++k) {
    // Slot 3 gets number 4 and header position 1200. With 65536 used slots, the last number wraps
    // to 0.
    Append(bytes, k < used ? Used(static_cast<std::uint16_t>(k + 1), k * 400) : EmptyIndexRecord(5));
  }
  return bytes;
}

// Does not check its range, so tests assert the size of the file before slicing up to its end.
Bytes Slice(const Bytes& bytes, std::size_t record, std::size_t count = 1) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(record * 26),
               bytes.begin() + static_cast<std::ptrdiff_t>((record + count) * 26));
}

Bytes RecordBytes(const MessageIndexRecord& r) {
  Bytes b;
  Append(b, r);
  return b;
}

// The sharing retry's reports, recorded as they are called.
ExclusiveOpen Recording(std::vector<std::string>& events) {
  // The callbacks keep a reference to events, so the vector must outlive the returned object.
  ExclusiveOpen how;
  how.retrying = [&events](int attempt) { events.push_back("try " + std::to_string(attempt)); };
  how.retried = [&events](bool stayed) { events.push_back(stayed ? "stayed" : "had"); };
  how.gaveUp = [&events](BaseFile file, const std::string& name) {
    events.push_back(std::string(file == BaseFile::Index ? "index " : "messages ") + name);
  };
  return how;
}

TEST(PackedStamp, PacksMostSignificantByteFirst) {
  struct DateCase { CalendarDate date; std::array<std::uint8_t, 3> bytes; };
  // The value is (year - 1800) * 512 + month * 32 + day. For 1994-12-20 that is 99328 + 384 + 20 =
  // 99732, or 0x018594.
  for (DateCase c : {DateCase{{1994, 12, 20}, {0x01, 0x85, 0x94}}, {{1800, 1, 1}, {0x00, 0x00, 0x21}},
                     {{2026, 7, 31}, {0x01, 0xC4, 0xFF}}}) {
    EXPECT_EQ(PackDate(c.date).bytes, c.bytes) << c.date.year;
    EXPECT_EQ(UnpackDate(PackedDate{c.bytes}), c.date) << c.date.year;
  }
  struct TimeCase { ClockTime time; std::array<std::uint8_t, 3> bytes; };
  // The hour starts at bit 19, the minute at bit 13, the second at bit 7, with hundredths below.
  // 13:45:30.50 gives 6815744 + 368640 + 3840 + 50 = 0x6DAF32.
  for (TimeCase c : {TimeCase{{13, 45, 30, 50}, {0x6D, 0xAF, 0x32}}, {{0, 0, 0, 0}, {0, 0, 0}},
                     {{23, 59, 59, 99}, {0xBF, 0x7D, 0xE3}}}) {
    EXPECT_EQ(PackTime(c.time).bytes, c.bytes) << c.time.hour;
    EXPECT_EQ(UnpackTime(PackedTime{c.bytes}), c.time) << c.time.hour;
  }
}

TEST(OpenMessageBase, NewBase_CreatesOnePageOfEmptySlotsAndAnEmptyMessageFileUnderTheUpperCaseName) {
  ScratchFolder dir;
  MessageBase base;
  ASSERT_TRUE(base.OpenMessageBase(dir.WithSlash(), "general", DvuMode).ok());
  // -1 stands for a base without a used slot, so the first append lands at position 0.
  EXPECT_EQ(base.LastUsedPosition(), -1);
  EXPECT_EQ(base.IndexFileName(), "GENERAL.MIX");
  ASSERT_TRUE(base.CloseMessageBase().ok());

  ASSERT_TRUE(fs::exists(dir / "GENERAL.MIX"));
  ASSERT_TRUE(fs::exists(dir / "GENERAL.BRD"));
  EXPECT_FALSE(fs::exists(dir / "general.mix"));
  Bytes index = ReadAll(dir / "GENERAL.MIX");
  // One page: 100 slots of 26 bytes.
  ASSERT_EQ(index.size(), 2600u);
  for (std::size_t k = 0; k < 100; ++k) EXPECT_EQ(Slice(index, k), EmptySlotBytes()) << k;
  EXPECT_EQ(fs::file_size(dir / "GENERAL.BRD"), 0u);
}

TEST(OpenMessageBase, PartialLastPage_IsCountedAndCompletedWithTheSerialOfTheSource) {
  ScratchFolder dir;
  // One full page and half of a second. The last used slot, 119, lies on page 1, counted from 0.
  Bytes before = IndexOf(150, 120);
  WriteAll(dir / "ECHO.MIX", before);
  WriteAll(dir / "ECHO.BRD", {});
  MessageBase base;
  base.SetSerialSource([] { return 0x4D; });
  ASSERT_TRUE(base.OpenMessageBase(dir.WithSlash(), "ECHO", ExclusiveOpen{}).ok());
  EXPECT_EQ(base.LastUsedPosition(), 119);
  EXPECT_EQ(base.LastPage(), 1);
  ASSERT_TRUE(base.CloseMessageBase().ok());

  Bytes after = ReadAll(dir / "ECHO.MIX");
  ASSERT_EQ(after.size(), 200u * 26);
  // The slots already there keep their serial 5; only the 50 added ones carry 0x4D from the
  // source.
  EXPECT_EQ(Slice(after, 0, 150), before);
  for (std::size_t k = 150; k < 200; ++k) EXPECT_EQ(Slice(after, k), EmptySlotBytes(0x4D)) << k;
}

TEST(AppendIndexRecord, AddsAPageOnlyWhenTheLastOneIsFull) {
  struct Case { int records, used; std::size_t sizeAfter; };
  // An empty page, a full one and a half-used second page. Only the full one grows, from 100 slots
  // to 200, with the new record at position 100.
  for (Case c : {Case{100, 0, 100}, {100, 100, 200}, {200, 150, 200}}) {
    ScratchFolder dir;
    Bytes before = IndexOf(c.records, c.used);
    WriteAll(dir / "EMAIL.MIX", before);
    MessageBase base;
    ASSERT_TRUE(base.OpenMessageBase(dir.WithSlash(), "EMAIL", DvuMode).ok());
    const MessageIndexRecord added = Used(999, 12345);
    ASSERT_TRUE(base.AppendIndexRecord(added).ok()) << c.used;
    EXPECT_EQ(base.LastUsedPosition(), c.used);
    ASSERT_TRUE(base.CloseMessageBase().ok());

    Bytes after = ReadAll(dir / "EMAIL.MIX");
    ASSERT_EQ(after.size(), c.sizeAfter * 26) << c.used;
    EXPECT_EQ(Slice(after, 0, static_cast<std::size_t>(c.used)), Slice(before, 0, static_cast<std::size_t>(c.used)));
    EXPECT_EQ(Slice(after, static_cast<std::size_t>(c.used)), RecordBytes(added)) << c.used;
    for (std::size_t k = static_cast<std::size_t>(c.used) + 1; k < c.sizeAfter; ++k) {
      // Slots that were in the file keep serial 5, while those of an added page have 0 because no
      // serial source was set.
      EXPECT_EQ(Slice(after, k), RecordBytes(EmptyIndexRecord(k < static_cast<std::size_t>(c.records) ? 5 : 0))) << k;
    }
  }
}

TEST(AppendIndexRecord, DamagedLastPage_NeverOverwritesAUsedSlot) {
  ScratchFolder dir;
  Bytes before = IndexOf(100, 8);
  const Bytes hole = RecordBytes(EmptyIndexRecord(5));
  std::copy(hole.begin(), hole.end(), before.begin() + 5 * 26);   // slot 5 emptied: 0-4 and 6-7 used
  WriteAll(dir / "EMAIL.MIX", before);
  MessageBase base;
  ASSERT_TRUE(base.OpenMessageBase(dir.WithSlash(), "EMAIL", DvuMode).ok());
  // The last used slot counts, not the first gap. Taking slot 5 as the end of the messages would
  // let later appends run over 6 and 7.
  EXPECT_EQ(base.LastUsedPosition(), 7);
  ASSERT_TRUE(base.AppendIndexRecord(Used(50, 9000)).ok());
  ASSERT_TRUE(base.CloseMessageBase().ok());

  Bytes after = ReadAll(dir / "EMAIL.MIX");
  EXPECT_EQ(Slice(after, 0, 8), Slice(before, 0, 8));
  EXPECT_EQ(Slice(after, 8), RecordBytes(Used(50, 9000)));
}

TEST(AppendIndexRecord, FullBase_IsReportedAndTakesNothingMore) {
  ScratchFolder dir;
  Bytes before = IndexOf(65536, 65536);
  WriteAll(dir / "EMAIL.MIX", before);
  MessageBase base;
  ASSERT_TRUE(base.OpenMessageBase(dir.WithSlash(), "EMAIL", DvuMode).ok());
  // The record at this position has the wrapped number 0, so a number of 0 must not make a slot
  // count as empty.
  EXPECT_EQ(base.LastUsedPosition(), 65535);
  EXPECT_TRUE(base.IsFull());
  const Bytes opened = ReadAll(dir / "EMAIL.MIX");   // its last page completed, as every open does
  // 65536 slots are 655 full pages and 36 slots more, so completing the last page adds 64.
  ASSERT_EQ(opened.size(), 65600u * 26);
  EXPECT_TRUE(Slice(opened, 0, 65536) == before);
  // The 64 empty slots on disk do not help: their positions start at 65536, beyond what 16 bits
  // can hold.
  EXPECT_EQ(base.AppendIndexRecord(Used(1, 1)).error(), MessageBaseWriteRefused);
  EXPECT_EQ(base.LastUsedPosition(), 65535);
  ASSERT_TRUE(base.CloseMessageBase().ok());
  EXPECT_TRUE(ReadAll(dir / "EMAIL.MIX") == opened);
}

TEST(WriteIndexRecord, WritesOneSlotAndRefusesPositionsPastTheLastMessage) {
  ScratchFolder dir;
  Bytes before = IndexOf(200, 130);
  WriteAll(dir / "EMAIL.MIX", before);
  MessageBase base;
  ASSERT_TRUE(base.OpenMessageBase(dir.WithSlash(), "EMAIL", DvuMode).ok());
  // Equal to the record already in slot 3 except for the flags, so byte 21 of that slot is the
  // only one expected to change.
  MessageIndexRecord flagged = Used(4, 3 * 400);
  flagged.MsgFlags = 0x81;
  ASSERT_TRUE(base.WriteIndexRecord(flagged, 3).ok());
  EXPECT_EQ(base.PageRecord(3).MsgFlags, 0x81);   // the page shows what is on disk
  // Position 130 exists in the file as an empty slot, but the last message is at 129. New messages
  // go through AppendIndexRecord.
  EXPECT_EQ(base.WriteIndexRecord(flagged, 130).error(), MessageBaseWriteRefused);
  ASSERT_TRUE(base.CloseMessageBase().ok());

  Bytes expected = before;
  expected[3 * 26 + 21] = 0x81;
  EXPECT_TRUE(ReadAll(dir / "EMAIL.MIX") == expected);
}

TEST(WriteIndexRecords, WritesARunOfOnePageAndRefusesRunsAcrossPagesOrPastTheLastMessage) {
  ScratchFolder dir;
  Bytes before = IndexOf(200, 130);
  WriteAll(dir / "EMAIL.MIX", before);
  MessageBase base;
  ASSERT_TRUE(base.OpenMessageBase(dir.WithSlash(), "EMAIL", DvuMode).ok());
  std::array<MessageIndexRecord, 3> run{Used(1, 0), Used(2, 0), Used(3, 0)};
  for (MessageIndexRecord& record : run) record.MsgFlags = 0x81;
  // Positions 97 to 99 end exactly on the last slot of page 0, the furthest a run from 97 can
  // reach.
  ASSERT_TRUE(base.WriteIndexRecords(run.data(), 97, 3).ok());
  EXPECT_EQ(base.PageRecord(99).MsgNumber.get(), 3);   // the page shows what is on disk
  // (first position, count) refused: across a page, past the last message, nothing to write
  for (auto [first, count] : {std::pair{98, 3}, std::pair{128, 3}, std::pair{130, 1}, std::pair{5, 0}}) {
    // 98 + 3 reaches position 100 on the next page, 128 + 3 reaches 130 behind the last message,
    // 130 starts behind it, and the last run is empty.
    EXPECT_EQ(base.WriteIndexRecords(run.data(), static_cast<std::uint16_t>(first), count).error(), MessageBaseWriteRefused)
        << first << " " << count;
  }
  ASSERT_TRUE(base.CloseMessageBase().ok());

  Bytes expected = before;
  for (int k = 0; k < 3; ++k) {
    Bytes record = RecordBytes(run[static_cast<std::size_t>(k)]);
    std::copy(record.begin(), record.end(), expected.begin() + (97 + k) * 26);
  }
  // Compares the whole file, so a refused run that had written some of its records would show
  // here.
  EXPECT_TRUE(ReadAll(dir / "EMAIL.MIX") == expected);
}

TEST(HighestMsgNumber, ComparesUnsignedAndFollowsTheWrites) {
  ScratchFolder dir;
  Bytes index;
  // As a signed 16-bit value 40000 is -25536, and a signed comparison would pick 100 instead.
  for (int n : {7, 40000, 100}) Append(index, Used(static_cast<std::uint16_t>(n), 0));
  Append(index, Used(60000, 0));   // beyond the used slots once emptied below
  std::copy_n(RecordBytes(EmptyIndexRecord(0)).begin(), 26, index.begin() + 3 * 26);
  WriteAll(dir / "EMAIL.MIX", index);
  MessageBase base;
  ASSERT_TRUE(base.OpenMessageBase(dir.WithSlash(), "EMAIL", DvuMode).ok());
  EXPECT_EQ(base.HighestMsgNumber().value(), 40000);
  ASSERT_TRUE(base.AppendIndexRecord(Used(40001, 0)).ok());
  EXPECT_EQ(base.HighestMsgNumber().value(), 40001);
  // Overwrites the slot that held 40001, so the highest number has to fall back to 40000. A
  // maximum that only ever grows would fail here.
  ASSERT_TRUE(base.WriteIndexRecord(Used(5, 0), 3).ok());
  EXPECT_EQ(base.HighestMsgNumber().value(), 40000);
}

TEST(MessageFile, TextLengthIsTheSumOfLinesAndTheNextHeaderFollowsIt) {
  ScratchFolder dir;
  MessageBase base;
  ASSERT_TRUE(base.OpenMessageBase(dir.WithSlash(), "EMAIL", DvuMode).ok());
  MessageHeader header{};
  header.FromName = "Ann Archer";
  // The text starts right behind the header, which takes 359 bytes at position 0.
  header.TextPos = 359;
  std::int32_t length = 0;
  ASSERT_TRUE(base.WriteMessageHeader(header).ok());
  for (int n : {10, 0, 79}) {
    TextLine line;
    line.assign(std::string(static_cast<std::size_t>(n), 'x'));
    ASSERT_TRUE(base.WriteTextLine(line).ok());
    // Each line takes two bytes besides its characters, so lengths 10, 0 and 79 cost 12 + 2 + 81 =
    // 95.
    length += n + 2;
  }
  EXPECT_EQ(length, 95);
  EXPECT_EQ(base.MessageFileSize().value(), 359 + 95);
  header.TextLength = length;
  // The text length is known only after the lines are written, so the header is written a second
  // time over the first. Its size is fixed, and the text behind it stays intact.
  ASSERT_TRUE(base.SeekMessageFile(0).ok());
  ASSERT_TRUE(base.WriteMessageHeader(header).ok());
  // ReadMessageHeader finds the header through the index, so slot 0 must point at position 0
  // before the read below.
  ASSERT_TRUE(base.AppendIndexRecord(Used(1, 0)).ok());

  MessageHeader read{};
  ASSERT_TRUE(base.ReadMessageHeader(0, read).ok());
  EXPECT_EQ(read.FromName.str(), "Ann Archer");
  EXPECT_EQ(read.TextLength.get(), 95);
  std::vector<std::int32_t> taken;
  TextLine line;
  // Reading the header leaves the file at the text. The byte counts alone tell where the text
  // ends, so the loop stops when their sum reaches TextLength.
  for (std::int32_t sum = 0; sum < read.TextLength.get();) {
    host::Result<std::int32_t> bytes = base.ReadTextLine(line);
    ASSERT_TRUE(bytes.ok());
    taken.push_back(bytes.value());
    sum += bytes.value();
  }
  EXPECT_EQ(taken, (std::vector<std::int32_t>{12, 2, 81}));
  EXPECT_EQ(line.str(), std::string(79, 'x'));
  EXPECT_EQ(base.MessageFilePosition().value(), read.TextPos.get() + 95);

  // A header rewritten after it was read is read back as written, not as it was.
  read.Subject = "Rewritten";
  ASSERT_TRUE(base.SeekMessageFile(0).ok());
  ASSERT_TRUE(base.WriteMessageHeader(read).ok());
  MessageHeader again{};
  ASSERT_TRUE(base.ReadMessageHeader(0, again).ok());
  EXPECT_EQ(again.Subject.str(), "Rewritten");
  // The header read moved the file back to the start of the text, so the first line, 10 + 2 bytes,
  // comes again.
  EXPECT_EQ(base.ReadTextLine(line).value(), 12);
}

TEST(MessageFile, StrayByteReadsAsAnEmptyLineOfOneByte) {
  ScratchFolder dir;
  // A line is stored as 0xFF, a length byte and the characters. The 'Z' has no 0xFF before it and
  // is taken alone; the next line is 1 + 1 + 2 = 4 bytes.
  WriteAll(dir / "EMAIL.BRD", {'Z', 0xFF, 2, 'h', 'i'});
  MessageBase base;
  ASSERT_TRUE(base.OpenMessageBase(dir.WithSlash(), "EMAIL", DvuMode).ok());
  TextLine line;
  // Filled beforehand to show that a stray byte empties the line instead of leaving the old text.
  line.assign("old");
  EXPECT_EQ(base.ReadTextLine(line).value(), 1);
  EXPECT_TRUE(line.empty());
  EXPECT_EQ(base.ReadTextLine(line).value(), 4);
  EXPECT_EQ(line.str(), "hi");
  EXPECT_EQ(base.ReadTextLine(line).error(), host::dos::ShortRead);
}

TEST(MessageFile, HeaderThatIsMissingOrCutShortIsAShortRead) {
  ScratchFolder dir;
  Bytes index;
  Append(index, Used(1, 0));
  // With a message file of 400 bytes, the header at 0 fits, -1 points at no header, and one at 200
  // would need 200 + 359 = 559 bytes.
  Append(index, Used(2, -1));
  Append(index, Used(3, 200));
  WriteAll(dir / "EMAIL.MIX", index);
  WriteAll(dir / "EMAIL.BRD", Bytes(400, 0));
  MessageBase base;
  ASSERT_TRUE(base.OpenMessageBase(dir.WithSlash(), "EMAIL", DvuMode).ok());
  MessageHeader header{};
  EXPECT_TRUE(base.ReadMessageHeader(0, header).ok());
  for (std::uint16_t n : {std::uint16_t{1}, std::uint16_t{2}}) {
    EXPECT_FALSE(MessageBase::HeaderFits(base.ReadIndexRecord(n).value(), 400)) << n;
    EXPECT_EQ(base.ReadMessageHeader(n, header).error(), host::dos::ShortRead) << n;
  }
  // The exact limit: a header at 0 fits a file of 359 bytes.
  EXPECT_TRUE(MessageBase::HeaderFits(base.ReadIndexRecord(0).value(), 359));
}

// dvu: a file held by another program is reported, and neither file is created or changed.
TEST(OpenMessageBase, DvuForm_FileHeldElsewhereIsAFailureAndNothingIsWritten) {
  for (const char* held : {"EMAIL.MIX", "EMAIL.BRD"}) {
    ScratchFolder dir;
    const std::string other = std::string(held) == "EMAIL.MIX" ? "EMAIL.BRD" : "EMAIL.MIX";
    // The held index ends in a partial page, which a successful open would complete, so a write
    // before the refusal would change its bytes.
    const Bytes before = std::string(held) == "EMAIL.MIX" ? IndexOf(150, 120) : Bytes{1, 2, 3};
    WriteAll(dir / held, before);
    host::File lock = host::File::Open(dir.WithSlash() + held, HeldElsewhere).value();
    ASSERT_TRUE(lock.IsOpen());
    MessageBase base;
    EXPECT_EQ(base.OpenMessageBase(dir.WithSlash(), "EMAIL", DvuMode).error(), host::dos::AccessDenied) << held;
    EXPECT_FALSE(base.IsOpen());
    EXPECT_TRUE(ReadAll(dir / held) == before) << held;
    EXPECT_FALSE(fs::exists(dir / other)) << held;
  }
}

TEST(OpenMessageBase, ExclusiveForm_GivesUpAfterNineRetriesWithTheFileName) {
  struct Case { const char* held; const char* gaveUp; };
  for (Case c : {Case{"EMAIL.MIX", "index EMAIL.MIX"}, {"EMAIL.BRD", "messages EMAIL.BRD"}}) {
    ScratchFolder dir;
    WriteAll(dir / "EMAIL.MIX", IndexOf(100, 3));
    WriteAll(dir / "EMAIL.BRD", {});
    host::File lock = host::File::Open(dir.WithSlash() + c.held, HeldElsewhere).value();
    std::vector<std::string> events;
    MessageBase base;
    host::Status status = base.OpenMessageBase(dir.WithSlash(), "email", Recording(events));
    EXPECT_EQ(status.error(), host::dos::AccessDenied);
    // The first attempt is not reported. Nine retries follow, then the result of the retrying, and
    // last the file given up on, named in upper case though "email" was asked for.
    EXPECT_EQ(events, (std::vector<std::string>{"try 1", "try 2", "try 3", "try 4", "try 5", "try 6", "try 7",
                                                "try 8", "try 9", "stayed", c.gaveUp}));
    EXPECT_FALSE(base.IsOpen());
    EXPECT_EQ(ReadAll(dir / "EMAIL.MIX"), IndexOf(100, 3));
  }
}

TEST(OpenMessageBase, ExclusiveForm_OpensOnceTheOtherProgramLetsGoAndHoldsTheBase) {
  ScratchFolder dir;
  WriteAll(dir / "EMAIL.MIX", IndexOf(100, 3));
  WriteAll(dir / "EMAIL.BRD", {});
  host::File lock = host::File::Open(dir.WithSlash() + "EMAIL.MIX", HeldElsewhere).value();
  std::thread release([&lock] {
    // The lock is taken before the thread starts and held for 600 ms, so the first attempts to
    // open are meant to fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    (void)lock.Close();
  });
  std::vector<std::string> events;
  MessageBase base;
  host::Status status = base.OpenMessageBase(dir.WithSlash(), "EMAIL", Recording(events));
  // Joined before the assertions: a failed ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the program.
  release.join();
  ASSERT_TRUE(status.ok());
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front(), "try 1");
  EXPECT_EQ(events.back(), "had");
  // At most nine retries and the closing "had".
  EXPECT_LE(events.size(), 10u);
  EXPECT_EQ(base.LastUsedPosition(), 2);

  MessageBase second;   // while held, a deny-none open sees the sharing conflict
  EXPECT_EQ(second.OpenMessageBase(dir.WithSlash(), "EMAIL", DvuMode).error(), host::dos::AccessDenied);
}

}  // namespace
}  // namespace bbs
