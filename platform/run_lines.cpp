// The first and last lines of a run's transcript.
#include "platform/run_lines.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/dos_path.h"

namespace host {

namespace {

// Builds the text that opens and closes a run's transcript, by two routes. The normal route
// returns strings made from the program, its words, the times and the errorlevel. The signal route
// splits the work: arming copies the text and start time into static buffers while allocation is
// still allowed, and the handler later joins them on its stack and writes them out. Arming comes
// first, the pending flag then follows whether the opening line is still held back, and disarming
// ends the handler's part. BoardHome stands apart and supplies the directory for the opening line.
std::string Digits(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

std::string Named(std::string_view program, const std::vector<std::string>& words) {
  std::string line(program);
  for (const std::string& word : words) line += " " + word;
  return line;
}

// What the signal handler writes, ready before it is needed: fixed buffers, no allocation.
constexpr std::size_t SignalLineCapacity = 4096;
char signalNamed[SignalLineCapacity];       // "dvu MAINT"
char signalOpening[SignalLineCapacity];     // the opening line and its newline, or empty
std::size_t signalNamedLength = 0;
std::size_t signalOpeningLength = 0;
volatile sig_atomic_t signalArmed = 0;
volatile sig_atomic_t signalOpeningPending = 0;
struct timespec signalStart {};

// Cuts text at 4095 bytes and adds no terminating zero, so the returned length must be kept with
// the buffer.
std::size_t CopyInto(char* buffer, std::string_view text) {
  const std::size_t length = text.size() < SignalLineCapacity ? text.size() : SignalLineCapacity - 1;
  std::memcpy(buffer, text.data(), length);
  return length;
}

// Appends to a line being made in the handler, without passing its end.
struct SignalLine {
  // A name cut to 4095 bytes still leaves 129 for the ending.
  char bytes[SignalLineCapacity + 128];
  std::size_t length = 0;
  void Add(const char* text, std::size_t count) {
    for (std::size_t i = 0; i < count && length < sizeof bytes; ++i) bytes[length++] = text[i];
  }
  void Add(const char* text) { Add(text, std::strlen(text)); }
  void AddNumber(long value) {
    char digits[24];
    std::size_t count = 0;
    if (value < 0) value = 0;
    // Digits come out lowest first, 143 as 3, 4, 1, and are added backwards; the body runs once
    // even for 0, which gives "0".
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0 && count < sizeof digits);
    while (count > 0) Add(&digits[--count], 1);
  }
};

void WriteAllAtSignal(const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t put = ::write(1, bytes, count);
    if (put <= 0) return;
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
}

}  // namespace

// Null for a number not listed; WriteClosingLineAtSignal then writes "signal" and the number
// itself.
const char* SignalName(int signalNumber) {
  switch (signalNumber) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    case SIGALRM: return "SIGALRM";
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    case SIGABRT: return "SIGABRT";
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGKILL: return "SIGKILL";
    case SIGPIPE: return "SIGPIPE";
    default: return nullptr;
  }
}

void ArmClosingLineAtSignal(std::string_view program, const std::vector<std::string>& words,
                            std::string_view pendingOpening) {
  // Off while the buffers change and on again only after the start time is taken, so that a signal
  // in between does not write a half-made line.
  signalArmed = 0;
  signalNamedLength = CopyInto(signalNamed, Named(program, words));
  signalOpeningLength = CopyInto(signalOpening, std::string(pendingOpening) + (pendingOpening.empty() ? "" : "\n"));
  signalOpeningPending = pendingOpening.empty() ? 0 : 1;
  ::clock_gettime(CLOCK_MONOTONIC, &signalStart);
  signalArmed = 1;
}

// Changes only the flag: the text stays as armed, and if that was empty the handler adds nothing.
void SetPendingOpeningAtSignal(bool pending) { signalOpeningPending = pending ? 1 : 0; }

void DisarmClosingLineAtSignal() { signalArmed = 0; }

void WriteClosingLineAtSignal(int signalNumber) {
  if (!signalArmed) return;
  // Cleared before any output, so that a second signal during the writing does not repeat the
  // line.
  signalArmed = 0;
  if (signalOpeningPending) WriteAllAtSignal(signalOpening, signalOpeningLength);
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // The nanosecond part may be negative: from 1.9 s to 4.3 s is 3000 - 600 = 2400 ms.
  long milliseconds = (now.tv_sec - signalStart.tv_sec) * 1000L + (now.tv_nsec - signalStart.tv_nsec) / 1000000L;
  if (milliseconds < 0) milliseconds = 0;
  // Rounds to the nearest tenth: 2449 ms gives 24, shown as 2.4, and 2450 ms gives 25.
  const long tenths = (milliseconds + 50) / 100;
  SignalLine line;
  line.Add(signalNamed, signalNamedLength);
  line.Add(" - ended by ");
  if (const char* name = SignalName(signalNumber)) {
    line.Add(name);
  } else {
    line.Add("signal ");
    line.AddNumber(signalNumber);
  }
  line.Add(" - errorlevel ");
  line.AddNumber(128 + signalNumber);
  line.Add(" - ");
  line.AddNumber(tenths / 10);
  line.Add(".");
  line.AddNumber(tenths % 10);
  line.Add(" s\n");
  WriteAllAtSignal(line.bytes, line.length);
}

std::string RunOneLine(std::string_view openingLine, int errorlevel, long milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  const long tenths = (milliseconds + 50) / 100;
  return std::string(openingLine) + " - errorlevel " + std::to_string(errorlevel) + " - " +
         std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

std::string RunOpeningLine(std::string_view program, const std::vector<std::string>& words, DosDate date,
                           DosTime time, std::string_view boardHome) {
  std::string line = Named(program, words);
  line += " - " + Digits(date.year, 4) + "-" + Digits(date.month, 2) + "-" + Digits(date.day, 2) + " " +
          Digits(time.hour, 2) + ":" + Digits(time.minute, 2) + ":" + Digits(time.second, 2);
  line += " - board ";
  line += boardHome;
  return line;
}

std::string RunClosingLine(std::string_view program, const std::vector<std::string>& words, int errorlevel,
                           long milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  // Rounded as in the signal handler, so both kinds of ending show time alike.
  const long tenths = (milliseconds + 50) / 100;
  return Named(program, words) + " - errorlevel " + std::to_string(errorlevel) + " - " +
         std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

std::string BoardHome() {
  const std::string home = Environment("DBBS");
  const Result<std::string> path = ToHostPath(home.empty() ? std::string(".") : home);
  if (!path.ok()) return home;
  const std::string& found = path.value();
  if (!found.empty() && found.front() == '/') return found;
  const Result<std::string> current = CurrentDirectory();
  // With no current directory to build on, the path goes back still relative.
  if (!current.ok()) return found;
  const std::string& base = current.value();
  std::string_view relative = found;
  while (relative.rfind("./", 0) == 0) relative.remove_prefix(2);
  // "." and "./" both mean the current directory itself, so nothing is appended.
  if (relative.empty() || relative == ".") return base;
  // A base of "/" already ends in the separator: "bbs" gives "/bbs", not "//bbs".
  return base + (base.back() == '/' ? "" : "/") + std::string(relative);
}

}  // namespace host
