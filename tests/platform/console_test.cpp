/*
 * Drives the console through its calls and checks the bytes it sends out. Without terminal output
 * these form a plain transcript, in which a row is held back until something finishes it; with
 * terminal output they are escape sequences, streamed as a line at first and sent as cell changes
 * once the alternate screen is entered. The console is one shared object, so a test starts it with
 * a callback that collects the bytes, writes, takes what has gathered and stops it again. The
 * renderer's terminal names and colour sequences are checked directly, without a console.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal_renderer.h"

namespace {

namespace console = host::console;
using host::Cell;

// The console with its output caught: a transcript, or terminal bytes.
class ConsoleTest : public ::testing::Test {
 protected:
  void StartConsole(bool terminalOutput, std::string input = "") {
    console::Options options;
    options.terminalOutput = terminalOutput;
    options.input = std::move(input);
    // The callback writes into the fixture, so the console must be stopped before the fixture
    // goes; TearDown sees to that.
    options.output = [this](std::string_view bytes) { output_ += bytes; };
    console::Start(options);
  }
  // Also runs after tests that have stopped the console themselves, so a second Stop must do no
  // harm.
  void TearDown() override { console::Stop(); }

  // Flushes first because changes may still be held back, then empties the buffer, so a call
  // returns just the bytes sent since the one before.
  std::string Taken() {
    console::Flush();
    std::string taken;
    taken.swap(output_);
    return taken;
  }

  std::string output_;
};

void Line(const std::string& text) {
  console::Write(text);
  console::NewLine();
}

// What a window closing does: its cells put back by cell writes, as dvu's CloseWindow does.
void RestoreCells(host::Rect area, const std::vector<Cell>& cells) {
  // Walks the area in the same row-by-row order as SaveCells. The cells must come from the same
  // area, or the index runs out of step with the screen.
  std::size_t next = 0;
  for (int row = area.y1; row <= area.y2; ++row) {
    for (int column = area.x1; column <= area.x2; ++column) console::WriteCell(column, row, cells[next++]);
  }
}

// Cells are read by screen position, not by window position: one case below saves rows 9 to 20
// while the window covers rows 6 and 7.
std::vector<Cell> SaveCells(host::Rect area) {
  std::vector<Cell> cells;
  for (int row = area.y1; row <= area.y2; ++row) {
    for (int column = area.x1; column <= area.x2; ++column) cells.push_back(console::ReadCell(column, row));
  }
  return cells;
}

struct TranscriptCase {
  const char* name;
  // A plain function pointer, so the lambdas below can't capture anything and work on the shared
  // console alone.
  void (*run)();
  const char* expected;
};

const TranscriptCase TranscriptCases[] = {
    {"a counter rewritten in place goes out once, in its last form, when its line ends",
     [] {
       Line("NAMEFIX: Sorting users...");
       for (int record = 1; record <= 120; ++record) {
         // Going back to column 1 does not finish the row. The number never gets shorter, so no
         // old characters are left behind and no clear is needed.
         console::GotoXY(1, console::WhereY());
         console::Write("NAMEFIX: Reading User [" + std::to_string(record) + "]");
       }
       console::NewLine();
     },
     "NAMEFIX: Sorting users...\nNAMEFIX: Reading User [120]\n"},
    {"a row rewritten from column 1 for each board goes out once per finished board",
     [] {
       for (const char* board : {"   Fido Chat #1", "   Net Ops #2"}) {
         console::GotoXY(1, console::WhereY());
         console::Write(board);
         console::ClearToEndOfLine();
         console::Write("- Message: ");
         // The column after the label is kept so that just the number is rewritten. The clear
         // after it matters: 5 over (None) would leave 5None), and 7 over 16 would leave 76.
         const int column = console::WhereX();
         console::Write("(None)");
         for (const char* number : {"5", "16", "7"}) {
           console::GotoXY(column, console::WhereY());
           console::Write(number);
           console::ClearToEndOfLine();
         }
         // Marks the row as done although the cursor stays on it, so the next board's text starts
         // a new transcript line and does not replace this one.
         console::FinishRow();
       }
       console::GotoXY(1, console::WhereY());
       console::Write("   Outbound - [4] : Echo ");
       console::ClearToEndOfLine();
       console::NewLine();
       console::Write("abcdef");
       console::GotoXY(1, console::WhereY());
       console::Write("XY");   // no clear: the rest of the old text still stands
       console::NewLine();
     },
     "   Fido Chat #1- Message: 7\n   Net Ops #2- Message: 7\n   Outbound - [4] : Echo\nXYcdef\n"},
    {"a row rewritten without being finished is only its last form",
     [] {
       for (const char* board : {"   Fido Chat #1", "   Net Ops #2"}) {
         console::GotoXY(1, console::WhereY());
         console::Write(board);
         console::ClearToEndOfLine();
       }
       console::NewLine();
     },
     "   Net Ops #2\n"},
    {"a table redrawn in place goes out once, whole and in screen order, when its window closes",
     [] {
       Line("TOP: Creating bulletin");
       const host::Rect area{1, 9, 80, 16};
       // The area takes in the frame rows 9 and 16 around the window, and has to be saved before
       // anything is drawn over it.
       const std::vector<Cell> under = SaveCells(area);
       console::SetWindow({2, 10, 79, 15});
       console::ClearWindow();
       console::GotoXY(1, 1);
       console::Write("Top U/L");
       // Positions are relative to the window, and so are the transcript's columns: the left text
       // starts in screen column 2 but goes out without a leading blank.
       console::GotoXY(41, 1);
       console::Write("Top Posters");
       // The last pass decides what goes out: with user 30, place 3 shows user 30 + 3 = 33 and
       // poster 30 * 3 = 90.
       for (int user = 1; user <= 30; ++user) {
         for (int place = 1; place <= 3; ++place) {
           console::GotoXY(1, place + 1);
           console::Write(std::to_string(place) + ". user" + std::to_string(user + place));
           console::GotoXY(41, place + 1);
           console::Write(std::to_string(place) + ". poster" + std::to_string(user * place));
         }
         console::GotoXY(1, 6);
         // Clearing a single row to its end does not finish it, so the 29 earlier counters never
         // reach the transcript.
         console::ClearToEndOfLine();
         console::Write("TOP: Reading User [" + std::to_string(user) + "]");
       }
       console::SetWindow({1, 1, 80, 25});
       // Putting the old cells back overwrites the table, and that is what sends it out.
       RestoreCells(area, under);
     },
     "TOP: Creating bulletin\n"
     "Top U/L                                 Top Posters\n"
     "1. user31                               1. poster30\n"
     "2. user32                               2. poster60\n"
     "3. user33                               3. poster90\n"
     "TOP: Reading User [30]\n"},
    {"the last line of a table brings out the table above it first",
     [] {
       // Written out of order on purpose: row 3 comes before row 2, and the line end on row 5 must
       // bring both out from the top down. Row 4 was never written and gives no line.
       console::GotoXY(1, 3);
       console::Write("row three");
       console::GotoXY(1, 2);
       console::Write("row two");
       console::GotoXY(1, 5);
       console::Write("total");
       console::NewLine();
     },
     "row two\nrow three\ntotal\n"},
    {"a header the program moved on from comes before the list in the window below it",
     [] {
       console::SetWindow({2, 6, 79, 7});
       console::Write("DELEMAIL: 3 piece(s) of mail found.");
       // The header has had no line end. It still has to precede the list, whose window holds
       // three rows and scrolls before the fifth line is written.
       console::SetWindow({2, 10, 79, 12});
       for (const char* line : {"* Deleting #1", "* Deleting #2", "* Deleting #3", "* Deleting #4"}) Line(line);
       console::Write("DELEMAIL: Deleted 4 piece(s) of mail.");
       console::ClearWindow();
     },
     "DELEMAIL: 3 piece(s) of mail found.\n* Deleting #1\n* Deleting #2\n* Deleting #3\n* Deleting #4\n"
     "DELEMAIL: Deleted 4 piece(s) of mail.\n"},
    {"windows closed from the inside out still give the rows in the screen's order",
     [] {
       const host::Rect status{1, 5, 80, 8}, list{1, 9, 80, 20};
       const std::vector<Cell> underStatus = SaveCells(status);
       console::SetWindow({2, 6, 79, 7});
       console::Write("DELEMAIL: 5 piece(s) of mail found.");
       // Saved while the status text is on the screen but outside this area, so the two saved
       // blocks don't overlap.
       const std::vector<Cell> underList = SaveCells(list);
       console::SetWindow({2, 10, 79, 19});
       console::Write("Working");
       console::SetWindow({1, 1, 80, 25});
       // The lower rows are restored first, yet the status row above them must come out ahead of
       // Working.
       RestoreCells(list, underList);
       RestoreCells(status, underStatus);
     },
     "DELEMAIL: 5 piece(s) of mail found.\nWorking\n"},
    {"a countdown goes out once, in its last form, when its window is cleared",
     [] {
       console::SetWindow({1, 20, 80, 21});
       console::Write("Pausing [");
       const int column = console::WhereX();
       for (const char* left : {"4]", "3]", "2]", "1]"}) {
         console::GotoXY(column, 1);
         console::Write(left);
       }
       console::ClearWindow();
       // Nothing is left to send by now, so the second clear must not repeat the countdown.
       console::ClearWindow();
     },
     "Pausing [1]\n"},
    {"text put back by a window's restore is not written again",
     [] {
       Line("before the window");
       // Has no line end, so the clear of the window laid over it is what sends it. The restore
       // then writes both old rows back as cells, which must not count as new text.
       console::Write("left standing");
       const host::Rect area{1, 1, 80, 4};
       const std::vector<Cell> under = SaveCells(area);
       console::SetWindow(area);
       console::ClearWindow();
       console::Write("in the window");
       console::SetWindow({1, 1, 80, 25});
       RestoreCells(area, under);
       console::GotoXY(1, 10);
       Line("after");
     },
     "before the window\nleft standing\nin the window\nafter\n"},
    {"empty lines the program ends stay, trailing blanks go",
     [] {
       // A line end on an empty row gives an empty line, unlike a row that the cursor merely jumps
       // over.
       console::NewLine();
       Line("Dravelon Utilities 1.90   ");
       console::NewLine();
       console::NewLine();
       Line("   indented");
     },
     "\nDravelon Utilities 1.90\n\n\n   indented\n"},
};

TEST_F(ConsoleTest, Transcript_EachRowOnceAsItStoodWhenItWasFinished) {
  for (const TranscriptCase& c : TranscriptCases) {
    StartConsole(false);
    c.run();
    // Stopping sends the rows that are still unfinished, so it has to come before the bytes are
    // taken.
    console::Stop();
    EXPECT_EQ(Taken(), c.expected) << c.name;
  }
}

TEST_F(ConsoleTest, Transcript_LeavesOutFramesClearsAndColoursAndHasNoEscape) {
  StartConsole(false);
  console::SetAttribute(0x1E);
  Line("before");
  console::SetWindow({1, 5, 80, 8});
  console::ClearWindow();
  // The frame is drawn with cell writes around the window, and none of it may show up in the text.
  for (int column = 1; column <= 80; ++column) {
    console::WriteCell(column, 5, Cell{0xC4, 0x08});
    console::WriteCell(column, 8, Cell{0xC4, 0x08});
  }
  console::SetWindow({2, 6, 79, 7});
  console::SetForeground(14);
  // Three writes in three colours, on one row, make a single transcript line.
  console::Write("ONETIME: ");
  console::SetForeground(3);
  console::Write("3");
  console::SetForeground(7);
  console::Write(" users \x10\x1b\xfa");   // CP437 glyphs: a triangle, an arrow, a middle dot
  console::GotoXY(1, 2);                  // an empty row that was never written is not a line
  console::SetWindow({1, 1, 80, 25});
  console::GotoXY(10, 10);
  console::Write("Pausing [4]");
  console::SetCursorShape(9, 0);
  console::EnterAlternateScreen();
  console::LeaveAlternateScreen();
  console::UiWait(10000);                 // no wait off a terminal
  console::Tone(500, 10000);
  console::Stop();                        // the unfinished lines are written at the end
  const std::string text = Taken();
  EXPECT_EQ(text, "before\nONETIME: 3 users \u25ba\u2190\u00b7\n         Pausing [4]\n");
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_EQ(text.find('\a'), std::string::npos);
}

TEST_F(ConsoleTest, Transcript_ALineWrappedAtTheWindowEdgeIsTwoLines) {
  StartConsole(false);
  // Ten columns wide, so 13 characters break after the tenth. The window starts at column 31, but
  // the lines carry no indent.
  console::SetWindow({31, 1, 40, 25});
  console::Write("0123456789abc");
  console::NewLine();
  EXPECT_EQ(Taken(), "0123456789\nabc\n");
  // On the window's bottom row the wrap scrolls the window, and the cursor stays on that row.
  console::SetWindow({31, 1, 40, 2});
  console::GotoXY(1, 2);
  console::Write("ABCDEFGHIJklm");
  console::NewLine();
  EXPECT_EQ(Taken(), "ABCDEFGHIJ\nklm\n");
}

// Attribute 0x0E becomes 93 on 40, and the second write repeats no code because the colour is the
// same. Going to column 1 is sent as a carriage return. GotoXY(5, 2) sends a column move alone, as
// the line end has already reached row 2.
TEST_F(ConsoleTest, LineMode_StreamsTextWithColourCodesOnlyWhenTheAttributeChanges) {
  StartConsole(true);
  console::SetAttribute(0x0E);
  console::Write("Hi");
  console::Write(" there");
  console::GotoXY(1, 1);
  console::SetAttribute(0x1F);
  console::Write("Yo\xc4");
  console::ClearToEndOfLine();
  console::NewLine();
  console::SetAttribute(0x8C);
  console::GotoXY(5, 2);
  console::Write("!");
  EXPECT_EQ(Taken(), "\x1b[0;93;40mHi there\r\x1b[0;97;44mYo\u2500\x1b[K\r\n\x1b[5G\x1b[0;5;91;40m!");
  console::Stop();
  EXPECT_EQ(Taken(), "\x1b[0m");
}

TEST_F(ConsoleTest, LineMode_LeavesTheUsersScreenAlone) {
  StartConsole(true);
  console::Write("banner");
  console::ClearWindow();                 // the user's screen is not cleared
  console::WriteCell(1, 1, Cell{'#', 0x4F});
  // Neither the clear nor the cell write sends a byte before the alternate screen is entered.
  EXPECT_EQ(Taken(), "\x1b[0;37;40mbanner");
}

TEST_F(ConsoleTest, FullScreen_SendsOnlyTheChangedCellsAndPlacesTheCursor) {
  StartConsole(true);
  Line("before");
  console::EnterAlternateScreen();
  const std::string first = Taken();
  // The search is tied to position 0, so npos means that the output does not begin with the switch
  // to the alternate screen.
  EXPECT_EQ(first.rfind("\x1b[?1049h", 0), std::string::npos) << "the line comes first";
  EXPECT_NE(first.find("\x1b[?1049h"), std::string::npos);

  console::WriteCell(10, 5, Cell{'X', 0x1F});
  console::WriteCell(11, 5, Cell{'Y', 0x1F});
  console::WriteCell(40, 5, Cell{'Z', 0x1F});
  console::GotoXY(3, 4);
  // X and Y are neighbours and share one cursor move. Z needs its own move but no colour code, as
  // its attribute is the same. The last sequence puts the cursor where GotoXY left it, row before
  // column.
  EXPECT_EQ(Taken(), "\x1b[5;10H\x1b[0;97;44mXY\x1b[5;40HZ\x1b[4;3H");
  EXPECT_EQ(Taken(), "");                 // nothing changed, nothing sent

  // The character is the same, but 0x9F adds the blink bit to 0x1F, and that is enough for the
  // cell to be sent again.
  console::WriteCell(40, 5, Cell{'Z', 0x9F});
  // A start line beyond the end line hides the cursor, so no move to its position follows the
  // cell.
  console::SetCursorShape(9, 0);
  EXPECT_EQ(Taken(), "\x1b[5;40H\x1b[0;5;97;44mZ\x1b[?25l");

  console::LeaveAlternateScreen();
  console::GotoXY(1, 2);                  // where the line stood when the screen was entered
  console::Write("after");
  EXPECT_EQ(Taken(), "\x1b[0m\x1b[?7h\x1b[?1049l\x1b[0;37;40mafter");
  console::Stop();
  // Stopping shows the cursor again, which was still hidden from the shape set above.
  EXPECT_EQ(Taken(), "\x1b[0m\x1b[?25h");
}

TEST_F(ConsoleTest, FullScreen_AfterEnteringDrawsEveryCell) {
  StartConsole(true);
  console::EnterAlternateScreen();
  std::string drawn = Taken();
  int cells = 0;
  // The escape sequences contain no blanks, so the blanks counted are the cells of the empty
  // screen.
  for (char c : drawn) cells += c == ' ';
  EXPECT_EQ(cells, 80 * 25);
}

TEST_F(ConsoleTest, FullScreen_ASmallTerminalShowsANoticeUntilItIsLargeEnough) {
  host::console::TerminalSize size{60, 20};
  console::Options options;
  options.terminalOutput = true;
  options.input = "";
  options.output = [this](std::string_view bytes) { output_ += bytes; };
  // Reads the variable at call time, so changing size below acts as a resize that the next flush
  // notices.
  options.terminalSize = [&size] { return size; };
  console::Start(options);
  Line("before");
  console::EnterAlternateScreen();
  console::WriteCell(10, 5, Cell{'X', 0x1F});
  std::string shown = Taken();
  EXPECT_NE(shown.find("\x1b[1;1HPlease make this terminal at least 80 x 25 (it is 60 x 20)."), std::string::npos);
  // The notice has just a small x, so a capital X could come only from the cell written above.
  EXPECT_EQ(shown.find('X'), std::string::npos) << "the screen stays away while the notice stands";

  // High enough but too narrow. The text up to the x after 80 is 39 characters long, so at 40 the
  // 25 is cut off.
  size = {40, 30};   // cut to the terminal's width, one line
  console::Flush();
  shown = Taken();
  EXPECT_NE(shown.find("HPlease make this terminal at least 80 x"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("80 x 25"), std::string::npos) << shown;

  size = {100, 30};
  console::Flush();
  shown = Taken();
  EXPECT_EQ(shown.find("Please"), std::string::npos);
  EXPECT_NE(shown.find("\x1b[0;97;44mX"), std::string::npos) << "the whole screen comes back";
  // More than one byte for each of the 2000 cells shows that unchanged cells were sent again too,
  // as the notice had covered them.
  EXPECT_GT(shown.size(), 80u * 25u);
  console::WriteCell(11, 5, Cell{'Y', 0x1F});
  // The cursor returns to row 2, column 1, where the line written before the switch left it.
  EXPECT_EQ(Taken(), "\x1b[5;11H\x1b[0;97;44mY\x1b[2;1H");   // and then only what changes
}

TEST(TerminalRenderer, Understands_TheFamiliesThatTakeAnsiSequencesOnly) {
  for (const char* term : {"xterm", "xterm-256color", "screen.xterm-256color", "tmux-256color", "linux", "vt100",
                           "rxvt-unicode-256color", "st-256color", "ansi"}) {
    EXPECT_TRUE(host::TerminalRenderer::Understands(term)) << term;
  }
  // Several of these begin like an accepted name, such as stv52 and xtermish, so matching the
  // first letters alone is not enough.
  for (const char* term : {"", "dumb", "vt52", "stv52", "xtermish", "unknown", "emacs"}) {
    EXPECT_FALSE(host::TerminalRenderer::Understands(term)) << term;
  }
}

// PC colours have blue as 1 and red as 4, SGR the other way round, so 0x01 gives 34. Bit 3 selects
// the bright 90s, bits 4 to 6 the background and bit 7 blinking: 0x8B is blink, bright cyan 96, on
// black 40.
TEST(TerminalRenderer, AttributeSequence_MapsPcColoursToSgr) {
  struct Case {
    std::uint8_t attribute;
    const char* sequence;
  };
  for (const Case& c : {Case{0x07, "\x1b[0;37;40m"}, Case{0x01, "\x1b[0;34;40m"}, Case{0x06, "\x1b[0;33;40m"},
                        Case{0x08, "\x1b[0;90;40m"}, Case{0x1E, "\x1b[0;93;44m"}, Case{0x3C, "\x1b[0;91;46m"},
                        Case{0x70, "\x1b[0;30;47m"}, Case{0x8B, "\x1b[0;5;96;40m"}, Case{0xF5, "\x1b[0;5;35;47m"}}) {
    EXPECT_EQ(host::TerminalRenderer::AttributeSequence(c.attribute), c.sequence) << int{c.attribute};
  }
}

TEST_F(ConsoleTest, Colours_ForegroundAbove15BlinksAndBackgroundTakesThreeBits) {
  StartConsole(false);
  struct Step {
    bool foreground;
    std::uint8_t colour;
    std::uint8_t attribute;
  };
  console::SetAttribute(0x07);
  // The steps build on each other. Colour 20 is 16 + 4, which sets the blink bit over background
  // 1: 0x80 + 0x10 + 4 = 0x94. Background 9 is cut to 1 and changes nothing, background 6 keeps
  // the blink bit, and foreground 15 clears it, leaving 0x6F.
  for (const Step& step : {Step{true, 14, 0x0E}, Step{false, 1, 0x1E}, Step{true, 16 + 4, 0x94},
                           Step{false, 9, 0x94}, Step{false, 6, 0xE4}, Step{true, 15, 0x6F}}) {
    if (step.foreground) console::SetForeground(step.colour);
    else console::SetBackground(step.colour);
    EXPECT_EQ(console::Attribute(), step.attribute) << int{step.colour};
  }
}

TEST_F(ConsoleTest, Keys_ScriptedKeysAreWaitingAndEndWithNothing) {
  // Seven characters but four keys at most would be wrong here: the escape sequence is one Up key
  // and CR LF together one Enter, so three reads empty the script.
  StartConsole(false, "q\x1b[A\r\n");
  EXPECT_FALSE(console::InputEnded());
  EXPECT_TRUE(console::KeyPressed());
  EXPECT_EQ(console::ReadKey(), (host::Key{'q', 0}));
  EXPECT_EQ(console::ReadKey(), (host::Key{0, host::scan::Up}));
  EXPECT_EQ(console::ReadKey(), (host::Key{13, 0}));
  EXPECT_FALSE(console::KeyPressed());
  EXPECT_TRUE(console::InputEnded());
  EXPECT_EQ(console::ReadKey(), std::nullopt);
  // Reading past the end gives nothing again and does not block.
  EXPECT_EQ(console::ReadKey(), std::nullopt);
}

TEST_F(ConsoleTest, Waits_OnATerminalShowWhatWasWrittenFirst) {
  StartConsole(true, "x");
  console::Write("Hit a key");
  EXPECT_EQ(console::ReadKey(), (host::Key{'x', 0}));
  // Looks at the buffer directly, because Taken would flush and hide a missing flush in ReadKey
  // itself. The check after UiWait works the same way.
  EXPECT_NE(output_.find("Hit a key"), std::string::npos);
  console::Write("Pausing [");
  console::UiWait(1);
  EXPECT_NE(output_.find("Pausing ["), std::string::npos);
  console::Tone(500, 1);
  EXPECT_EQ(output_.back(), '\a');
}

}  // namespace
