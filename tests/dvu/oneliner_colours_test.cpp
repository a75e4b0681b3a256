// Oneliners shown in colour: pipe codes select the foreground on the screen and are not shown.
#include "utilities/oneliners/pipe_colours.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "utilities/shell/console_library.h"

namespace dvu {
namespace {

namespace console = host::console;

class ScreenConsole {
 public:
  ScreenConsole() {
    console::Options options;
    options.output = [](std::string_view) {};
    options.input = std::string();
    console::Start(options);
    SetColours(7, 0);
    console::ClearWindow();
  }
  ~ScreenConsole() { console::Stop(); }
};

// The characters and foregrounds of the first cells of row 1.
struct Shown {
  std::string text;
  std::vector<int> colours;
};
Shown ShownOnRow1(std::size_t cells) {
  Shown shown;
  for (int column = 1; column <= static_cast<int>(cells); ++column) {
    host::Cell cell = console::Screen().At(column, 1);
    shown.text.push_back(static_cast<char>(cell.character));
    shown.colours.push_back(cell.attribute & 0x8F);   // foreground and blink
  }
  return shown;
}

TEST(PipeColours, CodesSelectTheForegroundAndAreNotShown) {
  struct Case {
    std::string text;
    std::string shown;
    std::vector<int> colours;
  };
  const Case cases[] = {
      {"|BOne |wtwo", "One two", {9, 9, 9, 9, 7, 7, 7}},
      {"|%a|", "a", {7}},                                   // no colour for %, "|" at the end dropped
      {"|kx|Wy|0z", "xyz", {0, 15, 15}},
      {"|6a|8b", "ab", {0x80, 0x8F}},                       // 112 and 143 blink
      {std::string("|\x00q|\x01r", 6), "qr", {15, 7}},       // bytes 0 to 9 use the numbered table
      {"a||b", "ab", {7, 7}},                               // the second "|" is taken as a code
      {"|Yy\x03z", "y\x03z", {14, 14, 14}},                 // colour switch bytes are plain glyphs here
  };
  for (const Case& c : cases) {
    ScreenConsole screen;
    WritePipeCoded(c.text);
    Shown shown = ShownOnRow1(c.shown.size());
    EXPECT_EQ(shown.text, c.shown) << c.text;
    EXPECT_EQ(shown.colours, c.colours) << c.text;
  }
}

}  // namespace
}  // namespace dvu
