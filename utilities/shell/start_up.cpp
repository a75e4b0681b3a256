// dvu's start and end: the banner, the configuration record, the user's screen saved around the
// run, and the termination report of a run-time failure.
#include "utilities/shell/start_up.h"

#include <cstdlib>
#include <string>

#include "common/system_config.h"
#include "platform/board_flags.h"
#include "platform/console.h"
#include "platform/exit_status.h"
#include "platform/failure_report.h"
#include "platform/standard_error.h"
#include "utilities/shell/console_library.h"
#include "utilities/shell/dvu_state.h"
#include "utilities/shell/menu.h"

namespace dvu {

void WriteBanner() { WriteLine(BannerLine); }

ConfigLoad LoadSystemConfig() {
  // dvu never writes the configuration, so a read-only DRAVELON.CFG serves as well.
  const host::OpenMode readMode{host::Access::ReadOnly, State().openMode.sharing};
  const std::string path = bbs::ConfigPathFromEnvironment();
  auto config = bbs::ReadSystemConfig(path, readMode);
  if (!config.ok()) {
    WriteLine("Error opening DRAVELON.CFG");
    host::ReportOpenFailure(path, config.error());
    return ConfigLoad::CannotOpen;
  }
  State().config = config.value();
  return ConfigLoad::Loaded;
}

void SaveUserScreen() {
  OpenWindow(UserScreenSlot, {1, 1, 80, 25}, PlainColours, Frame::None);
  if (!host::console::OutputIsTerminal()) return;
  host::console::EnterAlternateScreen();
  State().alternateScreen = true;
}

static void LeaveUserScreen() {
  if (!State().alternateScreen) return;
  host::console::LeaveAlternateScreen();
  State().alternateScreen = false;
}

void RestoreUserScreen() {
  CloseWindow(UserScreenSlot);
  LeaveUserScreen();
}

int RunDvu() {
  SetColours(7, 0);
  host::console::NewLine();
  WriteBanner();
  if (LoadSystemConfig() == ConfigLoad::CannotOpen) return 0;
  const int cursorColumn = host::console::WhereX();
  const int cursorRow = host::console::WhereY();
  SaveUserScreen();
  RunMenu();
  RestoreUserScreen();
  host::console::GotoXY(cursorColumn, cursorRow);
  SetColours(7, 0);
  // The errorlevel the run ends with: 1 after a failure it showed, 2 after wrong parameters.
  const int errorlevel = host::ExitStatus(0);
  WriteLine("Dravelon Utilities exiting with errorlevel " + LongToText(errorlevel) + ".");
  return errorlevel;
}

// On a terminal the alternate screen is left first, so that the user sees the two lines on
// the screen the run started from, where the function's windows no longer stand.
int ReportRunTimeFailure(host::DosError number) {
  if (State().alternateScreen) {
    LeaveUserScreen();
    host::console::SetWindow({1, 1, 80, 25});
  }
  host::console::NewLine();
  WriteLine("Dravelon Utilities - Critical Runtime Error (#" + LongToText(number) + ")");
  WriteLine("Exiting with errorlevel 1.");
  return 1;
}

void EnterBoardOrGiveUp() {
  host::BoardEntry entry = host::EnterBoard([](const std::string& line) { WriteLine(line); });
  if (entry.entered) return;
  if (State().alternateScreen) {
    LeaveUserScreen();
    host::console::SetWindow({1, 1, 80, 25});
  }
  host::console::NewLine();
  WriteLine(entry.report);
  WriteLine("Exiting with errorlevel 1.");
  host::ReportOnStandardError("dvu: " + entry.report);
  host::console::Stop(1);
  std::exit(1);
}

}  // namespace dvu
