// TOP: ranks the active accounts in four categories, shows the rankings growing on screen and
// writes TOPXFER.ANS and TOPPOST.ANS.
#include <array>
#include <string>

#include "platform/console.h"
#include "utilities/bulletins/bulletin_writer.h"
#include "utilities/bulletins/top_ranking.h"
#include "utilities/shell/console_library.h"
#include "utilities/shell/dvu_state.h"
#include "utilities/shell/function_window.h"
#include "utilities/shell/functions.h"
#include "utilities/users/user_file.h"

namespace dvu {
namespace {

// Reads the user file once, offers every account that is not deleted to four five-place rankings,
// redraws places as they change, and then writes two bulletins from the result. RankAccount fills
// the rankings and the totals in one TopState, which the bulletin writers only read, so all
// accounts must be ranked before either bulletin is written. The enumerators index both the
// rankings and an account's candidates, so their order must match both initialisers.
enum Category { Uploaders, Downloaders, Posters, Ratios, CategoryCount };

// Sums over every account that is not deleted, whether or not it reached a table. ratios adds
// 16-bit values, so it cannot wrap before 65,537 accounts are passed.
struct TopTotals {
  std::uint32_t accounts = 0, posts = 0, uploads = 0, downloads = 0;
  std::uint32_t uploadKbytes = 0, downloadKbytes = 0;   // signed sums, kept with 32-bit wrap
  std::uint32_t ratios = 0;
};

struct TopState {
  std::array<Ranking, CategoryCount> rankings{Ranking(RankedBy::Kbytes), Ranking(RankedBy::Kbytes),
                                               Ranking(RankedBy::Value), Ranking(RankedBy::Value)};
  TopTotals totals;
};

// Reads the sum as signed, so a total above 2,147,483,647 prints as negative: 4,294,967,295 comes
// out as -1.
std::string Text(std::uint32_t value) { return LongToText(static_cast<std::int32_t>(value)); }

// Screen: the uploads and posters places at rows 2 to 6, downloads and ratios at rows 8 to 12.
void DrawPlace(Category category, int place, const TopEntry& entry) {
  const int column = category == Uploaders || category == Downloaders ? 1 : 41;
  // Place 1 lands on row 2 in an upper table and on row 1 + 5 + 2 = 8 in a lower one, leaving row
  // 7 for the lower headings.
  const int row = category == Uploaders || category == Posters ? place + 1 : place + TopPlaces + 2;
  std::string value;
  if (category == Uploaders || category == Downloaders) value = LongToText(entry.kbytes) + "k";
  else if (category == Posters) value = LongToText(entry.value);
  else value = LongToText(entry.value) + "%";
  // Place 4, name 25 and value 10 make 39 visible columns, so a left table ends before the right
  // one starts at 41. The name's dots leave colour 8 set, hence the switch to 3 for the value.
  WriteColouredAt(column, row,
                  Fg(7) + PlaceNumber(place) + ScreenDottedName(entry.name) + Fg(3) + PadToWidth(value, 10));
}

void ShowTopProgress(std::int32_t r) {
  // Row 13, just below the last place of the lower tables.
  host::console::GotoXY(1, 2 * TopPlaces + 3);
  host::console::ClearToEndOfLine();
  WriteColoured(Fg(7) + "TOP: Reading User [" + Fg(3) + LongToText(r) + Fg(7) + "]");
}

void RankAccount(TopState& top, const UserRecord& user, std::int32_t r) {
  const std::string name = user.UserName.str();
  const std::uint16_t ratio = PostCallRatio(user);
  // Working copies that the walk below changes: after an exchange a candidate holds the displaced
  // entry, no longer this account.
  std::array<TopEntry, CategoryCount> candidates{
      TopEntry{name, user.UploadKbytes.get(), user.Uploads.get(), 0},
      TopEntry{name, user.DownloadKbytes.get(), user.Downloads.get(), 0},
      TopEntry{name, 0, 0, user.Posts.get()},
      TopEntry{name, 0, 0, ratio},
  };
  TopTotals& t = top.totals;
  t.accounts += 1;
  t.posts += user.Posts.get();
  t.uploads += user.Uploads.get();
  t.downloads += user.Downloads.get();
  // Added as unsigned because signed overflow is undefined in C++; a negative value still lowers
  // the sum.
  t.uploadKbytes += static_cast<std::uint32_t>(user.UploadKbytes.get());
  t.downloadKbytes += static_cast<std::uint32_t>(user.DownloadKbytes.get());
  t.ratios += ratio;

  // Places must be walked from 1 upwards, as each displaced entry is offered to the next place.
  // With 900, 700, 500, 300, 100 and a new 500, places 1 and 2 stay, place 3 takes the newcomer,
  // the old 500 and 300 move down one, and 100 drops out.
  for (int place = 1; place <= TopPlaces; ++place) {
    for (int c = 0; c < CategoryCount; ++c) {
      auto& ranking = top.rankings[static_cast<std::size_t>(c)];
      if (ranking.Decide(place, candidates[static_cast<std::size_t>(c)])) {
        DrawPlace(static_cast<Category>(c), place, ranking.At(place));
      }
    }
  }
  ShowTopProgress(r);
}

// Ends in the value colour, so callers append the figures as plain text.
std::string PlaceLine(const TopEntry& entry, int place) {
  return AnsiColour(TopPlaceColour) + PlaceNumber(place) + AnsiColour(TopNameColour) + DottedName(entry.name) +
         AnsiColour(TopValueColour);
}

std::string Separator(const char* text) { return AnsiColour(TopDotColour) + text + AnsiColour(TopValueColour); }

void WriteTransferBulletin(const TopState& top) {
  const std::string system = State().config.SystemName.str();
  BulletinWriter out(TextFile("TOPXFER.ANS"));
  const std::array<std::pair<Category, const char*>, 2> parts{
      std::pair{Uploaders, "'s Top Uploaders (in Kbytes)"}, std::pair{Downloaders, "'s Top Downloaders (in Kbytes)"}};
  for (const auto& [category, title] : parts) {
    out.Line(AnsiColour(TopHeadingColour) + system + title);
    out.Line();
    for (int place = 1; place <= TopPlaces; ++place) {
      const TopEntry& entry = top.rankings[category].At(place);
      out.Line(PlaceLine(entry, place) + LongToText(entry.kbytes) + "k in " + LongToText(entry.files) + " files");
    }
    out.Line();
  }
  const TopTotals& t = top.totals;
  out.Line(AnsiColour(TopValueColour) + "Totals" + Separator(" - ") + "U/Ls: " +
           LongToText(static_cast<std::int32_t>(t.uploadKbytes)) + "k" + Separator(" / ") + Text(t.uploads) +
           " files" + Separator(" - ") + "D/Ls: " + LongToText(static_cast<std::int32_t>(t.downloadKbytes)) + "k" +
           Separator(" / ") + Text(t.downloads) + " files");
  out.Commit();
}

void WritePostBulletin(const TopState& top) {
  const std::string system = State().config.SystemName.str();
  BulletinWriter out(TextFile("TOPPOST.ANS"));
  out.Line(AnsiColour(TopHeadingColour) + system + "'s Top Posters");
  out.Line();
  for (int place = 1; place <= TopPlaces; ++place) {
    const TopEntry& entry = top.rankings[Posters].At(place);
    out.Line(PlaceLine(entry, place) + LongToText(entry.value) + " Messages");
  }
  out.Line();
  out.Line(AnsiColour(TopHeadingColour) + system + "'s Top Post to Call Ratios");
  out.Line();
  for (int place = 1; place <= TopPlaces; ++place) {
    const TopEntry& entry = top.rankings[Ratios].At(place);
    out.Line(PlaceLine(entry, place) + LongToText(entry.value) + "%");
  }
  out.Line();
  const TopTotals& t = top.totals;
  // The mean of the accounts' own ratios, not total posts over total calls, rounded down: 100, 50
  // and 25 give 58. Without accounts it is 0 instead of a division by zero.
  const std::uint32_t average = t.accounts == 0 ? 0 : t.ratios / t.accounts;
  out.Line(AnsiColour(TopValueColour) + "Totals" + Separator(" - ") + "Messages Posted: " + Text(t.posts) +
           Separator(" - ") + "Avg. PCR: " + Text(average) + "%");
  out.Commit();
}

}  // namespace

void Top() {
  FunctionWindow window("TOP", StatusWindow);
  UserFile users;
  // Returning here leaves both existing bulletins as they were.
  if (!OpenUserFileOrReport(window, users)) return;
  host::console::KeepRow();   // a brief transcript's line for TOP
  WriteLine("TOP: Creating bulletin");

  window.OpenList({1, 9, 80, 24});   // the four tables and the progress line below them
  SetTextColour(3);
  WriteColouredAt(1, 1, "Top U/L");
  WriteColouredAt(1, TopPlaces + 2, "Top D/L");
  WriteColouredAt(41, 1, "Top Posters");
  WriteColouredAt(41, TopPlaces + 2, "Top PCR");

  TopState top;
  SetCursorVisible(false);
  UserRecord user;
  // Record 0 is never ranked: a Count() of 3 reads records 1 and 2. With no account to rank, the
  // bulletins still appear, showing "Nobody" in every place.
  for (std::int32_t r = 1; r < users.Count(); ++r) {
    users.Read(r, user);
    if (user.Deleted != 0) continue;
    RankAccount(top, user, r);
  }
  users.Close();
  // Each bulletin is committed on its own, so a failure in the second leaves the first already
  // replaced.
  WriteTransferBulletin(top);
  WritePostBulletin(top);

  WriteLine();
  SetCursorVisible(true);
  PauseCountdown(9);
}

}  // namespace dvu
