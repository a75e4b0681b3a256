// TOSS: stored messages above each directory's high-water mark appended to the board's base.
#include "echomail/toss.h"

#include <climits>
#include <string>
#include <vector>

#include "echomail/boards.h"
#include "echomail/echo_console.h"
#include "echomail/echo_log.h"
#include "echomail/echo_state.h"
#include "echomail/echo_text.h"
#include "echomail/high_water.h"
#include "echomail/processors.h"
#include "echomail/stored_messages.h"
#include "echomail/toss_text.h"
#include "echomail/twit_filter.h"
#include "platform/ascii_case.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/file.h"

namespace echo {
namespace {

constexpr std::size_t StoredHeaderSize = sizeof(StoredMessageHeader);
// Messages appended between two syncs of the base: enough to share a sync among many messages,
// few enough that a run cut short has little to find again.
constexpr std::size_t MessagesPerBatch = 1024;
constexpr const char* TossedRemark = "None (Echomail)";

struct TossCounts {
  std::int32_t tossed = 0;
  std::int32_t twits = 0;
};

// The message header of a tossed message from the stored header's bytes, taken as they stand.
bbs::MessageHeader TossedHeader(std::string_view stored) {
  auto field = [&](std::size_t offset, std::size_t width) { return stored.substr(offset, width); };
  std::string from = host::UpperAsciiText(TrimName(UpToNul(field(0, 36))));
  std::string to = host::UpperAsciiText(TrimName(UpToNul(field(36, 36))));
  bbs::MessageHeader header{};
  header.reserved0 = -1;
  header.reserved2 = -1;
  header.reserved12 = 0;
  header.reserved13 = 0;
  header.reserved132 = 0;
  header.reserved133 = 0;
  header.FromUpper = from;
  header.FromAltName = from;
  header.FromName = from;
  header.ToUpper = to;
  header.ToAltName = to;
  header.ToName = to;
  header.RemarkText = TossedRemark;
  header.Subject = TrimName(UpToNul(field(72, 72)));
  header.DateText = field(144, 19);
  return header;
}

// The header a stored message is tossed with; a file shorter than a header counts as padded.
bbs::MessageHeader StoredMessageTossedHeader(std::string& bytes) {
  bytes.resize(std::max(bytes.size(), StoredHeaderSize), '\0');
  return TossedHeader(std::string_view(bytes).substr(0, StoredHeaderSize));
}

bool SameTossedMessage(const bbs::MessageHeader& a, const bbs::MessageHeader& b) {
  return a.FromName.view() == b.FromName.view() && a.ToName.view() == b.ToName.view() &&
         a.Subject.view() == b.Subject.view() && a.DateText.view() == b.DateText.view() &&
         a.RemarkText.view() == b.RemarkText.view();
}

bool TwitTaken(std::int16_t board, const bbs::MessageHeader& header) {
  ProgramState& state = State();
  bool filtered = (state.board.BoardFlags.get() & boardflag::NoTwitFilter) == 0;
  return filtered && state.settings.DeleteTwits && TwitMatch(state.twits, header, board);
}

// A run cut short after a batch's index records and before the mark over them (a kill, a failure
// to move the mark, a power cut before the mark reached the disk) leaves those messages in the
// base with their stored files still above the mark. They are the first stored messages above
// the mark, in order, and the last records of the base: found so, by their headers, the mark is
// brought over them and they are not tossed twice.
std::int16_t MarkOverTossedBatch(std::int16_t board, const std::string& directory, const MessageDirectory& stored,
                                 std::int16_t mark) {
  bbs::MessageBase& base = State().base;
  const std::int32_t last = base.LastUsedPosition();
  if (last < 0 || stored.Highest() <= mark || State().settings.IgnoreHiWater) return mark;
  bbs::MessageHeader lastHeader;
  if (!base.ReadMessageHeader(static_cast<std::uint16_t>(last), lastHeader).ok()) return mark;
  if (lastHeader.RemarkText.view() != TossedRemark) return mark;
  std::vector<bbs::MessageHeader> taken;   // the headers of the messages above the mark, twits left out
  for (std::int32_t n = mark + 1; n <= stored.Highest() && taken.size() < MessagesPerBatch; ++n) {
    auto number = static_cast<std::int16_t>(n);
    std::string bytes;
    if (!stored.HasFile(number)) continue;
    if (ReadStoredMessage(directory + StoredMessageName(number), bytes).verdict != StoredMessageVerdict::Read) return mark;
    bbs::MessageHeader header = StoredMessageTossedHeader(bytes);
    if (TwitTaken(board, header)) continue;
    taken.push_back(header);
    if (!SameTossedMessage(header, lastHeader)) continue;
    const auto count = static_cast<std::int32_t>(taken.size());
    if (count - 1 > last) continue;
    bool all = true;
    for (std::int32_t k = 0; k + 1 < count && all; ++k) {
      bbs::MessageHeader inBase;
      all = base.ReadMessageHeader(static_cast<std::uint16_t>(last - (count - 1) + k), inBase).ok() &&
            SameTossedMessage(inBase, taken[static_cast<std::size_t>(k)]);
    }
    if (all) return number;
  }
  return mark;
}

// The messages of one batch: their headers and lines in the message file, their index records
// still to be written. Commit puts them on the disk in the order that a crash at any moment
// cannot turn into a lost message: the message file synced, then the index records and the
// board's NextSerial written and synced, then the mark moved over them and synced. Cut short
// before the records are on the disk, the batch is tossed again from its stored files (the bytes
// it left in the message file are behind every record); cut short after, before the mark, the
// next run finds the records (MarkOverTossedBatch).
class TossBatch {
 public:
  TossBatch(std::int16_t board, MovingHighWater& mark) : board_(board), mark_(mark) {}

  std::size_t Pending() const { return records_.size(); }

  // Appends one message's header and lines to the message file; its index record waits for the
  // commit. A message that would end past the 2 GiB that HeaderPos and TextPos can reach is not
  // written: the base is full.
  bool Append(bbs::MessageHeader& header, std::string_view text) {
    ProgramState& state = State();
    bbs::MessageBase& base = state.base;
    std::uint16_t flags = state.board.BoardFlags.get();
    std::vector<bbs::TextLine> lines;
    std::int64_t textLength = 0;
    for (const std::string& raw : SplitTossedText(text)) {
      if (IsControlLine(raw)) continue;
      bbs::TextLine& line = lines.emplace_back();
      line = ConvertLine(raw, flags);
      textLength += static_cast<std::int64_t>(line.size() + 2);
    }
    std::int64_t headerPos = host::Check(base.MessageFileSize());
    if (headerPos + static_cast<std::int64_t>(sizeof(bbs::MessageHeader)) + textLength > INT32_MAX) return false;
    header.TextPos = static_cast<std::int32_t>(headerPos + sizeof(bbs::MessageHeader));
    header.TextLength = static_cast<std::int32_t>(textLength);
    host::Check(base.SeekMessageFile(headerPos));
    host::Check(base.WriteMessage(header, lines));

    bbs::MessageIndexRecord record{};
    record.HeaderPos = static_cast<std::int32_t>(headerPos);
    record.reserved22 = -1;
    record.reserved24 = 0;
    bbs::StampPostTime(record, host::Today(), host::TimeOfDay());
    record.MsgFlags = bbs::msgflag::Echoed;
    records_.push_back(record);
    return true;
  }

  // The batch on the disk, and the mark moved over `handled` (the last number handled).
  void Commit(std::int16_t handled) {
    ProgramState& state = State();
    bbs::MessageBase& base = state.base;
    if (!records_.empty()) {
      host::Check(base.SyncMessageFile());
      for (bbs::MessageIndexRecord& record : records_) {
        record.MsgNumber = static_cast<std::uint16_t>(host::Check(base.HighestMsgNumber()) + 1);
        record.Serial = state.board.NextSerial.get();
        host::Check(base.AppendIndexRecord(record));   // empty slots of a new page carry the old NextSerial
        // After its highest value the running counter starts again at the lowest, as a 32-bit counter wraps.
        state.board.NextSerial =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(state.board.NextSerial.get()) + 1u);
        WriteBoardBack(board_);
      }
      records_.clear();
      host::Check(base.SyncIndex());
      host::Check(state.boardFile.DataSync());
    }
    if (handled != onDisk_) {
      mark_.Move(handled);
      mark_.Sync();
      onDisk_ = handled;
    }
  }

  void MarkOnDisk(std::int16_t mark) { onDisk_ = mark; }

 private:
  std::int16_t board_;
  MovingHighWater& mark_;
  std::int16_t onDisk_ = 0;
  std::vector<bbs::MessageIndexRecord> records_;
};

void TossBoard(std::int16_t board, TossCounts& counts) {
  ProgramState& state = State();
  ShowBoardName(board);
  WriteIn(3, " - Message: ");
  int column = host::console::WhereX();
  WriteIn(14, "(None)");

  OpenBoardBase(board);
  std::int16_t mark = ReadHighWater();
  if (mark < 1) mark = 1;
  std::string directory = state.board.MsgDirectory.str();
  MessageDirectory stored = MessageDirectory::Search(directory);
  MovingHighWater moving;
  TossBatch batch(board, moving);
  // A missing mark is written whole now, before the first message; one left below messages that
  // are in the base already is brought over them.
  if (std::int16_t found = MarkOverTossedBatch(board, directory, stored, mark); found != mark) {
    // The board's NextSerial may not have reached the disk with the records: it goes past theirs.
    bbs::MessageIndexRecord last =
        host::Check(state.base.ReadIndexRecord(static_cast<std::uint16_t>(state.base.LastUsedPosition())));
    const auto ahead = static_cast<std::int32_t>(static_cast<std::uint32_t>(last.Serial.get()) + 1u -
                                                 static_cast<std::uint32_t>(state.board.NextSerial.get()));
    if (ahead > 0) {
      state.board.NextSerial = static_cast<std::int32_t>(static_cast<std::uint32_t>(last.Serial.get()) + 1u);
      WriteBoardBack(board);
      host::Check(state.boardFile.DataSync());
    }
    mark = found;
  }
  batch.Commit(mark);
  // Messages at or below the mark that are still there were kept by an earlier run that did not
  // purge (its processor command failed): ALL's scan then hands them on even with nothing new.
  for (int n = 2; n <= mark && !state.earlierMessagesKept; ++n) {
    if (stored.HasFile(static_cast<std::int16_t>(n))) state.earlierMessagesKept = true;
  }
  // mark: the last number handled in sequence; the next one is looked for.
  bool full = false;
  while (mark < MessageDirectory::MaxNumber) {
    auto number = static_cast<std::int16_t>(mark + 1);
    std::string bytes;
    StoredMessageRead taken;
    if (stored.HasFile(number)) taken = ReadStoredMessage(directory + StoredMessageName(number), bytes);
    if (taken.verdict == StoredMessageVerdict::Held) {
      // Half written: the mark stays before it and the board is left for a later run.
      ReportLeftMessage(board, StoredMessageName(number), taken);
      state.boardsLeftUntossed.insert(board);
      break;
    }
    if (taken.verdict != StoredMessageVerdict::Read && taken.verdict != StoredMessageVerdict::Missing &&
        taken.verdict != StoredMessageVerdict::Failed) {
      // Never to be tossed as it stands: reported, passed over, and kept from this run's purge.
      ReportLeftMessage(board, StoredMessageName(number), taken);
      state.boardsNotPurged.insert(board);
      mark = number;
      continue;
    }
    host::Status read = taken.verdict == StoredMessageVerdict::Read ? host::Status() : taken.status;
    if (!read.ok() && read.error() != host::dos::FileNotFound) {
      // A stored message that is there but cannot be opened or read is not skipped: the mark
      // stays before it, so that it is tossed by the next run and not purged untossed, and the
      // messages tossed before it are not tossed again.
      batch.Commit(mark);
      moving.Release();
      host::Check(state.base.CloseMessageBase());
      host::Fail(read.error());
    }
    if (!read.ok()) {
      if (stored.Highest() < number) break;
      mark = number;   // a missing number below the highest file is skipped
      continue;
    }
    if (state.base.LastUsedPosition() + static_cast<std::int32_t>(batch.Pending()) >= bbs::MaxMessagePosition) {
      ReportBoardProblem(board, "message base full");
      state.boardsLeftUntossed.insert(board);
      full = true;
      break;
    }
    host::console::GotoXY(column, host::console::WhereY());
    Write(LongToText(number));
    ClearToLineEnd();
    ++counts.tossed;
    bbs::MessageHeader header = StoredMessageTossedHeader(bytes);
    mark = number;
    if (TwitTaken(board, header)) {
      --counts.tossed;
      ++counts.twits;
      continue;
    }
    if (!batch.Append(header, std::string_view(bytes).substr(StoredHeaderSize))) {
      mark = static_cast<std::int16_t>(number - 1);
      --counts.tossed;
      ReportBoardProblem(board, "message base full");
      state.boardsLeftUntossed.insert(board);
      full = true;
      break;
    }
    if (batch.Pending() >= MessagesPerBatch) batch.Commit(mark);
  }
  // The mark is moved while the base is still held, so that another run that waits for the base
  // finds the messages and the mark that covers them together.
  batch.Commit(mark);
  moving.Release();
  host::Check(state.base.CloseMessageBase());
  // Numbers above the largest a mark holds are never reached: those messages wait for ALL's
  // PURGE to number them down, and the run says how many are left.
  if (!full && !stored.Beyond().empty()) {
    ReportBoardProblem(board, LongToText(static_cast<std::int32_t>(stored.Beyond().size())) +
                                  " messages left untossed, numbered above " + LongToText(MessageDirectory::MaxNumber));
    state.boardsToRenumber.insert(board);
    state.messagesLeft = true;
  }
}

// A mark above every stored message of its directory (a purge or a reset cut short after the
// files went and before the mark did) would pass over the files the mail processor numbers from
// 2.MSG next: it is brought down to the highest file before the pre-processor runs.
void BringMarkDown(std::int16_t board) {
  ProgramState& state = State();
  std::int16_t mark = ReadHighWater();
  if (mark <= 1) return;
  MessageDirectory stored = MessageDirectory::Search(state.board.MsgDirectory.view());
  if (!stored.Beyond().empty() || stored.Highest() >= mark) return;
  MovingHighWater moving;
  moving.Move(stored.Highest());
  moving.Sync();
  moving.Release();
  std::string line = StripColourCodes(state.board.BoardName.view()) + " #" + LongToText(board) + ": mark " +
                     LongToText(mark) + " brought down to " + LongToText(stored.Highest()) +
                     ", the highest stored message";
  WriteLineIn(3, "   " + line);
  LogLine('#', line);
}

}  // namespace

void Toss() {
  ProgramState& state = State();
  if (!state.settings.IgnoreHiWater) WalkBoardsQuietly(BringMarkDown);
  if (state.settings.RunProcessors) RunProcessorCommand("Pre-processor", state.network.PreProcessorCmd.view());
  WriteLineIn(3, "   Scanning for inbound messages . . .");
  if (state.settings.DeleteTwits) WriteLine("   *** Using Twit Filter");
  TossCounts counts;
  WalkBoards([&counts](std::int16_t board) { TossBoard(board, counts); });
  ToLineStart();
  WriteIn(3, "   Inbound - [");
  WriteIn(14, LongToText(counts.tossed));
  WriteIn(3, "] : Echo");
  ClearToLineEnd();
  WriteLine();
  if (counts.twits > 0) WriteLine("   *** " + LongToText(counts.twits) + " \"twit\" messages not tossed");
  std::string result = "Inbound - [" + LongToText(counts.tossed) + "] : Echo";
  if (state.settings.DeleteTwits) result += "  \"Twit\" Msgs - [" + LongToText(counts.twits) + "]";
  LogLine('#', result);
}

}  // namespace echo
