// The process: parameters, environment, running the command processor, date, time and waits.
#pragma once

#include <cstdint>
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

// Runs COMSPEC with the single argument "/c" followed directly by the command text and waits;
// without COMSPEC the command runs through /bin/sh -c. Returns the exit code, -1 when it could not start.
int RunCommandProcessor(std::string_view command);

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
