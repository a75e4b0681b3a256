// torvanic: compiles a text file of actions into ACTION.DAT. The one termination path is here.
#include "actions/action_compiler.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  host::SetArguments(argc, argv);
  host::console::Start("torvanic");
  int errorlevel = 0;
  try {
    errorlevel = torvanic::RunTorvanic();
  } catch (const host::RunTimeFailure& failure) {
    torvanic::ReportRunTimeFailure(failure.number);
    errorlevel = 1;
  }
  host::console::Stop(errorlevel);
  return errorlevel;
}
