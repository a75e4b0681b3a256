// Text helpers of the echomail functions: numbers, colour codes, line conversion, names and dates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/decimal_text.h"
#include "platform/process.h"

namespace echo {

using bbs::LongToText;
// The text as a whole as a decimal number (an optional sign, then digits); 0 when it is empty, not
// a number, or outside -32768..32767.
std::int16_t TextToInt(std::string_view text);

// The text without its pipe colour codes (common/pipe_codes.h).
std::string StripColourCodes(std::string_view text);
// Puts (79 - visible length) / 2 blanks in front when the visible length is under 79.
std::string CenterLine(std::string_view text);
// The per-board conversion of a line of echomail text, by the board's BoardFlags.
std::string ConvertLine(std::string_view text, std::uint16_t boardFlags);

// JOHN O'BRIEN-SMITH becomes John O'brien-Smith.
std::string ProperCase(std::string_view text);
// Leading and trailing NULs and blanks removed, runs of blanks made single.
std::string TrimName(std::string_view text);
// A null-terminated field of a stored message: the bytes before the first NUL.
std::string_view UpToNul(std::string_view field);

// "05 Dec 94  03:07:09"
std::string FtsDateText(const host::DosDate& date, const host::DosTime& time);
// "Sun 5 Dec 94, D_ECHO"
std::string LogDateText(const host::DosDate& date);
// "03:07:09"
std::string ClockText(const host::DosTime& time);

}  // namespace echo
