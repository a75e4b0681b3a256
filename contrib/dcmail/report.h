// dcmail's two outputs: progress lines on standard output, and one line on standard error for
// each thing that failed.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace dcmail {

// "   dcmail: <text>" on standard output.
void Say(std::string_view text);
// "   *** dcmail: <text>" on standard error.
void Problem(std::string_view text);
// The reason of a failed file operation in words: "not found", "access denied", "error 101".
std::string Reason(host::DosError error);

// The exit statuses: 2 when the settings stop dcmail before it touches anything, 1 when some of
// the work (or crashmail) failed.
inline constexpr int SettingsFailed = 2;
inline constexpr int WorkFailed = 1;

}  // namespace dcmail
