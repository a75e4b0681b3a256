// NETWORK.DAT and MBOARDS.DAT: loading the network record, boards by number, and the board walk.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace echo {

// MBOARDS.DAT read/write, deny none, kept open for the whole run; FatalOpenError when it cannot open.
void OpenBoardFile();
// The first record of NETWORK.DAT, read-only, deny none; FatalOpenError when it cannot open.
void LoadNetworkRecord();

// Board b into the board in hand; a number outside 1 to the record count reads board 1.
void ReadBoard(std::int16_t board);
// The board in hand written back as board b, under the same number rule.
void WriteBoardBack(std::int16_t board);

// Visits the boards in file order and hands each echomail board, with its number, to work.
void WalkBoards(const std::function<void(std::int16_t board)>& work);

// The same walk without a word on the screen: boards without a directory are passed over.
void WalkBoardsQuietly(const std::function<void(std::int16_t board)>& work);

// Reads board b and holds its message base exclusively; the board in hand is its serial source.
void OpenBoardBase(std::int16_t board);

// "   NAME #b" in colour 11 on the current row, cleared to its end: the board being worked.
void ShowBoardName(std::int16_t board);
// "   *** NAME #b: what" in colour 3 on a row of its own: why board b's run stopped or was skipped.
void ReportBoardProblem(std::int16_t board, std::string_view what);
// The same on the screen only: what follows from a problem that standard error has already had.
void ShowBoardProblem(std::int16_t board, std::string_view what);

}  // namespace echo
