// HI-WATER.MRK: the number up to which a stored message directory's messages are known to the board.
#pragma once

#include <cstdint>

namespace echo {

// The scan spells the file "Hi-WATER.MRK"; names have no case, so it is the same file.
inline constexpr const char* HighWaterFile = "HI-WATER.MRK";
inline constexpr const char* ScanHighWaterFile = "Hi-WATER.MRK";

// The mark of the board in hand: 1 with -X, or when the file is not there. A mark file that is
// there but cannot be opened is a run-time failure.
std::int16_t ReadHighWater(const char* fileName = HighWaterFile);
// Writes the mark of the board in hand (the file replaced whole).
void WriteHighWater(std::int16_t value, const char* fileName = HighWaterFile);

}  // namespace echo
