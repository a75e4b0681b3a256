// The terminal driver: the only code that touches the TTY, standard input and output, and the clock
// of the console (raw keyboard mode and its restoration, polling, sleeping).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host::terminal {

inline constexpr int StandardInput = 0;
inline constexpr int StandardOutput = 1;

// Both descriptors name one file (a log taking 2>&1), so what goes to one shows in the other.
bool SameOpenFile(int first, int second);
bool IsTerminal(int fd);

// Standard input, output or error that the program was started without (closed by the caller,
// as in "dvu MAINT >&-") is opened on /dev/null, before any file is opened: a board file would
// otherwise take its number, and the transcript or the keyboard would write into it or read it.
void OpenMissingStandardStreams();

// Puts the terminal on fd into raw mode for single keys (no echo, no line editing, CR kept as
// CR; Ctrl+C still interrupts). The settings found are kept and put back by RestoreMode.
bool EnterRawMode(int fd);
void RestoreMode();   // safe inside a signal handler

// Bytes that put a terminal's screen right again (leave the alternate screen, show the cursor,
// plain colours); written to standard output when the program is ended by a signal.
void SetEmergencyReset(std::string_view bytes);

// On SIGINT, SIGTERM, SIGHUP, SIGQUIT and the other signals that end a program (SIGUSR1, a fault
// such as SIGSEGV; not SIGKILL): the emergency reset, the terminal mode restored, and the program
// ended by that signal (its default action; a shell shows status 128 + signal). One of them that
// is ignored when the program starts (nohup) stays ignored. Files named for removal at a signal
// (platform/signal_removal.h) are removed first. Also arranges that onExit runs at a
// normal exit and when the program ends through std::terminate. SIGPIPE no longer ends the
// program: a write to a closed pipe fails instead, so that a run is never cut off between two
// file writes. Nor does SIGXFSZ: a write past the file size limit fails with error 101.
void InstallExitHandlers(void (*onExit)());

// The size of the terminal on fd in columns and rows; 0 x 0 when it is not known.
struct Size {
  int columns = 0, rows = 0;
};
Size TerminalSize(int fd);

// True once after the terminal changed its size (SIGWINCH): what it shows must be drawn anew.
bool TakeResize();

// Writes everything, retrying short writes; output that cannot be written is dropped.
void WriteAll(int fd, std::string_view bytes);

// Timeout: the whole time passed with nothing to read; Resized: the wait was cut short by a
// change of the terminal's size, to be drawn anew.
enum class Input { Ready, Timeout, Resized, Ended };
Input WaitForInput(int fd, int timeoutMs);   // timeoutMs < 0: no limit
// Bytes read without waiting beyond what is there; 0 at the end of input (or after an error).
std::size_t ReadAvailable(int fd, std::uint8_t* buffer, std::size_t size);

long NowMs();   // a monotonic clock
void Sleep(int milliseconds);

}  // namespace host::terminal
