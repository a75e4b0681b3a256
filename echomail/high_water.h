// HI-WATER.MRK: the number up to which a stored message directory's messages are known to the board.
#pragma once

#include <cstdint>

#include "platform/file.h"

namespace echo {

// The scan spells the file "Hi-WATER.MRK"; names have no case, so it is the same file.
inline constexpr const char* HighWaterFile = "HI-WATER.MRK";
inline constexpr const char* ScanHighWaterFile = "Hi-WATER.MRK";

// The mark of the board in hand: 1 with -X, or when the file is not there. A mark file that is
// there but cannot be opened is a run-time failure.
std::int16_t ReadHighWater(const char* fileName = HighWaterFile);
// Writes the mark of the board in hand (the file replaced whole, synced).
void WriteHighWater(std::int16_t value, const char* fileName = HighWaterFile);

// The mark of the board in hand moved along with the work, message by message, so that a run cut
// short leaves it right behind the last message handled. Each move writes the two bytes of the
// number in place, which cannot tear and needs no room on the disk; a mark file that is not there,
// or not as the program writes it (its length, its text), is first written whole, at the first
// move of the board (made before its first message). With -X nothing is written.
class MovingHighWater {
 public:
  explicit MovingHighWater(const char* fileName = HighWaterFile) : fileName_(fileName) {}
  void Move(std::int16_t value);
  // The moves made so far on the disk (fdatasync), when there were any since the last.
  void Sync();
  // Closes the mark file; a failure to close ends the run.
  void Release();

 private:
  const char* fileName_;
  host::File file_;
  std::int32_t inFile_ = -1;   // the number the open file holds; -1 before it is known
  bool unsynced_ = false;
};

}  // namespace echo
