// BDAY: today's birthday bulletins, bday.ans in ANSI colours and bday.msg in pipe codes.
#include <string>

#include "utilities/bulletins/bulletin_writer.h"
#include "utilities/shell/console_library.h"
#include "utilities/shell/dvu_state.h"
#include "utilities/shell/function_window.h"
#include "utilities/shell/functions.h"
#include "utilities/users/user_file.h"

namespace dvu {
namespace {

// Makes one pass over the user records and sends each birthday found to two bulletins at once, the
// same names in two colour notations. The heads go out before the scan and the tails after it, and
// both bulletins are committed last. The count kept on the way picks the no-birthday lines and
// feeds the summary.
constexpr const char* Esc = "\x1b";
constexpr const char* BdayCredit = ", by the Dravelon port crew";

void WriteHeads(BulletinWriter& ans, BulletinWriter& msg, const std::string& today) {
  msg.Line();
  msg.Line("|K\xDE|w\xDB|W\xDD|w\xB3 |WToday's Birthdays for " + today);
  ans.Line();
  ans.Line(std::string(Esc) + "[1;37;40m" + std::string(79, '\xDC'));
  // 24 spaces, 22 characters of title, a date of eight characters and 25 spaces make 79, the width
  // of the bars above and below.
  ans.Line(std::string(Esc) + "[1;37;47m" + std::string(24, ' ') + "Today's Birthdays for " + today +
           std::string(25, ' ') + Esc + "[1;30;40m");
  ans.Line(std::string(Esc) + "[1;30;40m" + std::string(79, '\xDF'));
}

void WriteTails(BulletinWriter& ans, BulletinWriter& msg) {
  ans.Line();
  ans.Line(std::string(Esc) + "[1;33;40mBday v" + ProgramVersion + BdayCredit);
  msg.Line();
  msg.Line(std::string("|YBday v") + ProgramVersion + BdayCredit);
}

// Month, day and both separators: the first six characters of the two dates.
bool IsBirthdayToday(const UserRecord& user, const std::string& today) {
  // The year is left out of the comparison; 02/29/ equals only itself, so a user born on that day
  // is listed in leap years only.
  return user.BirthDate.view().substr(0, 6) == std::string_view(today).substr(0, 6);
}

}  // namespace

void Bday() {
  FunctionWindow window("BDAY", UserFileWindow);
  UserFile users;
  // Leaves before either BulletinWriter exists, so the old bulletins stay when the user file
  // cannot be opened.
  if (!OpenUserFileOrReport(window, users)) return;

  BulletinWriter msg(TextFile("bday.msg"));
  BulletinWriter ans(TextFile("bday.ans"));
  WriteHeads(ans, msg, TodayText());

  std::int32_t birthdays = 0;
  UserRecord user;
  for (std::int32_t k = 1; k < users.Count(); ++k) {
    users.Read(k, user);
    ShowReadingUser("BDAY", k);
    if (user.Deleted != 0 || !IsBirthdayToday(user, TodayText())) continue;
    ++birthdays;
    const std::string who = user.UserName.str() + " from " + user.Location.str();
    ans.Line(std::string(Esc) + "[1;33;40m" + who);
    msg.Line("|Y" + who);
  }
  users.Close();
  WriteLine();
  if (birthdays == 0) {
    ans.Line(std::string(Esc) + "[1;33;40m** No birthdays today!");
    msg.Line("|Y** No birthdays today");
  }
  WriteTails(ans, msg);
  ans.Commit();
  msg.Commit();
  window.Summary("* " + Fg(3) + LongToText(birthdays) + Fg(7) + " birthday(s) today.");
}

}  // namespace dvu
