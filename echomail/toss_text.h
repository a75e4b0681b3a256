// Splitting a stored message's text into the lines of a message base: at CR, or wrapped at 79.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace echo {

inline constexpr std::size_t TossLineWidth = 79;

// The raw lines of the text (up to its end or the first Ctrl-Z): a CR stays as a line's last
// character; a line of 79 without CR is wrapped at its last blank when that lies past the middle,
// and the words after it begin the next line. Words carried from the last line form a final
// line (a carry of NUL bytes alone, the end of a text, is dropped).
std::vector<std::string> SplitTossedText(std::string_view text);

// A line with SOH among its first five characters is a control line and is not stored.
bool IsControlLine(std::string_view line);

}  // namespace echo
