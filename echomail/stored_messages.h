// A board's stored message directory: the numbers of its *.MSG files, and the stored message header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "echomail/echo_records.h"
#include "platform/result.h"

namespace echo {

// One search of a directory, kept up to date as files are written into it. The highest number is
// that of the normal files (hidden and system files are not found by the search); the files that
// an open by name would find are known apart, hidden ones included.
class MessageDirectory {
 public:
  static constexpr std::int16_t MaxNumber = 32767;

  // Searches directory + "\*.MSG"; a directory that cannot be searched holds nothing.
  static MessageDirectory Search(std::string_view directory);

  // The largest number among the names, 1 when none is above 0.
  std::int16_t Highest() const { return highest_ > 1 ? highest_ : 1; }
  // Whether the file n.MSG (the number written without leading zeros) is there.
  bool HasFile(std::int16_t number) const;
  // Notes that n.MSG has just been written.
  void Written(std::int16_t number);
  // The stored messages numbered above MaxNumber, which no mark can reach: their names, lowest
  // number first (a directory that a mail processor filled past 32,767 in one night).
  const std::vector<std::string>& Beyond() const { return beyond_; }

 private:
  std::int16_t highest_ = 0;
  std::vector<std::string> beyond_;
  std::vector<bool> present_ = std::vector<bool>(MaxNumber + 1, false);
  std::vector<bool> hidden_ = std::vector<bool>(MaxNumber + 1, false);
};

// The number a stored message file's name stands for: the text before the first "." as a number.
std::int16_t StoredMessageNumber(std::string_view fileName);
// "12.MSG"
std::string StoredMessageName(std::int16_t number);

struct StoredMessageFields {
  std::string fromName, toName, subject, dateText;
  std::uint16_t origNode = 0, origNet = 0;
};
// The 190 header bytes as the scan writes them.
StoredMessageHeader BuildStoredHeader(const StoredMessageFields& fields);

// A stored message file as TOSS may take it, under the rules for files from outside: a link only
// as the link rule allows, a regular file only, not while another process holds it open for
// writing, whole (at least its 190-byte header) and no larger than MaxStoredMessageBytes.
inline constexpr std::int64_t MaxStoredMessageBytes = std::int64_t{1} << 20;
enum class StoredMessageVerdict {
  Read,      // bytes hold the whole file
  Missing,   // no such file
  Held,      // being written by another process: to be taken by a later run
  Refused,   // a refused link, a FIFO, a device, a folder: never to be read
  Damaged,   // shorter than its header
  TooLarge,  // over MaxStoredMessageBytes
  Failed,    // the open or the read failed otherwise (status)
};
struct StoredMessageRead {
  StoredMessageVerdict verdict = StoredMessageVerdict::Missing;
  host::Status status = host::dos::FileNotFound;
  std::string hostPath;
};
StoredMessageRead ReadStoredMessage(const std::string& dosPath, std::string& bytes);

// One line on the screen and one on standard error for a stored message left alone, naming it
// and its host path; the run then ends with errorlevel 1.
void ReportLeftMessage(std::int16_t board, std::string_view name, const StoredMessageRead& read);
// The same for a stored message that PURGE could not delete.
void ReportUnpurgedMessage(std::int16_t board, std::string_view name, std::string_view hostPath, host::DosError error);

// Highest number of a directory, searched afresh.
std::int16_t HighestNumber(std::string_view directory);

}  // namespace echo
