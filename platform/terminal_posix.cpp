// The terminal driver on POSIX: termios raw mode, signal and exit handlers, poll, read and write.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/standard_error.h"
#include "platform/process.h"
#include "platform/run_lines.h"
#include "platform/signal_removal.h"
#include "platform/terminal.h"
#include "platform/transcript_output.h"

namespace host::terminal {

namespace {

struct termios savedMode;
volatile sig_atomic_t rawFd = -1;        // the terminal in raw mode, -1 when none
char resetBytes[64];
volatile sig_atomic_t resetLength = 0;
void (*exitHook)() = nullptr;
std::terminate_handler previousTerminate = nullptr;

void WriteReset() {
  const sig_atomic_t length = resetLength;
  if (length > 0) {
    ssize_t ignored = ::write(StandardOutput, resetBytes, static_cast<std::size_t>(length));
    (void)ignored;
  }
}

// The screen and the keyboard put right, then the program ends by the signal itself, as an
// interrupted program should: a shell shows 128 + signal, and a batch loop that ran the program
// stops at Ctrl+C instead of going on with its next command.
void OnSignal(int signalNumber) {
  host::RemoveFilesAtSignal();
  WriteReset();
  RestoreMode();
  WriteHeldStandardErrorAtSignal();   // the user's screen is back: the reports held meanwhile
  WriteGatheredOutputAtSignal();   // the transcript's lines not written yet, then its last
  WriteClosingLineAtSignal(signalNumber);   // a transcript's last line names the signal
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signalNumber, &fallback, nullptr);
  sigset_t pending;
  sigemptyset(&pending);
  sigaddset(&pending, signalNumber);
  ::sigprocmask(SIG_UNBLOCK, &pending, nullptr);
  ::raise(signalNumber);
  ::_exit(128 + signalNumber);
}

void OnExit() {
  if (exitHook) exitHook();
}

void OnTerminate() {
  OnExit();
  if (previousTerminate) previousTerminate();
  std::abort();
}

void IgnorePipe(int) {}   // SIGPIPE and SIGXFSZ: the write fails instead

volatile sig_atomic_t resized = 0;

// Every signal whose default action ends the program: those a user or a tool sends, and those of
// a program fault, which must not leave the terminal raw either.
constexpr int EndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGALRM, SIGUSR1,
                                 SIGUSR2, SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL};
void OnResize(int) { resized = 1; }

}  // namespace

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

bool SameOpenFile(int first, int second) {
  struct stat a {}, b {};
  if (::fstat(first, &a) != 0 || ::fstat(second, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Taken in order, so that each opens on the lowest free number, the stream's own. Called once
// at the start, before any file of the board is open; its calls are its own rather than the file
// services' wrapped ones, so the fault hook counts only the operations on the board's files.
void OpenMissingStandardStreams() {
  for (int fd = StandardInput; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == StandardInput ? O_RDONLY : O_WRONLY);
    if (opened < 0 || opened == fd) continue;
    (void)::dup2(opened, fd);
    (void)::close(opened);
  }
}

bool EnterRawMode(int fd) {
  if (rawFd >= 0) return true;
  if (::tcgetattr(fd, &savedMode) != 0) return false;
  struct termios raw = savedMode;
  raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT));
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
  raw.c_lflag |= ISIG;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
#ifdef VSUSP
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;   // no job control: Ctrl+Z is a key, as on the PC
#endif
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) return false;   // keys typed ahead stay
  rawFd = fd;
  return true;
}

void RestoreMode() {
  const int fd = rawFd;
  if (fd < 0) return;
  ::tcsetattr(fd, TCSANOW, &savedMode);
  rawFd = -1;
}

void SetEmergencyReset(std::string_view bytes) {
  resetLength = 0;
  const std::size_t length = bytes.size() < sizeof resetBytes ? bytes.size() : sizeof resetBytes;
  if (length > 0) std::memcpy(resetBytes, bytes.data(), length);
  resetLength = static_cast<sig_atomic_t>(length);
}

void InstallExitHandlers(void (*onExit)()) {
  static bool installed = false;
  exitHook = onExit;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : EndingSignals) {
    // A signal that the program was started ignoring stays ignored: "nohup dvu MAINT" goes on
    // after a hang-up, and a script's background job is not ended by the Ctrl+C meant for the script.
    struct sigaction current {};
    if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    ::sigaction(signalNumber, &action, nullptr);
  }
  struct sigaction pipe {};
  pipe.sa_handler = IgnorePipe;   // a handler, not SIG_IGN: programs we start get the default back
  sigemptyset(&pipe.sa_mask);
  ::sigaction(SIGPIPE, &pipe, nullptr);
  // A file grown past the size limit (ulimit -f) is a failed write, error 101 as on a full disk,
  // not an end by signal that leaves a half-written replacement beside the file.
  ::sigaction(SIGXFSZ, &pipe, nullptr);
  struct sigaction resize {};
  resize.sa_handler = OnResize;
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  ::sigaction(SIGWINCH, &resize, nullptr);
  std::atexit(OnExit);
  previousTerminate = std::set_terminate(OnTerminate);
}

Size TerminalSize(int fd) {
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row};
}

bool TakeResize() {
  if (!resized) return false;
  resized = 0;
  return true;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

Input WaitForInput(int fd, int timeoutMs) {
  struct pollfd request {fd, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&request, 1, timeoutMs);
    if (ready < 0 && errno == EINTR && resized) return Input::Resized;   // the caller redraws
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Input::Ended;
    if (ready == 0) return Input::Timeout;
    return Input::Ready;   // data, or the end (read then gives 0)
  }
}

std::size_t ReadAvailable(int fd, std::uint8_t* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 0;
    return static_cast<std::size_t>(got);
  }
}

long NowMs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000L + now.tv_nsec / 1000000L;
}

void Sleep(int milliseconds) { Wait(milliseconds); }

}  // namespace host::terminal
