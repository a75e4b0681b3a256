// The windows a housekeeping function runs in, and its reports at the start and the end.
#include "utilities/shell/function_window.h"

#include <string>

#include "platform/console.h"
#include "platform/failure_report.h"
#include "utilities/shell/console_library.h"

namespace dvu {

// Ties a housekeeping function's windows to the lifetime of one object: the constructor opens the
// function's window, OpenList can add the list window, and the destructor closes what was opened.
// The reports write a line led by the keyword and then hold the screen with a countdown. The
// keyword is kept as a view, so its characters must outlive the object.
FunctionWindow::FunctionWindow(std::string_view keyword, host::Rect area, std::uint8_t textColour)
    : keyword_(keyword) {
  OpenWindow(FunctionSlot, area, FrameColours, Frame::Single);
  SetTextColour(textColour);
}

FunctionWindow::~FunctionWindow() {
  if (listOpen_) CloseWindow(ListSlot);
  CloseWindow(FunctionSlot);
}

void FunctionWindow::OpenList(host::Rect area) {
  OpenWindow(ListSlot, area, FrameColours, Frame::Single);
  SetTextColour(7);
  // Set only once the window stands, so that a failure inside OpenWindow leaves the destructor
  // nothing to close in ListSlot.
  listOpen_ = true;
}

void FunctionWindow::ReportAndPause(std::string_view text) {
  WriteLine(std::string(keyword_) + ": " + std::string(text));
  PauseCountdown(5);
}

void FunctionWindow::ReportOpenError(std::string_view fileName, std::string_view dosPath, host::DosError error) {
  WriteLine(std::string(keyword_) + ": Error opening " + std::string(fileName));
  host::ReportOpenFailure(dosPath, error);
  PauseCountdown(5);
}

void FunctionWindow::Summary(std::string_view text) {
  host::console::KeepRow();   // a brief transcript's line for the function
  WriteLine(std::string(keyword_) + ": " + std::string(text));
  PauseCountdown(4);
}

}  // namespace dvu
