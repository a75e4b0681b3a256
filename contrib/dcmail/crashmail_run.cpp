// crashmail run once, with what it left from a run that did not end (its lock, an empty
// statistics file) dealt with before, and what it printed summed up after.
#include "contrib/dcmail/crashmail_run.h"

#include <algorithm>
#include <iostream>
#include <set>

#include "contrib/dcmail/packet_names.h"
#include "contrib/dcmail/report.h"
#include "contrib/dcmail/shown_text.h"
#include "platform/ascii_case.h"
#include "platform/outside_files.h"
#include "platform/program_output.h"
#include "platform/process.h"
#include "platform/standard_error.h"
#include "platform/wall_clock.h"

namespace dcmail {
namespace {

// A note on standard error and in the board's log: something dcmail set right, not a failure.
void Note(const Board* board, const std::string& text) {
  std::cout.flush();
  host::ReportOnStandardError("   dcmail: " + SafeText(text));
  if (board != nullptr) LogLine(*board, text);
}

bool SameWordIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (host::UpperAscii(a[i]) != host::UpperAscii(b[i])) return false;
  }
  return true;
}

// The prefs a running crashmail uses, as a resolved host path; empty when it names none (it then
// reads its default file, which may be ours).
std::string PrefsOf(const host::RunningProgram& running) {
  for (std::size_t k = 1; k + 1 < running.arguments.size(); ++k) {
    if (!SameWordIgnoringCase(running.arguments[k], "SETTINGS")) continue;
    std::string named = running.arguments[k + 1];
    if (named.empty() || named.front() != '/') named = running.workingDirectory + "/" + named;
    return host::ResolvedPath(named);
  }
  return {};
}

// False (reported) when a live crashmail holds the lock; a lock that none holds is removed.
// crashmail takes its lock by writing the file, so only a crashmail that started before the lock
// was last written can hold it; one that started later is waiting for it.
bool LockIsFree(const Settings& settings, const std::string& program, const Board* board) {
  const std::string lock = LockFileOf(settings);
  host::Result<host::PlainFileFacts> facts = host::FactsOf(lock);
  if (!facts.ok() || !facts.value().exists) return true;
  const std::string ours = host::ResolvedPath(settings.prefsFile);
  for (const host::RunningProgram& running : host::ProcessesRunning(program)) {
    if (running.started > facts.value().modified + 1) continue;
    std::string theirs = PrefsOf(running);
    if (!theirs.empty() && theirs != ours) continue;
    Problem("crashmail (process " + std::to_string(running.pid) + ") is running with the prefs " + settings.prefsFile +
            " and holds its lock " + lock + ": crashmail not run now, the next run will");
    return false;
  }
  host::Status removed = host::RemoveName(lock);
  if (!removed.ok()) {
    Problem("crashmail's lock " + lock + ", which no running crashmail holds, cannot be removed (" +
            Reason(removed.error()) + ")");
    return false;
  }
  Note(board, "removed crashmail's lock " + lock + ": no running crashmail holds it (left by a crashmail that was "
              "ended or lost its power)");
  return true;
}

// crashmail refuses to run with an empty statistics file, which a crash while it rewrote the
// file leaves: such a file holds nothing, and crashmail starts it again once it is gone.
void ClearEmptyStatistics(const Settings& settings, const Board* board) {
  const std::string& stats = settings.prefs.statsFile;
  if (stats.empty()) return;
  host::Result<host::PlainFileFacts> facts = host::FactsOf(stats);
  if (!facts.ok() || !facts.value().exists || !facts.value().regular || facts.value().size != 0) return;
  host::Status removed = host::RemoveName(stats);
  if (!removed.ok()) {
    Problem("crashmail's statistics file " + stats + " is empty and cannot be removed (" + Reason(removed.error()) + ")");
    return;
  }
  Note(board, "removed crashmail's empty statistics file " + stats + " (left by a crash while crashmail wrote it); "
              "crashmail starts it again");
}

std::set<std::string> PacketNames(const Settings& settings) {
  std::set<std::string> names;
  if (settings.prefs.packetDirectory.empty()) return names;
  host::Result<std::vector<std::string>> found = host::RegularFileNames(settings.prefs.packetDirectory);
  if (found.ok()) names.insert(found.value().begin(), found.value().end());
  names.erase("cmindex");
  return names;
}

// crashmail names a new packet by the clock's second, counting up only within its own run: a
// second crashmail run in the same second writes its packet over the first one's (before the
// mailer sent it) and that mail is lost. So crashmail starts only once the clock has passed the
// second in which the newest packet of PACKETDIR was written (at most 2 s of waiting).
void WaitPastNewestPacket(const Settings& settings, const std::set<std::string>& packets) {
  std::int64_t newest = 0;
  for (const std::string& name : packets) {
    host::Result<host::PlainFileFacts> facts = host::FactsOf(settings.prefs.packetDirectory + "/" + name);
    if (facts.ok() && facts.value().exists) newest = std::max(newest, facts.value().modified);
  }
  for (int waited = 0; host::SecondsSinceEpoch() <= newest && waited < 2000; waited += 20) host::Wait(20);
}

// The number after "<label>:" in a line, or -1.
long long NumberAfter(const std::string& line, const std::string& label) {
  std::string::size_type at = line.find(label + ":");
  if (at == std::string::npos) return -1;
  at += label.size() + 1;
  while (at < line.size() && line[at] == ' ') ++at;
  long long number = -1;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
    number = (number < 0 ? 0 : number) * 10 + (line[at++] - '0');
    if (number > 1'000'000'000'000LL) break;
  }
  return number;
}

std::string Summary(const char* command, const OutputLines& output, std::size_t packetsMade) {
  long long read = -1, imported = -1, bad = -1, duplicates = -1;
  std::vector<std::string> unknown;
  for (const std::string& line : output.Lines()) {
    if (long long n = NumberAfter(line, "Read messages"); n >= 0) read = n;
    if (long long n = NumberAfter(line, "Imported messages"); n >= 0) imported = n;
    if (long long n = NumberAfter(line, "Bad messages"); n >= 0) bad = n;
    if (long long n = NumberAfter(line, "Duplicate messages"); n >= 0) duplicates = n;
    if (line.compare(0, 13, "Unknown area ") == 0 && unknown.size() < 20) unknown.push_back(ShownText(line.substr(13)));
  }
  std::string text = "crashmail " + std::string(command) + ":";
  if (read >= 0) text += " " + std::to_string(read) + " message(s) read,";
  if (imported >= 0) text += " " + std::to_string(imported) + " imported,";
  if (bad >= 0) text += " " + std::to_string(bad) + " to BAD,";
  if (duplicates >= 0) text += " " + std::to_string(duplicates) + " duplicate(s),";
  if (read >= 0 || !unknown.empty()) text += " " + std::to_string(unknown.size()) + " unknown area(s),";
  if (!unknown.empty()) {
    text.pop_back();
    text += " (";
    for (std::size_t k = 0; k < unknown.size(); ++k) text += (k ? " " : "") + unknown[k];
    text += "),";
  }
  text += " " + std::to_string(packetsMade) + " packet(s) made";
  return text;
}

std::string LastWords(const OutputLines& output) {
  for (auto line = output.Lines().rbegin(); line != output.Lines().rend(); ++line) {
    std::string::size_type first = line->find_first_not_of(' ');
    if (first != std::string::npos && line->compare(first, 13, "CrashMail end") != 0) return ShownText(line->substr(first));
  }
  return {};
}

}  // namespace

std::string LockFileOf(const Settings& settings) { return settings.prefsFile + ".busy"; }

CrashmailEnd RunCrashmail(const Settings& settings, const std::string& program, const char* command, const Board* board) {
  if (!LockIsFree(settings, program, board)) return CrashmailEnd::Busy;
  ClearEmptyStatistics(settings, board);
  std::set<std::string> packetsBefore = PacketNames(settings);
  WaitPastNewestPacket(settings, packetsBefore);

  OutputLines output;
  auto show = [&](const std::vector<std::string>& lines) {
    if (settings.quiet) return;
    for (const std::string& line : lines) std::cout << ShownText(line) << '\n';
    std::cout.flush();
  };
  host::ProgramOutcome outcome = host::RunProgramReading(
      program, {"SETTINGS", settings.prefsFile, command}, [&](std::string_view piece) { show(output.Add(piece)); });
  show(output.Finish());
  if (!outcome.started) {
    Problem("crashmail " + program + " could not be started");
    return CrashmailEnd::Failed;
  }
  bool named = NamePacketsApart(settings, packetsBefore);
  std::size_t made = 0;
  for (const std::string& name : PacketNames(settings)) made += packetsBefore.count(name) == 0 ? 1 : 0;
  std::string summary = Summary(command, output, made);
  if (outcome.exitStatus != 0) {
    if (settings.quiet) {
      // what crashmail said is what tells the sysop what is wrong: shown whatever QUIET says
      if (output.Dropped() > 0) Say("crashmail's output, its first " + std::to_string(output.Dropped()) + " line(s) left out:");
      for (const std::string& line : output.Lines()) std::cout << ShownText(line) << '\n';
    }
    std::string last = LastWords(output);
    Problem("crashmail " + std::string(command) + " ended with status " + std::to_string(outcome.exitStatus) + " (" +
            program + ", prefs " + settings.prefsFile + ")" + (last.empty() ? "" : ": " + last));
    summary += ", ended with status " + std::to_string(outcome.exitStatus);
  }
  Say(summary);
  if (board != nullptr) LogLine(*board, summary);
  return outcome.exitStatus == 0 && named ? CrashmailEnd::Done : CrashmailEnd::Failed;
}

}  // namespace dcmail
