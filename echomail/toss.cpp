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

struct TossCounts {
  std::int16_t tossed = 0;
  std::int16_t twits = 0;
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
  header.RemarkText = "None (Echomail)";
  header.Subject = TrimName(UpToNul(field(72, 72)));
  header.DateText = field(144, 19);
  return header;
}

// Appends one message: the header and the lines at the end of the message file, then its index
// record and the new NextSerial on disk. The index record comes last, so that a run cut short
// leaves at most bytes behind the last message that no record points to, never a record whose
// header or text is missing. A message that would end past the 2 GiB that HeaderPos and TextPos
// can reach is not written: the base is full.
bool AppendMessage(std::int16_t board, bbs::MessageHeader& header, std::string_view text) {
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
  record.MsgNumber = static_cast<std::uint16_t>(host::Check(base.HighestMsgNumber()) + 1);
  record.HeaderPos = static_cast<std::int32_t>(headerPos);
  record.Serial = state.board.NextSerial.get();
  record.reserved22 = -1;
  record.reserved24 = 0;
  bbs::StampPostTime(record, host::Today(), host::TimeOfDay());
  record.MsgFlags = bbs::msgflag::Echoed;
  host::Check(base.AppendIndexRecord(record));   // empty slots of a new page carry the old NextSerial
  // After its highest value the running counter starts again at the lowest, as a 32-bit counter wraps.
  state.board.NextSerial = static_cast<std::int32_t>(static_cast<std::uint32_t>(state.board.NextSerial.get()) + 1u);
  WriteBoardBack(board);
  return true;
}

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
  // The file follows the work: moved over each message once its header, lines and index record
  // are in the base, so that a run cut short tosses again at most the message in hand.
  MovingHighWater moving;
  moving.Move(mark);   // a missing mark is written whole now, before the first message
  // Messages at or below the mark that are still there were kept by an earlier run that did not
  // purge (its processor command failed): ALL's scan then hands them on even with nothing new.
  for (int n = 2; n <= mark && !state.earlierMessagesKept; ++n) {
    if (stored.HasFile(static_cast<std::int16_t>(n))) state.earlierMessagesKept = true;
  }
  // mark: the last number handled in sequence; the next one is looked for.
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
      moving.Move(mark);
      moving.Release();
      host::Check(state.base.CloseMessageBase());
      host::Fail(read.error());
    }
    if (!read.ok()) {
      if (stored.Highest() < number) break;
      mark = number;   // a missing number below the highest file is skipped
      continue;
    }
    if (state.base.IsFull()) {
      ReportBoardProblem(board, "message base full");
      state.boardsLeftUntossed.insert(board);
      break;
    }
    host::console::GotoXY(column, host::console::WhereY());
    Write(LongToText(number));
    ClearToLineEnd();
    ++counts.tossed;
    bytes.resize(std::max(bytes.size(), StoredHeaderSize), '\0');
    bbs::MessageHeader header = TossedHeader(std::string_view(bytes).substr(0, StoredHeaderSize));
    mark = number;
    bool filtered = (state.board.BoardFlags.get() & boardflag::NoTwitFilter) == 0;
    if (filtered && state.settings.DeleteTwits && TwitMatch(state.twits, header, board)) {
      --counts.tossed;
      ++counts.twits;
      continue;
    }
    if (!AppendMessage(board, header, std::string_view(bytes).substr(StoredHeaderSize))) {
      mark = static_cast<std::int16_t>(number - 1);
      --counts.tossed;
      ReportBoardProblem(board, "message base full");
      state.boardsLeftUntossed.insert(board);
      break;
    }
    moving.Move(mark);
  }
  // The mark is moved while the base is still held, so that another run that waits for the base
  // finds the messages and the mark that covers them together.
  moving.Move(mark);
  moving.Release();
  host::Check(state.base.CloseMessageBase());
}

}  // namespace

void Toss() {
  ProgramState& state = State();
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
