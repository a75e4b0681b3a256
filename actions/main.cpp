// torvanic: compiles a text file of actions into ACTION.DAT. The one termination path is here.
#include <string_view>
#include <new>

#include "actions/action_compiler.h"
#include "platform/console.h"
#include "platform/exit_status.h"
#include "platform/failure.h"
#include "platform/failure_report.h"
#include "platform/process.h"
#include "platform/program_info.h"
#include "platform/standard_error.h"

int main(int argc, char** argv) {
  host::SetProgramName("torvanic");
  // -h is help too: torvanic's one argument is otherwise a file name, and no action file is named -h.
  const bool shortHelp = argc == 2 && argv[1] != nullptr && std::string_view(argv[1]) == "-h";
  if (shortHelp) return host::WriteToStandardOutput(torvanic::UsageText()) ? 0 : 1;
  switch (host::InfoRequested(argc, argv)) {
    case host::InfoRequest::Help: return host::WriteToStandardOutput(torvanic::UsageText()) ? 0 : 1;
    case host::InfoRequest::Version: return host::WriteToStandardOutput(host::VersionLine("torvanic")) ? 0 : 1;
    case host::InfoRequest::None: break;
  }
  host::SetArguments(argc, argv);
  host::console::Start("torvanic");
  int errorlevel = 0;
  try {
    errorlevel = torvanic::RunTorvanic();
  } catch (const host::RunTimeFailure& failure) {
    torvanic::ReportRunTimeFailure(failure.number);
    host::ReportRunTimeFailure(failure.number);
    errorlevel = 1;
  } catch (const std::bad_alloc&) {
    // Memory ran out (a limit set by ulimit): DOS's "insufficient memory", never an abort.
    torvanic::ReportRunTimeFailure(host::dos::NotEnoughMemory);
    host::ReportRunTimeFailure(host::dos::NotEnoughMemory);
    errorlevel = 1;
  }
  errorlevel = host::ExitStatus(errorlevel);
  host::console::Stop(errorlevel);
  return errorlevel;
}
