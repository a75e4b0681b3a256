// dvu: Dravelon Utilities. The one termination path: a run-time failure anywhere in the run
// ends here with its two-line report and errorlevel 1; exhausted memory is reported as number 203.
#include <new>

#include "platform/console.h"
#include "platform/exit_status.h"
#include "platform/failure.h"
#include "platform/failure_report.h"
#include "platform/process.h"
#include "platform/program_info.h"
#include "platform/standard_error.h"
#include "utilities/shell/command_line.h"
#include "utilities/shell/start_up.h"

constexpr host::DosError OutOfMemoryFailure = 203;

int main(int argc, char** argv) {
  host::SetProgramName("dvu");
  switch (host::InfoRequested(argc, argv)) {
    case host::InfoRequest::Help: return host::WriteToStandardOutput(dvu::CommandLineHelpText()) ? 0 : 1;
    case host::InfoRequest::Version: return host::WriteToStandardOutput(host::VersionLine("dvu")) ? 0 : 1;
    case host::InfoRequest::None: break;
  }
  host::SetArguments(argc, argv);
  host::console::Start("dvu");
  int errorlevel = 0;
  try {
    errorlevel = dvu::RunDvu();
  } catch (const host::RunTimeFailure& failure) {
    errorlevel = dvu::ReportRunTimeFailure(failure.number);
    host::ReportRunTimeFailure(failure.number);
  } catch (const std::bad_alloc&) {
    errorlevel = dvu::ReportRunTimeFailure(OutOfMemoryFailure);
    host::ReportRunTimeFailure(OutOfMemoryFailure);
  }
  errorlevel = host::ExitStatus(errorlevel);
  host::console::Stop(errorlevel);
  return errorlevel;
}
