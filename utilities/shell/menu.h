// dvu's full-screen menu: a title box and ten lines moved through with the cursor keys.
#pragma once

#include <string>

namespace dvu {

// Command line or menu; returns when the program is to end.
void RunMenu();
// Clears the window and draws the title box.
void DrawMenuTitle();
// Line 1 to 10 as WriteColoured text, highlighted or not.
enum class Highlight { Off, On };
std::string MenuLine(int line, Highlight highlight);

}  // namespace dvu
