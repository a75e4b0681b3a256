// DRAVELON.CFG, the folders, d_echo's two data files, the processor commands and the flags.
#include "dvcheck/setup.h"

#include <cstring>

#include "dvcheck/temporaries.h"
#include "platform/ascii_case.h"
#include "platform/dos_path.h"
#include "platform/process.h"
#include "platform/program_run.h"

namespace check {
namespace {

// Finds and reads the board's configuration, checks what it points at, and prepares the data the
// other checks work from. LoadBoard comes first and either returns a Board holding the
// configuration or explains in why there is none. CheckSetup then turns the configured paths into
// host folders, kept in this variable and read elsewhere through Folders(), and fills the board
// and network records of the Board. An empty folder here means that it did not pass CheckFolder or
// that CheckSetup has not run, and callers have to test for that.
BoardFolders folders;

constexpr const char* EchoRuns = "d_echo";

// The first word of a processor command as /bin/sh would run it, empty when the shell itself
// does the work (a builtin, an assignment, a quoted or compound command we do not take apart).
std::string CommandProgram(const std::string& command) {
  // Words the shell carries out itself; looking for them on PATH could report a command that
  // works.
  static const char* builtins[] = {"echo", "true", "false", ":", "cd", "exit", "test", "[", "printf", "set",
                                   "export", "exec", "eval", ".", "read", "sleep", "umask", "wait", "trap"};
  std::string::size_type start = command.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  // The word ends at a blank or a shell operator, so "gzip<in" gives gzip and "pack a | mail b"
  // gives pack; what follows the operator is not looked at. A command that begins with an operator
  // gives an empty word.
  std::string::size_type end = command.find_first_of(" \t;|&<>", start);
  std::string word = command.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // Quotes, variables, assignments and patterns need the shell to make sense of them: "X=1 pack"
  // stops here at "X=1" and is left unchecked.
  if (word.find_first_of("\"'`$=(){}*?") != std::string::npos) return {};
  for (const char* builtin : builtins) {
    if (word == builtin) return {};
  }
  return word;
}

// An empty setting means there is nothing to run and is no finding.
void CheckCommand(Findings& findings, const std::string& setting, const std::string& command, const std::string& networkPath) {
  if (command.empty()) return;
  const std::string comspec = host::Environment("COMSPEC");
  // With COMSPEC set, the command goes through that program, so the program is what has to exist;
  // the command's own first word is not examined.
  if (!comspec.empty()) {
    if (!host::FindProgram(comspec).ok()) {
      findings.Error("NETWORK.DAT", networkPath,
                     setting + " runs through COMSPEC=" + comspec + ", which is no program that can be run",
                     "set COMSPEC to the command processor, or unset it for /bin/sh; d_echo's " + setting + " fails");
    }
    return;
  }
  const std::string program = CommandProgram(command);
  if (program.empty()) return;
  if (!host::FindProgram(program).ok()) {
    findings.Error("NETWORK.DAT", networkPath,
                   setting + " \"" + command + "\": " + program + " is not found on PATH",
                   "install " + program + " or correct " + setting + " in NETWORK.DAT; d_echo's run of it fails");
  }
}

// A variable that is not set, or a flag that is not there, is the normal state and gives no
// finding.
void CheckFlag(Findings& findings, const char* variable, bool busy) {
  const std::string value = host::Environment(variable);
  if (value.empty()) return;
  std::optional<std::string> hostPath = HostPathOf(findings, variable, value);
  if (!hostPath) return;
  const host::Inspection found = host::Inspect(*hostPath);
  if (found.kind == host::EntryKind::Missing) return;
  // The board's flag is judged by its presence alone; the process number below matters for the run
  // flag.
  if (busy) {
    findings.Warning(variable, *hostPath, "the board-busy flag is there: the board is up, or it was left behind",
                     "nothing while the board runs; if it does not, remove the flag, or every writing run of dvu and "
                     "d_echo waits DRAVELON_BUSY_WAIT seconds and gives up");
    return;
  }
  long holder = 0;
  if (found.targetKind == host::EntryKind::Regular) {
    // The flag's text starts with the number of the process that made it; strtol stops at the
    // first character that is no digit, so a line end after the number does no harm.
    host::Result<std::string> text = host::ReadQuietly(*hostPath, 32);
    if (text.ok()) holder = std::strtol(text.value().c_str(), nullptr, 10);
  }
  if (holder > 0 && host::ProcessRuns(holder)) {
    findings.Warning(variable, *hostPath, "a run of the suite holds the run flag (process " + std::to_string(holder) + ")",
                     "nothing: it goes when that run ends; the board's batch file waits for it meanwhile");
  } else {
    findings.Warning(variable, *hostPath,
                     "the run flag was left by process " + std::to_string(holder) + ", which no longer runs",
                     "remove it; the next run takes it over, but a batch file that waits for it waits meanwhile");
  }
}

}  // namespace

// The reference stays valid for the whole run, but the strings behind it are empty until
// CheckSetup has filled them.
const BoardFolders& Folders() { return folders; }

// On failure why holds the whole sentence for the user, and on success it is left untouched.
// Nothing is added to the findings here.
std::optional<Board> LoadBoard(std::string& why) {
  const std::string dbbs = host::Environment("DBBS");
  const std::string dosPath = bbs::ConfigPathFromEnvironment();
  // Tested before the mapping so that the message can name the variable to set: a path on c: asks
  // for DRAVELON_DRIVE_C.
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    const char letter = host::UpperAscii(dosPath[0]);
    if (host::Environment(std::string("DRAVELON_DRIVE_") + letter).empty()) {
      why = "no board: " + dosPath + " is on drive " + letter + ":, which is not mapped (set DRAVELON_DRIVE_" + letter + ")";
      return std::nullopt;
    }
  }
  host::Result<std::string> hostPath = host::ToHostPath(dosPath);
  if (!hostPath.ok()) {
    why = "no board: " + dosPath + " cannot be mapped to the host (DOS error " + std::to_string(hostPath.error()) + ")";
    return std::nullopt;
  }
  // A relative path is joined to the current folder, so the messages below can say where the file
  // was looked for. If that folder cannot be found out, the relative path is used as it is.
  if (!hostPath.value().empty() && hostPath.value()[0] != '/') {
    host::Result<std::string> here = host::CurrentDirectory();
    if (here.ok()) hostPath = JoinHost(here.value(), hostPath.value());
  }
  const host::Inspection found = host::Inspect(hostPath.value());
  if (found.kind == host::EntryKind::Missing) {
    why = "no board: DRAVELON.CFG is not at " + hostPath.value() +
          (dbbs.empty() ? " (DBBS is not set: run in the board's home or set DBBS)" : " (DBBS=" + dbbs + ")");
    return std::nullopt;
  }
  if (found.targetKind != host::EntryKind::Regular || !found.linkAllowed) {
    why = "no board: DRAVELON.CFG at " + hostPath.value() + " is no regular file the programs would read";
    return std::nullopt;
  }
  host::Result<std::string> bytes = host::ReadQuietly(hostPath.value(), sizeof(bbs::SystemConfig));
  if (!bytes.ok()) {
    why = "no board: DRAVELON.CFG at " + hostPath.value() + " cannot be read (DOS error " + std::to_string(bytes.error()) + ")";
    return std::nullopt;
  }
  // The copy below takes a full SystemConfig, so fewer bytes have to be refused here.
  if (bytes.value().size() < sizeof(bbs::SystemConfig)) {
    why = "no board: DRAVELON.CFG at " + hostPath.value() + " holds " + std::to_string(bytes.value().size()) +
          " bytes, less than its one record of " + std::to_string(sizeof(bbs::SystemConfig));
    return std::nullopt;
  }
  Board board;
  board.configHostPath = hostPath.value();
  std::memcpy(&board.config, bytes.value().data(), sizeof board.config);
  return board;
}

// Needs a Board from LoadBoard and has to run before the checks that call Folders() or go through
// board.boards.
void CheckSetup(Board& board, Findings& findings) {
  const bbs::SystemConfig& config = board.config;
  struct Setting {
    const char* name;
    std::string path;
    const char* writers;
    // Where the checked host folder is stored; it is emptied when the check fails, so that later
    // checks leave that folder out.
    std::string* into;
  };
  const Setting settings[] = {
      {"DataPath", config.DataPath.str(), "dvu MAINT, d_echo and torvanic", &folders.data},
      {"TextPath", config.TextPath.str(), "dvu BDAY and TOP", &folders.text},
      {"MessagePath", config.MessagePath.str(), "dvu DELEMAIL and d_echo", &folders.messages},
  };
  for (const Setting& setting : settings) {
    std::optional<std::string> folder =
        CheckFolder(findings, std::string("DRAVELON.CFG ") + setting.name, setting.path, Writers{setting.writers});
    *setting.into = folder ? *folder : std::string();
    if (folder) CheckTemporaries(findings, *folder);
  }
  findings.Checked("folder", "folders", 3);

  // Both of d_echo's files lie in the data folder, so without it there is nothing to look up.
  if (folders.data.empty()) return;
  const std::string boardsPath = JoinHost(folders.data, "MBOARDS.DAT");
  const std::string networkPath = JoinHost(folders.data, "NETWORK.DAT");
  std::optional<host::QuietReader> boards = OpenBoardFile(findings, "MBOARDS.DAT", boardsPath, Presence::Optional, EchoRuns);
  std::optional<host::QuietReader> network = OpenBoardFile(findings, "NETWORK.DAT", networkPath, Presence::Optional, EchoRuns);
  const bool boardsThere = host::Inspect(boardsPath).kind != host::EntryKind::Missing;
  const bool networkThere = host::Inspect(networkPath).kind != host::EntryKind::Missing;
  // Both missing is no finding, as a board may do without d_echo; one without the other is an
  // error, reported for the one that is missing.
  if (boardsThere != networkThere) {
    findings.Error(boardsThere ? "NETWORK.DAT" : "MBOARDS.DAT", boardsThere ? networkPath : boardsPath,
                   "the file is not there, while " + std::string(boardsThere ? "MBOARDS.DAT" : "NETWORK.DAT") + " is",
                   "restore it from a backup; d_echo cannot start without both");
  }
  if (boards) {
    host::Result<std::int64_t> size = boards->Size();
    // Whole records only; a size that cannot be read counts as no boards.
    const std::int64_t count = size.ok() ? size.value() / static_cast<std::int64_t>(sizeof(echo::BoardRecord)) : 0;
    board.boards.resize(static_cast<std::size_t>(count));
    if (count > 0) {
      // After a short read the list is cut to the records that arrived whole, so no blank records
      // are left at its end for CheckMessageBases to go through.
      host::Result<std::size_t> got = boards->ReadAt(0, board.boards.data(), board.boards.size() * sizeof(echo::BoardRecord));
      if (!got.ok()) board.boards.clear();
      else board.boards.resize(got.value() / sizeof(echo::BoardRecord));
    }
  }
  if (network) {
    echo::NetworkRecord record;
    host::Result<std::size_t> got = network->ReadAt(0, &record, sizeof record);
    // Set only from a complete record; otherwise network stays empty and the command and log
    // checks below are passed over.
    if (got.ok() && got.value() == sizeof record) board.network = record;
  }
  if (board.network) {
    const echo::NetworkRecord& record = *board.network;
    CheckCommand(findings, "PreProcessorCmd", record.PreProcessorCmd.str(), networkPath);
    CheckCommand(findings, "PostProcessorCmd", record.PostProcessorCmd.str(), networkPath);
    CheckCommand(findings, "PostProcessingCmd", record.PostProcessingCmd.str(), networkPath);
    const std::string log = record.LogFileName.str();
    if (!log.empty()) {
      const std::string folder(host::DirectoryPart(log));
      // A log name with a folder has that folder checked; a bare file name lands in the current
      // folder, which is then tested for writing instead.
      if (!folder.empty()) CheckFolder(findings, "NETWORK.DAT LogFileName", folder, Writers{"d_echo's log"});
      else if (!host::WritableByRunningUser(".")) {
        findings.Error("NETWORK.DAT LogFileName", log, "the log lies in the current folder, where the running user cannot write",
                       "name a folder in LogFileName; d_echo fails at its first log line");
      }
    }
  }
  CheckFlag(findings, "DRAVELON_BUSY_FLAG", true);
  CheckFlag(findings, "DRAVELON_RUN_FLAG", false);
}

}  // namespace check
