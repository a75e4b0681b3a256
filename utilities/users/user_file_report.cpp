// The console side of the user-file access: the open-error report and the progress line.
#include <string>

#include "platform/console.h"
#include "utilities/shell/console_library.h"
#include "utilities/shell/dvu_state.h"
#include "utilities/shell/function_window.h"
#include "utilities/users/user_file.h"

namespace dvu {

bool OpenUserFileOrReport(FunctionWindow& window, UserFile& file) {
  host::Result<UserFile> opened = UserFile::Open(DataFile("USERS.DAT"), State().openMode);
  if (opened.ok()) {
    file = std::move(opened).value();
    return true;
  }
  window.ReportOpenError("USERS.DAT");
  return false;
}

void ShowReadingUser(std::string_view keyword, std::int32_t k) {
  WriteColouredAt(1, host::console::WhereY(),
                  std::string(keyword) + ": Reading User [" + Fg(3) + LongToText(k) + Fg(7) + "]");
}

}  // namespace dvu
