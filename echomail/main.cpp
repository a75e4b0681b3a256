// d_echo: the Dravelon echomail interface, between the message bases and the stored message directories.
#include <new>
#include <string>

#include "echomail/boards.h"
#include "echomail/command_line.h"
#include "echomail/echo_console.h"
#include "echomail/echo_state.h"
#include "echomail/help_texts.h"
#include "echomail/program_end.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/failure_report.h"
#include "platform/process.h"
#include "platform/program_info.h"
#include "platform/standard_error.h"

namespace {

void LoadSystemConfig() {
  auto loaded = bbs::ReadSystemConfig(bbs::ConfigPathFromEnvironment(), echo::openmode::ReadDenyNone);
  if (!loaded.ok()) echo::FatalOpenError(bbs::ConfigFileName, bbs::ConfigPathFromEnvironment(), loaded.error());
  echo::State().config = loaded.value();
}

int Run() {
  echo::WriteBanner();
  LoadSystemConfig();
  const auto& parameters = host::Arguments();
  // MBOARDS.DAT is opened to be written back: a busy board, which may hold it, is waited for first.
  if (echo::WritesBoardFiles(parameters)) echo::EnterBoardOrEnd();
  echo::OpenBoardFile();
  echo::LoadNetworkRecord();
  echo::ApplyOptions(parameters);
  echo::RunFunctionWord(parameters);
  echo::WriteLine();
  echo::SetTextColour(3);
  if (echo::State().settings.BadParameters) echo::WriteLine("   *** Incorrect parameters specified.");
  // A processor command that failed, or a stored message left in place, ends the run with errorlevel 1.
  const int errorlevel = echo::State().processorFailed || echo::State().filesRefused ? 1 : 0;
  echo::WriteLine("   D_Echo exiting with errorlevel " + std::to_string(errorlevel));
  return errorlevel;
}

}  // namespace

int main(int argc, char** argv) {
  host::SetProgramName("d_echo");
  switch (host::InfoRequested(argc, argv)) {
    case host::InfoRequest::Help: return host::WriteToStandardOutput(echo::UsageText()) ? 0 : 1;
    case host::InfoRequest::Version: return host::WriteToStandardOutput(host::VersionLine("d_echo")) ? 0 : 1;
    case host::InfoRequest::None: break;
  }
  host::SetArguments(argc, argv);
  host::console::Start("d_echo");
  int errorlevel = 0;
  try {
    errorlevel = Run();
  } catch (const host::RunTimeFailure& failure) {
    errorlevel = echo::ReportRunTimeFailure(failure.number);
    host::ReportRunTimeFailure(failure.number);
  } catch (const std::bad_alloc&) {
    // Memory ran out (a limit set by ulimit): DOS's "insufficient memory", never an abort.
    errorlevel = echo::ReportRunTimeFailure(host::dos::NotEnoughMemory);
    host::ReportRunTimeFailure(host::dos::NotEnoughMemory);
  }
  host::console::Stop(errorlevel);
  return errorlevel;
}
