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

// "dvu MAINT - 2026-12-21 03:30:00 - board /srv/bbs - errorlevel 0 - 0.1 s": a brief transcript's
// one line for a run that did nothing and failed nothing.
std::string RunOneLine(std::string_view openingLine, int errorlevel, long milliseconds);

// The closing line after an end by signal, "dvu MAINT - ended by SIGTERM - errorlevel 143 -
// 2.4 s": made ready at the start of the run (the words, the start time, the opening line while
// a brief transcript holds it back) and written to standard output by the signal handler with
// write(2) alone. Disarm once the closing line of a normal end has gone out.
void ArmClosingLineAtSignal(std::string_view program, const std::vector<std::string>& words,
                            std::string_view pendingOpening);
void SetPendingOpeningAtSignal(bool pending);
void DisarmClosingLineAtSignal();
void WriteClosingLineAtSignal(int signalNumber);   // safe inside a signal handler
// "SIGTERM", or "signal N" for one without a name here; safe inside a signal handler.
const char* SignalName(int signalNumber);

// The board's home (the directory DBBS names, else the current directory) as an absolute host
// path; DBBS as given when it names no host directory.
std::string BoardHome();

}  // namespace host
