// Files that an end by signal removes: half-written replacements and the run flag, kept in a few
// fixed slots that a signal handler can walk without allocating.
#pragma once

#include <string>

namespace host {

// Named before the file is created, so that no signal finds it created and not yet named; a path
// too long for a slot, or one beyond the slots, is not kept. Forget once the file is renamed or
// removed.
void RemoveAtSignal(const std::string& hostPath);
void ForgetAtSignal(const std::string& hostPath);

// Unlinks every file still named; safe inside a signal handler.
void RemoveFilesAtSignal();

}  // namespace host
