// The action text: five lines an action, comments skipped, each line checked against its field's limit.
#pragma once

#include <cstddef>
#include <string_view>

#include "actions/torvanic_state.h"

namespace torvanic {

inline constexpr std::size_t ActionNameLimit = 25;
inline constexpr std::size_t ActionTextLimit = 80;
inline constexpr int FieldsPerAction = 5;

// 25 for the name (field 1), 80 for the four texts.
std::size_t FieldLimit(int field);

// An empty line, or one whose first character is ';'. Spaces count: " ;" is a field.
bool IsCommentLine(std::string_view text);

enum class LineOutcome { Comment, FieldStored, ActionComplete, TooLong };

// Takes the line just read (already counted in state.line). A too-long line sets the error flag;
// a fifth field completes the action, which the caller then appends.
LineOutcome TakeLine(CompileState& state, std::string_view text);

}  // namespace torvanic
