// d_echo: the Dravelon echomail interface, between the message bases and the stored message directories.
#include "echomail/boards.h"
#include "echomail/command_line.h"
#include "echomail/echo_console.h"
#include "echomail/echo_state.h"
#include "echomail/help_texts.h"
#include "echomail/program_end.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/process.h"

namespace {

void LoadSystemConfig() {
  echo::SetOpenMode(0, 4);
  auto loaded = bbs::ReadSystemConfig(bbs::ConfigPathFromEnvironment(), echo::State().openMode);
  if (!loaded.ok()) echo::FatalOpenError(bbs::ConfigFileName);
  echo::State().config = loaded.value();
}

int Run() {
  echo::WriteBanner();
  LoadSystemConfig();
  echo::OpenBoardFile();
  echo::LoadNetworkRecord();
  const auto& parameters = host::Arguments();
  echo::ApplyOptions(parameters);
  echo::RunFunctionWord(parameters);
  echo::WriteLine();
  echo::SetTextColour(3);
  if (echo::State().settings.BadParameters) echo::WriteLine("   *** Incorrect parameters specified.");
  echo::WriteLine("   D_Echo exiting with errorlevel 0");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  host::SetArguments(argc, argv);
  host::console::Start("d_echo");
  int errorlevel = 0;
  try {
    errorlevel = Run();
  } catch (const host::RunTimeFailure& failure) {
    errorlevel = echo::ReportRunTimeFailure(failure.number);
  }
  host::console::Stop(errorlevel);
  return errorlevel;
}
