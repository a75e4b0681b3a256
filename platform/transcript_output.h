// The transcript's bytes on their way to standard output off a terminal: gathered into large
// writes, and written out before anything else can show or follow them (a child program's
// output, a key wait, a report on standard error, the end of the run, an end by signal).
#pragma once

#include <string_view>

namespace host {

// Adds bytes to the gathered output; a full buffer goes out first.
void GatherStandardOutput(std::string_view bytes);
// Writes out what is gathered (with the ending signals held off meanwhile, so that the signal
// handler never writes a part twice).
void FlushStandardOutput();
// Safe inside a signal handler: writes what is gathered, before the run's closing line.
void WriteGatheredOutputAtSignal();

}  // namespace host
