// dvu: Dravelon Utilities. The one termination path: a run-time failure anywhere in the run
// ends here with its two-line report and errorlevel 1.
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/process.h"
#include "utilities/shell/start_up.h"

int main(int argc, char** argv) {
  host::SetArguments(argc, argv);
  host::console::Start();
  int errorlevel = 0;
  try {
    errorlevel = dvu::RunDvu();
  } catch (const host::RunTimeFailure& failure) {
    errorlevel = dvu::ReportRunTimeFailure(failure.number);
  }
  host::console::Stop();
  return errorlevel;
}
