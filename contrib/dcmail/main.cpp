// dcmail: crashmail as d_echo's mail processor. "dcmail toss" is the pre-processor command
// (crashmail tosses inbound mail into the *.msg areas), "dcmail scan" the post-processor command
// (what d_echo exported made ready, then crashmail packs it).
#include <iostream>
#include <string>

#include "contrib/dcmail/area_check.h"
#include "contrib/dcmail/board.h"
#include "contrib/dcmail/crashmail_run.h"
#include "contrib/dcmail/kept_packets.h"
#include "contrib/dcmail/prepare.h"
#include "contrib/dcmail/report.h"
#include "contrib/dcmail/settings.h"
#include "contrib/dcmail/shown_text.h"
#include "contrib/dcmail/toss_end.h"
#include "platform/file_holders.h"
#include "platform/outside_files.h"
#include "platform/process.h"
#include "platform/program_run.h"

#ifndef DRAVELON_VERSION
#error "DRAVELON_VERSION comes from CMake"
#endif

namespace {

using dcmail::AreaComparison;

constexpr const char* Usage =
    "Usage: dcmail toss     crashmail TOSS, its new messages made ready for d_echo (pre-processor command)\n"
    "       dcmail scan     d_echo's exported messages made ready, then crashmail SCAN (post-processor command)\n"
    "       dcmail prepare  only make d_echo's exported messages ready for crashmail\n"
    "       dcmail areas    list the *.msg areas of the crashmail prefs file, and the echomail boards\n"
    "                       without an AREA and the AREAs without a board (status 1 for a board without)\n"
    "       dcmail --help | --version\n"
    "Settings: $DCMAIL_SETTINGS, else dcmail.cfg in the board's home ($DBBS). See dcmail(1).\n";

// The boards of MBOARDS.DAT against the MSG areas of the prefs, each directory as the kernel
// resolves it (crashmail reaches an area through the path it reads, links included).
AreaComparison CompareWithPrefs(const dcmail::Board& board, const dcmail::Settings& settings) {
  std::vector<dcmail::BoardDirectory> boards = board.echoBoards;
  for (dcmail::BoardDirectory& entry : boards) entry.directory = host::ResolvedPath(entry.directory);
  std::vector<dcmail::AreaDirectory> areas;
  for (const dcmail::MessageArea& area : settings.prefs.areas) {
    areas.push_back({area.tag, host::ResolvedPath(area.directory)});
  }
  AreaComparison found = dcmail::CompareBoardsAndAreas(boards, areas);
  // shown as MBOARDS.DAT and the prefs spell them
  for (dcmail::UnlinkedBoard& unlinked : found.boardsWithoutArea) {
    for (const dcmail::BoardDirectory& entry : board.echoBoards) {
      if (entry.board == unlinked.board.board) unlinked.board.directory = entry.directory;
    }
  }
  for (dcmail::AreaDirectory& area : found.areasWithoutBoard) {
    for (const dcmail::MessageArea& named : settings.prefs.areas) {
      if (named.tag == area.tag) area.directory = named.directory;
    }
  }
  return found;
}

std::string UnlinkedText(const dcmail::UnlinkedBoard& unlinked, const dcmail::Settings& settings) {
  std::string text = "board " + std::to_string(unlinked.board.board) + " " + dcmail::ShownText(unlinked.board.name) +
                     ": its directory " + dcmail::ShownText(unlinked.board.directory) + " is no AREA of " +
                     settings.prefsFile;
  if (!unlinked.caseOnlyTag.empty()) {
    text += " (AREA " + dcmail::ShownText(unlinked.caseOnlyTag) + " differs from it only in letter case)";
  }
  return text;
}

// Each echomail board without an AREA named on standard error, in the transcript and in the log:
// its exports are packed by no one, so the run fails (d_echo then purges nothing) and they wait.
bool BoardsHaveAreas(const dcmail::Settings& settings, const dcmail::Board* board) {
  if (board == nullptr) return true;
  AreaComparison found = CompareWithPrefs(*board, settings);
  for (const dcmail::UnlinkedBoard& unlinked : found.boardsWithoutArea) {
    std::string text = UnlinkedText(unlinked, settings) + ": its messages are not sent, they wait for the AREA";
    dcmail::Say(text);
    dcmail::LogLine(*board, text);
    dcmail::Problem(text);
  }
  return found.boardsWithoutArea.empty();
}

int Toss(const dcmail::Settings& settings, const dcmail::Board* board) {
  std::optional<std::string> program = dcmail::CrashmailProgram(settings);
  if (!program) return dcmail::SettingsFailed;
  std::vector<std::int64_t> before;
  if (!dcmail::KeepInboundPackets(settings, board, before)) return dcmail::WorkFailed;
  dcmail::CrashmailEnd end = dcmail::RunCrashmail(settings, *program, "TOSS", board);
  if (end == dcmail::CrashmailEnd::Busy) return dcmail::WorkFailed;
  bool ok = end == dcmail::CrashmailEnd::Done;
  if (!dcmail::EndTossedMessages(settings, before)) ok = false;
  bool synced = dcmail::SyncTossOutput(settings, before);
  // the kept packets go only once what crashmail made of them is on the disk
  if (ok && synced && !dcmail::DropKeptPackets(settings)) ok = false;
  return ok && synced ? 0 : dcmail::WorkFailed;
}

int Scan(const dcmail::Settings& settings, const dcmail::Board* board) {
  std::optional<std::string> program = dcmail::CrashmailProgram(settings);
  if (!program) return dcmail::SettingsFailed;
  if (!dcmail::UndoCutScan(settings, board)) return dcmail::WorkFailed;
  bool ok = dcmail::PrepareExports(settings);
  if (!dcmail::KeepScanInput(settings)) return dcmail::WorkFailed;
  dcmail::CrashmailEnd end = dcmail::RunCrashmail(settings, *program, "SCAN", board);
  if (end != dcmail::CrashmailEnd::Done) ok = false;
  bool synced = dcmail::SyncScanOutput(settings);
  // the copies go once crashmail's work is on the disk, or at once when crashmail did not run
  bool done = end == dcmail::CrashmailEnd::Done && synced;
  if ((end == dcmail::CrashmailEnd::Busy || done) && !dcmail::DropScanInput(settings)) ok = false;
  if (!synced) ok = false;
  if (!BoardsHaveAreas(settings, board)) ok = false;
  return ok ? 0 : dcmail::WorkFailed;
}

// The areas of the prefs, then what does not match between them and the boards.
int Areas(const dcmail::Settings& settings, const dcmail::Board* board) {
  for (const dcmail::MessageArea& area : settings.prefs.areas) {
    std::cout << dcmail::ShownText(area.tag) << '\t' << dcmail::ShownText(area.aka) << '\t'
              << dcmail::ShownText(area.directory) << '\n';
  }
  for (const std::string& tag : settings.prefs.otherAreas) {
    std::cout << "area without a MSG directory (added by crashmail for mail it got?): " << dcmail::ShownText(tag) << '\n';
  }
  if (board == nullptr) {
    std::cout << "no board found (DRAVELON.CFG through DBBS): boards not compared\n";
    return 0;
  }
  AreaComparison found = CompareWithPrefs(*board, settings);
  for (const dcmail::UnlinkedBoard& unlinked : found.boardsWithoutArea) {
    std::cout << "board without an AREA: " << UnlinkedText(unlinked, settings) << '\n';
  }
  for (const dcmail::AreaDirectory& area : found.areasWithoutBoard) {
    std::cout << "AREA without a board: " << dcmail::ShownText(area.tag) << " " << dcmail::ShownText(area.directory)
              << " is the directory of no echomail board of MBOARDS.DAT\n";
  }
  return found.boardsWithoutArea.empty() ? 0 : dcmail::WorkFailed;
}

int Run(const std::string& command) {
  if (command == "--help" || command == "-h") {
    std::cout << Usage;
    return 0;
  }
  if (command == "--version") {
    std::cout << "dcmail " DRAVELON_VERSION "\n";
    return 0;
  }
  if (command != "toss" && command != "scan" && command != "prepare" && command != "areas") {
    dcmail::Problem(command.empty() ? std::string("no command given (dcmail --help lists them)")
                                    : "unknown command " + command + " (dcmail --help lists them)");
    return dcmail::SettingsFailed;
  }
  std::optional<dcmail::Settings> settings = dcmail::LoadSettings();
  if (!settings) return dcmail::SettingsFailed;
  // One dcmail at a time for one set of crashmail's settings: a run finding another's kept input
  // would take it for that of a run cut short and take its work back.
  const std::string runLock = settings->prefsFile + ".dcmail-run";
  host::Result<host::HeldLock> held = command == "areas" ? host::Result<host::HeldLock>(host::HeldLock())
                                                         : host::TakeLock(runLock);
  if (!held.ok()) {
    dcmail::Problem("another dcmail is running with the prefs " + settings->prefsFile + " (it holds " + runLock +
                    "): nothing done now, the next run will");
    return dcmail::WorkFailed;
  }
  host::HolderScan scan;   // /proc read once for the command's files, not once per message
  if (command == "prepare") return dcmail::PrepareExports(*settings) ? 0 : dcmail::WorkFailed;
  bool boardFailed = false;
  std::optional<dcmail::Board> board = dcmail::LoadBoard(boardFailed);
  // the toss needs the board only for its log; the scan's check of the boards cannot go without it
  if (boardFailed && command != "toss") return dcmail::SettingsFailed;
  const dcmail::Board* found = board ? &*board : nullptr;
  if (command == "toss") return Toss(*settings, found);
  if (command == "scan") return Scan(*settings, found);
  return Areas(*settings, found);
}

}  // namespace

int main(int argc, char** argv) {
  host::SetArguments(argc, argv);
  int status = Run(host::Argument(1));
  std::cout.flush();
  return status;
}
