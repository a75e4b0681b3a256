// d_echo made fresh for one fuzz input: its state reset, the fuzz settings (no processor command
// runs, no log is kept) and the files of a board with one echomail area.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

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
  state.boardsLeftUntossed.clear();
  state.boardsNotPurged.clear();
  state.filesRefused = false;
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

// d_echo started on the console with these two files and the functions run; the message base and
// the board file are closed again before the console stops, whether or not a failure ended them.
template <class Functions>
std::optional<host::RunTimeFailure> RunEcho(const std::string& network, const std::string& boards,
                                            Functions&& functions) {
  StartConsole();
  std::optional<host::RunTimeFailure> failure = Catching([&] {
    StartEcho(network, boards);
    functions();
  });
  (void)echo::State().base.CloseMessageBase();
  echo::State().boardFile = host::RecordFile();
  StopConsole();
  return failure;
}

// The same with the network record and the one echomail board of these flags.
template <class Functions>
std::optional<host::RunTimeFailure> RunEchoOnOneBoard(std::uint16_t flags, Functions&& functions) {
  return RunEcho(RecordBytes(Network()), RecordBytes(EchoBoard(flags)), std::forward<Functions>(functions));
}

}  // namespace fuzz
