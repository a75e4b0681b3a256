// HI-WATER.MRK: the number up to which a stored message directory's messages are known to the board.
#include "echomail/high_water.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "echomail/echo_records.h"
#include "echomail/echo_state.h"
#include "echomail/sharing_retry.h"
#include "platform/failure.h"
#include "platform/symbolic_links.h"
#include "platform/process.h"

namespace echo {

namespace {

// Another d_echo moving or replacing the same board's mark holds it for a moment (two runs at
// once meet here when one purges a board that the other tosses): the same retries, with the
// same line, as for a message base held elsewhere. A conflict that stays ends the run.
template <typename Open>
auto WithSharingRetry(Open open) {
  auto opened = open();
  // A link not followed or a FIFO is refused for good: no retry mends it.
  if (opened.ok() || opened.error() != host::dos::AccessDenied || host::LastOpenRefusedForGood()) return opened;
  bbs::ExclusiveOpen reports = SharingRetryReports();
  for (int attempt = 1; attempt <= bbs::SharingRetries; ++attempt) {
    reports.retrying(attempt);
    host::Wait(bbs::SharingRetryWaitMs);
    opened = open();
    if (opened.ok() || opened.error() != host::dos::AccessDenied) break;
  }
  reports.retried(!opened.ok() && opened.error() == host::dos::AccessDenied);
  return opened;
}

}  // namespace

std::int16_t ReadHighWater(const char* fileName) {
  ProgramState& state = State();
  if (state.settings.IgnoreHiWater) return 1;
  const std::string path = state.board.MsgDirectory.str() + fileName;
  auto opened = WithSharingRetry(
      [&] { return host::RecordFile::Open(path, openmode::ReadDenyWrite, sizeof(HighWaterRecord)); });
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

namespace {

HighWaterRecord OwnRecord(std::int16_t value) {
  const std::string markText = std::string("D_Echo ") + ProgramVersion + " : Scan Mark, Ignore.  ";
  HighWaterRecord record;
  record.MarkText.assign(markText);
  record.HighWater = value;
  return record;
}

// The mark file opened for moves in place, when it is there as the program writes it: one record,
// the program's own text. Otherwise (not there, another length or text) nothing is opened.
host::File OpenOwnMark(const std::string& path, std::int32_t& value) {
  auto opened = WithSharingRetry([&] { return host::File::Open(path, openmode::ReadWriteDenyWrite); });
  if (!opened.ok()) {
    if (opened.error() == host::dos::FileNotFound || opened.error() == host::dos::PathNotFound) return {};
    host::Fail(opened.error());
  }
  host::File file = std::move(opened).value();
  if (host::Check(file.Size()) != static_cast<std::int64_t>(sizeof(HighWaterRecord))) return {};
  HighWaterRecord found;
  host::Check(file.Read(&found, sizeof(found)));
  const HighWaterRecord own = OwnRecord(0);
  if (std::memcmp(&found, &own, offsetof(HighWaterRecord, HighWater)) != 0) return {};
  value = found.HighWater.get();
  return file;
}

}  // namespace

void WriteHighWater(std::int16_t value, const char* fileName) {
  const HighWaterRecord record = OwnRecord(value);
  const std::string path = State().board.MsgDirectory.str() + fileName;
  auto file = host::Check(WithSharingRetry([&] { return host::ReplacementFile::Begin(path); }));
  host::Check(file.Write(&record, sizeof(record)));
  host::Check(file.Commit());
}

void MovingHighWater::Move(std::int16_t value) {
  if (State().settings.IgnoreHiWater) return;
  if (!file_.IsOpen()) {
    const std::string path = State().board.MsgDirectory.str() + fileName_;
    inFile_ = -1;
    file_ = OpenOwnMark(path, inFile_);
    if (!file_.IsOpen()) {
      WriteHighWater(value, fileName_);
      file_ = host::Check(WithSharingRetry([&] { return host::File::Open(path, openmode::ReadWriteDenyWrite); }));
      inFile_ = value;
      return;
    }
  }
  if (inFile_ == value) return;   // already there: nothing to write
  const auto number = static_cast<std::uint16_t>(value);
  const char bytes[2] = {static_cast<char>(number & 0xFF), static_cast<char>(number >> 8)};
  host::Check(file_.Seek(offsetof(HighWaterRecord, HighWater)));
  host::Check(file_.Write(bytes, sizeof(bytes)));
  inFile_ = value;
  unsynced_ = true;
}

void MovingHighWater::Sync() {
  if (!unsynced_ || !file_.IsOpen()) return;
  host::Check(file_.DataSync());
  unsynced_ = false;
}

void MovingHighWater::Release() {
  if (file_.IsOpen()) host::Check(file_.Close());
  file_ = host::File();
  inFile_ = -1;
  unsynced_ = false;
}

}  // namespace echo
