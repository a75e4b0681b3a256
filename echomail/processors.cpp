// The mail processor's commands, run through the command processor.
#include "echomail/processors.h"

#include <string>

#include "echomail/echo_console.h"
#include "echomail/echo_log.h"
#include "echomail/echo_state.h"
#include "platform/command_text.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/standard_error.h"

namespace echo {

bool RunProcessorCommand(std::string_view what, std::string_view command) {
  host::console::Flush();   // what we wrote comes before what the command writes
  // Its output through the console's own character mapping, never raw to the terminal or the log.
  host::CommandEnd end = host::RunCommandProcessor(command, host::ShowCommandText);
  if (end.Succeeded()) return true;
  State().processorFailed = true;
  const std::string named = std::string(what) + " \"" + std::string(command) + "\"";
  const std::string cause = host::DescribeCommandEnd(end);
  ToLineStart();
  WriteIn(3, "   *** " + named + ": " + cause);
  ClearToLineEnd();
  WriteLine();
  LogLine('!', "*** " + named + ": " + cause);
  host::ReportOnStandardError("d_echo: " + named + ": " + cause + " (errorlevel 1)");
  return false;
}

}  // namespace echo
