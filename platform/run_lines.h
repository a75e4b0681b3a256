// The first and last lines of a run's transcript: what ran, when and on which board, and how it ended.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace host {

// "dvu MAINT - 2026-12-21 03:30:00 - board /srv/bbs"
std::string RunOpeningLine(std::string_view program, const std::vector<std::string>& words, DosDate date,
                           DosTime time, std::string_view boardHome);
// "dvu MAINT - errorlevel 0 - 2.4 s"
std::string RunClosingLine(std::string_view program, const std::vector<std::string>& words, int errorlevel,
                           long milliseconds);

// The board's home (the directory DBBS names, else the current directory) as an absolute host
// path; DBBS as given when it names no host directory.
std::string BoardHome();

}  // namespace host
