// Reports on standard error: one line for each failure a program shows on its screen, for the
// sysop who reads a cron log or a terminal after the run.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The program's name as built ("dvu"), the first word of every report line.
void SetProgramName(std::string_view name);
const std::string& ProgramName();

// Writes one line (the newline is added here) to standard error, whole in one call so that the
// lines of two programs sharing a log do not interleave. While the full-screen display is up the
// line is held, and written once the user's screen is back.
void ReportOnStandardError(std::string_view line);
// A line that another program (a processor command) wrote on its standard error, passed on the
// same way, its control bytes as \xNN; it is that program's word, not a failure of this one.
void PassOnStandardError(std::string_view line);

// The console's side. Hold: from entering the full-screen display; Release: on leaving it and
// on every way out (it writes what was held). Before a line goes out, flush is called, so that a
// log taking both streams shows the screen's line before its report.
void HoldStandardError();
void ReleaseStandardError();
void SetStandardErrorFlush(void (*flush)());
// Called with each line (no newline) before it goes out: a brief transcript keeps failures.
void SetStandardErrorNote(void (*note)(std::string_view line));
// For an end by signal: writes the held lines with write(2) alone.
void WriteHeldStandardErrorAtSignal();

}  // namespace host
