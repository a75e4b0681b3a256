// torvanic: compiles a text file of actions and appends them to the board's ACTION.DAT.
#include "actions/action_compiler.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "actions/action_lines.h"
#include "actions/torvanic_state.h"
#include "platform/board_flags.h"
#include "platform/console.h"
#include "platform/exit_status.h"
#include "platform/file_holders.h"
#include "platform/failure.h"
#include "platform/failure_report.h"
#include "platform/file.h"
#include "platform/replacement_batch.h"
#include "platform/process.h"
#include "platform/standard_error.h"
#include "platform/text_file.h"

namespace torvanic {
namespace {

namespace console = host::console;

constexpr std::uint8_t ErrorColour = 28;   // light red, blinking
constexpr std::uint8_t CountColour = 11;   // light cyan
constexpr std::uint8_t TextColour = 7;

// Compatibility mode, read/write: the program never changes the default open mode.
constexpr host::OpenMode DefaultOpenMode{host::Access::ReadWrite, host::Sharing::Compatibility};

using console::WriteLine;

void WriteCount(std::uint32_t count) {
  console::SetForeground(CountColour);
  console::Write(std::to_string(count));
  console::SetForeground(TextColour);
}

std::optional<host::TextReader> OpenInputFile(const std::string& name) {
  auto opened = host::TextReader::Open(name, host::Sharing::Compatibility);
  if (!opened.ok()) {
    WriteLine("Error opening inputfile.");
    host::ReportOpenFailure(name, opened.error());
    return std::nullopt;
  }
  return std::move(opened).value();
}

std::string ActionFilePath() { return State().config.DataPath.str() + ActionFileName; }

// Opens ACTION.DAT after its last whole record (a torn tail is overwritten by the next record),
// or creates it when it does not exist. An ACTION.DAT that exists but cannot be opened is
// reported and left as it is.
std::optional<host::RecordFile> OpenActionFile(bool& created, bool& zeroTail) {
  std::string path = ActionFilePath();
  auto opened = host::File::OpenOrCreate(path, DefaultOpenMode, &created);
  if (!opened.ok()) {
    WriteLine("Error opening ACTION.DAT (DOS error " + std::to_string(opened.error()) + ").");
    host::ReportOpenFailure(path, opened.error());
    return std::nullopt;
  }
  host::RecordFile file(std::move(opened).value(), sizeof(ActionRecord));
  if (created) {
    WriteLine("ACTION.DAT *NOT* found - Creating...");
    return file;
  }
  WriteLine("ACTION.DAT found - appending new actions");
  std::int64_t records = host::Check(file.RecordCount());
  // Records of zero bytes at the end are what a power cut leaves of appended actions whose data
  // never reached the disk (an action always has a name): they are a torn tail too.
  ActionRecord record{};
  while (records > 0) {
    host::Check(file.ReadRecord(records - 1, &record));
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    if (std::any_of(bytes, bytes + sizeof record, [](unsigned char b) { return b != 0; })) break;
    --records;
    zeroTail = true;
  }
  host::Check(file.Seek(records));
  return file;
}

// Completed actions go to ACTION.DAT in batches, so a large text is not one write per record.
// Every path out of the compile loop flushes first: what was completed is on disk.
class ActionAppender {
 public:
  explicit ActionAppender(host::RecordFile& file) : file_(file) {}

  void Append(const ActionRecord& record) {
    const char* bytes = reinterpret_cast<const char*>(&record);
    pending_.append(bytes, sizeof record);
    if (pending_.size() >= BatchRecords * sizeof record) Flush();
  }

  void Flush() {
    if (pending_.empty()) return;
    // A write that fails part way (a full disk) keeps the whole records it wrote, no torn one.
    host::Status written = file_.AppendRecords(pending_.data(), pending_.size() / sizeof(ActionRecord));
    pending_.clear();
    host::Check(written);
  }

 private:
  static constexpr std::size_t BatchRecords = 128;
  host::RecordFile& file_;
  std::string pending_;
};

// The end of the input. AtEnd also answers true when the read that looks for more text fails, so
// the next character tells the two apart (26 at the end): a failed read is a run-time failure, not
// the end of a file only partly compiled.
bool InputAtEnd(host::TextReader& input, ActionAppender& appender) {
  if (!input.AtEnd()) return false;
  host::Result<std::uint8_t> next = input.ReadChar();
  if (next.ok() && next.value() == host::TextReader::CtrlZ) return true;
  appender.Flush();
  host::Fail(next.ok() ? host::dos::ShortRead : next.error());
}

void CompileActions(host::TextReader& input, host::RecordFile& actionFile) {
  CompileState& compile = State().compile;
  compile = CompileState{};
  ActionAppender appender(actionFile);
  do {
    ++compile.line;
    host::Result<std::string> read = input.ReadLine();
    if (!read.ok()) {
      appender.Flush();
      host::Fail(read.error());
    }
    switch (TakeLine(compile, read.value())) {
      case LineOutcome::TooLong:
        WriteLine("* Line " + std::to_string(compile.line) + " is too long.");
        // The compile stops short of the input's end: a failure, on standard error too.
        host::ReportProblem(host::Argument(1), "line " + std::to_string(compile.line) + " is too long, compile stopped");
        break;
      case LineOutcome::ActionComplete:
        appender.Append(compile.action);
        break;
      case LineOutcome::Comment:
      case LineOutcome::FieldStored:
        break;
    }
  } while (!compile.error && !InputAtEnd(input, appender));
  appender.Flush();
}

// The actions added are on the disk, and a new ACTION.DAT's name in its folder, before the run
// says they were added: a power cut after the end message keeps every one of them.
void SyncActionFile(bool created) {
  host::File file = host::Check(host::File::Open(ActionFilePath(), DefaultOpenMode));
  host::Check(file.Sync());
  const std::string hostPath = file.HostPath();
  host::Check(file.Close());
  if (created) host::SyncDirectory(hostPath.substr(0, hostPath.find_last_of('/') + 1));
}

void WriteEndMessage() {
  const CompileState& compile = State().compile;
  if (compile.error) {
    console::Write("Errors in processing.  All actions up to line ");
    WriteCount(compile.lastGoodLine);
    WriteLine(" have been added.");
    return;
  }
  console::Write("Entire file compiled.  Lines: ");
  WriteCount(compile.line);
  console::Write("  Actions: ");
  WriteCount(compile.actions);
}

}  // namespace

bool LoadSystemConfig() {
  auto loaded = bbs::ReadSystemConfig(bbs::ConfigFileName, DefaultOpenMode);
  if (!loaded.ok()) {
    console::NewLine();
    console::SetForeground(ErrorColour);
    WriteLine(std::string("Error: Can't Open ") + bbs::ConfigFileName);
    console::SetForeground(TextColour);
    host::ReportOpenFailure(bbs::ConfigFileName, loaded.error());
    return false;
  }
  State().config = std::move(loaded).value();
  return true;
}

int RunTorvanic() {
  WriteLine("Torvanic - Convert text file to action.dat");
  if (!LoadSystemConfig()) return 1;
  if (host::Arguments().size() != 1) {
    WriteLine("Usage: TORVANIC <inputfile>");
    host::ReportUsageError(host::Arguments().empty() ? "torvanic: no input file given (torvanic --help)"
                                                     : "torvanic: one input file expected (torvanic --help)");
    return 0;
  }
  std::optional<host::TextReader> input = OpenInputFile(host::Argument(1));
  if (!input) return 0;
  host::BoardEntry entry = host::EnterBoard([](const std::string& line) { WriteLine(line); });
  if (!entry.entered) {
    WriteLine(entry.report);
    host::ReportOnStandardError("torvanic: " + entry.report);
    return 1;
  }
  host::HolderScan scan;   // /proc read once for ACTION.DAT
  bool created = false;
  bool zeroTail = false;
  std::optional<host::RecordFile> actionFile = OpenActionFile(created, zeroTail);
  if (!actionFile) return 1;
  CompileActions(*input, *actionFile);
  if (zeroTail) host::Check(actionFile->Truncate());   // what is left of the zeros after the new actions
  host::Check(actionFile->Close());
  SyncActionFile(created);
  host::Check(input->Close());
  WriteEndMessage();
  return 0;
}

namespace {

std::string_view FailureText(host::DosError number) {
  switch (number) {
    case host::dos::FileNotFound: return "file not found";
    case host::dos::PathNotFound: return "path not found";
    case host::dos::TooManyOpenFiles: return "too many open files";
    case host::dos::AccessDenied: return "file access denied";
    case host::dos::ShortRead: return "disk read error";
    case host::dos::WriteFault: return "disk write error";
    case host::dos::FileNotOpen: return "file not open";
    default: return "file error";
  }
}

}  // namespace

std::string UsageText() {
  return "Torvanic - Convert text file to action.dat\n"
         "Usage: TORVANIC <inputfile>\n";
}

void ReportRunTimeFailure(host::DosError number) {
  if (console::WhereX() != 1) console::NewLine();
  console::SetForeground(TextColour);
  WriteLine("Runtime error #" + std::to_string(number) + " (" + std::string(FailureText(number)) +
            ").  Torvanic halted with errorlevel 1.");
}

}  // namespace torvanic
