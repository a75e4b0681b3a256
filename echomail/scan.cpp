// SCAN: unsent messages of the echomail boards written out as stored message files.
#include "echomail/scan.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
#include "platform/console.h"
#include "platform/directory.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/replacement_batch.h"
#include "platform/write_back.h"

namespace echo {
namespace {

constexpr const char* PartialSuffix = ".$$$";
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

// Exports put in place between two syncs: enough to share the syncs among many files.
constexpr std::size_t ExportsPerBatch = 256;

// The name an export is written under before it has its number: not one the mail processor takes
// ("*.MSG" is what it packs), and no letters, so that no search of a full directory is needed for
// other spellings. It names the index position of the message (plus 1), so that a run that finds
// it again knows whose export it is; "00000000.$$$" is never one of them.
std::string PartialName(std::uint16_t position) {
  std::string digits = std::to_string(static_cast<unsigned>(position) + 1u);
  return std::string(8 - digits.size(), '0') + digits + PartialSuffix;
}

// The index position a partial export's name stands for, or -1 for any other name.
std::int32_t PartialPosition(std::string_view name) {
  if (name.size() != 12 || name.substr(8) != PartialSuffix) return -1;
  std::int32_t value = 0;
  for (char c : name.substr(0, 8)) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= bbs::MaxMessagePosition + 1 ? value - 1 : -1;
}

// One batch of exports. Their order is what makes a crash or a kill at any moment harmless:
//   1. each export is written under its partial name, its data's write-back begun at once;
//   2. the data of all of them waited for on the disk, and the names synced;
//   3. the mark moved over their numbers and synced, so that no number in place is ever above
//      the mark on the disk (the next toss would take the board's own export back in);
//   4. each of them flagged echoed, and the index synced;
//   5. each renamed to its number, and the directory synced, before the next batch and before
//      the post-processor.
// A cut anywhere leaves each message of the batch either unflagged with its partial file (removed
// and exported again by the next run), or flagged with its partial file whole on the disk (put in
// place by the next run, ReclaimPartials), or flagged and in place: none is sent twice, none lost.
// A partial file not yet flagged is removed on every way out, a failure's included; one already
// flagged is left for the next run to put in place.
class ExportBatch {
 public:
  ExportBatch(std::string directory, MovingHighWater& mark) : directory_(std::move(directory)), mark_(mark) {}
  ~ExportBatch() {
    starter_.Drain();
    for (Export& item : items_) {
      if (item.file.IsOpen()) (void)item.file.Close();
      if (!item.placed && !item.flagged) (void)host::DeleteFile(item.partial);
    }
  }
  ExportBatch(const ExportBatch&) = delete;
  ExportBatch& operator=(const ExportBatch&) = delete;

  std::size_t Size() const { return items_.size(); }

  void Add(std::int16_t number, const bbs::MessageIndexRecord& record, std::uint16_t position,
           const std::string& bytes) {
    Export& item = items_.emplace_back();
    item.number = number;
    item.record = record;
    item.position = position;
    item.partial = directory_ + "\\" + PartialName(position);
    item.file = host::Check(host::File::Create(item.partial));
    host::Check(item.file.Write(bytes.data(), bytes.size()));
    starter_.Start(item.file);
  }

  // The first `count` exports put in place (all of them by default). The scan keeps the next
  // batch being written while it puts one in place, so that the disk writes the one's data while
  // the other is made.
  void Commit(std::size_t count = SIZE_MAX) {
    count = std::min(count, items_.size());
    if (count == 0) return;
    bbs::MessageBase& base = State().base;
    starter_.Drain();
    for (std::size_t k = 0; k < count; ++k) {
      host::Check(items_[k].file.WaitForData());
      host::Check(items_[k].file.Close());
    }
    host::SyncDosDirectory(directory_);
    mark_.Move(items_[count - 1].number);
    mark_.Sync();
    for (std::size_t k = 0; k < count; ++k) {
      Export& item = items_[k];
      item.record.MsgFlags = static_cast<std::uint8_t>(item.record.MsgFlags | bbs::msgflag::Echoed);
      host::Check(base.WriteIndexRecord(item.record, item.position));
      item.flagged = true;
    }
    host::Check(base.SyncIndex());
    for (std::size_t k = 0; k < count; ++k) {
      Export& item = items_[k];
      // The rename never replaces a file that appeared under that number meanwhile.
      host::Check(host::RenameFile(item.partial, directory_ + "\\" + StoredMessageName(item.number)));
      item.placed = true;
    }
    host::SyncDosDirectory(directory_);
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(count));
  }

 private:
  struct Export {
    std::int16_t number = 0;
    bbs::MessageIndexRecord record{};
    std::uint16_t position = 0;
    std::string partial;
    host::File file;
    bool flagged = false;
    bool placed = false;
  };
  std::string directory_;
  MovingHighWater& mark_;
  std::vector<Export> items_;
  host::WriteBackStarter starter_;
};

host::Status ReadWholeFile(const std::string& path, std::string& bytes) {
  auto opened = host::File::Open(path, host::OpenMode{host::Access::ReadOnly, host::Sharing::DenyNone});
  if (!opened.ok()) return opened.status();
  host::File file = std::move(opened).value();
  host::Result<std::int64_t> size = file.Size();
  if (!size.ok()) return size.status();
  bytes.assign(static_cast<std::size_t>(size.value()), '\0');
  if (host::Status read = file.Read(bytes.data(), bytes.size()); !read.ok()) return read;
  return file.Close();
}

// The stored message file of a message, but for its date: what an export of it holds there.
bool SameExport(const std::string& found, const std::string& made) {
  constexpr std::size_t DateAt = offsetof(StoredMessageHeader, dateTime);
  constexpr std::size_t DateEnd = DateAt + sizeof(StoredMessageHeader::dateTime);
  return found.size() == made.size() && found.compare(0, DateAt, made, 0, DateAt) == 0 &&
         found.compare(DateEnd, std::string::npos, made, DateEnd, std::string::npos) == 0;
}

// The partial exports an earlier run left. One whose message is flagged echoed was cut off (a
// power cut, a kill or a failure) after its flag was written and before its rename was: it is whole (its data was
// on the disk before the flag was written) and is put in place now, under the next number, with
// the mark over it. Every other one is removed: its message is unsent and goes out again.
void ReclaimPartials(const std::string& directory, MessageDirectory& stored, std::int16_t& number,
                     MovingHighWater& mark, std::int32_t& exported) {
  bbs::MessageBase& base = State().base;
  auto found = host::FindFiles(directory + "\\*" + PartialSuffix, host::attribute::Hidden | host::attribute::System);
  if (!found.ok()) return;
  bool removed = false;
  for (const host::DirectoryEntry& entry : found.value()) {
    const std::string path = directory + "\\" + entry.name;
    const std::int32_t position = PartialPosition(entry.name);
    bool reclaim = false;
    if (position >= 0 && position <= base.LastUsedPosition() && number < MessageDirectory::MaxNumber) {
      bbs::MessageIndexRecord record = host::Check(base.ReadIndexRecord(static_cast<std::uint16_t>(position)));
      bbs::MessageHeader header;
      std::string bytes;
      if (!record.IsEmpty() && (record.MsgFlags & bbs::msgflag::Echoed) != 0 &&
          base.ReadMessageHeader(static_cast<std::uint16_t>(position), header).ok() &&
          ReadWholeFile(path, bytes).ok()) {
        reclaim = SameExport(bytes, StoredMessageBytes(header));
      }
    }
    if (!reclaim) {
      // As ever for a stale partial file: removed when it can be (a write over it truncates it).
      (void)host::SetAttributes(path, 0);
      (void)host::DeleteFile(path);
      removed = true;
      continue;
    }
    number = static_cast<std::int16_t>(number + 1);
    if (stored.HasFile(number)) host::Fail(host::dos::AccessDenied);
    mark.Move(number);
    mark.Sync();
    host::Check(host::RenameFile(path, directory + "\\" + StoredMessageName(number)));
    stored.Written(number);
    ++exported;
    removed = true;
  }
  if (removed) host::SyncDosDirectory(directory);
}

void ScanBoard(std::int16_t board, std::int32_t& exported) {
  ProgramState& state = State();
  // Its exports would be numbered above the stored messages the toss could not take, and the
  // mark moved over them: the next toss would never take them in.
  if (state.boardsLeftUntossed.count(board) != 0 || state.boardsToRenumber.count(board) != 0) {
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
  MessageDirectory stored = MessageDirectory::Search(directory);
  std::int16_t number = stored.Highest();
  if (number < start) number = start;
  MovingHighWater mark(ScanHighWaterFile);
  mark.Move(start);   // a missing mark is written whole now, before the first export
  ReclaimPartials(directory, stored, number, mark, exported);
  ExportBatch batch(directory, mark);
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
    bbs::MessageHeader header;
    host::Check(base.ReadMessageHeader(position, header));
    batch.Add(number, record, position, StoredMessageBytes(header));
    // A hidden file under the number is not replaced, and the mark does not pass it untossed.
    if (stored.HasFile(number)) host::Fail(host::dos::AccessDenied);
    stored.Written(number);
    ++exported;
    if (batch.Size() >= 2 * ExportsPerBatch) batch.Commit(ExportsPerBatch);
  }
  batch.Commit();
  mark.Move(stored.Highest());
  mark.Sync();
  mark.Release();
}

}  // namespace

void Scan() {
  ProgramState& state = State();
  WriteLineIn(3, "   Scanning for outbound messages . . .");
  // Counted in 32 bits: what decides whether the post-processor runs cannot wrap.
  std::int32_t exported = 0;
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
