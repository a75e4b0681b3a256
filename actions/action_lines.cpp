// The action text: five lines an action, comments skipped, each line checked against its field's limit.
#include "actions/action_lines.h"

namespace torvanic {

std::size_t FieldLimit(int field) { return field == 1 ? ActionNameLimit : ActionTextLimit; }

bool IsCommentLine(std::string_view text) { return text.empty() || text.front() == ';'; }

LineOutcome TakeLine(CompileState& state, std::string_view text) {
  if (IsCommentLine(text)) return LineOutcome::Comment;
  if (text.size() > FieldLimit(state.field)) {
    state.error = true;
    return LineOutcome::TooLong;
  }
  if (state.field == 1) {
    state.action.ActionName.assign(text);
  } else {
    state.action.ActionText[static_cast<std::size_t>(state.field - 2)].assign(text);
  }
  if (state.field < FieldsPerAction) {
    ++state.field;
    return LineOutcome::FieldStored;
  }
  state.field = 1;
  state.lastGoodLine = state.line;
  ++state.actions;
  return LineOutcome::ActionComplete;
}

}  // namespace torvanic
