// The console side of the user-file access: the open-error report and the progress line.
#include <string>

#include "platform/console.h"
#include "platform/failure_report.h"
#include "utilities/shell/console_library.h"
#include "utilities/shell/dvu_state.h"
#include "utilities/shell/function_window.h"
#include "utilities/users/user_file.h"

namespace dvu {

// Links the user file to the screen: it opens the file with the program's path and mode, reports a
// failure in the caller's window, and shows how far a pass has come. On false, file is left as it
// was passed in, and the caller has to stop.
bool OpenUserFileOrReport(FunctionWindow& window, UserFile& file) {
  const std::string path = DataFile("USERS.DAT");
  host::Result<UserFile> opened = UserFile::Open(path, State().openMode);
  if (opened.ok()) {
    file = std::move(opened).value();
    return true;
  }
  window.ReportOpenError("USERS.DAT", path, opened.error());
  return false;
}

void ShowReadingUser(std::string_view keyword, std::int32_t k) {
  // The row does not advance, so callers write a line end after their loop. While k rises, the new
  // text is never shorter than the old and covers it.
  WriteColouredAt(1, host::console::WhereY(),
                  std::string(keyword) + ": Reading User [" + Fg(3) + LongToText(k) + Fg(7) + "]");
}

}  // namespace dvu
