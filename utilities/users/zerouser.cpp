// ZEROUSER: overwrites every account marked deleted with the purge pattern, in place.
#include "utilities/shell/console_library.h"
#include "utilities/shell/function_window.h"
#include "utilities/shell/functions.h"
#include "utilities/users/purge_pattern.h"
#include "utilities/users/user_file.h"

namespace dvu {

void ZeroUser() {
  FunctionWindow window("ZEROUSER", UserFileWindow);
  UserFile users;
  if (!OpenUserFileOrReport(window, users)) return;

  // A slot purged before is still marked, so every run purges and counts it again.
  std::int32_t purged = 0;
  UserRecord user;
  for (std::int32_t k = 1; k < users.Count(); ++k) {
    users.Read(k, user);
    ShowReadingUser("ZEROUSER", k);
    if (user.Deleted == 0) continue;
    ++purged;
    ApplyPurgePattern(user);
    users.Write(k, user);
  }
  users.Close();
  WriteLine();
  window.Summary("* " + Fg(3) + LongToText(purged) + Fg(7) + " record(s) purged.");
}

}  // namespace dvu
