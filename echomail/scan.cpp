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
// ever packed. The rename never replaces a file that appeared under that number meanwhile.
void WriteStoredMessage(const std::string& directory, std::int16_t number, const std::string& bytes) {
  const std::string partial = directory + "\\" + PartialStoredMessageName;
  host::File file = host::Check(host::File::Create(partial));
  host::Check(file.Write(bytes.data(), bytes.size()));
  host::Check(file.Close());
  host::Check(host::RenameFile(partial, directory + "\\" + StoredMessageName(number)));
}

void ScanBoard(std::int16_t board, std::int16_t& exported) {
  ProgramState& state = State();
  ShowBoardName(board);
  WriteIn(3, "- Message: ");
  int column = host::console::WhereX();
  WriteIn(14, "(None)");

  OpenBoardBase(board);
  bbs::MessageBase& base = state.base;
  std::int16_t mark = ReadHighWater(ScanHighWaterFile);
  std::string directory = state.board.MsgDirectory.str();
  MessageDirectory stored = MessageDirectory::Search(directory);
  std::int16_t number = stored.Highest();
  if (number < mark) number = mark;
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
    // Echoed before its stored message file is written: a message goes out at most once, and a
    // run cut short loses at most the message in hand, never sends it twice.
    record.MsgFlags = static_cast<std::uint8_t>(record.MsgFlags | bbs::msgflag::Echoed);
    host::Check(base.WriteIndexRecord(record, position));
    bbs::MessageHeader header;
    host::Check(base.ReadMessageHeader(position, header));
    number = static_cast<std::int16_t>(number + 1);
    WriteStoredMessage(directory, number, StoredMessageBytes(header));
    stored.Written(number);
    exported = static_cast<std::int16_t>(exported + 1);
  }
  if (!state.settings.IgnoreHiWater) WriteHighWater(stored.Highest(), ScanHighWaterFile);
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
  bool mail = exported > 0 || state.settings.ForcePostProcessor;
  if (mail && state.settings.RunProcessors) RunProcessorCommand(state.network.PostProcessorCmd.view());
}

}  // namespace echo
