// A message base driven through the page-wise index operations in an order the input chooses:
// pages and positions anywhere (past the file too), record writes, appends, headers and text
// lines. A write is refused past the last used position, an append lands on an empty slot and
// never on a message, HighestMsgNumber is the highest number on disk, and every message slot
// that no write named keeps its bytes.
// Input: part the .MIX file, part the .BRD file, then operations of three bytes: what to do and
// a 16-bit position or page.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "common/message_base.h"
#include "fuzz/fuzz_support.h"

namespace {

// Keeps one message base object open across 64 operations, so the page and last used position left
// by one operation are what the next one meets. Promises about a single operation are checked
// right after it; promises about the files are checked once the base is closed, against the
// input's own bytes. The set of written positions links the two: operations that write add to it,
// and the final comparison skips what it holds.
constexpr std::size_t SlotSize = sizeof(bbs::MessageIndexRecord);

bbs::MessageIndexRecord SlotAt(const std::string& file, std::size_t k) {
  bbs::MessageIndexRecord record;
  std::memcpy(&record, file.data() + k * SlotSize, SlotSize);
  return record;
}

// Recomputes the answer from the file itself, so what base wrote earlier must have reached the
// file by then. The scan ends at the last used position or at the last whole slot in the file,
// whichever comes first; when neither leaves a slot the result is 0.
std::uint16_t HighestOnDisk(const bbs::MessageBase& base) {
  const std::string mix = fuzz::Get("MSGS/GENERAL.MIX");
  std::uint16_t highest = 0;
  for (std::int32_t k = 0; k <= base.LastUsedPosition() && static_cast<std::size_t>(k + 1) * SlotSize <= mix.size(); ++k) {
    highest = std::max(highest, SlotAt(mix, static_cast<std::size_t>(k)).MsgNumber.get());
  }
  return highest;
}

void ReadMessage(bbs::MessageBase& base, std::uint16_t position) {
  bbs::MessageHeader header;
  if (!base.ReadMessageHeader(position, header).ok()) return;
  std::int32_t total = 0;
  bbs::TextLine line;
  // A TextLength of zero or less reads nothing. The cap of 300 lines bounds the work when a
  // damaged header claims a huge text.
  for (int lines = 0; lines < 300 && total < header.TextLength.get(); ++lines) {
    host::Result<std::int32_t> read = base.ReadTextLine(line);
    if (!read.ok()) return;
    // 257 is the two bytes in front of a line plus 255 characters. The lower bound of 1 makes
    // total grow with every line read.
    fuzz::Expect(read.value() >= 1 && read.value() <= 257, "a text line took more bytes than a line can");
    fuzz::Expect(line.size() <= 255, "a text line is longer than 255");
    total += read.value();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::string mix = input.Part();
  const std::string brd = input.Part();
  fuzz::FreshBoard();
  fuzz::Put("MSGS/GENERAL.MIX", mix);
  fuzz::Put("MSGS/GENERAL.BRD", brd);
  fuzz::StartConsole();

  bbs::MessageBase base;
  // Write access is needed by cases 3 and 4, and DenyNone because HighestOnDisk reads the index by
  // path while base still has it open.
  const host::OpenMode mode{host::Access::ReadWrite, host::Sharing::DenyNone};
  fuzz::Expect(base.OpenMessageBase("MSGS\\", "general", mode).ok(), "an existing base did not open");
  std::set<std::int32_t> written;
  for (int step = 0; step < 64; ++step) {
    const std::uint8_t what = input.Byte();
    const std::uint16_t at = input.Word();
    switch (what % 8) {
      case 0: (void)base.ReadIndexRecord(at); break;
      case 1: {
        if (base.LoadIndexPage(at).ok()) fuzz::Expect(base.CurrentPage() <= at, "a page past the one asked for");
        break;
      }
      case 2: (void)base.MakePositionCurrent(at); break;
      case 3: {
        host::Result<bbs::MessageIndexRecord> record = base.ReadIndexRecord(at);
        // A position that cannot be read still gets a write attempt, built on an empty record, so
        // that refusals are exercised too.
        bbs::MessageIndexRecord changed = record.ok() ? record.value() : bbs::EmptyIndexRecord(0);
        // Here what % 8 is 3, so its low three bits are 011 and the XOR always flips the two
        // lowest flag bits.
        changed.MsgFlags = static_cast<std::uint8_t>(changed.MsgFlags ^ what);
        // The sum wraps at 16 bits: 65535 plus 2 gives 1.
        changed.MsgNumber = static_cast<std::uint16_t>(changed.MsgNumber.get() + at);
        // Taken before the write, so the write cannot influence its own verdict. Only a forbidden
        // write has a required outcome; an allowed one may still fail.
        const bool allowed = static_cast<std::int32_t>(at) <= base.LastUsedPosition();
        host::Status status = base.WriteIndexRecord(changed, at);
        if (!allowed) fuzz::Expect(!status.ok(), "a record was written past the last used position");
        if (status.ok()) written.insert(at);
        break;
      }
      case 4: {
        const std::int32_t before = base.LastUsedPosition();
        bbs::MessageIndexRecord record = bbs::EmptyIndexRecord(0);
        record.HeaderPos = 0;
        record.MsgNumber = at;
        if (!base.AppendIndexRecord(record).ok()) break;
        const std::int32_t position = base.LastUsedPosition();
        fuzz::Expect(position == before + 1, "an append did not take the next position");
        const std::size_t k = static_cast<std::size_t>(position);
        // Compared with the input's index, as the file now holds the new record. Positions beyond
        // the input's whole slots had no message to lose.
        if ((k + 1) * SlotSize <= mix.size()) fuzz::Expect(SlotAt(mix, k).IsEmpty(), "an append landed on a message");
        written.insert(position);
        break;
      }
      case 5: ReadMessage(base, at); break;
      case 6: {
        const std::int32_t before = base.LastUsedPosition();
        if (base.FindLastIndexRecord().ok()) fuzz::Expect(base.LastUsedPosition() >= before, "the last used position went back");
        break;
      }
      case 7: {
        host::Result<std::uint16_t> highest = base.HighestMsgNumber();
        if (highest.ok()) fuzz::Expect(highest.value() == HighestOnDisk(base), "HighestMsgNumber is not the highest on disk");
        break;
      }
    }
  }
  fuzz::Expect(base.CloseMessageBase().ok(), "the base did not close");
  fuzz::StopConsole();

  const std::string after = fuzz::Get("MSGS/GENERAL.MIX");
  // Rounds down to whole slots: two slots and a few odd bytes require two slots. It also keeps the
  // offsets compared below within the file.
  fuzz::Expect(after.size() >= mix.size() / SlotSize * SlotSize, "the index lost records");
  for (std::size_t k = 0; (k + 1) * SlotSize <= mix.size(); ++k) {
    // Empty slots are left out because an append may fill them, and written ones because their
    // change was asked for.
    if (SlotAt(mix, k).IsEmpty() || written.count(static_cast<std::int32_t>(k)) != 0) continue;
    fuzz::Expect(after.compare(k * SlotSize, SlotSize, mix, k * SlotSize, SlotSize) == 0, "a message slot no write named changed");
  }
  fuzz::Expect(fuzz::Get("MSGS/GENERAL.BRD") == brd, "the message file was changed");
  return 0;
}
