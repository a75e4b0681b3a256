// The action text through TORVANIC, appending to an ACTION.DAT of two actions. The old records stay
// as they were, and the file grows by one whole record for each action reported, each field within
// its limit.
// Input: the file.
#include <cstring>
#include <string>
#include <vector>

#include "actions/action_compiler.h"
#include "actions/action_record.h"
#include "actions/torvanic_state.h"
#include "fuzz/fuzz_support.h"
#include "platform/process.h"

namespace {

constexpr std::size_t RecordSize = sizeof(torvanic::ActionRecord);

// Every text of both records is filled, so that a write into the old part of the file shows up in
// the byte comparison after the run.
std::string OldActions() {
  std::string bytes;
  for (const char* name : {"Hug", "Wave"}) {
    torvanic::ActionRecord record{};
    record.ActionName = name;
    for (auto& text : record.ActionText) text = "You do it.";
    bytes += fuzz::RecordBytes(record);
  }
  return bytes;
}

void SetCommandLine() {
  // The strings and the array are static because argv holds bare pointers into them, which must
  // stay valid after this function returns and while RunTorvanic runs.
  static std::string program = "torvanic";
  static std::string file = "ACTIONS.TXT";
  static char* argv[] = {program.data(), file.data(), nullptr};
  host::SetArguments(2, argv);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string old = OldActions();
  fuzz::FreshBoard();
  fuzz::Put("DRAVELON.CFG", fuzz::Bytes(fuzz::BoardConfig()));
  fuzz::Put("ACTIONS.TXT", text);
  fuzz::Put("DATA/ACTION.DAT", old);
  // One process runs many inputs, so the state is reset here; otherwise the action count read
  // below could include an earlier run's actions.
  torvanic::State() = torvanic::ProgramState{};
  SetCommandLine();
  int errorlevel = -1;
  // A run-time failure leaves the lambda before errorlevel is assigned; it is set to 1 here, so
  // the check below reports the failure.
  if (fuzz::RunOnConsole([&] { errorlevel = torvanic::RunTorvanic(); })) errorlevel = 1;
  fuzz::Expect(errorlevel == 0, "TORVANIC did not end with errorlevel 0");
  const std::string after = fuzz::Get("DATA/ACTION.DAT");
  // A file shorter than the old records fails here too, since fewer characters are then compared.
  fuzz::Expect(after.compare(0, old.size(), old) == 0, "the old actions were changed");
  const std::uint32_t actions = torvanic::State().compile.actions;
  // With 3 actions reported, the file must hold 5 whole records: the 2 old ones and 3 new.
  fuzz::Expect(after.size() == old.size() + actions * RecordSize, "ACTION.DAT did not grow by the actions reported");
  fuzz::Expect(fuzz::Get("ACTIONS.TXT") == text, "the action text was changed");
  for (std::size_t at = old.size(); at + RecordSize <= after.size(); at += RecordSize) {
    // Each new record is copied out, as the string's bytes need not be aligned for the record
    // type.
    torvanic::ActionRecord record;
    std::memcpy(&record, after.data() + at, RecordSize);
    fuzz::Expect(record.ActionName.length <= 25, "an action name is longer than 25");
    for (const auto& line : record.ActionText) fuzz::Expect(line.length <= 80, "an action text is longer than 80");
  }
  return 0;
}
