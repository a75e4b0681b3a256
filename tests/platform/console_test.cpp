#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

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
    options.output = [this](std::string_view bytes) { output_ += bytes; };
    console::Start(options);
  }
  void TearDown() override { console::Stop(); }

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

TEST_F(ConsoleTest, Transcript_ARewrittenProgressLineGivesOneLine) {
  StartConsole(false);
  Line("NAMEFIX: Sorting users...");
  for (int record = 1; record <= 120; ++record) {
    console::GotoXY(1, console::WhereY());
    console::Write("NAMEFIX: Reading User [" + std::to_string(record) + "]");
  }
  console::NewLine();
  EXPECT_EQ(Taken(), "NAMEFIX: Sorting users...\nNAMEFIX: Reading User [120]\n");
}

TEST_F(ConsoleTest, Transcript_LineAsItStandsAfterClearsAndRewritesInside) {
  StartConsole(false);
  for (const char* board : {"   Fido Chat #1", "   Net Ops #2"}) {
    console::GotoXY(1, console::WhereY());
    console::Write(board);
    console::ClearToEndOfLine();
    console::Write("- Message: ");
    const int column = console::WhereX();
    console::Write("(None)");
    for (const char* number : {"5", "6"}) {
      console::GotoXY(column, console::WhereY());
      console::Write(number);
      console::ClearToEndOfLine();
    }
  }
  console::GotoXY(1, console::WhereY());
  console::Write("   Outbound - [4] : Echo ");
  console::ClearToEndOfLine();
  console::NewLine();
  console::Write("abcdef");
  console::GotoXY(1, console::WhereY());
  console::Write("XY");   // no clear: the rest of the old text still stands
  console::NewLine();
  EXPECT_EQ(Taken(), "   Outbound - [4] : Echo\nXYcdef\n");
}

TEST_F(ConsoleTest, Transcript_EmptyLinesFromNewLineStayAndTrailingBlanksGo) {
  StartConsole(false);
  console::NewLine();
  Line("Dravelon Utilities 1.90   ");
  console::NewLine();
  Line("   indented");
  EXPECT_EQ(Taken(), "\nDravelon Utilities 1.90\n\n   indented\n");
}

TEST_F(ConsoleTest, Transcript_LeavesOutFramesClearsAndColoursAndHasNoEscape) {
  StartConsole(false);
  console::SetAttribute(0x1E);
  Line("before");
  console::SetWindow({1, 5, 80, 8});
  console::ClearWindow();
  for (int column = 1; column <= 80; ++column) {
    console::WriteCell(column, 5, Cell{0xC4, 0x08});
    console::WriteCell(column, 8, Cell{0xC4, 0x08});
  }
  console::SetWindow({2, 6, 79, 7});
  console::SetForeground(14);
  console::Write("ONETIME: ");
  console::SetForeground(3);
  console::Write("3");
  console::SetForeground(7);
  console::Write(" users \x10\x1b\xfa");   // CP437 glyphs: a triangle, an arrow, a middle dot
  console::GotoXY(1, 2);                  // the line is left: written
  console::GotoXY(1, 1);                  // a line that shows nothing is not
  console::SetWindow({1, 1, 80, 25});
  console::GotoXY(10, 10);
  console::Write("Pausing [4]");
  console::SetCursorShape(9, 0);
  console::EnterAlternateScreen();
  console::LeaveAlternateScreen();
  console::UiWait(10000);                 // no wait off a terminal
  console::Tone(500, 10000);
  console::Stop();                        // the unfinished line is written at the end
  const std::string text = Taken();
  EXPECT_EQ(text, "before\nONETIME: 3 users \u25ba\u2190\u00b7\n         Pausing [4]\n");
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_EQ(text.find('\a'), std::string::npos);
}

TEST_F(ConsoleTest, Transcript_ALineWrappedAtTheWindowEdgeIsTwoLines) {
  StartConsole(false);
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
  EXPECT_EQ(Taken(), "\x1b[0;37;40mbanner");
}

TEST_F(ConsoleTest, FullScreen_SendsOnlyTheChangedCellsAndPlacesTheCursor) {
  StartConsole(true);
  Line("before");
  console::EnterAlternateScreen();
  const std::string first = Taken();
  EXPECT_EQ(first.rfind("\x1b[?1049h", 0), std::string::npos) << "the line comes first";
  EXPECT_NE(first.find("\x1b[?1049h"), std::string::npos);

  console::WriteCell(10, 5, Cell{'X', 0x1F});
  console::WriteCell(11, 5, Cell{'Y', 0x1F});
  console::WriteCell(40, 5, Cell{'Z', 0x1F});
  console::GotoXY(3, 4);
  EXPECT_EQ(Taken(), "\x1b[5;10H\x1b[0;97;44mXY\x1b[5;40HZ\x1b[4;3H");
  EXPECT_EQ(Taken(), "");                 // nothing changed, nothing sent

  console::WriteCell(40, 5, Cell{'Z', 0x9F});
  console::SetCursorShape(9, 0);
  EXPECT_EQ(Taken(), "\x1b[5;40H\x1b[0;5;97;44mZ\x1b[?25l");

  console::LeaveAlternateScreen();
  console::GotoXY(1, 2);                  // where the line stood when the screen was entered
  console::Write("after");
  EXPECT_EQ(Taken(), "\x1b[0m\x1b[?7h\x1b[?1049l\x1b[0;37;40mafter");
  console::Stop();
  EXPECT_EQ(Taken(), "\x1b[0m\x1b[?25h");
}

TEST_F(ConsoleTest, FullScreen_AfterEnteringDrawsEveryCell) {
  StartConsole(true);
  console::EnterAlternateScreen();
  std::string drawn = Taken();
  int cells = 0;
  for (char c : drawn) cells += c == ' ';
  EXPECT_EQ(cells, 80 * 25);
}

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
  for (const Step& step : {Step{true, 14, 0x0E}, Step{false, 1, 0x1E}, Step{true, 16 + 4, 0x94},
                           Step{false, 9, 0x94}, Step{false, 6, 0xE4}, Step{true, 15, 0x6F}}) {
    if (step.foreground) console::SetForeground(step.colour);
    else console::SetBackground(step.colour);
    EXPECT_EQ(console::Attribute(), step.attribute) << int{step.colour};
  }
}

TEST_F(ConsoleTest, Keys_ScriptedKeysAreWaitingAndEndWithNothing) {
  StartConsole(false, "q\x1b[A\r\n");
  EXPECT_FALSE(console::InputEnded());
  EXPECT_TRUE(console::KeyPressed());
  EXPECT_EQ(console::ReadKey(), (host::Key{'q', 0}));
  EXPECT_EQ(console::ReadKey(), (host::Key{0, host::scan::Up}));
  EXPECT_EQ(console::ReadKey(), (host::Key{13, 0}));
  EXPECT_FALSE(console::KeyPressed());
  EXPECT_TRUE(console::InputEnded());
  EXPECT_EQ(console::ReadKey(), std::nullopt);
  EXPECT_EQ(console::ReadKey(), std::nullopt);
}

TEST_F(ConsoleTest, Waits_OnATerminalShowWhatWasWrittenFirst) {
  StartConsole(true, "x");
  console::Write("Hit a key");
  EXPECT_EQ(console::ReadKey(), (host::Key{'x', 0}));
  EXPECT_NE(output_.find("Hit a key"), std::string::npos);
  console::Write("Pausing [");
  console::UiWait(1);
  EXPECT_NE(output_.find("Pausing ["), std::string::npos);
  console::Tone(500, 1);
  EXPECT_EQ(output_.back(), '\a');
}

}  // namespace
