// The windows a housekeeping function runs in: opened at its start, closed on every way out.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/result.h"
#include "platform/text_screen.h"

namespace dvu {

// Where the functions draw: the status window of most functions above their list window, and
// the window of the functions that read the user file.
inline constexpr host::Rect StatusWindow{1, 5, 80, 8};
inline constexpr host::Rect ListWindow{1, 9, 80, 20};
inline constexpr host::Rect UserFileWindow{1, 10, 80, 14};

// Window 2 with the grey frame, its text in the function's colour (7 unless given); the list
// window (3) when opened. Both are closed when the object goes, list first, also when the
// function ends early or a run-time failure passes through. Reports start with the keyword.
class FunctionWindow {
 public:
  FunctionWindow(std::string_view keyword, host::Rect area, std::uint8_t textColour = 7);
  ~FunctionWindow();
  FunctionWindow(const FunctionWindow&) = delete;
  FunctionWindow& operator=(const FunctionWindow&) = delete;

  void OpenList(host::Rect area);   // window 3 in colour 7

  // "KEYWORD: text" and the five-second countdown: what a function shows when it cannot start.
  void ReportAndPause(std::string_view text);
  // "KEYWORD: Error opening FILE", the report of the open that failed on standard error, and the
  // countdown.
  void ReportOpenError(std::string_view fileName, std::string_view dosPath, host::DosError error);
  // "KEYWORD: text" and the four-second countdown that ends a function's run.
  void Summary(std::string_view text);

 private:
  std::string_view keyword_;
  bool listOpen_ = false;
};

}  // namespace dvu
