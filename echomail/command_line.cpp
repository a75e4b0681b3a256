// d_echo's command line: one function word, an optional "?" and any number of options.
#include "echomail/command_line.h"

#include "echomail/echo_console.h"
#include "echomail/echo_state.h"
#include "echomail/echo_text.h"
#include "echomail/help_texts.h"
#include "echomail/program_end.h"
#include "echomail/purge.h"
#include "echomail/scan.h"
#include "echomail/toss.h"
#include "echomail/twit_filter.h"
#include "platform/ascii_case.h"
#include "platform/console.h"
#include "platform/file_holders.h"

namespace echo {

void ApplyOptions(const std::vector<std::string>& parameters) {
  Settings& settings = State().settings;
  for (const std::string& parameter : parameters) {
    std::string word = host::UpperAsciiText(parameter);
    if (word.empty() || (word[0] != '-' && word[0] != '/')) continue;
    char letter = word.size() > 1 ? word[1] : '\0';
    switch (letter) {
      case 'B': break;   // BIOS output instead of direct screen writes: the same on a terminal
      case 'S': settings.RunProcessors = false; break;
      case 'F': settings.ForcePostProcessor = true; break;
      case 'L': settings.KeepLog = false; break;
      case 'X': settings.IgnoreHiWater = true; break;
      case 'D':
        settings.DeleteTwits = true;
        LoadTwitFile();
        break;
      default: settings.BadParameters = true; break;
    }
  }
}

void RunFunctionWord(const std::vector<std::string>& parameters) {
  std::string word = parameters.empty() ? std::string() : host::UpperAsciiText(parameters[0]);
  if (parameters.size() > 1 && parameters[1] == "?") {
    (void)WriteHelpText(word);
    return;
  }
  host::HolderScan scan;   // /proc read once for the function's files
  if (word == "SCAN") return Scan();
  if (word == "TOSS") return Toss();
  if (word == "PURGE") return Purge();
  if (word == "RESET") return Reset();
  if (word == "OPTIONS") return WriteOptionsList();
  if (word == "FUNCTIONS") return WriteFunctionsList();
  if (word == "ALL") {
    Toss();
    Scan();
    // What a failed command left unsent or unpacked stays for the next run whose command succeeds.
    if (State().processorFailed) {
      WriteLineIn(3, "   *** Stored messages kept: not purged this run");
    } else {
      Purge();
    }
    RunPostProcessing();
    return;
  }
  if (word.empty()) return WriteSyntax();
  State().settings.BadParameters = true;
}

bool WritesBoardFiles(const std::vector<std::string>& parameters) {
  if (parameters.empty() || (parameters.size() > 1 && parameters[1] == "?")) return false;
  const std::string word = host::UpperAsciiText(parameters[0]);
  return word == "SCAN" || word == "TOSS" || word == "PURGE" || word == "RESET" || word == "ALL";
}

}  // namespace echo
