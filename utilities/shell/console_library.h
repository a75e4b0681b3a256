// dvu's console library: the colour-switch writer, text and number helpers, the two waits and
// the screen windows that every function uses. Positions count inside the active window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/decimal_text.h"
#include "common/pipe_codes.h"
#include "platform/text_screen.h"

namespace dvu {

// Colour switches inside texts handed to WriteColoured: 0x02 b sets the background, 0x03 b the
// foreground. Fg(c) and Bg(c) build them.
inline constexpr char BackgroundSwitch = '\x02';
inline constexpr char ForegroundSwitch = '\x03';
inline std::string Fg(std::uint8_t colour) { return {ForegroundSwitch, static_cast<char>(colour)}; }
inline std::string Bg(std::uint8_t colour) { return {BackgroundSwitch, static_cast<char>(colour)}; }

void WriteColoured(std::string_view text);
void WriteColouredAt(int column, int row, std::string_view text);
void WriteLine(std::string_view text = {});       // WriteColoured, then a line end
void SetTextColour(std::uint8_t colour);
void SetColours(std::uint8_t foreground, std::uint8_t background);

using bbs::LongToText;
std::int32_t TextToLong(std::string_view text);
bool IsPipeCodeChar(char c);
using bbs::StripPipeCodes;
int VisibleLength(std::string_view text);   // the length without the pipe codes
std::string PadToWidth(std::string_view text, int width);
std::string TwoDigits(std::string_view text);
std::string TodayText();
std::string DateText(int year, int month, int day);   // MM/DD/YY as TodayText forms it

void SetCursorVisible(bool visible);
void PauseCountdown(int seconds);
void WaitForKey();

// Screen slots 1 to 3: slot 1 holds the user's screen for the run, functions use 2 and 3.
inline constexpr int UserScreenSlot = 1;
inline constexpr int FunctionSlot = 2;
inline constexpr int ListSlot = 3;

// The frame drawn on a window's edge; a framed window writes inside it.
enum class Frame { None = 0, Single = 1, Double = 2, LightShade = 3, MediumShade = 4, DarkShade = 5, Block = 6 };

struct ColourPair {
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
};
inline constexpr ColourPair PlainColours{7, 0};
inline constexpr ColourPair FrameColours{8, 0};   // the grey frame of the functions' windows

// Saves what lies under the area into the slot, clears it in the colours and draws the frame.
void OpenWindow(int slot, host::Rect area, ColourPair colours, Frame frame);
void CloseWindow(int slot);
void DrawFrame(Frame frame, host::Rect area);

}  // namespace dvu
