// NETWORK.DAT and MBOARDS.DAT through d_echo's start and the board walk of TOSS, SCAN and PURGE
// (with its RESET). NETWORK.DAT is only read; MBOARDS.DAT keeps its size and every byte but the
// NextSerial of each record.
// Input: part NETWORK.DAT, the rest MBOARDS.DAT.
#include <cstring>
#include <string>

#include "echomail/purge.h"
#include "echomail/scan.h"
#include "echomail/toss.h"
#include "fuzz/echo_board.h"

namespace {

constexpr std::size_t BoardSize = sizeof(echo::BoardRecord);
constexpr std::size_t SerialOffset = offsetof(echo::BoardRecord, NextSerial);

// Directories and base names of fuzzed boards must keep the run inside the scratch directory.
bool BoardsStayInside(const std::string& boards) {
  for (std::size_t k = 0; k + BoardSize <= boards.size(); k += BoardSize) {
    echo::BoardRecord board;
    std::memcpy(&board, boards.data() + k, BoardSize);
    if (!fuzz::StaysInside(board.MsgDirectory.view()) || !fuzz::StaysInside(board.BaseFileName.view())) return false;
  }
  return true;
}

void CheckBoards(const std::string& before, const std::string& after) {
  fuzz::Expect(after.size() == before.size(), "MBOARDS.DAT changed its size");
  for (std::size_t at = 0; at < before.size(); ++at) {
    const std::size_t within = at % BoardSize;
    const bool serial = at + (BoardSize - within) <= before.size() && within >= SerialOffset && within < SerialOffset + 4;
    if (!serial) fuzz::Expect(after[at] == before[at], "MBOARDS.DAT changed beyond NextSerial");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::string network = input.Part();
  const std::string boards = input.Rest();
  if (!BoardsStayInside(boards)) return -1;
  fuzz::FreshBoard();
  fuzz::Put("MAIL/2.MSG", std::string(190, '\0') + "Hello\r\n");
  // Damaged records may end the run; what was written before must still hold.
  (void)fuzz::RunEcho(network, boards, [] {
    echo::Toss();
    echo::Scan();
    echo::Purge();
  });
  fuzz::Expect(fuzz::Get("DATA/NETWORK.DAT") == network, "NETWORK.DAT was changed");
  CheckBoards(boards, fuzz::Get("DATA/MBOARDS.DAT"));
  return 0;
}
