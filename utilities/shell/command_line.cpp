// dvu's command line: options and function words, the run list in number order, the help pages
// and the dispatcher of functions.
#include "utilities/shell/command_line.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/ascii_case.h"
#include "platform/console.h"
#include "platform/exit_status.h"
#include "platform/file_holders.h"
#include "platform/process.h"
#include "utilities/shell/console_library.h"
#include "utilities/shell/dvu_state.h"
#include "utilities/shell/functions.h"
#include "utilities/shell/start_up.h"

namespace dvu {

namespace {

// Turns the argument words into flags, then starts the flagged functions one after another.
// ParseCommandLine upper-cases each word and hands it to ParseOption or ParseFunctionWord, which
// note what they find in one ParsedWords. Nothing starts until the last word has been read, and
// one bad word stops the whole run. RunFunction does the starting; the sort letters reach it
// through fsortSelection in the program state, not as arguments. The help arrays feed both the
// paged screens and the plain text.
constexpr std::size_t FsortSelectionCapacity = 20;

struct Keyword {
  std::string_view word;
  int number;
};

// Words are matched whole. FSORT and MAINT are absent because ParseFunctionWord handles them
// before this search: one may carry letters, the other stands for several numbers.
constexpr std::array<Keyword, 9> Keywords{{
    {"1EDIT", OneEditFunction},   {"ONETIME", OneTimeFunction}, {"ZEROUSER", ZeroUserFunction},
    {"NAMEFIX", NameFixFunction}, {"DELEMAIL", DelEmailFunction}, {"BDAY", BdayFunction},
    {"TOP", TopFunction},         {"?", HelpFunction},            {"HELP", HelpFunction},
}};

constexpr std::array<std::string_view, 23> HelpPage1{
    "DVU command line parameter help -",
    "",
    "Syntax: DVU [parameters]",
    "",
    "Options:",
    "  -B : Write to BIOS instead of direct screen writes.",
    "",
    "  Options must have a \"-\" or \"/\" preceding them.",
    "",
    "Functions:",
    "  FSORT[:type[order]] : File base sorter",
    "",
    "    \"type\" should be one of the following letters :",
    "       B = sort by Description    D = by date",
    "       E = by filename            F = by file points",
    "       N = by name                O = by uploader",
    "       S = by blocks              T = by # of downloads",
    "",
    "    \"order\" should be one of the following letters :",
    "       A = Ascending              D = Descending",
    "",
    "    Default is \"NA\" (by ascending names)",
    "",
};

// "deletor" is the board's own spelling, kept word for word.
constexpr std::array<std::string_view, 18> HelpPage2{
    "DVU command line parameters (cont.) -",
    "",
    "Functions (cont.) :",
    "  1EDIT               : Oneliner editor",
    "  ONETIME             : One time caller deletor",
    "  ZEROUSER            : Deleted user purger",
    "  NAMEFIX             : User index rebuilder",
    "  DELEMAIL            : Orphan mail deletor",
    "  BDAY                : Birthday bulletin creator",
    "  TOP                 : Top user bulletin creator",
    "  ? | HELP            : This help screen",
    "  MAINT               : Nightly maint.",
    "",
    "    Combines Onetime, Zerouser, Namefix, Delemail, Bday, & Top",
    "",
    "Functions and options may be in any order.",
    "Starting DVU without any functions loads the menu.",
    "",
};

// The key wait at the end keeps the next page's clearing from wiping this one before it is read.
template <std::size_t N>
void WritePage(const std::array<std::string_view, N>& page) {
  host::console::ClearWindow();
  for (std::string_view line : page) WriteLine(line);
  WaitForKey();
}

// The new content replaces the leading characters; positions it does not reach keep theirs.
void SetFsortSelection(std::string_view content) {
  std::string& selection = State().fsortSelection;
  // Cutting comes first and lengthening second, so replace stays inside the string. Over "na", the
  // content "D" gives "Da": an order letter left out keeps the one already there.
  content = content.substr(0, FsortSelectionCapacity);
  if (selection.size() < content.size()) selection.resize(content.size(), ' ');
  selection.replace(0, content.size(), content);
}

// A position past the end reads as a space, so a short selection is no out-of-range access.
char SelectionAt(std::size_t position) {
  const std::string& selection = State().fsortSelection;
  return position < selection.size() ? selection[position] : ' ';
}

struct ParsedWords {
  // Indexed by function number, with entry 0 unused. Being flags, they make a function run once
  // even when it is named twice or both alone and through MAINT.
  std::array<bool, 16> run{};   // entries 1 to 15
  bool invalid = false;
};

void ParseOption(const std::string& word, ParsedWords& parsed) {
  // -B chose BIOS output over direct screen writes; on a terminal both draw the same picture,
  // so the option is taken and reported and changes nothing.
  if (word.size() >= 2 && word[1] == 'B') {
    WriteLine("  * Direct screen writes off");
    return;
  }
  WriteLine("  * INVALID OPTION \"" + word.substr(0, 2) + "\"");
  host::ReportUsageError("dvu: unknown option \"" + word + "\" (dvu --help lists them)");
  parsed.invalid = true;
}

void ParseFunctionWord(const std::string& word, ParsedWords& parsed) {
  if (word.compare(0, 5, "FSORT") == 0 && word.size() >= 5) {
    if (word.size() > 6) SetFsortSelection(std::string_view(word).substr(6));
    parsed.run[FsortFunction] = true;
    return;
  }
  if (word == "MAINT") {
    for (int n : {1, 3, 4, 5, 6, 7, 8}) parsed.run[static_cast<std::size_t>(n)] = true;
    return;
  }
  for (const Keyword& keyword : Keywords) {
    if (word != keyword.word) continue;
    parsed.run[static_cast<std::size_t>(keyword.number)] = true;
    return;
  }
  WriteLine("  * INVALID FUNTION \"" + word + "\"");   // "FUNTION": the board's text, word for word
  host::ReportUsageError("dvu: unknown function word \"" + word + "\" (dvu --help lists them)");
  parsed.invalid = true;
}

}  // namespace

bool CommandLineGiven() {
  for (const std::string& argument : host::Arguments()) {
    if (!argument.empty()) return true;
  }
  return false;
}

bool ParseCommandLine() {
  WriteBanner();
  WriteLine();
  WriteLine("Parsing command line ...");
  ParsedWords parsed;
  for (const std::string& argument : host::Arguments()) {
    if (argument.empty()) continue;   // DOS never hands over an empty word
    const std::string word = host::UpperAsciiText(argument);
    if (word[0] == '-' || word[0] == '/') ParseOption(word, parsed);
    else ParseFunctionWord(word, parsed);
  }
  // Tested after the loop, so each bad word has had its own message by now. Functions named
  // correctly beside a bad word do not run either.
  if (parsed.invalid) {
    WriteLine();
    WriteLine("An invalid option or function was specified on the command line.");
    // "load the normally": the board's text, word for word.
    WriteLine("DVU will load the normally.  If you need more help, select the");
    WriteLine("\"Command Line Parameters\" option.");
    WaitForKey();
    return false;
  }
  WriteLine("Executing utilities.");
  bool ran = false;
  // The order typed does not matter: "BDAY NAMEFIX" runs 5 and then 7.
  for (int n = 1; n <= 15; ++n) {
    if (!parsed.run[static_cast<std::size_t>(n)]) continue;
    RunFunction(n);
    ran = true;
  }
  if (ran) return true;
  // Reached when the words were valid but named no function, such as "-B" alone. The wait keeps
  // the messages on screen before the caller goes on.
  host::console::UiWait(1000);
  return false;
}

void RunFunction(int number) {
  SetColours(7, 0);
  // Help only prints constant text, so it must not depend on entering the board.
  if (number != HelpFunction) EnterBoardOrGiveUp();
  host::HolderScan scan;   // /proc read once for the function's files
  switch (number) {
    case FsortFunction: Fsort(SelectionAt(0), SelectionAt(1)); break;
    case OneEditFunction: OneEdit(); break;
    case OneTimeFunction: OneTime(); break;
    case ZeroUserFunction: ZeroUser(); break;
    case NameFixFunction: NameFix(); break;
    case DelEmailFunction: DelEmail(); break;
    case BdayFunction: Bday(); break;
    case TopFunction: Top(); break;
    case HelpFunction: ShowCommandLineHelp(); break;
    default: break;
  }
}

void ShowCommandLineHelp() {
  WritePage(HelpPage1);
  WritePage(HelpPage2);
}

std::string CommandLineHelpText() {
  std::string text;
  for (std::string_view line : HelpPage1) text += std::string(line) + "\n";
  for (std::string_view line : HelpPage2) text += std::string(line) + "\n";
  return text;
}

}  // namespace dvu
