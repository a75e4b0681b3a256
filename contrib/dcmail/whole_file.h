// A small file read whole in one go: settings, prefs, a stored message.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace dcmail {

host::Result<std::string> ReadWholeFile(std::string_view path);

}  // namespace dcmail
