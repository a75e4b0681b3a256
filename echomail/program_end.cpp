// The two ways d_echo ends early: a file it cannot open, and a run-time failure.
#include "echomail/program_end.h"

#include <cstdlib>
#include <string>

#include "echomail/echo_console.h"
#include "platform/console.h"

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

void EndProgram(int errorlevel) {
  host::console::Stop(errorlevel);
  std::exit(errorlevel);
}

}  // namespace echo
