// PURGE, RESET and the post-processing command that ends ALL.
#include "echomail/purge.h"

#include <algorithm>
#include <string>

#include "echomail/boards.h"
#include "echomail/echo_console.h"
#include "echomail/echo_log.h"
#include "echomail/echo_state.h"
#include "echomail/echo_text.h"
#include "echomail/high_water.h"
#include "echomail/processors.h"
#include "echomail/stored_messages.h"
#include "platform/ascii_case.h"
#include "platform/directory.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/replacement_batch.h"
#include "platform/symbolic_links.h"

namespace echo {
namespace {

constexpr std::size_t StoredHeaderSize = sizeof(StoredMessageHeader);

// Deletes every *.MSG in the directory but 1.MSG, read-only, hidden and system files included,
// and with `upTo` only those numbered 2 to upTo. Each name found is deleted inside the folder,
// never taken as a path. A file refused for what it is (a link not followed, a FIFO, a folder) is
// reported with its name and host path and left; a file that cannot be deleted otherwise does not
// stop the others, and its error ends the run afterwards. The deletions are on the disk before it
// returns, so that no mark set afterwards can reach the disk ahead of them.
void CleanDirectory(std::int16_t board, std::string_view msgDirectory, std::int16_t upTo = 0) {
  host::Folder folder = host::Check(host::Folder::Open(msgDirectory.substr(0, 160)));
  host::Status failure;
  auto found = folder.FindForDeletion("*.MSG");
  if (!found.ok()) failure = found.status();
  if (found.ok()) {
    // Which files another program holds or anyone locks, read once for the folder: the others
    // are deleted at once, these through the checks of a single deletion.
    const host::FilesInUse inUse = host::FilesInUse::Take();
    for (const host::Folder::Candidate& entry : found.value()) {
      if (host::UpperAsciiText(entry.name) == "1.MSG") continue;
      if (upTo > 0) {
        std::int16_t number = StoredMessageNumber(entry.name);
        if (number < 2 || number > upTo || !host::SameDosName(entry.name, StoredMessageName(number))) continue;
      }
      host::Status deleted = folder.DeleteCandidate(entry, inUse);
      if (deleted.ok()) continue;
      // A link not followed, a FIFO or a folder: refused for good, reported, and the others go on.
      if (deleted.error() == host::dos::AccessDenied && host::LastOpenRefusedForGood()) {
        ReportUnpurgedMessage(board, entry.name, folder.HostPathOf(entry.name), deleted.error());
        State().boardsNotPurged.insert(board);   // its mark stays below what is left
      } else if (failure.ok()) {
        failure = deleted;
      }
    }
  }
  host::SyncDirectory(folder.HostPath());
  host::Check(failure);
}

void RewriteFirstMessage(std::string_view msgDirectory);

// A directory with stored messages numbered above what a mark reaches: the tossed ones (up to
// the mark) are deleted and on the disk gone, the mark set to 1 and synced, then the waiting ones
// renamed down from 2.MSG, lowest number first, as *.MSG area tools renumber. Cut short at any
// point, every waiting message is either under its old number (renumbered by the next purge) or
// above the mark (tossed by the next run).
void RenumberDirectory(std::int16_t board, const std::string& directory) {
  std::int16_t mark = ReadHighWater();
  CleanDirectory(board, directory, mark);
  RewriteFirstMessage(directory);
  MessageDirectory stored = MessageDirectory::Search(directory);
  if (stored.Highest() > 1) {
    ReportBoardProblem(board, "messages left untossed, board not purged");
    return;
  }
  WriteHighWater(1);
  std::int32_t renumbered = 0;
  std::int16_t number = 1;
  for (const std::string& name : stored.Beyond()) {
    if (number >= MessageDirectory::MaxNumber) break;
    number = static_cast<std::int16_t>(number + 1);
    host::Check(host::RenameFile(directory + name, directory + StoredMessageName(number)));
    ++renumbered;
  }
  host::SyncDosDirectory(directory);
  const auto left = static_cast<std::int32_t>(stored.Beyond().size()) - renumbered;
  ReportBoardProblem(board, LongToText(renumbered) + " waiting messages renumbered from 2.MSG" +
                                (left > 0 ? ", " + LongToText(left) + " left above " +
                                                LongToText(MessageDirectory::MaxNumber)
                                          : std::string()));
}

// 1.MSG keeps its header, with the bytes at 183 and 184 set to 1 and 0, then CR LF.
void RewriteFirstMessage(std::string_view msgDirectory) {
  std::string path = std::string(msgDirectory) + "1.MSG";
  auto opened = host::File::Open(path, host::OpenMode{host::Access::ReadOnly, host::Sharing::DenyNone});
  if (!opened.ok()) return;
  host::File old = std::move(opened).value();
  std::string header(StoredHeaderSize, '\x1A');
  std::size_t have = 0;
  while (have < header.size()) {
    std::size_t got = host::Check(old.ReadSome(header.data() + have, header.size() - have));
    if (got == 0) break;
    have += got;
  }
  host::Check(old.Close());
  header[183] = '\x01';
  header[184] = '\0';
  auto file = host::Check(host::ReplacementFile::Begin(path));
  host::Check(file.Write(header + "\r\n"));
  host::Check(file.Commit());
}

}  // namespace

void Purge() {
  WriteLineIn(3, "   Purging old messages & resetting 1.MSG . . .");
  WalkBoards([](std::int16_t board) {
    // The stored messages that this run's toss could not take stay, with their mark.
    if (State().boardsLeftUntossed.count(board) != 0) {
      ReportBoardProblem(board, "messages left untossed, board not purged");
      return;
    }
    if (State().boardsNotPurged.count(board) != 0) {
      ShowBoardProblem(board, "stored messages left in place, board not purged");
      return;
    }
    std::string directory = State().board.MsgDirectory.str();
    if (State().boardsToRenumber.count(board) != 0) {
      RenumberDirectory(board, directory);
      return;
    }
    ShowBoardName(board);
    CleanDirectory(board, directory);
    RewriteFirstMessage(directory);
    // The board's new mark as soon as it is emptied: a run cut short before RESET below leaves
    // no emptied board with its old mark, above the files the mail processor numbers next.
    WriteHighWater(HighestNumber(State().board.MsgDirectory.view()));
  });
  ToLineStart();
  ClearToLineEnd();
  Reset();
}

void Reset() {
  WriteLineIn(3, "   Resetting HiWater marks . . .");
  WalkBoards([](std::int16_t board) {
    if (State().boardsLeftUntossed.count(board) != 0 || State().boardsToRenumber.count(board) != 0) {
      ReportBoardProblem(board, "messages left untossed, mark kept");
      return;
    }
    if (State().boardsNotPurged.count(board) != 0) {
      ShowBoardProblem(board, "stored messages left in place, mark kept");
      return;
    }
    ShowBoardName(board);
    WriteHighWater(HighestNumber(State().board.MsgDirectory.view()));
  });
  ToLineStart();
  ClearToLineEnd();
}

void RunPostProcessing() {
  ProgramState& state = State();
  std::string_view command = state.network.PostProcessingCmd.view();
  if (command.empty() || !state.settings.RunProcessors) return;
  WriteLineIn(3, "   Running post-processing command. . .");
  if (RunProcessorCommand("Post-processing command", command)) LogLine('#', "Ran \"" + std::string(command) + "\"");
}

}  // namespace echo
