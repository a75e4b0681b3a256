// dvu's console library: the colour-switch writer, text and number helpers, the two waits and
// the screen windows. Everything reaches the screen through host::console.
#include "utilities/shell/console_library.h"

#include <array>
#include <limits>

#include "platform/ascii_case.h"
#include "platform/console.h"
#include "platform/process.h"
#include "utilities/shell/dvu_state.h"

namespace dvu {

namespace console = host::console;

// Puts text, prompts and framed windows on the screen through host::console. Texts carry their
// colours inside them, and WriteColoured is the one place that splits them into runs and colour
// changes; WriteLine, WriteColouredAt and the countdown go through it. OpenWindow and CloseWindow
// work as a pair on a numbered slot in the program state: the first saves the cells under an area,
// the second puts them back. DrawFrame also leaves the active window set, so it has to come last
// when a window is opened.
void WriteColoured(std::string_view text) {
  bool backgroundPending = false;
  bool foregroundPending = false;
  std::string run;   // characters in the current colours, written together
  auto flush = [&run] {
    if (run.empty()) return;
    console::Write(run);
    run.clear();
  };
  for (char c : text) {
    auto byte = static_cast<std::uint8_t>(c);
    // Tested before the switches, so the byte after a switch is a colour even when it equals a
    // switch: Fg(3) is 0x03 0x03 and selects colour 3. A switch at the very end of the text has no
    // colour and is dropped.
    if (backgroundPending || foregroundPending) {
      // The characters gathered so far belong to the old colours and must be written before the
      // change.
      flush();
      if (backgroundPending) console::SetBackground(byte);
      else console::SetForeground(byte);
      backgroundPending = foregroundPending = false;
      continue;
    }
    if (c == BackgroundSwitch) {
      backgroundPending = true;
      continue;
    }
    if (c == ForegroundSwitch) {
      foregroundPending = true;
      continue;
    }
    run.push_back(c);
  }
  flush();
}

void WriteColouredAt(int column, int row, std::string_view text) {
  console::GotoXY(column, row);
  WriteColoured(text);
}

void WriteLine(std::string_view text) {
  WriteColoured(text);
  console::NewLine();
}

void SetTextColour(std::uint8_t colour) { console::SetForeground(colour); }

void SetColours(std::uint8_t foreground, std::uint8_t background) {
  console::SetForeground(foreground);
  console::SetBackground(background);
}

// The leading signed decimal number; numbers beyond 32 bits stop at the nearest limit.
std::int32_t TextToLong(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  std::int64_t value = 0;
  // One more than the largest 32-bit value, 2147483648, so that "-2147483648" keeps its full size
  // until the sign is applied.
  constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping at each digit keeps value * 10 far inside 64 bits, however many digits follow.
    if (value > limit) value = limit;
  }
  if (negative) value = -value;
  // Only a positive number can still be one too large here: "2147483648" becomes 2147483647.
  if (value > std::numeric_limits<std::int32_t>::max()) value = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

bool IsPipeCodeChar(char c) { return bbs::IsPipeCode(static_cast<std::uint8_t>(c)); }

int VisibleLength(std::string_view text) {
  return static_cast<int>(text.size()) - 2 * static_cast<int>(bbs::PipeCodeCount(text));
}

// The width counts visible characters, so the result may hold more bytes than that: "|kab" at
// width 4 gets two spaces and is six bytes long. Cutting takes bytes from the end; a width below
// zero empties the text and stops there.
std::string PadToWidth(std::string_view text, int width) {
  std::string padded(text);
  while (VisibleLength(padded) < width) padded.push_back(' ');
  while (VisibleLength(padded) > width && !padded.empty()) padded.pop_back();
  return padded;
}

// Keeps the last two characters of a longer text and puts a zero before a single one, so "5" gives
// "05" and "100" gives "00". An empty text stays empty.
std::string TwoDigits(std::string_view text) {
  if (text.size() > 2) return std::string(text.substr(text.size() - 2));
  if (text.size() == 1) return "0" + std::string(text);
  return std::string(text);
}

std::string TodayText() {
  const host::DosDate today = host::Today();
  return DateText(today.year, today.month, today.day);
}

// The year number is the year less 1900, cut to three characters: the year 2000 ends in 00.
std::string DateText(int year, int month, int day) {
  // For 1999 this is "99", for 2024 it is "124", which TwoDigits then shortens to "24".
  const std::string yearNumber = LongToText(year - 1900).substr(0, 3);
  return TwoDigits(LongToText(month)) + "/" + TwoDigits(LongToText(day)) + "/" + TwoDigits(yearNumber);
}

void SetCursorVisible(bool visible) {
  if (visible) console::SetCursorShape(7, 8);
  else console::SetCursorShape(9, 0);
}

static void DiscardWaitingKeys() {
  while (console::KeyPressed()) {
    // An empty read is the end of input; returning here ends the loop even if KeyPressed goes on
    // reporting input.
    if (!console::ReadKey()) return;
  }
}

// Off a terminal nobody reads the countdown: it shows its first number and leaves the keys of a
// script alone.
void PauseCountdown(int seconds) {
  console::Write("Pausing [");
  // Taken after the opening text, so each number is written at the same place.
  const int column = console::WhereX();
  const bool person = console::OutputIsTerminal();
  while (seconds > 0 && !(person && console::KeyPressed())) {
    console::GotoXY(column, console::WhereY());
    WriteColoured(Fg(3) + LongToText(seconds) + Fg(7) + "]");
    // Leaves before both the wait and the discarding of keys.
    if (!person) return;
    console::UiWait(1000);
    --seconds;
  }
  // A key that cut the countdown short has only been detected, not read; it is removed here so
  // that the next reader does not get it.
  DiscardWaitingKeys();
}

// On a terminal the keys typed ahead go with the one that ends the wait; a script gives one key.
void WaitForKey() {
  const int column = console::WhereX();
  const int row = console::WhereY();
  console::Write("Hit a key to continue.");
  if (console::ReadKey() && console::OutputIsTerminal()) DiscardWaitingKeys();
  console::GotoXY(column, row);
  // As many spaces as the prompt has characters, 22, so the line is blank again and the cursor
  // returns to where it stood.
  console::Write(std::string(22, ' '));
  console::GotoXY(column, row);
}

namespace {

SavedWindow* Slot(int slot) {
  std::array<SavedWindow, 3>& slots = State().windowSlots;
  // Slots count from 1 and the array from 0. For other numbers the null result lets OpenWindow
  // work without saving and CloseWindow without restoring.
  if (slot < 1 || slot > static_cast<int>(slots.size())) return nullptr;
  return &slots[static_cast<std::size_t>(slot - 1)];
}

struct FrameCharacters {
  std::uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

FrameCharacters FrameOf(Frame frame) {
  switch (frame) {
    case Frame::Single: return {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
    case Frame::Double: return {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
    case Frame::LightShade: return {0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0};
    case Frame::MediumShade: return {0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1};
    case Frame::DarkShade: return {0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2};
    case Frame::Block: return {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB};
    case Frame::None: break;
  }
  // Without a frame the edge is drawn in spaces.
  return {' ', ' ', ' ', ' ', ' ', ' '};
}

constexpr host::Rect WholeScreen{1, 1, host::TextScreen::Columns, host::TextScreen::Rows};

}  // namespace

void OpenWindow(int slot, host::Rect area, ColourPair colours, Frame frame) {
  if (SavedWindow* saved = Slot(slot)) {
    saved->x1 = area.x1;
    saved->y1 = area.y1;
    saved->x2 = area.x2;
    saved->y2 = area.y2;
    // Opening a slot again discards what it held, so two windows open at once need different
    // slots.
    saved->cells.clear();
    for (int row = area.y1; row <= area.y2; ++row) {
      for (int column = area.x1; column <= area.x2; ++column) saved->cells.push_back(console::ReadCell(column, row));
    }
  }
  // The order matters: the cells are already saved, the window limits the clearing to the area,
  // and the colours set next are the ones ClearWindow and DrawFrame use.
  console::SetWindow(area);
  SetColours(colours.foreground, colours.background);
  console::ClearWindow();
  DrawFrame(frame, area);
}

void CloseWindow(int slot) {
  const host::TextScreen& screen = console::Screen();
  // Read before the window changes and set again afterwards, so the cursor is placed by the
  // coordinates it had.
  const int cursorColumn = screen.CursorColumn();
  const int cursorRow = screen.CursorRow();
  console::SetWindow(WholeScreen);
  console::GotoXY(cursorColumn, cursorRow);
  SetColours(7, 0);
  const SavedWindow* saved = Slot(slot);
  if (!saved) return;
  std::size_t next = 0;
  for (int row = saved->y1; row <= saved->y2; ++row) {
    // The check on next covers a slot that was never opened: its default area is the full screen,
    // but it holds no cells, so nothing is written.
    for (int column = saved->x1; column <= saved->x2 && next < saved->cells.size(); ++column) {
      console::WriteCell(column, row, saved->cells[next++]);
    }
  }
}

void DrawFrame(Frame frameType, host::Rect area) {
  const auto [x1, y1, x2, y2] = area;
  console::SetWindow(WholeScreen);
  const FrameCharacters frame = FrameOf(frameType);
  const std::uint8_t attribute = console::Attribute();
  auto put = [attribute](int column, int row, std::uint8_t character) {
    console::WriteCell(column, row, host::Cell{character, attribute});
  };
  for (int column = x1 + 1; column <= x2 - 1; ++column) {
    put(column, y1, frame.horizontal);
    put(column, y2, frame.horizontal);
  }
  for (int row = y1 + 1; row <= y2 - 1; ++row) {
    put(x1, row, frame.vertical);
    put(x2, row, frame.vertical);
  }
  put(x1, y1, frame.topLeft);
  put(x2, y1, frame.topRight);
  put(x1, y2, frame.bottomLeft);
  put(x2, y2, frame.bottomRight);
  // A framed area of columns 10 to 30 and rows 5 to 12 leaves 11 to 29 and 6 to 11 for text. It
  // must be at least three cells wide and high to leave any room inside.
  if (frameType != Frame::None) console::SetWindow({x1 + 1, y1 + 1, x2 - 1, y2 - 1});
  else console::SetWindow(area);
}

}  // namespace dvu
