// A message base read quietly: the whole index a page at a time, and of each used slot the
// twelve header bytes that say where its text lies, through a window of the message file.
#include "dvcheck/message_bases.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "common/message_base.h"
#include "dvcheck/setup.h"

namespace check {
namespace {

// Compares the index of a message base with the file holding its headers and texts, and reports
// where the two disagree. CheckMessageBases builds the list of bases from the board records and
// hands them one by one to CheckBase. That walks the index once, gathers damage in Tally values
// and turns them into findings after the walk. Headers are fetched through WindowedReader, so
// headers lying near each other share a read. CheckSetup has to run before, since the message
// folder and the board records come from it.
constexpr std::int64_t HeaderSize = static_cast<std::int64_t>(sizeof(bbs::MessageHeader));

// The message file read through a window, so that headers in file order cost one read a window.
class WindowedReader {
 public:
  // Keeps a reference, so the QuietReader must outlive this object; CheckBase declares brd before
  // messages for that reason.
  explicit WindowedReader(const host::QuietReader& file) : file_(file) {}
  // count bytes at position, or false when the file does not hold them.
  bool Read(std::int64_t position, void* into, std::size_t count) {
    // At first the window is empty, so the first read fills it. With a window from 5,000 to
    // 1,053,576, twelve bytes at 1,053,570 would end at 1,053,582, so the window is moved to start
    // at 1,053,570. A position before start_ moves it as well.
    if (position < start_ || position + static_cast<std::int64_t>(count) > start_ + static_cast<std::int64_t>(length_)) {
      buffer_.resize(WindowBytes);
      host::Result<std::size_t> got = file_.ReadAt(position, buffer_.data(), WindowBytes);
      if (!got.ok()) return false;
      start_ = position;
      length_ = got.value();
      // Near the end of the file the window comes back shorter than asked for; it stays usable for
      // smaller reads, but this one fails.
      if (count > length_) return false;
    }
    std::memcpy(into, buffer_.data() + (position - start_), count);
    return true;
  }

 private:
  // 1,048,576 bytes; a single Read cannot ask for more than this.
  static constexpr std::size_t WindowBytes = 1 << 20;
  const host::QuietReader& file_;
  std::vector<char> buffer_;
  std::int64_t start_ = 0;
  std::size_t length_ = 0;
};

// One kind of damage in a base: how often, and the first position it was seen at.
struct Tally {
  std::int64_t count = 0;
  std::int64_t first = 0;
  // What goes with the first case; its meaning is the caller's: the empty slot for gap, HeaderPos
  // for outside, TextLength for textOutside.
  std::int64_t detail = 0;
  // Later calls raise the count alone, so first and detail stay those of the lowest position, as
  // CheckBase goes through the index in ascending order.
  void Note(std::int64_t position, std::int64_t value = 0) {
    if (count++ == 0) {
      first = position;
      detail = value;
    }
  }
};

// The two forms may carry a verb too, as in "header does" and "headers do"; zero takes the plural.
std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

struct BaseToCheck {
  std::string name;       // upper case, as the files are named
  std::string users;      // which programs use it
  std::int32_t nextSerial = -1;   // an echomail board's NextSerial, -1 for none
};

// Returns early without a finding of its own when a size or an index page cannot be read, as
// tallies of half an index would mislead.
void CheckBase(const BaseToCheck& base, Findings& findings) {
  const std::string& folder = Folders().messages;
  const std::string indexName = base.name + ".MIX";
  const std::string messagesName = base.name + ".BRD";
  const std::string mixPath = JoinHost(folder, indexName);
  const std::string brdPath = JoinHost(folder, messagesName);
  // OpenBoardFile gives nothing both for a missing file and for one it could not open; these two
  // flags tell the cases apart below.
  const bool mixThere = host::Inspect(mixPath).kind != host::EntryKind::Missing;
  const bool brdThere = host::Inspect(brdPath).kind != host::EntryKind::Missing;
  if (!mixThere && !brdThere) return;   // a base not used yet: created at its first open
  std::optional<host::QuietReader> mix = OpenBoardFile(findings, indexName, mixPath, Presence::Optional, base.users, Writers{base.users});
  std::optional<host::QuietReader> brd = OpenBoardFile(findings, messagesName, brdPath, Presence::Optional, base.users, Writers{base.users});
  if ((mixThere && !mix) || (brdThere && !brd)) return;
  findings.Checked("message base", "message bases");
  // Without a message file the size counts as 0, so every used slot of the index ends up in the
  // outside tally.
  host::Result<std::int64_t> brdSizeResult = brd ? brd->Size() : host::Result<std::int64_t>(std::int64_t{0});
  const std::int64_t brdSize = brdSizeResult.ok() ? brdSizeResult.value() : 0;
  if (!mix) {
    if (brdSize > 0) {
      findings.Error(indexName, mixPath, "the index is not there, while " + messagesName + " holds " + Count(brdSize, "byte", "bytes"),
                     "restore " + indexName + " from a backup: the next open by " + base.users +
                         " creates it empty and the messages of " + messagesName + " can no longer be reached");
    }
    return;
  }
  host::Result<std::int64_t> mixSize = mix->Size();
  if (!mixSize.ok()) return;
  constexpr auto recordSize = static_cast<std::int64_t>(sizeof(bbs::MessageIndexRecord));
  // The division drops a torn record at the end, so the walk below stays within whole records.
  const std::int64_t records = mixSize.value() / recordSize;
  if (mixSize.value() % recordSize != 0) {
    findings.Warning(indexName, mixPath,
                     Count(mixSize.value(), "byte", "bytes") + ": not a whole number of 26-byte records (a torn record at the end)",
                     "none needed: the next open by " + base.users + " completes the last page with empty slots over it");
  }
  const std::int64_t maxRecords = std::int64_t{bbs::MaxMessagePosition} + 1;

  Tally gap, outside, textPos, textOutside, serial, tooMany;
  // firstEmpty is -1 until an empty slot turns up, since 0 is a real position.
  std::int64_t firstEmpty = -1, used = 0;
  std::optional<WindowedReader> messages;
  if (brd) messages.emplace(*brd);
  std::vector<bbs::MessageIndexRecord> page(static_cast<std::size_t>(bbs::IndexPageSize) * 10);
  // The buffer keeps its full size and count shrinks for the last round, so the step stays right.
  for (std::int64_t first = 0; first < records; first += static_cast<std::int64_t>(page.size())) {
    const std::int64_t count = std::min<std::int64_t>(static_cast<std::int64_t>(page.size()), records - first);
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(bbs::MessageIndexRecord);
    host::Result<std::size_t> got = mix->ReadAt(first * recordSize, page.data(), bytes);
    if (!got.ok() || got.value() != bytes) return;
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t position = first + i;
      const bbs::MessageIndexRecord& record = page[static_cast<std::size_t>(i)];
      if (record.IsEmpty()) {
        if (firstEmpty < 0) firstEmpty = position;
        continue;
      }
      ++used;
      if (position >= maxRecords) tooMany.Note(position);
      // Used slots have to form one run from position 0. With 0 and 1 used, 2 empty, 3 and 4 used,
      // the tally ends with count 2, first 3 and detail 2.
      if (firstEmpty >= 0) gap.Note(position, firstEmpty);
      // NextSerial is the next one to be given out, so with 50 a Serial of 49 passes and 50 is
      // noted. Boards without echomail carry -1 and skip this.
      if (base.nextSerial >= 0 && record.Serial.get() >= base.nextSerial) serial.Note(position, record.Serial.get());
      const std::int64_t headerPos = record.HeaderPos.get();
      // The whole header has to fit, not just its first byte: at HeaderPos 1000 with a header of
      // 359 bytes the file must hold at least 1359. The sum is done in 64 bits, so a large
      // HeaderPos cannot wrap.
      if (headerPos < 0 || headerPos + HeaderSize > brdSize) {
        outside.Note(position, headerPos);
        continue;
      }
      unsigned char head[12];
      if (!messages || !messages->Read(headerPos, head, sizeof head)) {
        outside.Note(position, headerPos);
        continue;
      }
      // The text's position is at offset 4 of the header and its length at offset 8. They are
      // copied out because a plain byte array promises no alignment for them.
      bbs::LeI32 storedTextPos, storedTextLength;
      std::memcpy(&storedTextPos, head + 4, 4);
      std::memcpy(&storedTextLength, head + 8, 4);
      // The text follows its header directly, so HeaderPos 1000 calls for TextPos 1359. On a
      // mismatch the length is not looked at, which keeps a slot in at most one of outside,
      // textPos and textOutside.
      if (storedTextPos.get() != headerPos + HeaderSize) {
        textPos.Note(position, storedTextPos.get());
        continue;
      }
      // A text may end exactly at the end of the file: from 1359 with length 641 it ends at 2000,
      // which passes for a file of 2000 bytes and is noted for one of 1999.
      if (storedTextLength.get() < 0 || storedTextPos.get() + std::int64_t{storedTextLength.get()} > brdSize) {
        textOutside.Note(position, storedTextLength.get());
      }
    }
  }
  findings.Checked("message", "messages", used);
  const std::string at = " (first at position ";
  if (gap.count > 0) {
    findings.Error(indexName, mixPath,
                   "the used slots are not together: " + Count(gap.count, "used slot lies", "used slots lie") +
                       " after the empty slot at position " + std::to_string(gap.detail) + at + std::to_string(gap.first) + ")",
                   "move the used slots together in a copy of the index; " + base.users +
                       " count messages up to the first empty slot, so the messages after it are not seen and "
                       "an append may land among them");
  }
  if (outside.count > 0) {
    findings.Error(indexName, mixPath,
                   Count(outside.count, "message's HeaderPos lies", "messages' HeaderPos lie") + " outside " + messagesName +
                       " of " + Count(brdSize, "byte", "bytes") + at + std::to_string(outside.first) + ", HeaderPos " +
                       std::to_string(outside.detail) + ")",
                   "restore " + messagesName + " from a backup, or mark those slots deleted; reading them ends " + base.users +
                       " with a run-time failure (#100)");
  }
  if (textPos.count > 0) {
    findings.Error(messagesName, brdPath,
                   Count(textPos.count, "header does", "headers do") + " not stand where the index says: TextPos is not HeaderPos + 359" +
                       at + std::to_string(textPos.first) + ", TextPos " + std::to_string(textPos.detail) + ")",
                   "restore " + messagesName + " and " + indexName + " together from one backup; " + base.users +
                       " would read text from the wrong place");
  }
  if (textOutside.count > 0) {
    findings.Error(messagesName, brdPath,
                   Count(textOutside.count, "message's text runs", "messages' texts run") + " past the end of the file" + at +
                       std::to_string(textOutside.first) + ", TextLength " + std::to_string(textOutside.detail) + ")",
                   "restore " + messagesName + " from a backup (it was cut short); the scan and the board stop at those messages");
  }
  if (serial.count > 0) {
    findings.Warning(indexName, mixPath,
                     Count(serial.count, "message has", "messages have") + " a Serial not below the board's NextSerial " +
                         std::to_string(base.nextSerial) + at + std::to_string(serial.first) + ", Serial " + std::to_string(serial.detail) + ")",
                     "raise NextSerial in MBOARDS.DAT above the highest Serial; the next toss gives its messages serials already used");
  }
  if (tooMany.count > 0) {
    findings.Warning(indexName, mixPath,
                     "the index holds used slots past position 65,535, which the programs cannot address",
                     "move old messages out of the base (the board's own packer); d_echo's toss cannot append to it");
  }
}

}  // namespace

// Does nothing when CheckSetup left the message folder empty.
void CheckMessageBases(const Board& board, Findings& findings) {
  if (Folders().messages.empty()) return;
  std::vector<BaseToCheck> bases;
  std::set<std::string> seen;
  bases.push_back({"EMAIL", "dvu DELEMAIL and the board", -1});
  // Entered before the loop, so a board whose BaseFileName is EMAIL does not get that base checked
  // twice.
  seen.insert("EMAIL");
  for (const echo::BoardRecord& record : board.boards) {
    const std::string name = bbs::UpperBaseName(record.BaseFileName.view());
    const bool echomail = record.BoardType.get() == echo::EchomailBoard;
    // Boards may share a base; the first one decides its users and nextSerial. The name is entered
    // before the path test, so a bad name used by several boards is reported once.
    if (name.empty() || !seen.insert(name).second) continue;
    // The explicit length 4 keeps the zero byte in the set; without it the string would end before
    // that byte.
    if (name.find_first_of(std::string("\\/:\0", 4)) != std::string::npos) {
      findings.Error("MBOARDS.DAT", Folders().data, "board \"" + record.BoardName.str() + "\" has a BaseFileName with path characters",
                     "write a plain name of up to 8 letters in BaseFileName; d_echo would reach a file outside the message folder");
      continue;
    }
    bases.push_back({name, echomail ? "d_echo and the board" : "the board", echomail ? record.NextSerial.get() : -1});
  }
  for (const BaseToCheck& base : bases) CheckBase(base, findings);
}

}  // namespace check
