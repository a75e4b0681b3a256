// ONETIME: marks deleted every account that called on one day only, more than a week ago.
#include "utilities/shell/console_library.h"
#include "utilities/shell/function_window.h"
#include "utilities/shell/functions.h"
#include "utilities/users/day_number.h"
#include "utilities/users/user_file.h"

namespace dvu {
namespace {

bool IsOneTimeCaller(const UserRecord& user) { return user.CallDate1.view() == user.CallDate2.view(); }

}  // namespace

void OneTime() {
  FunctionWindow window("ONETIME", UserFileWindow);
  UserFile users;
  if (!OpenUserFileOrReport(window, users)) return;

  std::int32_t deleted = 0;
  UserRecord user;
  for (std::int32_t k = 2; k < users.Count(); ++k) {
    users.Read(k, user);
    ShowReadingUser("ONETIME", k);
    if (!IsOneTimeCaller(user)) continue;
    // Today is taken afresh for each caller, so a run past midnight uses the new date.
    if (DayNumber(TodayText()) <= DayNumber(user.CallDate1.view()) + 7) continue;
    if (user.Deleted != 0) continue;
    user.Deleted = 1;
    ++deleted;
    users.Write(k, user);
  }
  users.Close();
  WriteLine();
  window.Summary("* " + Fg(3) + LongToText(deleted) + Fg(7) + " user(s) deleted.");
}

}  // namespace dvu
