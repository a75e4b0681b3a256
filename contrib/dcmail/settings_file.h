// dcmail.cfg: one NAME=value a line in the shell's own syntax, so the file reads as it did for
// /bin/sh: values bare, in 'single' or "double" quotes, "#" comments. Nothing is expanded: a
// value with $ or ` in it (outside single quotes) is refused rather than taken word for word.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace dcmail {

struct SettingsText {
  std::map<std::string, std::string> values;   // the last assignment of each name wins
  int badLine = 0;                             // the first line that is not NAME=value, 0 if none
  std::string why;                             // what is wrong with it
};

SettingsText ParseSettingsText(std::string_view text);

}  // namespace dcmail
