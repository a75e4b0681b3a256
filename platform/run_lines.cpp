// The first and last lines of a run's transcript.
#include "platform/run_lines.h"

#include <cstdio>

#include "platform/dos_path.h"

namespace host {

namespace {

// Zero-fills on the left up to width but never cuts a longer number: 7 at width 2 gives "07", 2026
// at width 2 stays "2026".
std::string Digits(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

std::string Named(std::string_view program, const std::vector<std::string>& words) {
  std::string line(program);
  for (const std::string& word : words) line += " " + word;
  return line;
}

}  // namespace

std::string RunOpeningLine(std::string_view program, const std::vector<std::string>& words, DosDate date,
                           DosTime time, std::string_view boardHome) {
  std::string line = Named(program, words);
  line += " - " + Digits(date.year, 4) + "-" + Digits(date.month, 2) + "-" + Digits(date.day, 2) + " " +
          Digits(time.hour, 2) + ":" + Digits(time.minute, 2) + ":" + Digits(time.second, 2);
  line += " - board ";
  line += boardHome;
  return line;
}

std::string RunClosingLine(std::string_view program, const std::vector<std::string>& words, int errorlevel,
                           long milliseconds) {
  // A negative time would put a minus sign after the point: -400 would print as "0.-3".
  if (milliseconds < 0) milliseconds = 0;
  // Rounds to the nearest tenth in whole numbers, halves up: 2449 ms gives 24, shown as 2.4, and
  // 2450 ms gives 25, shown as 2.5.
  const long tenths = (milliseconds + 50) / 100;
  return Named(program, words) + " - errorlevel " + std::to_string(errorlevel) + " - " +
         std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

std::string BoardHome() {
  const std::string home = Environment("DBBS");
  // An empty DBBS is looked up as ".", so it ends as the current directory below.
  const Result<std::string> path = ToHostPath(home.empty() ? std::string(".") : home);
  if (!path.ok()) return home;
  const std::string& found = path.value();
  if (!found.empty() && found.front() == '/') return found;
  const Result<std::string> current = CurrentDirectory();
  // Without a current directory to put in front, the path stays relative.
  if (!current.ok()) return found;
  const std::string& base = current.value();
  // A view into path's string, which lives until the return.
  std::string_view relative = found;
  while (relative.rfind("./", 0) == 0) relative.remove_prefix(2);
  if (relative.empty() || relative == ".") return base;
  // From /srv, "./bbs" becomes "/srv/bbs"; a base of "/" already ends in the separator, so "bbs"
  // gives "/bbs".
  return base + (base.back() == '/' ? "" : "/") + std::string(relative);
}

}  // namespace host
