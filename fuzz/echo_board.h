// d_echo made fresh for one fuzz input: its state reset, the fuzz settings (no processor command
// runs, no log is kept) and the files of a board with one echomail area.
#pragma once

#include <string>

#include "echomail/boards.h"
#include "echomail/echo_records.h"
#include "echomail/echo_state.h"
#include "fuzz/fuzz_support.h"

namespace fuzz {

inline void ResetEcho() {
  echo::ProgramState& state = echo::State();
  (void)state.base.CloseMessageBase();
  state.base.SetSerialSource({});
  state.settings = echo::Settings{};
  state.settings.RunProcessors = false;   // commands from fuzzed records are never run
  state.settings.KeepLog = false;
  state.config = BoardConfig();
  state.network = echo::NetworkRecord{};
  state.boardFile = host::RecordFile();
  state.board = echo::BoardRecord{};
  state.twits = echo::TwitRecord{};
  state.logHeaderWritten = false;
}

inline echo::BoardRecord EchoBoard(std::uint16_t flags, const char* baseName = "GENERAL",
                                   const char* directory = "MAIL\\") {
  echo::BoardRecord board{};
  board.BoardName = "|BGeneral |wchat";
  board.BaseFileName = baseName;
  board.NextSerial = 1;
  board.MsgDirectory = directory;
  board.BoardFlags = flags;
  board.BoardType = echo::EchomailBoard;
  return board;
}

inline echo::NetworkRecord Network() {
  echo::NetworkRecord network{};
  network.OriginNet = 100;
  network.OriginNode = 7;
  return network;
}

// NETWORK.DAT and MBOARDS.DAT as given, then d_echo's start: the board file and the network record.
inline void StartEcho(const std::string& network, const std::string& boards) {
  Put("DATA/NETWORK.DAT", network);
  Put("DATA/MBOARDS.DAT", boards);
  ResetEcho();
  echo::OpenBoardFile();
  echo::LoadNetworkRecord();
}

}  // namespace fuzz
