// NETWORK.DAT and MBOARDS.DAT: loading the network record, boards by number, and the board walk.
#include "echomail/boards.h"

#include "echomail/echo_console.h"
#include "echomail/echo_state.h"
#include "echomail/echo_text.h"
#include "echomail/program_end.h"
#include "echomail/sharing_retry.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/failure_report.h"

namespace echo {
namespace {

// "NAME #b" of the board in hand without its colour codes: how the board runs name a board.
std::string BoardLabel(std::int16_t board) {
  return StripColourCodes(State().board.BoardName.view()) + " #" + LongToText(board);
}

host::Result<host::RecordFile> OpenBoards() {
  return host::RecordFile::Open(DataFile("MBOARDS.DAT"), openmode::ReadWriteDenyNone, sizeof(BoardRecord));
}

// The record of board b: b - 1, or 0 when b is outside the file.
std::int64_t BoardRecordNumber(host::RecordFile& file, std::int16_t board) {
  std::int64_t count = host::Check(file.RecordCount());
  if (board - 1 < 0 || board - 1 > count - 1) return 0;
  return board - 1;
}

}  // namespace

void OpenBoardFile() {
  auto opened = OpenBoards();
  if (!opened.ok()) FatalOpenError("MBOARDS.DAT", DataFile("MBOARDS.DAT"), opened.error());
  State().boardFile = std::move(opened).value();
}

void LoadNetworkRecord() {
  auto opened = host::RecordFile::Open(DataFile("NETWORK.DAT"), openmode::ReadDenyNone, sizeof(NetworkRecord));
  if (!opened.ok()) FatalOpenError("NETWORK.DAT", DataFile("NETWORK.DAT"), opened.error());
  host::RecordFile file = std::move(opened).value();
  host::Check(file.Read(0, State().network));
  host::Check(file.Close());
}

void ReadBoard(std::int16_t board) {
  ProgramState& state = State();
  if (!state.boardFile.IsOpen()) {
    host::RecordFile file = host::Check(OpenBoards());
    host::Check(file.Read(BoardRecordNumber(file, board), state.board));
    host::Check(file.Close());
    return;
  }
  host::Check(state.boardFile.Read(BoardRecordNumber(state.boardFile, board), state.board));
}

void WriteBoardBack(std::int16_t board) {
  ProgramState& state = State();
  if (!state.boardFile.IsOpen()) state.boardFile = host::Check(OpenBoards());
  host::Check(state.boardFile.Write(BoardRecordNumber(state.boardFile, board), state.board));
}

namespace {

// Each echomail board of MBOARDS.DAT in turn, one with a message directory handed to work; one
// without is handed to missing.
void EachEchomailBoard(const std::function<void(std::int16_t board)>& work,
                       const std::function<void(std::int16_t board)>& missing) {
  ProgramState& state = State();
  std::int16_t board = 0;
  for (;;) {
    board = static_cast<std::int16_t>(board + 1);
    ReadBoard(board);
    bool last = host::Check(state.boardFile.RecordPosition()) == host::Check(state.boardFile.RecordCount());
    if (state.board.BoardType.get() == EchomailBoard) {
      if (state.board.MsgDirectory.empty()) missing(board);
      else work(board);
    }
    if (last) return;
  }
}

}  // namespace

void WalkBoards(const std::function<void(std::int16_t board)>& work) {
  EachEchomailBoard(
      [&work](std::int16_t board) {
        work(board);
        host::console::FinishRow();   // the board's row as it stands before the next board's
      },
      // Without a directory every name would fall in the current directory: PURGE would delete
      // whatever *.MSG lies there, TOSS import it, SCAN write beside it. Such a board is skipped.
      [](std::int16_t board) { ReportBoardProblem(board, "no message directory, board skipped"); });
}

void WalkBoardsQuietly(const std::function<void(std::int16_t board)>& work) {
  EachEchomailBoard(work, [](std::int16_t) {});
}

void OpenBoardBase(std::int16_t board) {
  ReadBoard(board);
  ProgramState& state = State();
  state.base.SetSerialSource([] { return State().board.NextSerial.get(); });
  host::Check(state.base.OpenMessageBase(state.config.MessagePath.view(), state.board.BaseFileName.view(),
                                         SharingRetryReports()));
}

void ShowBoardName(std::int16_t board) {
  ToLineStart();
  WriteIn(11, "   " + BoardLabel(board));
  ClearToLineEnd();
}

void ShowBoardProblem(std::int16_t board, std::string_view what) {
  ToLineStart();
  WriteIn(3, "   *** " + BoardLabel(board) + ": " + std::string(what));
  ClearToLineEnd();
  WriteLine();
}

void ReportBoardProblem(std::int16_t board, std::string_view what) {
  ShowBoardProblem(board, what);
  host::ReportProblem(BoardLabel(board), what);
}

}  // namespace echo
