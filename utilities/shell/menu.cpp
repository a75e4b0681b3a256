// dvu's full-screen menu: the title box, the ten lines with their highlighted and faded forms,
// the bottom rule, and the keys that move, choose and leave.
#include "utilities/shell/menu.h"

#include <array>
#include <optional>
#include <string_view>

#include "platform/ascii_case.h"
#include "platform/console.h"
#include "utilities/shell/command_line.h"
#include "utilities/shell/console_library.h"
#include "utilities/shell/dvu_state.h"

namespace dvu {

namespace {

// Runs the menu until the user quits, unless a command line was given and dealt with first. Each
// round draws the ten lines from the selection held in State(), waits for one key, turns it into a
// choice, and then runs that function, draws again or returns. Nothing here resets the selection
// after a function has run.
constexpr int MenuTopRow = 8;
constexpr int MenuColumn = 27;
// Also the number of the last menu line, which has no entry in MenuItems; MenuLine must branch on
// it before it indexes the array.
constexpr int QuitChoice = 10;

// "deletor" is the board's own spelling, kept word for word.
constexpr std::array<std::string_view, 9> MenuItems{
    "File base sorter",    "Oneliner editor",     "One time caller deletor",
    "Deleted user purger", "User index rebuilder", "Orphan mail deletor",
    "Birthday bulletin",   "Top user bulletin",   "Command line parameters",
};

std::string Repeat(char c, std::size_t count) { return std::string(count, c); }

constexpr char Horizontal = '\xC4';
constexpr char Dot = '\xFA';

// The pieces add up to 4 + 6 + 7 + 7 + 5 = 29 cells, the width of each row of the title box.
std::string BottomRule() {
  return Fg(8) + Repeat(Horizontal, 4) + Fg(7) + Repeat(Horizontal, 6) + Fg(15) + Repeat(Horizontal, 7) + Fg(7) +
         Repeat(Horizontal, 7) + Fg(8) + Repeat(Horizontal, 5);
}

// The key table: Up and Down move the selection, Enter takes it, Q and Ctrl+J leave, the codes
// 1 to 9 run their function at once.
int ChoiceForKey(const host::Key& key) {
  int& selection = State().menuSelection;
  if (key.Extended()) {
    if (key.scan == host::scan::Up) selection = selection == 1 ? 10 : selection - 1;
    if (key.scan == host::scan::Down) selection = selection == 10 ? 1 : selection + 1;
    // 0 stands for no choice: RunMenu only draws the lines again, which is what makes a moved
    // highlight visible.
    return 0;
  }
  const char upper = host::UpperAsciiText(std::string(1, static_cast<char>(key.code)))[0];
  if (key.code == 13) return selection;
  if (upper == 'Q') return QuitChoice;
  // Code 10 needs no case of its own because it equals QuitChoice. Enter has code 13, outside this
  // range, and is handled above.
  if (key.code >= 1 && key.code <= 10) return key.code;
  return 0;
}

}  // namespace

std::string MenuLine(int line, Highlight highlight) {
  const bool on = highlight == Highlight::On;
  if (line == QuitChoice) {
    if (on) return Bg(0) + Fg(15) + "Q. " + Bg(7) + Fg(0) + PadToWidth(" Quit", 25) + Bg(0);
    return Bg(0) + Fg(15) + "Q.  " + PadToWidth("Quit", 25);
  }
  const std::string_view item = MenuItems[static_cast<std::size_t>(line - 1)];
  if (on) return Bg(0) + Fg(15) + "   " + Bg(7) + Fg(0) + " " + PadToWidth(item, 25) + Bg(0);
  // The text fades in three steps, cut at characters 5 and 14: "File base sorter" becomes "File "
  // in 15, "base sort" in 7 and "er" in 8.
  std::string faded(item.substr(0, 5));
  if (item.size() > 5) faded += Fg(7) + std::string(item.substr(5, 9));
  if (item.size() > 14) faded += Fg(8) + std::string(item.substr(14));
  return Bg(0) + Fg(15) + "    " + PadToWidth(faded, 29);
}

void DrawMenuTitle() {
  SetColours(7, 0);
  host::console::ClearWindow();
  WriteColouredAt(MenuColumn, MenuTopRow - 3,
                  Fg(15) + "\xDA" + Repeat(Horizontal, 4) + Fg(7) + Repeat(Horizontal, 7) + Fg(8) +
                      Repeat(Horizontal, 3) + "  " + Horizontal + "  " + Dot + "   " + Dot + " " +
                      Repeat(Horizontal, 2) + "\xBF");
  WriteColouredAt(MenuColumn, MenuTopRow - 2,
                  Fg(7) + "\xB3" + "    Dravelon  Utilities    " + Fg(7) + "\xB3");
  WriteColouredAt(MenuColumn, MenuTopRow - 1,
                  Fg(8) + "\xC0" + Repeat(Horizontal, 2) + " " + Dot + "   " + Dot + "  " + Horizontal + "  " +
                      Repeat(Horizontal, 3) + Fg(7) + Repeat(Horizontal, 6) + Fg(15) + Repeat(Horizontal, 5) +
                      "\xD9");
}

void RunMenu() {
  // When ParseCommandLine answers false, the run goes on into the menu.
  if (CommandLineGiven() && ParseCommandLine()) return;
  DrawMenuTitle();
  for (;;) {
    SetCursorVisible(false);
    for (int line = 1; line <= 10; ++line) {
      const Highlight highlight = line == State().menuSelection ? Highlight::On : Highlight::Off;
      WriteColouredAt(MenuColumn, MenuTopRow + line, MenuLine(line, highlight));
    }
    WriteColouredAt(MenuColumn, MenuTopRow + 11, BottomRule());
    const std::optional<host::Key> key = host::console::ReadKey();
    const int choice = key ? ChoiceForKey(*key) : QuitChoice;   // the end of input quits
    SetCursorVisible(true);
    if (choice >= 1 && choice <= 9) {
      SetColours(7, 0);
      RunFunction(choice);
      SetColours(7, 0);
      // The loop repaints only the lines and the rule, so the title box has to be drawn again
      // after a function has used the screen.
      DrawMenuTitle();
    }
    if (choice == QuitChoice) return;
  }
}

}  // namespace dvu
