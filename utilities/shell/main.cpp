// dvu: Dravelon Utilities. The one termination path: a run-time failure anywhere in the run
// ends here with its two-line report and errorlevel 1; exhausted memory is reported as number 203.
#include <new>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/process.h"
#include "utilities/shell/start_up.h"

constexpr host::DosError OutOfMemoryFailure = 203;

int main(int argc, char** argv) {
  host::SetArguments(argc, argv);
  host::console::Start("dvu");
  int errorlevel = 0;
  try {
    errorlevel = dvu::RunDvu();
  } catch (const host::RunTimeFailure& failure) {
    errorlevel = dvu::ReportRunTimeFailure(failure.number);
  } catch (const std::bad_alloc&) {
    errorlevel = dvu::ReportRunTimeFailure(OutOfMemoryFailure);
  }
  host::console::Stop(errorlevel);
  return errorlevel;
}
