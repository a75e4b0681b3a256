// ZEROUSER: overwrites every account marked deleted with the purge pattern, in place.
#include "utilities/shell/console_library.h"
#include "utilities/shell/functions.h"
#include "utilities/users/purge_pattern.h"
#include "utilities/users/user_file.h"

namespace dvu {

void ZeroUser() {
  OpenWindow(2, 1, 10, 80, 14, 8, 0, 1);
  SetTextColour(7);
  UserFile users;
  if (!OpenUserFileOrReport("ZEROUSER", users)) return;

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
  WriteLine("ZEROUSER: * " + Fg(3) + LongToText(purged) + Fg(7) + " record(s) purged.");
  PauseCountdown(4);
  CloseWindow(2);
}

}  // namespace dvu
