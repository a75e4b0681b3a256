// The two ways d_echo ends early: a file it cannot open, and a run-time failure.
#include "echomail/program_end.h"

#include <cstdlib>
#include <string>

#include "echomail/echo_console.h"
#include "platform/board_flags.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/exit_status.h"
#include "platform/failure_report.h"
#include "platform/standard_error.h"

namespace echo {

namespace {

// "errolevel" is the board's own spelling, kept word for word.
void WriteOpenFailure(std::string_view fileName) {
  WriteLine();
  SetTextColour(3);
  WriteLine("   *** " + std::string(fileName) + " was not able to be opened.");
  WriteLine("   D_Echo halting with errolevel 1");
}

}  // namespace

void FatalOpenError(std::string_view fileName) {
  // Called where the open is out of sight (a sharing conflict given up): the file layer's note of
  // the failed open names the path and the cause.
  WriteOpenFailure(fileName);
  const host::FileFailure& last = host::LastFileFailure();
  if (!last.dosPath.empty() && host::SameDosName(last.dosName, fileName)) {
    host::ReportOpenFailure(last.dosPath, last.error);
  } else {
    host::ReportProblem(fileName, "cannot open");
  }
  EndProgram(1);
}

void FatalOpenError(std::string_view fileName, std::string_view dosPath, host::DosError error) {
  WriteOpenFailure(fileName);
  host::ReportOpenFailure(dosPath, error);
  EndProgram(1);
}

// "occured" is the board's own spelling, kept word for word.
int ReportRunTimeFailure(host::DosError number) {
  WriteLine();
  SetTextColour(14);
  WriteLine("   A critical run-time error has occured.  (#" + std::to_string(number) + ")");
  SetTextColour(3);
  WriteLine("   D_Echo halted with errorlevel 1.");
  return 1;
}

void EnterBoardOrEnd() {
  host::BoardEntry entry = host::EnterBoard([](const std::string& line) { WriteLine("   " + line); });
  if (entry.entered) return;
  WriteLine();
  SetTextColour(3);
  WriteLine("   *** " + entry.report);
  WriteLine("   D_Echo halting with errorlevel 1");
  host::ReportOnStandardError("d_echo: " + entry.report);
  EndProgram(1);
}

void EndProgram(int errorlevel) {
  errorlevel = host::ExitStatus(errorlevel);
  host::console::Stop(errorlevel);
  std::exit(errorlevel);
}

}  // namespace echo
