// HI-WATER.MRK: the number up to which a stored message directory's messages are known to the board.
#include "echomail/high_water.h"

#include <string>

#include "echomail/echo_records.h"
#include "echomail/echo_state.h"
#include "platform/failure.h"

namespace echo {

std::int16_t ReadHighWater(const char* fileName) {
  ProgramState& state = State();
  if (state.settings.IgnoreHiWater) return 1;
  SetOpenMode(0, 2);
  auto opened = host::RecordFile::Open(state.board.MsgDirectory.str() + fileName, state.openMode,
                                       sizeof(HighWaterRecord));
  // Only a mark that is not there counts as 1: one that is there but cannot be had would have
  // every message from 2.MSG up tossed again, and then be overwritten.
  if (!opened.ok()) {
    if (opened.error() == host::dos::FileNotFound || opened.error() == host::dos::PathNotFound) return 1;
    host::Fail(opened.error());
  }
  host::RecordFile file = std::move(opened).value();
  HighWaterRecord record;
  host::Check(file.Read(0, record));
  host::Check(file.Close());
  return record.HighWater.get();
}

void WriteHighWater(std::int16_t value, const char* fileName) {
  const std::string markText = std::string("D_Echo ") + ProgramVersion + " : Scan Mark, Ignore.  ";
  HighWaterRecord record;
  record.MarkText.assign(markText);
  record.HighWater = value;
  auto file = host::Check(host::ReplacementFile::Begin(State().board.MsgDirectory.str() + fileName));
  host::Check(file.Write(&record, sizeof(record)));
  host::Check(file.Commit());
}

}  // namespace echo
