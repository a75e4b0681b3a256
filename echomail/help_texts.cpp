// d_echo's listings and help texts, word for word.
#include "echomail/help_texts.h"

#include <initializer_list>
#include <string>

#include "echomail/echo_console.h"
#include "echomail/echo_state.h"
#include "platform/console.h"

namespace echo {
namespace {

// Writes the banner, the syntax, the option and function lists and the help page of one function
// to the console. The current text colour is the state the writers share: each sets it, and the
// plain WriteLine calls that follow inherit it. WriteHelpText looks its page up by function word
// in a table, while the other texts are literal lines and label lists. UsageText runs three of the
// writers against a console of its own to get their text as a string.
struct Labelled {
  const char* label;
  const char* description;
};

// Leaves colour 3 in force after the last item, and the callers' plain lines after a list rely on
// that.
void WriteLabelled(std::initializer_list<Labelled> items) {
  for (const Labelled& item : items) {
    WriteIn(11, item.label);
    WriteLineIn(3, item.description);
  }
}

// body only refers to its lines and does not own them. They live as long as the table because the
// entries are aggregates initialised in place; a constructor taking the list would leave body
// pointing at a dead array.
struct HelpText {
  const char* word;
  const char* title;
  std::initializer_list<const char*> body;
};

// The words must be in capitals: WriteHelpText compares exactly, and RunFunctionWord passes the
// word in upper case.
const HelpText HelpTexts[] = {
    {"SCAN", "   SCAN function",
     {"   Scans  the Dravelon  message files  (BRD & MIX)  for",
      "   \"unsent\"  messages,  and creates *.MSG files  in the",
      "   message directories (to be further processed by your",
      "   post-processor.  D_ECHO will then automatically  run", "   your post-processor."}},
    {"TOSS", "   TOSS function",
     {"   Takes messages  stored in the message  directories  and",
      "   adds them to Dravelon's message base files (BRD & MIX).",
      "   This is done after D_ECHO runs your pre-processor which",
      "   unpacks  the  messages  from  their  compressed   form.",
      "   Certain control codes will be stripped,  and high ascii",
      // "if the base if flagged": the board's text, word for word.
      "   will be stripped only  if the base if flagged to do so."}},
    {"PURGE", "   PURGE function",
     {"   Removes  all *.MSG files from the message  directories",
      "   and  resets  the high-water  marks.   Make  sure  your",
      "   messages have already been scanned by your processors!"}},
    {"ALL", "   ALL command",
     {"   Performs the TOSS, SCAN, and PURGE functions in one",
      "   shot.  Make sure the network configuration is setup",
      "   with  the  commands  for your  pre/post-processors!",
      "   If a post-processing command is defined, it will be", "   run last."}},
    {"RESET", "   RESET function",
     {"   Resets the high-water marks of  each  base  to the",
      "   highest message found  in the message directories.",
      "   This is automatically done  by TOSS, SCAN, & PURGE",
      "   and is not normally needed.  Use with care (you may", "   lose messages!)."}},
    {"OPTIONS", "   OPTIONS function",
     {"   Use OPTIONS alone without a \"?\" to get a list of", "   options."}},
};

}  // namespace

void WriteBanner() {
  SetBackgroundColour(0);
  SetTextColour(11);
  WriteLine();
  Write("D_ECHO");
  SetTextColour(3);
  // The std::string in front is needed: a bare literal plus a char would move the pointer instead
  // of joining text. Colour 3, set just above, also covers the lines that follow.
  WriteLine(std::string(" - Dravelon Echomail Interface ") + '\xFA' + " Version " + ProgramVersion);
  WriteLine("   For use with the Dravelon BBS System.");
  WriteLine("   Additional programming: the Dravelon maintainers, for Linux hosts.");
  WriteLine();
}

void WriteOptionsList() {
  WriteLineIn(11, "   D_ECHO Options");
  WriteLine();
  WriteLabelled({{"   -B", " : Use BIOS for video output instead of direct video writes"},
                 {"   -S", " : Don't run pre/post-processor"},
                 {"   -F", " : Run post-processor even if no mail is found."}});
  // Continues the -F entry above, which is why the option list is split into two calls.
  WriteLine("        Does not override \"-S\"");
  WriteLabelled({{"   -L", " : Don't keep log file"},
                 {"   -X", " : Ignore hi-water marks"},
                 {"   -D", " : Delete \"Twits\""}});
  WriteLine();
  WriteLine("   All options must have either a \"-\" or \"/\" preceding them.");
  WriteLine("   Options must always come after functions (SCAN, TOSS, etc.)");
  WriteLine();
  WriteLine("   Refer to the documentation for more help.");
}

void WriteFunctionsList() {
  WriteLineIn(11, "   D_ECHO Functions");
  WriteLine();
  // Each label is padded to ten characters so that the colons line up; a longer function name
  // would need all of them widened.
  WriteLabelled({{"   TOSS   ", " : Toss inbound messages into message bases.  "},
                 {"   SCAN   ", " : Scan bases for outbound messages.          "},
                 {"   PURGE  ", " : Remove all messages in holding directories."},
                 {"   RESET  ", " : Reset Hi-water marks to highest message.   "},
                 {"   ALL    ", " : Combines TOSS, SCAN, PURGE, and RESET Functions.  "},
                 {"   OPTIONS", " : List D_ECHO Options"}});
  WriteLine();
  WriteLine("   Use a \"?\" as a second parameter for more help");
  WriteLine("   Example: D_ECHO TOSS ? ");
}

void WriteSyntax() {
  WriteIn(3, "   Syntax:");
  WriteLineIn(11, " D_ECHO [function] <?> <options>");
  WriteLine();
  WriteIn(3, "   For more help on functions, type  ");
  WriteLineIn(11, "D_ECHO FUNCTIONS");
  WriteIn(3, "   For more help on options, type    ");
  WriteLineIn(11, "D_ECHO OPTIONS");
  // The line before ended in colour 11, so the closing lines need colour 3 set again. The last
  // call of this function then leaves colour 7 for whatever is written next.
  SetTextColour(3);
  WriteLine();
  WriteLine("   Refer to the documentation for more help.");
  SetTextColour(7);
}

// The texts go through a console of their own that writes a plain transcript into the string.
std::string UsageText() {
  std::string text;
  host::console::Options options;
  // The callback holds a reference to the local text, so the console has to be stopped before this
  // function returns.
  options.output = [&text](std::string_view bytes) { text += bytes; };
  options.input = std::string();
  host::console::Start(options);
  // The writers take no target and go through the host console, so they must stay between Start
  // and Stop for their output to reach the string.
  WriteSyntax();
  WriteLine();
  WriteFunctionsList();
  WriteLine();
  WriteOptionsList();
  host::console::Stop();
  return text;
}

bool WriteHelpText(std::string_view word) {
  for (const HelpText& help : HelpTexts) {
    // A linear search by exact match; the first entry with the word is written and ends the
    // search.
    if (word != help.word) continue;
    WriteLineIn(11, help.title);
    SetTextColour(3);
    WriteLine();
    for (const char* line : help.body) WriteLine(line);
    WriteLine();
    WriteLine("   Refer to the documentation for more help.");
    SetTextColour(7);
    return true;
  }
  // Reached when the word has no entry, as with FUNCTIONS or an empty word. Nothing has been
  // written and no colour changed by then.
  return false;
}

}  // namespace echo
