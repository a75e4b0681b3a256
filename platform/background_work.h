// Work held in memory run beside the main thread, which keeps every file operation, the screen
// and the signals: the work's thread starts with every signal blocked.
#pragma once

#include <functional>
#include <future>

namespace host {

// Starts work on a thread of its own when the machine has more than one processor; otherwise
// (or when no thread can be had) the work runs on the thread that first waits for the result.
// The result's get() gives back what the work threw.
std::future<void> RunBeside(std::function<void()> work);

}  // namespace host
