// The two ways d_echo ends early: a file it cannot open, and a run-time failure.
#include "echomail/program_end.h"

#include <cstdlib>
#include <string>

#include "echomail/echo_console.h"
#include "platform/board_flags.h"
#include "platform/console.h"
#include "platform/standard_error.h"

namespace echo {

void FatalOpenError(std::string_view fileName) {
  WriteLine();
  SetTextColour(3);
  WriteLine("   *** " + std::string(fileName) + " was not able to be opened.");
  WriteLine("   D_Echo halting with errolevel 1");
  EndProgram(1);
}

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
  host::console::Stop();
  std::exit(errorlevel);
}

}  // namespace echo
