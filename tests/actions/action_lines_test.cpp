// The action text rules: field limits, comment lines, and how five fields become a record.
#include "actions/action_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace torvanic {
namespace {

// Feeds lines to TakeLine and checks both the outcome it returns and the CompileState it leaves
// behind. The limit and comment tests use a fresh state for each case, while the last test carries
// one state through a whole action and into the next, because reused record bytes show only there.
// That test also reads the record as raw bytes, which pins its layout.
struct LimitCase {
  int field;
  std::size_t length;
  LineOutcome expected;
};

TEST(TakeLine, AcceptsEachFieldUpToItsLimitAndNoFurther) {
  // Field 1 holds 25 characters and refuses 26. A valid field 5 answers ActionComplete instead of
  // FieldStored, since it closes the action.
  const LimitCase cases[] = {
      {1, 25, LineOutcome::FieldStored}, {1, 26, LineOutcome::TooLong},
      {2, 80, LineOutcome::FieldStored}, {2, 81, LineOutcome::TooLong},
      {4, 80, LineOutcome::FieldStored}, {5, 80, LineOutcome::ActionComplete},
      {5, 81, LineOutcome::TooLong},     {3, 255, LineOutcome::TooLong},
  };
  for (const LimitCase& c : cases) {
    CompileState state;
    state.field = c.field;
    state.line = 9;
    LineOutcome outcome = TakeLine(state, std::string(c.length, 'x'));
    EXPECT_EQ(outcome, c.expected) << "field " << c.field << " length " << c.length;
    EXPECT_EQ(state.error, c.expected == LineOutcome::TooLong);
    // A refused line is not stored and does not move on to the next field.
    if (c.expected == LineOutcome::TooLong) {
      EXPECT_EQ(state.field, c.field);
    }
  }
}

TEST(TakeLine, OnlyEmptyLinesAndLinesStartingWithSemicolonAreComments) {
  const struct {
    const char* text;
    bool comment;
  } cases[] = {{"", true}, {";", true}, {"; a note", true}, {" ;not a note", false},
               {"   ", false}, {"a;b", false}, {"\t", false}};
  for (const auto& c : cases) {
    CompileState state;
    LineOutcome outcome = TakeLine(state, c.text);
    EXPECT_EQ(outcome == LineOutcome::Comment, c.comment) << '"' << c.text << '"';
    // A fresh state waits for field 1, and a stored line moves it to 2. Lines of only spaces or a
    // tab therefore count as field text.
    EXPECT_EQ(state.field, c.comment ? 1 : 2) << '"' << c.text << '"';
  }
}

TEST(TakeLine, FiveFieldsMakeOneRecordAndTheNextActionReusesItsBytes) {
  CompileState state;
  const char* first[] = {"Hug", "You hug %s.", "%s hugs you warmly and for a long time.", "A", "B"};
  for (const char* text : first) {
    ++state.line;
    LineOutcome outcome = TakeLine(state, text);
    // Compares pointers, not characters, to pick out the last line.
    EXPECT_EQ(outcome, text == first[4] ? LineOutcome::ActionComplete : LineOutcome::FieldStored);
  }
  EXPECT_EQ(state.actions, 1u);
  EXPECT_EQ(state.lastGoodLine, 5u);
  EXPECT_EQ(state.field, 1);

  unsigned char bytes[sizeof(ActionRecord)];
  std::memcpy(bytes, &state.action, sizeof bytes);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 1), 3), "Hug");
  EXPECT_EQ(bytes[4], 0);
  // Each field is a length byte followed by its full capacity: 1 + 25 puts the second at 26, then
  // steps of 81 give 107, 188 and 269.
  EXPECT_EQ(bytes[107], 39);
  EXPECT_EQ(bytes[188], 1);
  EXPECT_EQ(bytes[189], 'A');
  EXPECT_EQ(bytes[269], 1);
  EXPECT_EQ(bytes[270], 'B');

  // The second action's shorter texts leave the tails of the first one's behind their lengths.
  ++state.line;
  EXPECT_EQ(TakeLine(state, "Pat"), LineOutcome::FieldStored);
  ++state.line;
  EXPECT_EQ(TakeLine(state, "Hi"), LineOutcome::FieldStored);
  std::memcpy(bytes, &state.action, sizeof bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "\x03Pat");
  // "Hi" replaces only the "Yo" of "You hug %s.", so nine old characters follow the new length and
  // text.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 26), 12), "\x02Hiu hug %s.");
  EXPECT_EQ(state.actions, 1u);
  EXPECT_EQ(state.lastGoodLine, 5u);
}

}  // namespace
}  // namespace torvanic
