// The field editor: one line of text edited in place in a field of fixed width.
#pragma once

#include <cstdint>
#include <string>

namespace dvu {

// Colours of a field when not being edited and while being edited (0 at program start).
struct FieldColours {
  std::uint8_t normalFg = 0, normalBg = 0, editFg = 0, editBg = 0;
};
FieldColours& FieldEditorColours();

// Edits text in a field of width cells at column, row of the active window; Esc gives the text
// back as it was passed in. At the end of input the editor takes Esc.
void EditField(int column, int row, std::string& text, int width);
void EditFieldHere(std::string& text, int width);
void InputFieldHere(std::string& text, int width);

}  // namespace dvu
