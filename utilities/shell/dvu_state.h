// dvu's program-wide state, kept in this one place.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/system_config.h"
#include "platform/file.h"
#include "platform/text_screen.h"
#include "utilities/shell/field_editor.h"

namespace dvu {

// The version from the build ("1.90"), as the banner and the bulletins show it.
inline constexpr const char* ProgramVersion = DRAVELON_VERSION;

// The banner line: name, version, a space, the CP437 middle dot and the credit text.
inline constexpr const char* BannerLine =
    "Dravelon Utilities " DRAVELON_VERSION " \xFA Housekeeping for the board, native on Linux";

// What OpenWindow saved from under a window, for CloseWindow to put back.
struct SavedWindow {
  std::vector<host::Cell> cells;   // row after row, left to right
  int x1 = 1, y1 = 1, x2 = 80, y2 = 25;
};

struct ProgramState {
  bbs::SystemConfig config{};              // loaded at start, never written
  // Every record file is opened read/write, deny none (0x42 on DOS 3 and later).
  host::OpenMode openMode = host::OpenMode::FromDosByte(0x42);
  std::string fsortSelection = "na";       // FsortSelection, capacity 20
  int menuSelection = 1;                   // highlighted menu line, 1 to 10, kept across redraws
  bool alternateScreen = false;            // the user's screen is saved in slot 1 on a terminal
  std::array<SavedWindow, 3> windowSlots;  // slots 1 to 3 of OpenWindow and CloseWindow
  FieldColours fieldColours;               // the field editor's colours
};

ProgramState& State();

// Directory strings of the configuration record, with file names appended directly.
inline std::string DataFile(const char* name) { return State().config.DataPath.str() + name; }
inline std::string TextFile(const char* name) { return State().config.TextPath.str() + name; }

}  // namespace dvu
