// DRAVELON.CFG, NETWORK.DAT and MBOARDS.DAT read once, shared: d_echo may be running beside us.
#include "contrib/dcmail/board.h"

#include "common/system_config.h"
#include "contrib/dcmail/report.h"
#include "contrib/dcmail/shown_text.h"
#include "echomail/echo_records.h"
#include "platform/dos_path.h"
#include "platform/exact_names.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/text_file.h"

namespace dcmail {
namespace {

// Builds the Board from fixed-size records and appends lines to its log. The configuration record
// comes first, because its DataPath is put directly before the names of the other two files and so
// must end in a backslash. LoadBoard returns nothing both for no board and for an unreadable one,
// and only the failed flag tells them apart. LogLine depends on the log name LoadBoard stored.
constexpr host::OpenMode Shared{host::Access::ReadOnly, host::Sharing::DenyNone};

std::string TwoDigits(int number) { return (number < 10 ? "0" : "") + std::to_string(number); }

}  // namespace

std::optional<Board> LoadBoard(bool& failed) {
  failed = false;
  const std::string configPath = bbs::ConfigPathFromEnvironment();
  host::Result<host::RecordFile> config = host::RecordFile::Open(configPath, Shared, sizeof(bbs::SystemConfig));
  if (!config.ok()) return std::nullopt;
  Board board;
  host::Result<std::string> configHost = host::ToHostPath(configPath);
  board.config = configHost.ok() ? configHost.value() : configPath;
  bbs::SystemConfig system;
  if (host::Status read = config.value().Read(0, system); !read.ok()) {
    Problem("DRAVELON.CFG: " + board.config + " cannot be read (" + Reason(read.error()) + ")");
    failed = true;
    return std::nullopt;
  }
  const std::string data = system.DataPath.str();

  host::Result<host::RecordFile> network = host::RecordFile::Open(data + "NETWORK.DAT", Shared, sizeof(echo::NetworkRecord));
  echo::NetworkRecord record;
  // The log is optional: if this file does not open or read, logFile stays empty, nothing is
  // reported, and LogLine returns at once.
  if (network.ok() && network.value().Read(0, record).ok()) board.logFile = record.LogFileName.str();

  host::Result<host::RecordFile> boards = host::RecordFile::Open(data + "MBOARDS.DAT", Shared, sizeof(echo::BoardRecord));
  // A failed open is carried into count, so the one test below covers both opening and counting.
  host::Result<std::int64_t> count = boards.ok() ? boards.value().RecordCount() : host::Result<std::int64_t>(boards.status());
  if (!count.ok()) {
    host::Result<std::string> where = host::ToHostPath(data + "MBOARDS.DAT");
    Problem("MBOARDS.DAT: " + (where.ok() ? where.value() : data + "MBOARDS.DAT") + " cannot be read (" +
            Reason(count.error()) + ")");
    failed = true;
    return std::nullopt;
  }
  // Board numbers are k + 1, so the last record read is k = 32766, board 32767.
  for (std::int64_t k = 0; k < count.value() && k < 32767; ++k) {
    echo::BoardRecord entry;
    // One unreadable record discards the whole board, since a partial list would make areas look
    // as if no board used them.
    if (host::Status read = boards.value().Read(k, entry); !read.ok()) {
      Problem("MBOARDS.DAT: board " + std::to_string(k + 1) + " cannot be read (" + Reason(read.error()) + ")");
      failed = true;
      return std::nullopt;
    }
    // Skipped records still use up their number: if the first is skipped, the second remains board
    // 2.
    if (entry.BoardType.get() != echo::EchomailBoard || entry.MsgDirectory.empty()) continue;
    std::string dos = entry.MsgDirectory.str();
    host::Result<std::string> directory = host::ToHostPath(dos);
    std::string hostDirectory = directory.ok() ? ComparedDirectory(directory.value()) : dos;
    board.echoBoards.push_back({static_cast<int>(k + 1), entry.BoardName.str(), hostDirectory});
  }
  return board;
}

void LogLine(const Board& board, const std::string& text) {
  if (board.logFile.empty()) return;
  host::DosTime now = host::TimeOfDay();
  std::string line = "= " + TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second) +
                     "  dcmail: " + SafeText(text);
  host::Result<host::TextWriter> log = host::TextWriter::Open(board.logFile, host::WriteMode::Append);
  host::Status written = log.ok() ? log.value().WriteLine(line) : log.status();
  // Close runs only after a successful write, which implies that the log opened; its status
  // replaces the write's, so a failure to close is reported too.
  if (written.ok()) written = log.value().Close();
  if (!written.ok()) {
    host::Result<std::string> where = host::ToHostPath(board.logFile);
    Problem("the board's log " + (where.ok() ? where.value() : board.logFile) + " cannot be written (" +
            Reason(written.error()) + ")");
  }
}

}  // namespace dcmail
