// The process: parameters, environment, running the command processor, date, time and waits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The command-line parameters after the program name, as given.
void SetArguments(int argc, char** argv);
const std::vector<std::string>& Arguments();
std::string Argument(std::size_t index);   // 1-based as on DOS; empty when missing

// An environment variable, empty when unset.
std::string Environment(std::string_view name);

// How a command ended: with an exit status, by a signal, or not at all because it could not be
// started (or could no longer be waited for). Only an exit status of 0 is success.
struct CommandEnd {
  enum class Way { Exited, Signalled, NotStarted };
  Way way = Way::NotStarted;
  int number = 0;   // the exit status, the signal number, or the system's error number

  bool Succeeded() const { return way == Way::Exited && number == 0; }
};

// Runs COMSPEC with the single argument "/c" followed directly by the command text and waits;
// without COMSPEC the command runs through /bin/sh -c.
CommandEnd RunCommandProcessor(std::string_view command);
// The same with what the command writes on its standard output taken from it through a pipe and
// handed to shown (in pieces as they come), for the program's own character mapping; what it
// writes on its standard error is passed on to the program's a line at a time, control bytes
// written as \xNN (PassOnStandardError). The command's standard input stays the program's. Once the
// command has ended, what it left in the pipe is read and the pipe closed: a program it started
// in the background that keeps the pipe open does not hold the run.
CommandEnd RunCommandProcessor(std::string_view command, const std::function<void(std::string_view)>& shown);
// The end in words: "exit status 1", "ended by signal 9 (Killed)", "cannot start: ...".
std::string DescribeCommandEnd(const CommandEnd& end);

struct DosDate {
  int year;     // 1980..
  int month;    // 1..12
  int day;      // 1..31
  int weekday;  // 0 = Sunday
};
struct DosTime {
  int hour, minute, second, hundredths;
};
// From the C library's local time, so tools such as faketime set them.
DosDate Today();
DosTime TimeOfDay();

// A wait that does work (a sharing retry): always happens.
void Wait(int milliseconds);

}  // namespace host
