// dvu's command line: the functions and options it names, the help pages, and RunFunction,
// the one dispatcher through which the command line and the menu start a function.
#pragma once

#include <cstdint>
#include <string>

namespace dvu {

// Function numbers: the argument of RunFunction and the menu line numbers.
enum FunctionNumber : std::uint8_t {
  FsortFunction = 1, OneEditFunction, OneTimeFunction, ZeroUserFunction, NameFixFunction,
  DelEmailFunction, BdayFunction, TopFunction, HelpFunction
};

// True when the command line holds a word; an empty word is none, as DOS never hands one over.
bool CommandLineGiven();
// Runs the functions named on the command line in number order; true when at least one ran.
bool ParseCommandLine();
// Colours 7 on 0, then the function of that number; other numbers do nothing.
void RunFunction(int number);
void ShowCommandLineHelp();
// The two help pages as plain lines, for --help.
std::string CommandLineHelpText();

}  // namespace dvu
