// SCAN: unsent messages of the echomail boards written out as stored message files.
#include "echomail/scan.h"

#include <string>

#include "echomail/boards.h"
#include "echomail/echo_console.h"
#include "echomail/echo_log.h"
#include "echomail/echo_state.h"
#include "echomail/echo_text.h"
#include "echomail/high_water.h"
#include "echomail/processors.h"
#include "echomail/stored_messages.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/file.h"

namespace echo {
namespace {

// No letters: a name of digits needs no search of a full directory for other spellings.
constexpr const char* PartialStoredMessageName = "00000000.$$$";
constexpr std::uint8_t NotToExport = bbs::msgflag::Deleted | bbs::msgflag::NoExport | bbs::msgflag::Echoed;

StoredMessageFields ExportFields(const bbs::MessageHeader& header) {
  ProgramState& state = State();
  const BoardRecord& board = state.board;
  bool alt = (board.BoardFlags.get() & boardflag::AltNames) != 0;
  StoredMessageFields fields;
  fields.fromName = ProperCase(alt ? header.FromAltName.view() : header.FromName.view());
  std::string_view to = alt ? header.ToAltName.view() : header.ToName.view();
  fields.toName = to.empty() ? std::string("All") : ProperCase(to);
  fields.subject = header.Subject.str();
  fields.dateText = FtsDateText(host::Today(), host::TimeOfDay());
  bool own = board.UseOwnAddress.get() != 0;
  fields.origNode = static_cast<std::uint16_t>(own ? board.OwnNode.get() : state.network.OriginNode.get());
  fields.origNet = static_cast<std::uint16_t>(own ? board.OwnNet.get() : state.network.OriginNet.get());
  return fields;
}

// The stored message: header, CR LF, the control line, the converted lines, then the last line
// with its colour codes removed, a blank and a NUL. A message without text has no lines.
std::string StoredMessageBytes(const bbs::MessageHeader& header) {
  ProgramState& state = State();
  bbs::MessageBase& base = state.base;
  StoredMessageHeader stored = BuildStoredHeader(ExportFields(header));
  std::string bytes(reinterpret_cast<const char*>(&stored), sizeof(stored));
  bytes += "\r\n";
  bytes += std::string(bbs::ExportPidStart) + ProgramVersion + "\r\n";
  std::uint16_t flags = state.board.BoardFlags.get();
  std::int32_t textLength = header.TextLength.get();
  bbs::TextLine line;
  if (textLength > 0) {
    host::Check(base.SeekMessageFile(header.TextPos.get()));
    std::int32_t total = 0;
    for (;;) {
      total += host::Check(base.ReadTextLine(line));
      if (total >= textLength) break;
      bytes += ConvertLine(line.view(), flags);
      bytes += "\r\n";
    }
  }
  bytes += StripColourCodes(line.view());
  bytes += ' ';
  bytes += '\0';
  return bytes;
}

// The stored message file is written under a name the mail processor does not take ("*.MSG" is
// what it packs) and renamed to its number when complete, so that no half-written message is
// ever packed. The half-written file goes on every way out, a failure's included.
class PartialStoredMessage {
 public:
  explicit PartialStoredMessage(const std::string& directory) : path_(directory + "\\" + PartialStoredMessageName) {}
  ~PartialStoredMessage() {
    if (!done_) (void)host::DeleteFile(path_);
  }
  PartialStoredMessage(const PartialStoredMessage&) = delete;
  PartialStoredMessage& operator=(const PartialStoredMessage&) = delete;

  void Write(const std::string& bytes) {
    host::File file = host::Check(host::File::Create(path_));
    host::Check(file.Write(bytes.data(), bytes.size()));
    host::Check(file.Close());
  }
  // The rename never replaces a file that appeared under that number meanwhile.
  void PutInPlace(const std::string& target) {
    host::Check(host::RenameFile(path_, target));
    done_ = true;
  }

 private:
  std::string path_;
  bool done_ = false;
};

// One message out: its file is written, the mark moved over its number, the file put in place,
// and only then is the message flagged echoed. Cut short before the file is in place, the message
// is still unsent and the next run exports it; the mark already past its number keeps the next
// toss from taking the board's own export back in. Cut short between the rename and the flag,
// the message goes out once more with the next run: the one message in hand, never more.
void ExportMessage(const std::string& directory, const MessageDirectory& stored, std::int16_t number,
                   bbs::MessageIndexRecord record, std::uint16_t position, MovingHighWater& mark) {
  bbs::MessageBase& base = State().base;
  bbs::MessageHeader header;
  host::Check(base.ReadMessageHeader(position, header));
  PartialStoredMessage partial(directory);
  partial.Write(StoredMessageBytes(header));
  // A hidden file under the number is not replaced, and the mark does not pass it untossed.
  if (stored.HasFile(number)) host::Fail(host::dos::AccessDenied);
  mark.Move(number);
  const std::string target = directory + "\\" + StoredMessageName(number);
  partial.PutInPlace(target);
  record.MsgFlags = static_cast<std::uint8_t>(record.MsgFlags | bbs::msgflag::Echoed);
  if (host::Status flagged = base.WriteIndexRecord(record, position); !flagged.ok()) {
    // Still unsent: its file goes again, so that the next run's export is its only one.
    (void)host::DeleteFile(target);
    host::Fail(flagged.error());
  }
}

void ScanBoard(std::int16_t board, std::int16_t& exported) {
  ProgramState& state = State();
  // Its exports would be numbered above the stored messages the toss could not take, and the
  // mark moved over them: the next toss would never take them in.
  if (state.boardsLeftUntossed.count(board) != 0) {
    ReportBoardProblem(board, "messages left untossed, board not scanned");
    return;
  }
  ShowBoardName(board);
  WriteIn(3, "- Message: ");
  int column = host::console::WhereX();
  WriteIn(14, "(None)");

  OpenBoardBase(board);
  bbs::MessageBase& base = state.base;
  std::int16_t start = ReadHighWater(ScanHighWaterFile);
  std::string directory = state.board.MsgDirectory.str();
  { PartialStoredMessage stale(directory); }   // one an earlier run left when it was cut short
  MessageDirectory stored = MessageDirectory::Search(directory);
  std::int16_t number = stored.Highest();
  if (number < start) number = start;
  MovingHighWater mark(ScanHighWaterFile);
  mark.Move(start);   // a missing mark is written whole now, before the first export
  for (std::int32_t j = 0; j <= base.LastUsedPosition(); ++j) {
    auto position = static_cast<std::uint16_t>(j);
    bbs::MessageIndexRecord record = host::Check(base.ReadIndexRecord(position));
    // An empty slot among used ones (a damaged index) holds no message to export.
    if (record.IsEmpty() || (record.MsgFlags & NotToExport) != 0) continue;
    if (number >= MessageDirectory::MaxNumber) {
      ReportBoardProblem(board, "no message number left");
      break;
    }
    host::console::GotoXY(column, host::console::WhereY());
    Write(LongToText(number));
    ClearToLineEnd();
    number = static_cast<std::int16_t>(number + 1);
    ExportMessage(directory, stored, number, record, position, mark);
    stored.Written(number);
    exported = static_cast<std::int16_t>(exported + 1);
  }
  mark.Move(stored.Highest());
  mark.Release();
}

}  // namespace

void Scan() {
  ProgramState& state = State();
  WriteLineIn(3, "   Scanning for outbound messages . . .");
  std::int16_t exported = 0;
  WalkBoards([&exported](std::int16_t board) { ScanBoard(board, exported); });
  ToLineStart();
  WriteIn(3, "   Outbound - [");
  WriteIn(14, LongToText(exported));
  WriteIn(3, "] : Echo ");
  ClearToLineEnd();
  WriteLine();
  LogLine('#', "Outbound - [" + LongToText(exported) + "] : Echo ");
  bool mail = exported > 0 || state.settings.ForcePostProcessor || state.earlierMessagesKept;
  if (mail && state.settings.RunProcessors) RunProcessorCommand("Post-processor", state.network.PostProcessorCmd.view());
}

}  // namespace echo
