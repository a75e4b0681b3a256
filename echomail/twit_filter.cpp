// The twit filter: DE_TWIT.DAT, whose entries leave out tossed messages from or to listed people.
#include "echomail/twit_filter.h"

#include <algorithm>
#include <string>

#include "echomail/echo_console.h"
#include "echomail/echo_log.h"
#include "echomail/echo_state.h"
#include "echomail/echo_text.h"
#include "platform/ascii_case.h"
#include "platform/failure.h"
#include "platform/failure_report.h"
#include "platform/file.h"
#include "platform/process.h"

namespace echo {
namespace {

// The board text is tried as a number first; failing that, "*ALL*" in any letter case makes the
// entry count on every board.
bool EntryApplies(const TwitEntry& entry, std::int16_t board) {
  return TextToInt(entry.BoardText.view()) == board || host::UpperAsciiText(entry.BoardText.view()) == "*ALL*";
}

// The comparison is case-sensitive, so TwitMatch upper-cases both sides first. An empty pattern
// would be found inside every name, so a contains entry without a pattern matches nobody.
bool NameMatches(const std::string& name, const std::string& pattern, bool contains) {
  if (contains) return !pattern.empty() && name.find(pattern) != std::string::npos;
  return name == pattern;
}

}  // namespace

void LoadTwitFile() {
  ProgramState& state = State();
  std::string home = host::Environment("DBBS");
  const std::string dosPath = home + "\\DE_TWIT.DAT";
  auto opened = host::RecordFile::Open(dosPath, openmode::ReadDenyNone, sizeof(TwitRecord));
  if (!opened.ok()) {
    std::string path = host::UpperAsciiText(home) + "\\DE_TWIT.DAT";
    WriteLineIn(3, "   *** Unable to open " + path);
    LogLine('?', "Unable to open " + path);
    host::ReportOpenFailure(dosPath, opened.error());
    // With the setting cleared, TossBoard no longer asks TwitMatch, so the toss goes on unfiltered
    // instead of ending here.
    state.settings.DeleteTwits = false;
    return;
  }
  host::RecordFile file = std::move(opened).value();
  host::Check(file.Read(0, state.twits));
  host::Check(file.Close());
}

bool TwitMatch(const TwitRecord& twits, const bbs::MessageHeader& header, std::int16_t board) {
  // The count comes from the file, so it is capped at MaxTwitEntries before it bounds the index
  // into entries.
  std::size_t count = std::min<std::size_t>(twits.count, MaxTwitEntries);
  std::string from = host::UpperAsciiText(header.FromUpper.view());
  std::string to = host::UpperAsciiText(header.ToUpper.view());
  for (std::size_t e = 0; e < count; ++e) {
    const TwitEntry& entry = twits.entries[e];
    if (!EntryApplies(entry, board)) continue;
    std::string pattern = host::UpperAsciiText(entry.Pattern.view());
    bool contains = entry.Contains != 0;
    bool sender = NameMatches(from, pattern, contains);
    bool recipient = NameMatches(to, pattern, contains);
    // MatchField 1 tests the sender, 2 the recipient and 3 either one; with another value the
    // entry matches nothing and the loop goes on. The first entry that matches decides.
    if (entry.MatchField == 1 && sender) return true;
    if (entry.MatchField == 2 && recipient) return true;
    if (entry.MatchField == 3 && (sender || recipient)) return true;
  }
  return false;
}

}  // namespace echo
