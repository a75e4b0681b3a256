// d_echo: the Dravelon echomail interface, between the message bases and the stored message directories.
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "echomail/boards.h"
#include "echomail/command_line.h"
#include "echomail/echo_console.h"
#include "echomail/echo_state.h"
#include "echomail/help_texts.h"
#include "echomail/program_end.h"
#include "platform/console.h"
#include "platform/exit_status.h"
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

// The first option d_echo does not know, on standard error.
void ReportUnknownOption(const std::vector<std::string>& parameters) {
  for (const std::string& parameter : parameters) {
    if (parameter.size() < 2 || (parameter[0] != '-' && parameter[0] != '/')) continue;
    const char letter = static_cast<char>(parameter[1] & ~0x20);
    if (std::string_view("BSFLXD").find(letter) != std::string_view::npos) continue;
    host::ReportUsageError("d_echo: unknown option \"" + parameter + "\" (d_echo OPTIONS lists them)");
    return;
  }
  host::ReportUsageError("d_echo: incorrect parameters");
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
  bool& badParameters = echo::State().settings.BadParameters;
  if (badParameters) ReportUnknownOption(parameters);
  // Wrong parameters do nothing; the board's own table ran the function with them.
  if (!badParameters || host::DesignErrorlevels()) {
    const bool before = badParameters;
    echo::RunFunctionWord(parameters);
    if (badParameters && !before) {
      host::ReportUsageError("d_echo: unknown function word \"" + parameters[0] + "\" (d_echo FUNCTIONS lists them)");
    }
  }
  echo::WriteLine();
  echo::SetTextColour(3);
  if (badParameters) echo::WriteLine("   *** Incorrect parameters specified.");
  // A processor command that failed, stored messages left for a later run or in place, or any
  // failure shown end the run with errorlevel 1, and wrong parameters with 2.
  const echo::ProgramState& state = echo::State();
  const int errorlevel = host::ExitStatus(
      state.processorFailed || state.messagesLeft || state.filesRefused ? 1 : 0);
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
  // A brief transcript keeps a board's row where messages were tossed or scanned: "- Message: N",
  // not "(None)", nor the bare name of a purge or a reset.
  host::console::SetIdleRow([](std::string_view row) {
    const std::string_view none = "(None)";
    const bool nothing = row.size() >= none.size() && row.substr(row.size() - none.size()) == none;
    return nothing || row.find("Message:") == std::string_view::npos;
  });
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
  errorlevel = host::ExitStatus(errorlevel);
  host::console::Stop(errorlevel);
  return errorlevel;
}
